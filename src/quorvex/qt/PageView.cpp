#include "quorvex/qt/PageView.h"

#include "quorvex/host/AccessKeys.h"

#include "quorvex/design/PropertyPage.h"
#include "quorvex/base/Error.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Label.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/WidgetView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <string>

namespace qvkm::qt {

namespace {

bool takesTab(const Widget& w) { return w.canReceiveFocus() && w.TabStop(); }

} // namespace

PageView::PageView(PropertyPage& page, QWidget* parent) : QWidget(parent), page_(page)
{
    enlist();
    setObjectName(QtConvert::text(page_.Caption()));
    setFocusPolicy(Qt::NoFocus);
    // Pages are drawn on the button face, the colour their captions carry.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    adopt(makeViews(page_.widgets(), *this, this));
    // A page's buttons are no dialog's default: Enter goes to the page's focused widget.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    resize(sizeHint());
    flush();
}

PageView::~PageView() { delist(); }

QSize PageView::sizeHint() const
{
    int right = 0, bottom = 0, left = INT_MAX, top = INT_MAX;
    for (const Widget* w : page_.widgets()) {
        right = std::max(right, w->Left() + w->Width());
        bottom = std::max(bottom, w->Top() + w->Height());
        left = std::min(left, w->Left());
        top = std::min(top, w->Top());
    }
    if (page_.widgets().empty())
        return {0, 0};
    return {QtConvert::pixelsX(right + std::max(left, 0)), QtConvert::pixelsY(bottom + std::max(top, 0))};
}

void PageView::scheduleFlush()
{
    if (flushQueued_)
        return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void PageView::flush()
{
    flushQueued_ = false;
    flushViews(page_.focusedWidget());
}

void PageView::focusNext(bool backwards)
{
    AccessKeys::nextInOrder(page_.widgets(), page_.focusedWidget(), backwards);
}

bool PageView::accessKey(int letter)
{
    // The page's access keys and order are the model's (AccessKeys); the view only forwards.
    const auto& order = page_.widgets();
    const auto afterLabel = [this](Widget& label) -> Widget* {
        const auto& ws = page_.widgets();
        auto it = std::find(ws.begin(), ws.end(), &label);
        for (; it != ws.end(); ++it)
            if (*it != &label && takesTab(**it))
                return *it;
        return nullptr;
    };
    bool used = false;
    run([&] {
        used = AccessKeys::press(order, page_.focusedWidget(), letter, afterLabel, [](Widget& w) { w.SetFocus(); });
    });
    return used;
}

bool PageView::keyPress(const QKeyEvent& e)
{
    if (nativeEditingKey(e, QApplication::focusWidget()))
        return false;
    const int code = QtConvert::keyCode(e.key());
    const int shift = QtConvert::shiftMask(e);
    // Punctuation and letters beyond ASCII have no key code but are typed all the same.
    const std::string typed = QtConvert::typedText(e);
    if (code == 0 && typed.empty())
        return true; // modifier keys alone and keys the models do not know
    if ((shift & key::AltMask) && ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) && accessKey(code))
        return true;
    if (code == key::Tab) {
        run([&] { focusNext((shift & key::ShiftMask) != 0); });
        return true;
    }
    Widget* focused = page_.focusedWidget();
    if (!focused)
        // Nothing of the page takes keys: Enter and Escape are the dialog's (OK, Cancel).
        return code != key::Return && code != key::Escape;
    run([&] {
        if (!typed.empty())
            focused->userType(typed);
        else
            focused->userKey(code, shift);
    });
    return true;
}

// The model raises KeyUp itself with every key it is given.
bool PageView::keyRelease(const QKeyEvent& e) { return !nativeEditingKey(e, QApplication::focusWidget()); }

} // namespace qvkm::qt
