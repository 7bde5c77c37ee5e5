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
    label_->setText(QtConvert::text(model_.displayCaption()));
    Qt::Alignment a = Qt::AlignTop;
    switch (model_.Alignment()) {
    case Label::RightJustify: a |= Qt::AlignRight; break;
    case Label::Center: a |= Qt::AlignHCenter; break;
    default: a |= Qt::AlignLeft; break;
    }
    label_->setAlignment(a);
    // A label one line high shows one line (cut at its right edge), never the top of a second.
    const bool roomForTwoLines = QtConvert::pixelsY(model_.Height()) >= 2 * QFontMetrics(label_->font()).lineSpacing();
    label_->setWordWrap(!model_.AutoSize() && roomForTwoLines);
    label_->setFrameStyle(model_.BorderStyle() ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    label_->setLineWidth(1);
    QPalette p = label_->palette();
    p.setColor(QPalette::Window, QtConvert::color(model_.BackColor(), QPalette()));
    p.setColor(QPalette::WindowText, QtConvert::color(model_.ForeColor(), QPalette()));
    label_->setPalette(p);
    label_->setAutoFillBackground(model_.BackStyle() == 1);
    // The model sizes an AutoSize label by an estimate of its font; the caption shown is never
    // cut by that estimate.
    if (model_.AutoSize() && !model_.displayCaption().empty())
        label_->resize(std::max(label_->width(), label_->sizeHint().width()),
                       std::max(label_->height(), label_->sizeHint().height()));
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
