/*
 * A three-state check box. setValue checks the range and, on a real change only, notifies
 * observers and raises Click. A click, the Space key and a typed blank all go through toggle and
 * so through setValue.
 */
#include "quorvex/host/CheckBox.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/Mnemonic.h"

namespace qvkm {

CheckBox::CheckBox(std::string name, int index) : Widget(std::move(name), index) {}

void CheckBox::setCaption(std::string c)
{
    caption_ = std::move(c);
    changed();
}

void CheckBox::setValue(int v)
{
    // The range check comes first, so a value of 3 raises even when nothing would change.
    if (v < Unchecked || v > Grayed)
        raise(err::InvalidPropertyValue);
    // Setting the current value raises neither a change nor Click.
    if (v == value_)
        return;
    value_ = v;
    changed();
    if (onClick)
        onClick();
}

int CheckBox::mnemonic() const { return Mnemonic::of(caption_); }

std::string CheckBox::displayCaption() const { return Mnemonic::displayText(caption_); }

// Grayed is not Unchecked, so it toggles to Unchecked: 0 goes to 1, 1 to 0, and 2 to 0.
void CheckBox::toggle() { setValue(value_ == Unchecked ? Checked : Unchecked); }

void CheckBox::defaultClick() { toggle(); }

void CheckBox::defaultKeyDown(int keyCode, int shift)
{
    // Alt+Space is left to the access-key and menu handling.
    if (keyCode == key::Space && (shift & key::AltMask) == 0)
        toggle();
}

void CheckBox::defaultKeyPress(int keyAscii)
{
    if (keyAscii == ' ')
        toggle();
}

} // namespace qvkm
