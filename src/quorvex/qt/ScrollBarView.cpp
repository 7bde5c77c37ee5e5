#include "quorvex/qt/ScrollBarView.h"

#include "quorvex/host/ScrollBar.h"

#include <QApplication>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <tuple>

namespace qvkm::qt {

namespace {

// A QScrollBar that paints again on a change of its value only when the picture changes: the
// thumb moved by at least a pixel, or the value reached or left an end of the range (where
// styles draw the arrows differently). A Table's bar over many records takes a new value with
// every record move, and its thumb moves a pixel every few dozen records; Qt would paint the
// whole bar each time. Every other change (range, steps, size, state) paints as Qt does.
class ThumbScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderValueChange && painted_ && *painted_ == picture())
            return;
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* e) override
    {
        // Only a paint of the whole bar shows one picture everywhere.
        if (e->region().contains(rect()))
            painted_ = picture();
        else
            painted_.reset();
        QScrollBar::paintEvent(e);
    }

private:
    using Picture = std::tuple<QRect, bool, bool, bool>;
    Picture picture() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
        return {thumb, value() == minimum(), value() == maximum(), isSliderDown()};
    }

    std::optional<Picture> painted_;
};

} // namespace

ScrollBarView::ScrollBarView(ScrollBar& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), model_(model), bar_(new ThumbScrollBar(Qt::Vertical, parent))
{
    bar_->setTracking(false);
    // The bar fills its background, so Qt knows nothing below it shows: a Table's bar lies over
    // its list's right edge, and a bar Qt takes for transparent has every row of the list under
    // it painted again whenever its thumb moves (every record move).
    bar_->setAutoFillBackground(true);
    QObject::connect(bar_, &QAbstractSlider::actionTriggered, bar_, [this](int a) {
        if (!pushing())
            action(a);
    });
    QObject::connect(bar_, &QAbstractSlider::sliderReleased, bar_, [this] {
        const int v = bar_->sliderPosition();
        act([this, v] { model_.userScrollTo(v); });
    });
    watch();
}

QWidget* ScrollBarView::widget() const { return bar_; }

void ScrollBarView::action(int a)
{
    switch (a) {
    case QAbstractSlider::SliderSingleStepAdd: act([this] { model_.userLineDown(); }); break;
    case QAbstractSlider::SliderSingleStepSub: act([this] { model_.userLineUp(); }); break;
    case QAbstractSlider::SliderPageStepAdd: act([this] { model_.userPageDown(); }); break;
    case QAbstractSlider::SliderPageStepSub: act([this] { model_.userPageUp(); }); break;
    case QAbstractSlider::SliderToMinimum: act([this] { model_.userScrollTo(model_.Min()); }); break;
    case QAbstractSlider::SliderToMaximum: act([this] { model_.userScrollTo(model_.Max()); }); break;
    default: return; // the thumb is being dragged: the model hears of it when it is let go
    }
    // Qt applies the position it computed after this signal; make it the model's.
    bar_->setSliderPosition(model_.Value());
}

void ScrollBarView::turnWheel(ScrollBar& model, int notches)
{
    const int steps = std::abs(notches) * std::max(1, QApplication::wheelScrollLines());
    for (int i = 0; i < steps; ++i) {
        const int before = model.Value();
        if (notches > 0)
            model.userLineDown();
        else
            model.userLineUp();
        if (model.Value() == before)
            break; // at the end of the range
    }
}

bool ScrollBarView::mouse(QObject*, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    // Qt would move the thumb by itself; the model steps instead, and the bar shows its Value.
    wheelRest_ += static_cast<QWheelEvent*>(event)->angleDelta().y();
    const int notches = -wheelRest_ / 120;
    wheelRest_ %= 120;
    if (notches != 0)
        act([this, notches] { turnWheel(model_, notches); });
    return true;
}

void ScrollBarView::pushKind()
{
    bar_->setRange(std::min(model_.Min(), model_.Max()), std::max(model_.Min(), model_.Max()));
    // Qt repaints the bar on every setInvertedAppearance, even to what it shows.
    if (bar_->invertedAppearance() != (model_.Min() > model_.Max()))
        bar_->setInvertedAppearance(model_.Min() > model_.Max());
    bar_->setSingleStep(model_.SmallChange());
    bar_->setPageStep(model_.LargeChange());
    if (!bar_->isSliderDown()) {
        bar_->setValue(model_.Value());
        bar_->setSliderPosition(model_.Value());
    }
}

} // namespace qvkm::qt
