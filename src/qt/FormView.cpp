/*
 * Mirrors a model Form as Qt widgets. It creates one frame QWidget per Extender item and one
 * WidgetView per model Widget of a known kind, and places each view either in its frame or in the
 * picture box that holds it. Model changes reach the screen only through flush. flush resizes and
 * shows or hides the frames, flushes every view, restores the model's focus, and emits unloaded
 * once. scheduleFlush merges many requests into one queued call. User keys go through keyPress,
 * which tries access keys and then passes keys or typed text to the model inside run. run turns a
 * model Error into a critical message box and always flushes afterwards. A static registry of live
 * views lets flushAll refresh every open form.
 */
#include "qt/FormView.h"

#include "foundation/Error.h"
#include "host/CheckBox.h"
#include "host/ComboBox.h"
#include "host/CommandButton.h"
#include "host/Control.h"
#include "host/Extender.h"
#include "host/Form.h"
#include "host/Host.h"
#include "host/Keys.h"
#include "host/Label.h"
#include "host/ListBox.h"
#include "host/PictureBox.h"
#include "host/ScrollBar.h"
#include "host/TextBox.h"
#include "qt/CheckBoxView.h"
#include "qt/ComboBoxView.h"
#include "qt/CommandButtonView.h"
#include "qt/LabelView.h"
#include "qt/ListBoxView.h"
#include "qt/PictureBoxView.h"
#include "qt/QtConvert.h"
#include "qt/ScrollBarView.h"
#include "qt/TextBoxView.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace qvkm::qt {

namespace {

std::vector<FormView*>& allViews()
{
    // A function-local static, so the registry exists before the first FormView is built; the
    // constructor adds each view and the destructor removes it.
    static std::vector<FormView*> views;
    return views;
}

// Chooses the view class from the model's kind string, and each static_cast relies on that string
// matching the widget's real type. Any other kind gives nullptr, and the constructor then skips
// that widget.
std::unique_ptr<WidgetView> makeView(Widget& w, FormView& form, QWidget* parent)
{
    const std::string kind = w.kind();
    if (kind == "ListBox")
        return std::make_unique<ListBoxView>(static_cast<ListBox&>(w), form, parent);
    if (kind == "ComboBox")
        return std::make_unique<ComboBoxView>(static_cast<ComboBox&>(w), form, parent);
    if (kind == "TextBox")
        return std::make_unique<TextBoxView>(static_cast<TextBox&>(w), form, parent);
    if (kind == "Label")
        return std::make_unique<LabelView>(static_cast<Label&>(w), form, parent);
    if (kind == "CommandButton")
        return std::make_unique<CommandButtonView>(static_cast<CommandButton&>(w), form, parent);
    if (kind == "CheckBox")
        return std::make_unique<CheckBoxView>(static_cast<CheckBox&>(w), form, parent);
    if (kind == "PictureBox")
        return std::make_unique<PictureBoxView>(static_cast<PictureBox&>(w), form, parent);
    if (kind == "ScrollBar")
        return std::make_unique<ScrollBarView>(static_cast<ScrollBar&>(w), form, parent);
    return nullptr;
}

bool inside(const Widget& w, const Widget& box)
{
    // Only the widget's top-left corner is tested, and the right and bottom edges are exclusive.
    // With a box at Left 0 and Width 100, a widget at Left 99 is inside and one at Left 100 is
    // not.
    return w.Left() >= box.Left() && w.Top() >= box.Top() && w.Left() < box.Left() + box.Width() &&
           w.Top() < box.Top() + box.Height();
}

// Clipboard and undo keys of a text field stay native; their result comes back as an edit.
bool nativeEditingKey(const QKeyEvent& e, QWidget* focus)
{
    // Only line edits, plain text edits and editable combo boxes qualify; a key in any other
    // widget goes to the model.
    const auto* combo = qobject_cast<QComboBox*>(focus);
    if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QPlainTextEdit*>(focus) && !(combo && combo->isEditable()))
        return false;
    // Ctrl must be held and Alt must not be, so Ctrl+Alt+C is still passed to the model.
    if ((e.modifiers() & Qt::ControlModifier) == 0 || (e.modifiers() & Qt::AltModifier) != 0)
        return false;
    switch (e.key()) {
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
    case Qt::Key_Z:
    case Qt::Key_Y:
    case Qt::Key_A:
    case Qt::Key_Insert: return true;
    default: return false;
    }
}

} // namespace

