#pragma once
// A vertical scroll bar model shown by a QScrollBar. The arrows and the track become the
// model's userLineDown/Up and userPageDown/Up, letting go of the thumb userScrollTo; the bar
// then shows the model's Value, so a step the model refuses is not shown. The wheel steps as
// the arrows do (the desktop's lines per notch), so it moves what the bar moves.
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
    // Turns the wheel by `notches` (positive: towards Max, as scrolling down): the model's
    // arrow steps, as many as the desktop scrolls lines per notch.
    static void turnWheel(ScrollBar& model, int notches);

protected:
    void pushKind() override;
    bool mouse(QObject* watched, QEvent* event) override;

private:
    void action(int action);

    ScrollBar& model_;
    QScrollBar* bar_;
    int wheelRest_ = 0; // eighths of a degree not yet a whole notch (fine-grained wheels)
};

} // namespace qvkm::qt
