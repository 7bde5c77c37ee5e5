#include "quorvex/qt/FormView.h"

#include "quorvex/host/AccessKeys.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Label.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/WidgetView.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <string>

namespace qvkm::qt {

FormView::FormView(Form& form, QWidget* parent) : QWidget(parent), form_(form)
{
    enlist();
    setAutoFillBackground(true);
    for (int i = 0; i < form_.count(); ++i) {
        Extender& e = form_.item(i);
        auto* frame = new QWidget(this);
        frame->setObjectName(QtConvert::text(e.Name()));
        frames_.emplace_back(&e, frame);
        // Widgets placed inside a picture box of their control are drawn inside it; later
        // widgets are drawn over earlier ones.
        adopt(makeViews(e.object().widgets(), *this, frame));
    }
    setFocusPolicy(Qt::NoFocus);
    resize(sizeHint());
    flush();
}

FormView::~FormView() { delist(); }

QSize FormView::sizeHint() const { return {QtConvert::pixelsX(form_.Width()), QtConvert::pixelsY(form_.Height())}; }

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
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void FormView::flushAll() { ViewSurface::flushAll(); }

void FormView::syncFrames()
{
    for (auto& [e, frame] : frames_) {
        const QRect place(QtConvert::pixelsX(e->Left()), QtConvert::pixelsY(e->Top()), QtConvert::pixelsX(e->Width()),
                          QtConvert::pixelsY(e->Height()));
        // A widget that needs more room than its control has (a list's longest entry) gets it
        // where the form is free to the right of the control.
        const int wanted = wantedRight(frame);
        const QRect shown = wanted > place.width() ? place.adjusted(0, 0, roomRight(*e, place, wanted), 0) : place;
        if (frame->geometry() != shown)
            frame->setGeometry(shown);
        const bool visible = e->Visible() && !form_.unloaded();
        if (frame->isHidden() == visible)
            frame->setVisible(visible);
    }
}

int FormView::roomRight(const Extender& self, const QRect& place, int wanted) const
{
    // Up to 2 pixels before the nearest visible control to the right that shares rows with
    // it, and never past the form.
    int limit = std::max(width(), sizeHint().width());
    for (const auto& [e, frame] : frames_) {
        if (e == &self || !e->Visible())
            continue;
        const QRect other(QtConvert::pixelsX(e->Left()), QtConvert::pixelsY(e->Top()), QtConvert::pixelsX(e->Width()),
                          QtConvert::pixelsY(e->Height()));
        if (other.left() >= place.right() && other.top() <= place.bottom() && other.bottom() >= place.top())
            limit = std::min(limit, other.left() - 2);
    }
    return std::clamp(std::min(place.left() + wanted, limit) - place.right() - 1, 0, wanted);
}

void FormView::flush()
{
    flushQueued_ = false;
    syncFrames();
    flushViews(form_.focusedWidget());
    if (form_.unloaded() && !unloadSignalled_) {
        unloadSignalled_ = true;
        emit unloaded();
    }
}

bool FormView::accessKey(int letter)
{
    // The form model owns its access keys; the view only forwards the key.
    bool used = false;
    run([&] { used = AccessKeys::pressOnForm(form_, letter); });
    return used;
}

bool FormView::keyPress(const QKeyEvent& e)
{
    QWidget* focus = QApplication::focusWidget();
    if (nativeEditingKey(e, focus))
        return false;
    const int code = QtConvert::keyCode(e.key());
    const int shift = QtConvert::shiftMask(e);
    // The text Qt made of the key (layout, Shift, dead keys) is what the person typed, whether
    // or not the key has a code of its own: punctuation and letters beyond ASCII have none.
    const std::string typed = QtConvert::typedText(e);
    if (code == 0 && typed.empty())
        return true; // modifier keys alone and keys the models do not know
    if ((shift & key::AltMask) && ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) && accessKey(code))
        return true;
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