FormView::FormView(Form& form, QWidget* parent) : QWidget(parent), form_(form)
{
    // Registered before any view exists, so flushAll can reach this form as soon as it is
    // constructed.
    allViews().push_back(this);
    setAutoFillBackground(true);
    for (int i = 0; i < form_.count(); ++i) {
        Extender& e = form_.item(i);
        auto* frame = new QWidget(this);
        frame->setObjectName(QtConvert::text(e.Name()));
        frames_.emplace_back(&e, frame);
        // Widgets placed inside a picture box of their control are drawn inside it; later
        // widgets are drawn over earlier ones.
        std::vector<std::pair<Widget*, QWidget*>> pictures;
        // Widgets are handled in the model's order, and pictures only grows as picture boxes are
        // created. So a widget can only be placed inside a picture box that came before it in the
        // list.
        for (Widget* w : e.object().widgets()) {
            QWidget* parentWidget = frame;
            Widget* container = nullptr;
            // Every earlier picture box is tested and the last match wins, so a widget inside
            // nested or overlapping boxes goes into the most recently created one.
            for (auto& [pic, q] : pictures)
                if (inside(*w, *pic)) {
                    parentWidget = q;
                    container = pic;
                }
            auto view = makeView(*w, *this, parentWidget);
            // A widget of an unknown kind gets no view and no byModel_ entry, so viewOf and
            // qtWidgetOf return nullptr for it.
            if (!view)
                continue;
            view->setContainer(container);
            view->widget()->setObjectName(QtConvert::text(w->title()));
            if (std::string(w->kind()) == "PictureBox")
                pictures.emplace_back(w, view->widget());
            // The raw pointer in byModel_ stays valid after the move, because moving the
            // unique_ptr into views_ does not move the object it owns.
            byModel_[w] = view.get();
            views_.push_back(std::move(view));
        }
    }
    setFocusPolicy(Qt::NoFocus);
    // The starting size is the form's Width and Height converted to pixels, as given by sizeHint.
    resize(sizeHint());
    // An immediate flush gives every frame its geometry and visibility before the form is first
    // shown.
    flush();
}

