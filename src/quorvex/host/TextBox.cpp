/*
 * An EditBuffer holds the text and selection. Every setter and user action updates it and then
 * calls changed() for observers, or edited() when the text itself changed, which also raises
 * Change. Program setters ignore MaxLength and Locked. Keys and userEdit respect Locked, and typed
 * characters are limited by MaxLength.
 */
#include "quorvex/host/TextBox.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"

namespace qvkm {

TextBox::TextBox(std::string name, int index) : Widget(std::move(name), index) {}

void TextBox::edited()
{
    changed();
    if (onChange)
        onChange();
}

void TextBox::setText(const std::string& t)
{
    // Same text: only the caret goes to the start, with no Change.
    if (t == buffer_.text()) {
        buffer_.setSelStart(0);
        changed();
        return;
    }
    buffer_.setText(t);
    edited();
}

void TextBox::setMultiLine(bool v)
{
    multiLine_ = v;
    changed();
}

void TextBox::setMaxLength(int n)
{
    if (n < 0)
        raise(err::InvalidPropertyValue);
    // Stored only; the present text is left as it is.
    maxLength_ = n;
}

void TextBox::setLocked(bool v)
{
    locked_ = v;
    changed();
}

void TextBox::setSelStart(int n)
{
    if (n < 0)
        raise(err::InvalidPropertyValue);
    buffer_.setSelStart(n);
    changed();
}

void TextBox::setSelLength(int n)
{
    if (n < 0)
        raise(err::InvalidPropertyValue);
    buffer_.setSelLength(n);
    changed();
}

void TextBox::setSelText(const std::string& t)
{
    // Passes 0 in place of maxLength_, so program text is not cut by MaxLength.
    if (buffer_.replaceSelection(t, 0))
        edited();
    else
        changed();
}

void TextBox::userEdit(const std::string& newText, int caret)
{
    if (!userInputAllowed() || locked_)
        return;
    const bool differs = newText != buffer_.text();
    // Text and caret are taken even when the text is unchanged, so a caret move alone still
    // reaches observers.
    buffer_.setText(newText);
    buffer_.setSelStart(caret);
    if (differs)
        edited();
    else
        changed();
}

void TextBox::defaultKeyDown(int keyCode, int shift)
{
    const bool extend = (shift & key::ShiftMask) != 0;
    const bool ctrl = (shift & key::CtrlMask) != 0;
    switch (keyCode) {
    case key::Left: buffer_.left(extend); break;
    case key::Right: buffer_.right(extend); break;
    case key::Home: ctrl ? buffer_.textHome(extend) : buffer_.lineHome(extend); break;
    case key::End: ctrl ? buffer_.textEnd(extend) : buffer_.lineEnd(extend); break;
    // A single-line box has no lines to move between, so Up and Down act as Left and Right.
    case key::Up: multiLine_ ? buffer_.lineUp(extend) : buffer_.left(extend); break;
    case key::Down: multiLine_ ? buffer_.lineDown(extend) : buffer_.right(extend); break;
    case key::Delete:
        if (!locked_ && buffer_.deleteForward())
            edited();
        // Returns early: edited already notified observers, and a failed delete changes nothing.
        return;
    default: return;
    }
    changed();
}

void TextBox::defaultKeyPress(int keyAscii)
{
    if (locked_)
        return;
    bool done = false;
    if (keyAscii == key::Back)
        done = buffer_.backspace();
    else if (keyAscii == key::Return)
        done = multiLine_ && buffer_.replaceSelection("\r\n", maxLength_);
    else if (keyAscii >= 32)
        done = buffer_.replaceSelection(EditBuffer::fromCodePoint(keyAscii), maxLength_);
    if (done)
        edited();
}

} // namespace qvkm
