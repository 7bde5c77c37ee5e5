/*
 * Every setter stores its property and then calls changed(), so whatever shows the widget sees the
 * new state. Each way of pressing the button ends in click(), which calls onClick only when a
 * handler is set.
 */
#include "quorvex/host/CommandButton.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Mnemonic.h"

namespace qvkm {

CommandButton::CommandButton(std::string name, int index) : Widget(std::move(name), index) {}

void CommandButton::setCaption(std::string c)
{
    caption_ = std::move(c);
    changed();
}

void CommandButton::setStyle(int s)
{
    // Any value but the two styles raises error 380 before style_ is touched, so the old style
    // stays.
    if (s != Standard && s != Graphical)
        raise(err::InvalidPropertyValue);
    style_ = s;
    changed();
}

void CommandButton::setPicture(std::string p)
{
    picture_ = std::move(p);
    changed();
}

void CommandButton::setDefault(bool v)
{
    default_ = v;
    changed();
}

void CommandButton::setCancel(bool v)
{
    cancel_ = v;
    changed();
}

void CommandButton::setValue(bool v)
{
    // Setting False does nothing, since there is no stored value.
    if (v)
        click();
}

int CommandButton::mnemonic() const { return Mnemonic::of(caption_); }

std::string CommandButton::displayCaption() const { return Mnemonic::displayText(caption_); }

void CommandButton::click()
{
    if (onClick)
        onClick();
}

void CommandButton::defaultKeyDown(int keyCode, int shift)
{
    // With Alt held, neither key clicks.
    if ((keyCode == key::Space || keyCode == key::Return) && (shift & key::AltMask) == 0)
        click();
}

void CommandButton::defaultKeyPress(int keyAscii)
{
    if (keyAscii == ' ')
        click();
}

} // namespace qvkm
