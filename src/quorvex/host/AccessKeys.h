#pragma once
// Access keys (Alt+letter) and Tab order of a form or a property page, in the models, so that a
// headless run and a window behave alike; a view only forwards the keys.
//
// Alt+letter looks through the widgets in order for the letter (Mnemonic): a command button or
// check box is clicked; a label moves the focus to what follows it. Where two or more visible
// buttons or check boxes share the letter, the key does not click: it moves the focus to the
// next of them (as native dialogs do), and Enter or Space then clicks the focused one.
#include <functional>
#include <vector>

namespace qvkm {

class Form;
class Widget;

class AccessKeys {
public:
    // The access letter of a widget (upper case), 0 when it has none.
    static int letterOf(const Widget& w);

    // order: the widgets in the order the letter is looked for; focused: the focused widget
    // (may be null); afterLabel: the widget a label's key gives the focus to (may return null);
    // focus: moves the focus. True when the key was used.
    static bool press(const std::vector<Widget*>& order, const Widget* focused, int letter,
                      const std::function<Widget*(Widget& label)>& afterLabel,
                      const std::function<void(Widget&)>& focus);

    // Alt+letter on a form: its controls in container order, each control's widgets in its own
    // order; a label gives the focus to the next control in tab order that can take it.
    static bool pressOnForm(Form& form, int letter);

    // Tab (backwards: Shift+Tab) over widgets in page order: the next one after the focused one
    // that can take the focus gets it. Returns the widget given the focus, or null.
    static Widget* nextInOrder(const std::vector<Widget*>& order, const Widget* focused, bool backwards);
};

} // namespace qvkm
