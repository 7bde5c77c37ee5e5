/*
 * Base of the visible controls: holds geometry, colours, font, visibility, enablement and focus,
 * and turns user gestures into events. Each change calls changed(), which runs the observers
 * registered with addObserver. While the widget is attached through its owner, focus moves and
 * destruction go through the owning form. Focus and input then also require the owner's extender
 * to be visible and enabled and the form to be loaded. The user methods check userInputAllowed
 * before raising handlers and recheck it after handlers that could disable the widget.
 */
#include "quorvex/host/Widget.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Colors.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/ControlName.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Keys.h"

#include <algorithm>

namespace qvkm {

Widget::Widget(std::string name, int index)
    : name_(std::move(name)), index_(index), foreColor_(color::WindowText),
      backColor_(color::WindowBackground), font_(std::make_shared<qvkm::Font>())
{
}

Widget::~Widget()
{
    if (owner_ && owner_->attached())
        owner_->form().widgetDestroyed(*this);
}

std::string Widget::title() const
{
    return ControlTitle(name_, index_);
}

void Widget::setVisible(bool v)
{
    if (visible_ == v)
        return;
    visible_ = v;
    changed();
    // Only when a focused widget is hidden is the form told, through focusabilityChanged.
    if (!v && hasFocus_ && owner_ && owner_->attached())
        owner_->form().focusabilityChanged();
}

void Widget::setEnabled(bool v)
{
    if (enabled_ == v)
        return;
    enabled_ = v;
    changed();
    if (!v && hasFocus_ && owner_ && owner_->attached())
        owner_->form().focusabilityChanged();
}

void Widget::setLeft(int v) { Move(v, top_, width_, height_); }
void Widget::setTop(int v) { Move(left_, v, width_, height_); }
void Widget::setWidth(int v) { Move(left_, top_, v, height_); }
void Widget::setHeight(int v) { Move(left_, top_, width_, v); }

void Widget::Move(int left, int top, int width, int height)
{
    // Negative sizes raise an error; any left or top is accepted.
    if (width < 0 || height < 0)
        raise(err::InvalidPropertyValue);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left, top_ = top, width_ = width, height_ = height;
    changed();
}

void Widget::setTag(std::string v)
{
    tag_ = std::move(v);
    changed();
}

void Widget::setForeColor(std::int32_t c)
{
    foreColor_ = c;
    changed();
}

void Widget::setBackColor(std::int32_t c)
{
    backColor_ = c;
    changed();
}

void Widget::setFont(FontPtr f)
{
    if (!f)
        raise(err::ObjectNotSet);
    font_ = std::move(f);
    changed();
}

bool Widget::canReceiveFocus() const
{
    // Focus also needs focusable(), which userInputAllowed does not ask, so a widget that cannot
    // take the focus still gets clicks.
    if (!focusable() || !visible_ || !enabled_)
        return false;
    if (owner_ && owner_->attached()) {
        const Extender& e = owner_->extender();
        if (!e.Visible() || !e.Enabled() || owner_->form().unloaded())
            return false;
    }
    return true;
}

bool Widget::userInputAllowed() const
{
    if (!visible_ || !enabled_)
        return false;
    if (owner_ && owner_->attached()) {
        const Extender& e = owner_->extender();
        return e.Visible() && e.Enabled() && !owner_->form().unloaded();
    }
    return true;
}

void Widget::SetFocus()
{
    if (!canReceiveFocus())
        raise(err::InvalidProcedureCall, "The control cannot receive the focus");
    if (owner_ && owner_->attached()) {
        owner_->form().focusWidget(*this);
        return;
    }
    // Detached, the widget marks itself focused, raising GotFocus only once.
    if (!hasFocus_)
        notifyGotFocus();
}

void Widget::notifyGotFocus()
{
    hasFocus_ = true;
    changed();
    if (onGotFocus)
        onGotFocus();
}

void Widget::notifyLostFocus()
{
    hasFocus_ = false;
    changed();
    if (onLostFocus)
        onLostFocus();
}

void Widget::userClick()
{
    if (!userInputAllowed())
        return;
    if (canReceiveFocus() && !hasFocus_)
        SetFocus();
    if (!userInputAllowed()) // a focus handler may have disabled or hidden the widget
        return;
    defaultClick();
}

void Widget::userDblClick()
{
    if (!userInputAllowed())
        return;
    // A double click takes no focus, unlike a click.
    if (onDblClick)
        onDblClick();
}

void Widget::defaultClick()
{
    if (onClick)
        onClick();
}

void Widget::userKey(int keyCode, int shift)
{
    if (!userInputAllowed())
        return;
    int code = keyCode;
    if (onKeyDown)
        onKeyDown(code, shift);
    // A KeyDown handler that sets code to 0 suppresses the default handling; a changed nonzero
    // code is passed on instead.
    if (code != 0 && userInputAllowed())
        defaultKeyDown(code, shift);
    // Only Return, Escape and Backspace get a KeyPress from here; userType raises KeyPress for the
    // characters it types.
    if (code == key::Return || code == key::Escape || code == key::Back) {
        int ascii = code;
        if (onKeyPress)
            onKeyPress(ascii);
        if (ascii != 0 && userInputAllowed())
            defaultKeyPress(ascii);
    }
    // KeyUp gets the original code even when KeyDown consumed it or input was lost meanwhile.
    int up = keyCode;
    if (onKeyUp)
        onKeyUp(up, shift);
}

namespace {
// Next code point of UTF-8 text; advances i.
int nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // Length comes from the lead byte; a stray continuation byte counts as one. Example: "é" as C3
    // A9 gives n 2, then cp (0x03 << 6) | 0x29 = 0xE9.
    int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    int cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    std::size_t k = 1;
    // Stops at the end of the text, so a truncated sequence yields a partial code point without
    // reading past it.
    for (; k < static_cast<std::size_t>(n) && i + k < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += k;
    return cp;
}
} // namespace

void Widget::userType(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (!userInputAllowed())
            return;
        const int cp = nextCodePoint(text, i);
        int code = 0;
        int shift = 0;
        // Example: 'a' gives KeyDown code 65 without Shift and KeyPress 97; 'A' gives 65 with
        // Shift. Characters other than letters, digits and space get only a KeyPress.
        if (cp >= 'a' && cp <= 'z')
            code = cp - 'a' + 'A';
        else if (cp >= 'A' && cp <= 'Z')
            code = cp, shift = key::ShiftMask;
        else if ((cp >= '0' && cp <= '9') || cp == ' ')
            code = cp;
        bool consumed = false;
        if (code != 0 && onKeyDown) {
            int c = code;
            onKeyDown(c, shift);
            // A consumed KeyDown skips KeyPress, but KeyUp still follows.
            consumed = c == 0;
        }
        if (!consumed) {
            int ascii = cp;
            if (onKeyPress)
                onKeyPress(ascii);
            if (ascii != 0 && userInputAllowed())
                defaultKeyPress(ascii);
        }
        if (code != 0 && onKeyUp) {
            int c = code;
            onKeyUp(c, shift);
        }
    }
}

void Widget::defaultKeyDown(int, int) {}
void Widget::defaultKeyPress(int) {}

int Widget::addObserver(Observer o)
{
    observers_.emplace_back(nextObserver_, std::move(o));
    // Each call hands out the next token in turn, so removing one observer leaves the others'
    // tokens valid.
    return nextObserver_++;
}

void Widget::removeObserver(int token)
{
    std::erase_if(observers_, [token](const auto& p) { return p.first == token; });
}

void Widget::changed()
{
    if (observers_.empty())
        return;
    const auto copy = observers_; // an observer may remove itself
    for (const auto& o : copy)
        o.second(*this);
}

} // namespace qvkm