FormView::~FormView()
{
    auto& v = allViews();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

QSize FormView::sizeHint() const { return {QtConvert::pixelsX(form_.Width()), QtConvert::pixelsY(form_.Height())}; }

WidgetView* FormView::viewOf(const Widget& w) const
{
    const auto it = byModel_.find(&w);
    return it == byModel_.end() ? nullptr : it->second;
}

QWidget* FormView::qtWidgetOf(const Widget& w) const
{
    WidgetView* v = viewOf(w);
    return v ? v->widget() : nullptr;
}

QWidget* FormView::frameOf(const Extender& e) const
{
    for (const auto& [x, frame] : frames_)
        if (x == &e)
            return frame;
    return nullptr;
}

void FormView::scheduleFlush()
{
    if (flushQueued_)
        return;
    flushQueued_ = true;
    // flushQueued_ stays true until the queued flush runs, so any number of requests made in one
    // pass of the event loop lead to a single flush.
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void FormView::flushAll()
{
    // Iterates over a copy, because a flush can construct or destroy a FormView and so change the
    // registry during the loop.
    for (FormView* v : std::vector<FormView*>(allViews()))
        v->flush();
}

void FormView::syncFrames()
{
    for (auto& [e, frame] : frames_) {
        frame->setGeometry(QtConvert::pixelsX(e->Left()), QtConvert::pixelsY(e->Top()), QtConvert::pixelsX(e->Width()),
                           QtConvert::pixelsY(e->Height()));
        // A frame is hidden when its extender is invisible, and every frame is hidden once the
        // form has been unloaded.
        frame->setVisible(e->Visible() && !form_.unloaded());
    }
}

void FormView::syncFocus()
{
    const Widget* f = form_.focusedWidget();
    QWidget* q = f ? qtWidgetOf(*f) : nullptr;
    // Focus is set only on a visible widget that does not already have it, so repeated flushes do
    // not send the same focus change again.
    if (q && q->isVisible() && QApplication::focusWidget() != q)
        q->setFocus(Qt::OtherFocusReason);
}

void FormView::flush()
{
    // Cleared before the work starts, so a scheduleFlush made during this flush queues another
    // pass instead of being lost.
    flushQueued_ = false;
    syncFrames();
    for (auto& v : views_)
        v->flush();
    syncFocus();
    // unloadSignalled_ makes unloaded fire once, even though every later flush still sees
    // form_.unloaded().
    if (form_.unloaded() && !unloadSignalled_) {
        unloadSignalled_ = true;
        emit unloaded();
    }
}

void FormView::run(const std::function<void()>& action)
{
    try {
        // Only Error is caught; any other exception leaves run without the flush. Error 13 with
        // its standard text appears as "Run-time error '13':" followed by a blank line and "Type
        // mismatch".
        action();
    } catch (const Error& e) {
        MessageBoxRequest box;
        box.text = "Run-time error '" + std::to_string(e.number()) + "':\n\n" + e.description();
        box.style = mb::Critical;
        Host::current().messageBox(box);
    }
    // Runs after an error too, so any model changes made before the throw still reach the screen.
    flush();
}

bool FormView::accessKey(int letter)
{
    // In container order, as the desktop looks for the first control with that access key.
    for (int i = 0; i < form_.count(); ++i) {
        Extender& e = form_.item(i);
        for (Widget* w : e.object().widgets()) {
            const std::string kind = w->kind();
            // A button or check box whose letter matches is only clicked when it accepts user
            // input; otherwise the search goes on to later widgets.
            if (kind == "CommandButton" || kind == "CheckBox") {
                const int m = kind == "CheckBox" ? static_cast<CheckBox*>(w)->mnemonic()
                                                 : static_cast<CommandButton*>(w)->mnemonic();
                if (m == letter && w->userInputAllowed()) {
                    run([w] { w->userClick(); });
                    return true;
                }
            } else if (kind == "Label" && static_cast<Label*>(w)->mnemonic() == letter && w->Visible() &&
                       e.Visible()) {
                // A label's access key moves the focus to the next control in tab order.
                const int after = e.TabIndex();
                Widget* target = nullptr;
                int best = 0;
                // Picks the focusable widget with the smallest TabIndex above the label's own.
                // With a label at 3 and candidates at 5, 4 and 7, it picks 4. On equal TabIndex
                // the first one in tabOrder wins, because the comparison is strict.
                for (Widget* t : form_.tabOrder()) {
                    const int ti = t->owner()->extender().TabIndex();
                    if (ti > after && t->canReceiveFocus() && (!target || ti < best)) {
                        target = t;
                        best = ti;
                    }
                }
                if (target)
                    run([this, target] { form_.focusWidget(*target); });
                // The key counts as handled even when no control follows the label, so it is not
                // typed as text as well.
                return true;
            }
        }
    }
    return false;
}

bool FormView::keyPress(const QKeyEvent& e)
{
    QWidget* focus = QApplication::focusWidget();
    // Returning false leaves the key to the Qt widget, whose edit then comes back to the model as
    // a change.
    if (nativeEditingKey(e, focus))
        return false;
    const int code = QtConvert::keyCode(e.key());
    const int shift = QtConvert::shiftMask(e);
    // Returning true for an unmapped key stops Qt from handling a key the model never saw.
    if (code == 0)
        return true; // modifier keys alone and keys the models do not know
    // Alt with a letter or digit tries the access keys first; if nothing matches, the key is
    // passed on to the model like any other key.
    if ((shift & key::AltMask) && ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) && accessKey(code))
        return true;
    const std::string typed = QtConvert::typedText(e);
    // Typed text takes precedence over the key code, so the model gets the character itself rather
    // than the key code and shift state. Capturing by reference works because run calls the action
    // before it returns.
    run([&] {
        if (!typed.empty())
            form_.userType(typed);
        else
            form_.userKey(code, shift);
    });
    return true;
}

// The model raises KeyUp itself with every key it is given.
bool FormView::keyRelease(const QKeyEvent& e) { return !nativeEditingKey(e, QApplication::focusWidget()); }

} // namespace qvkm::qt
