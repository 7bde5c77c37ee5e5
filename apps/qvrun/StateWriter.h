#pragma once
// Writes the state of widgets, controls and the whole form to the transcript (the show and
// dump commands). One entry per line: a heading per widget, then one entry per list row or
// combo-box entry.
#include "quorvex/forms/Transcript.h"
#include <string>

namespace qvkm {
class Extender;
class Form;
class Widget;
} // namespace qvkm

namespace qvkm::qvrun {


class StateWriter {
public:
    // "Table1.V_List", "Bar1.EditBtn(1)": how the transcript names a widget.
    static std::string widgetTitle(const Widget& w);

    static void showWidget(Transcript& t, Widget& w);
    // The control's heading, then each of its widgets.
    static void showControl(Transcript& t, Extender& control);
    // The form's heading, then every control in container order.
    static void dump(Transcript& t, Form& form);
};

} // namespace qvkm::qvrun
