#include "quorvex/qt/WidgetView.h"

#include "quorvex/host/CheckBox.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/TextBox.h"
#include "quorvex/host/Widget.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/ViewSurface.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <algorithm>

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

void WidgetView::setColour(QWidget* w, QPalette::ColorRole role, int colour, bool allGroups)
{
    const QColor c = QtConvert::color(colour, QPalette());
    const QPalette& shown = w->palette();
    // Set on the widget itself (not inherited from its parent, whose palette may change).
    const auto differs = [&](QPalette::ColorGroup g) { return !shown.isBrushSet(g, role) || shown.color(g, role) != c; };
    if (!differs(QPalette::Active) && !differs(QPalette::Inactive) && (!allGroups || !differs(QPalette::Disabled)))
        return;
    QPalette p = shown;
    if (allGroups) {
        p.setColor(role, c);
    } else {
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
    }
    w->setPalette(p);
}

// Each push writes only what differs from what the Qt widget shows: many Qt setters repaint
// the widget (and everything drawn inside it) even when given the value it already has, and a
// record move changes a few widgets' text, never their frames or colours.
void WidgetView::push()
{
    dirty_ = false;
    QWidget* w = widget();
    pushing_ = true;
    const int dx = container_ ? container_->Left() : 0;
    const int dy = container_ ? container_->Top() : 0;
    const QRect place(QtConvert::pixelsX(model_.Left() - dx), QtConvert::pixelsY(model_.Top() - dy),
                      QtConvert::pixelsX(model_.Width()), QtConvert::pixelsY(model_.Height()));
    if (w->geometry() != place)
        w->setGeometry(place);
    const bool enabled = model_.Enabled() || !greyedWhenDisabled();
    if (w->testAttribute(Qt::WA_ForceDisabled) == enabled)
        w->setEnabled(enabled);
    const QFont f = QtConvert::font(*model_.Font());
    if (w->font() != f)
        w->setFont(f);
    pushKind();
    const QString name = QtConvert::text(accessibleName());
    if (w->accessibleName() != name)
        w->setAccessibleName(name);
    const QString description = QtConvert::text(accessibleDescription());
    if (w->accessibleDescription() != description)
        w->setAccessibleDescription(description);
    if (w->isHidden() == model_.Visible())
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
    return accessibleDescription();
}

std::string WidgetView::accessibleDescription() const
{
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
    case QEvent::InputMethod:
        return inputMethod(watched, *static_cast<QInputMethodEvent*>(event));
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

namespace {

// The text and caret (UTF-16) of the Qt text field an input method writes into.
bool qtTextAndCaret(QObject* o, QString& text, int& caret)
{
    if (auto* line = qobject_cast<QLineEdit*>(o)) {
        text = line->text();
        caret = line->cursorPosition();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(o)) {
        text = plain->toPlainText();
        caret = plain->textCursor().position();
        return true;
    }
    return false;
}

} // namespace

bool WidgetView::inputMethod(QObject* watched, QInputMethodEvent& e)
{
    if (e.commitString().isEmpty() && e.replacementLength() == 0) {
        // A composition in progress is Qt's to show over the text; the model's text changes
        // only when the method commits (Qt hides the selection meanwhile, the model keeps it).
        pushing_ = true;
        watched->event(&e);
        pushing_ = false;
        if (e.preeditString().isEmpty())
            markDirty(); // the composition ended without text: the model's state shows again
        return true;
    }
    // What a dead key, compose or an input method commits is typed into the model, as keys
    // are, so that MaxLength and the key handlers apply and the model keeps the text, caret and
    // selection. Qt only drops the composition it was showing.
    const std::string committed = QtConvert::text(e.commitString());
    int from = -1, length = 0;
    QString shown;
    int caret = 0;
    if (e.replacementLength() > 0 && qtTextAndCaret(watched, shown, caret)) {
        // Text around the caret the method replaces (some methods re-convert what was typed).
        const int a = std::clamp(caret + e.replacementStart(), 0, static_cast<int>(shown.size()));
        const int b = std::clamp(a + e.replacementLength(), a, static_cast<int>(shown.size()));
        from = QtConvert::codePointIndex(shown, a);
        length = QtConvert::codePointIndex(shown, b) - from;
    }
    QInputMethodEvent clear;
    inputMethod(watched, clear);
    act([this, committed, from, length] {
        if (from >= 0) {
            const std::string kind = model_.kind();
            if (kind == "TextBox") {
                auto& box = static_cast<TextBox&>(model_);
                box.setSelStart(from);
                box.setSelLength(length);
            } else if (kind == "ComboBox") {
                auto& box = static_cast<ComboBox&>(model_);
                box.setSelStart(from);
                box.setSelLength(length);
            }
            if (committed.empty() && length > 0)
                model_.userKey(key::Delete);
        }
        model_.userType(committed);
    });
    // A method that commits and goes on composing at once: the new composition shows.
    if (!e.preeditString().isEmpty()) {
        QInputMethodEvent next(e.preeditString(), e.attributes());
        inputMethod(watched, next);
    }
    return true;
}

void WidgetView::act(const std::function<void()>& action) { surface_.run(action); }

} // namespace qvkm::qt
