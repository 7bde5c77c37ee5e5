#include "quorvex/qt/LabelView.h"

#include "quorvex/host/Label.h"
#include "quorvex/qt/QtConvert.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

namespace qvkm::qt {

LabelView::LabelView(Label& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), model_(model), label_(new QLabel(parent))
{
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    watch();
}

QWidget* LabelView::widget() const { return label_; }

void LabelView::pushKind()
{
    // Only what changed is set: QLabel lays its text out again and repaints on every
    // setWordWrap, and a frame repaints on every setFrameStyle.
    const QString caption = QtConvert::text(model_.displayCaption());
    if (label_->text() != caption)
        label_->setText(caption);
    Qt::Alignment a = Qt::AlignTop;
    switch (model_.Alignment()) {
    case Label::RightJustify: a |= Qt::AlignRight; break;
    case Label::Center: a |= Qt::AlignHCenter; break;
    default: a |= Qt::AlignLeft; break;
    }
    if (label_->alignment() != a)
        label_->setAlignment(a);
    // A label one line high shows one line (cut at its right edge), never the top of a second.
    const bool roomForTwoLines = QtConvert::pixelsY(model_.Height()) >= 2 * QFontMetrics(label_->font()).lineSpacing();
    const bool wrap = !model_.AutoSize() && roomForTwoLines;
    if (label_->wordWrap() != wrap)
        label_->setWordWrap(wrap);
    const int frame = model_.BorderStyle() ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame;
    if (label_->frameStyle() != frame)
        label_->setFrameStyle(frame);
    if (label_->lineWidth() != 1)
        label_->setLineWidth(1);
    setColour(label_, QPalette::Window, model_.BackColor(), true);
    setColour(label_, QPalette::WindowText, model_.ForeColor(), true);
    if (label_->autoFillBackground() != (model_.BackStyle() == 1))
        label_->setAutoFillBackground(model_.BackStyle() == 1);
    // The model sizes an AutoSize label by an estimate of its font; the caption shown is never
    // cut by that estimate.
    if (model_.AutoSize() && !model_.displayCaption().empty()) {
        const QSize hint = label_->sizeHint();
        const QSize size(std::max(label_->width(), hint.width()), std::max(label_->height(), hint.height()));
        if (label_->size() != size)
            label_->resize(size);
    }
}

bool LabelView::mouse(QObject*, QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    if (event->type() == QEvent::MouseButtonPress)
        act([this] { model_.userClick(); });
    else if (event->type() == QEvent::MouseButtonDblClick)
        act([this] { model_.userDblClick(); });
    return true;
}

} // namespace qvkm::qt
