#include "quorvex/qt/PictureBoxView.h"

#include "quorvex/host/PictureBox.h"
#include "quorvex/qt/Pictures.h"
#include "quorvex/qt/QtConvert.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>

namespace qvkm::qt {

namespace {

class PictureFrame : public QFrame {
public:
    using QFrame::QFrame;
    QPixmap picture;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QFrame::paintEvent(e);
        if (!picture.isNull()) {
            QPainter p(this);
            p.drawPixmap(contentsRect().topLeft(), picture);
        }
    }
    // Presses that reach the panel (also from what it holds) end here, never below it.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

// A picture box is a picture to assistive technology when it shows one, else a panel (the
// directory columns hold their value's label in one).
class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Pane) {}
    QAccessible::Role role() const override
    {
        return static_cast<PictureFrame*>(widget())->picture.isNull() ? QAccessible::Pane : QAccessible::Graphic;
    }
};

constexpr const char* kPictureBox = "qvkmPictureBox";

QAccessibleInterface* pictureAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QFrame") && object && object->property(kPictureBox).toBool())
        return new PictureAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

PictureBoxView::PictureBoxView(PictureBox& model, ViewSurface& surface, QWidget* parent)
    : WidgetView(model, surface), model_(model), frame_(new PictureFrame(parent))
{
    static const bool factory = (QAccessible::installFactory(pictureAccessible), true);
    (void)factory;
    frame_->setProperty(kPictureBox, true);
    watch();
}

QWidget* PictureBoxView::widget() const { return frame_; }

void PictureBoxView::pushKind()
{
    // Only what changed: a directory column's panel is pushed on every record move, and a new
    // picture (or frame) repaints the panel and all drawn inside it.
    const int style = model_.BorderStyle() ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame;
    if (frame_->frameStyle() != style)
        frame_->setFrameStyle(style);
    setColour(frame_, QPalette::Window, model_.BackColor(), true);
    if (!frame_->autoFillBackground())
        frame_->setAutoFillBackground(true);
    auto* f = static_cast<PictureFrame*>(frame_);
    const QSize size = f->contentsRect().size();
    if (model_.Picture() != shownPicture_ || size != shownSize_) {
        shownPicture_ = model_.Picture();
        shownSize_ = size;
        f->picture = Pictures::pixmap(shownPicture_, size);
        f->update();
    }
}

bool PictureBoxView::mouse(QObject*, QEvent* event)
{
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonPress)
        act([this] { model_.userClick(); });
    else if (me->button() == Qt::LeftButton && event->type() == QEvent::MouseButtonDblClick)
        act([this] { model_.userDblClick(); });
    return true;
}

} // namespace qvkm::qt
