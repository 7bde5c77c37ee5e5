#pragma once
// A vertical scroll bar model shown by a QScrollBar. The arrows and the track become the
// model's userLineDown/Up and userPageDown/Up, letting go of the thumb userScrollTo; the bar
// then shows the model's Value, so a step the model refuses is not shown.
#include "quorvex/qt/WidgetView.h"

class QScrollBar;

namespace qvkm {
class ScrollBar;
}

namespace qvkm::qt {

class ScrollBarView : public WidgetView {
public:
    ScrollBarView(ScrollBar& model, ViewSurface& surface, QWidget* parent);
    QWidget* widget() const override;
    QScrollBar* scrollBar() const { return bar_; }

protected:
    void pushKind() override;

private:
    void action(int action);

    ScrollBar& model_;
    QScrollBar* bar_;
};

} // namespace qvkm::qt
