#include "quorvex/qt/WidgetView.h"

#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/Widget.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/ViewSurface.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace qvkm::qt {

WidgetView::WidgetView(Widget& model, ViewSurface& surface) : model_(model), surface_(surface)
{
    observer_ = model_.addObserver([this](Widget&) { markDirty(); });
}

WidgetView::~WidgetView() { model_.removeObserver(observer_); }

void WidgetView::markDirty()
{
    dirty_ = true;
    surface_.scheduleFlush();
}

void WidgetView::flush()
{
    if (dirty_)
        push();
}

void WidgetView::push()
{
    dirty_ = false;
    QWidget* w = widget();
    pushing_ = true;
    const int dx = container_ ? container_->Left() : 0;
    const int dy = container_ ? container_->Top() : 0;
    w->setGeometry(QtConvert::pixelsX(model_.Left() - dx), QtConvert::pixelsY(model_.Top() - dy),
                   QtConvert::pixelsX(model_.Width()), QtConvert::pixelsY(model_.Height()));
    w->setEnabled(model_.Enabled());
    const QFont f = QtConvert::font(*model_.Font());
    if (w->font() != f)
        w->setFont(f);
    pushKind();
    const QString name = QtConvert::text(accessibleName());
    if (w->accessibleName() != name)
        w->setAccessibleName(name);
    w->setVisible(model_.Visible());
    pushing_ = false;
}

std::string WidgetView::accessibleName() const
{
    // What a screen reader says of the focused widget: its caption where it has one, else the
    // name of its control (with the widget's own where the control has several), else its own.
    const std::string kind = model_.kind();
    std::string caption;
    if (kind == "CommandButton")
        caption = static_cast<const CommandButton&>(model_).displayCaption();
    else if (kind == "CheckBox")
        caption = static_cast<const CheckBox&>(model_).displayCaption();
    else if (kind == "Label")
        caption = static_cast<const Label&>(model_).displayCaption();
    if (!caption.empty())
        return caption;
    const Control* owner = model_.owner();
    if (owner && owner->attached()) {
        const std::string control = owner->extender().Name();
        return owner->widgets().size() > 1 ? control + " " + model_.title() : control;
    }
    return model_.title();
}

void WidgetView::watch()
{
    QWidget* w = widget();
    w->setFocusPolicy(Qt::NoFocus); // the surface moves the focus, never Qt
    for (QObject* o : watchedObjects())
        o->installEventFilter(this);
}

QList<QObject*> WidgetView::watchedObjects() const { return {widget()}; }

bool WidgetView::mouse(QObject*, QEvent*) { return false; }

bool WidgetView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return surface_.keyPress(*static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        return surface_.keyRelease(*static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // A person cannot reach a widget the model does not let take input (a disabled control
        // draws its widgets as they are, but they take no clicks).
        if (!model_.userInputAllowed())
            return true;
        return mouse(watched, event);
    default:
        return false;
    }
}

void WidgetView::act(const std::function<void()>& action) { surface_.run(action); }

} // namespace qvkm::qt
