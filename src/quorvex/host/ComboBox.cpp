/*
 * A combo box model with two styles. DropDownCombo has an edit field (edit_) whose text may differ
 * from every entry; DropDownList only shows the selected entry. The entries and their data live in
 * items_, and listIndex_ is the selection, -1 for none. select raises Click after a selection
 * change, textEdited raises Change after an edit, and changed() notifies observers each time.
 * Program calls and user calls share these paths, but the user* calls and key handlers do nothing
 * while userInputAllowed() is false.
 */
#include "quorvex/host/ComboBox.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/ListBox.h"

#include <algorithm>

namespace qvkm {

namespace {
// F4's key code, taken as three after F1's.
constexpr int F4 = key::F1 + 3;
} // namespace

ComboBox::ComboBox(std::string name, int index) : Widget(std::move(name), index)
{
    // In the constructor this calls ComboBox's own Move, so the height follows the font from the
    // start.
    Move(Left(), Top(), Width(), Height());
    // An opened list closes when the focus leaves, before LostFocus reaches the handler.
    addObserver([this](Widget&) {
        if (hadFocus_ && !hasFocus() && droppedDown_)
            closeList();
        hadFocus_ = hasFocus();
    });
}

void ComboBox::setStyle(int style)
{
    if (style != DropDownCombo && style != DropDownList)
        raise(err::InvalidPropertyValue);
    if (style == style_)
        return;
    style_ = style;
    // On a switch to the editable style, the edit field takes the selected entry's text (or ""),
    // so Text() reads the same as before.
    if (style_ == DropDownCombo)
        edit_.setText(listIndex_ >= 0 ? items_.text(listIndex_) : "");
    changed();
}

void ComboBox::AddItem(std::string text, int index)
{
    // Sorted placement applies only when no explicit index is given; newIndex_ records where the
    // entry went.
    newIndex_ = items_.add(std::move(text), index, sorted_ && index == -1, listIndex_);
    changed();
}

void ComboBox::RemoveItem(int index)
{
    items_.remove(index, listIndex_);
    newIndex_ = -1;
    changed();
}

void ComboBox::Clear()
{
    items_.clear();
    // Clearing resets the selection and the edit text without raising Click or Change.
    listIndex_ = -1;
    newIndex_ = -1;
    edit_.setText("");
    changed();
}

const std::string& ComboBox::List(int index) const { return items_.text(index); }

void ComboBox::setList(int index, std::string text)
{
    items_.setText(index, std::move(text));
    changed();
}

std::int32_t ComboBox::ItemData(int index) const { return items_.data(index); }

void ComboBox::setItemData(int index, std::int32_t value) { items_.setData(index, value); }

void ComboBox::setSorted(bool v)
{
    if (sorted_ == v)
        return;
    sorted_ = v;
    if (v && !items_.empty()) {
        // sort returns the new place of the selected entry, so the same entry stays selected.
        // Turning Sorted off leaves the order as it is.
        listIndex_ = items_.sort(listIndex_);
        newIndex_ = -1;
    }
    changed();
}

void ComboBox::setListIndex(int index)
{
    // -1 is allowed and clears the selection; valid values run from -1 to ListCount() - 1.
    if (index < -1 || index >= ListCount())
        raise(err::InvalidPropertyValue);
    select(index);
}

// No notification and no Click here. In the editable style the edit text becomes the entry and is
// fully selected, ready to be typed over.
void ComboBox::selectQuietly(int index)
{
    listIndex_ = index;
    if (style_ == DropDownCombo) {
        edit_.setText(index >= 0 ? items_.text(index) : "");
        edit_.select(0, edit_.length());
    }
}

void ComboBox::select(int index)
{
    // Selecting the current index again raises no Click.
    if (index == listIndex_)
        return;
    selectQuietly(index);
    changed();
    if (onClick)
        onClick();
}

std::string ComboBox::Text() const
{
    if (style_ == DropDownCombo)
        return edit_.text();
    return listIndex_ >= 0 ? items_.text(listIndex_) : std::string();
}

void ComboBox::dropSelectionIfTextDiffers()
{
    // Once the typed text stops equalling the selected entry, the selection is dropped: with
    // "Apple" selected, typing "Appl" sets it to -1.
    if (listIndex_ >= 0 && items_.text(listIndex_) != edit_.text())
        listIndex_ = -1;
}

void ComboBox::textEdited()
{
    dropSelectionIfTextDiffers();
    changed();
    if (onChange)
        onChange();
}

void ComboBox::setText(const std::string& t)
{
    // In the list style, Text can only name an entry exactly. With entries "Red" and "Blue",
    // setText("Blue") selects 1 and raises Click, and setText("Green") raises ReadOnlyProperty.
    if (style_ == DropDownList) {
        if (t == Text())
            return;
        const int i = items_.findExact(t);
        if (i < 0)
            raise(err::ReadOnlyProperty, "'Text' property is read-only");
        select(i);
        return;
    }
    if (t == edit_.text())
        return;
    edit_.setText(t);
    textEdited();
}

// In the list style the selection covers the whole shown text: it starts at 0 and spans its
// length. The setters still refuse negative values there but otherwise change nothing.
int ComboBox::SelStart() const { return style_ == DropDownCombo ? edit_.selStart() : 0; }

int ComboBox::SelLength() const
{
    return style_ == DropDownCombo ? edit_.selLength() : static_cast<int>(text::length(Text()));
}

std::string ComboBox::SelText() const { return style_ == DropDownCombo ? edit_.selText() : Text(); }

void ComboBox::setSelStart(int n)
{
    if (n < 0)
        raise(err::InvalidPropertyValue);
    if (style_ == DropDownCombo) {
        edit_.setSelStart(n);
        changed();
    }
}

void ComboBox::setSelLength(int n)
{
    if (n < 0)
        raise(err::InvalidPropertyValue);
    if (style_ == DropDownCombo) {
        edit_.setSelLength(n);
        changed();
    }
}

void ComboBox::setSelText(const std::string& t)
{
    // replaceSelection reports whether the text changed; only then is Change raised.
    if (style_ == DropDownCombo && edit_.replaceSelection(t, 0))
        textEdited();
}

void ComboBox::open()
{
    // The DropDown handler runs while the list is still marked closed.
    if (onDropDown)
        onDropDown();
    droppedDown_ = true;
    changed();
}

void ComboBox::closeList()
{
    if (!droppedDown_)
        return;
    droppedDown_ = false;
    changed();
}

int ComboBox::heightFor(const qvkm::Font& font)
{
    // One row of text plus the frame and padding of the edit field (10 pixels).
    return ListBox::rowHeightTwips(font) + 150;
}

void ComboBox::Move(int left, int top, int width, int)
{
    // The requested height is ignored; the height always follows the font.
    Widget::Move(left, top, width, heightFor(*Font()));
}

void ComboBox::userDropDown()
{
    if (!userInputAllowed())
        return;
    // Taking the focus can run handlers, so userInputAllowed() is asked again before opening.
    if (canReceiveFocus() && !hasFocus())
        SetFocus();
    if (userInputAllowed() && !droppedDown_)
        open();
}

void ComboBox::userCloseUp()
{
    if (userInputAllowed())
        closeList();
}

void ComboBox::userPick(int row)
{
    if (row < 0 || row >= ListCount())
        raise(err::InvalidProcedureCall, "No entry " + std::to_string(row) + " in the list");
    if (!userInputAllowed())
        return;
    // The list is opened first if needed, then the pick proceeds only if it is really open. It is
    // closed by hand, so one notification covers both the close and the pick.
    userDropDown();
    if (!userInputAllowed() || !droppedDown_)
        return;
    droppedDown_ = false;
    // Click is raised even when the same entry is picked again. In the editable style the pick
    // also puts the entry's text back into the edit field.
    if (row != listIndex_ || style_ == DropDownCombo)
        selectQuietly(row);
    changed();
    if (onClick)
        onClick();
}

void ComboBox::userPick(const std::string& entryText)
{
    int row = -1;
    for (int i = 0; i < ListCount() && row < 0; ++i)
        if (items_.text(i) == entryText)
            row = i;
    // An unknown entry raises even when user input is not allowed, as the row check in
    // userPick(int) comes before that test.
    if (row < 0)
        raise(err::InvalidProcedureCall, "No entry '" + entryText + "' in the list");
    userPick(row);
}

void ComboBox::userEdit(const std::string& newText, int caret)
{
    if (!userInputAllowed() || style_ != DropDownCombo)
        return;
    const bool differs = newText != edit_.text();
    edit_.setText(newText);
    edit_.setSelStart(caret);
    if (differs)
        textEdited();
    else
        changed();
}

void ComboBox::defaultKeyDown(int keyCode, int shift)
{
    const bool alt = (shift & key::AltMask) != 0;
    // Alt+Up, Alt+Down or a plain F4 opens or closes the list.
    if ((alt && (keyCode == key::Down || keyCode == key::Up)) || (keyCode == F4 && !alt)) {
        droppedDown_ ? closeList() : open();
        return;
    }
    if (alt)
        return;
    // Enter and Escape only close an open list; the selection stays.
    if (droppedDown_ && (keyCode == key::Return || keyCode == key::Escape)) {
        closeList();
        return;
    }
    const int cur = listIndex_;
    const int last = ListCount() - 1;
    // The target is clamped, and an empty list does nothing. With 10 entries and cur 9, Down
    // selects 9 again, which select() ignores, so no Click is raised.
    auto moveTo = [&](int target) {
        if (last >= 0)
            select(std::clamp(target, 0, last));
    };
    const bool listStyle = style_ == DropDownList;
    switch (keyCode) {
    // With no selection, each of these keys picks the first entry.
    case key::Up: moveTo(cur < 0 ? 0 : cur - 1); return;
    case key::Down: moveTo(cur < 0 ? 0 : cur + 1); return;
    case key::PageUp: moveTo(cur < 0 ? 0 : cur - (ListRows - 1)); return;
    case key::PageDown: moveTo(cur < 0 ? 0 : cur + (ListRows - 1)); return;
    default: break;
    }
    if (listStyle) {
        switch (keyCode) {
        // In the list style, Left and Right act as Up and Down, Home and End pick the ends, and
        // other keys do nothing.
        case key::Left: moveTo(cur < 0 ? 0 : cur - 1); return;
        case key::Right: moveTo(cur < 0 ? 0 : cur + 1); return;
        case key::Home: moveTo(0); return;
        case key::End: moveTo(last); return;
        default: return;
        }
    }
    // In the editable style these keys move the caret, with Shift extending the selection; only
    // Delete changes the text.
    const bool extend = (shift & key::ShiftMask) != 0;
    switch (keyCode) {
    case key::Left: edit_.left(extend); break;
    case key::Right: edit_.right(extend); break;
    case key::Home: edit_.textHome(extend); break;
    case key::End: edit_.textEnd(extend); break;
    case key::Delete:
        if (edit_.deleteForward())
            textEdited();
        return;
    default: return;
    }
    // A caret move only notifies observers.
    changed();
}

void ComboBox::defaultKeyPress(int keyAscii)
{
    if (style_ == DropDownList) {
        if (keyAscii >= 32) {
            // A printable key picks the next entry starting with that character after the current
            // one; when none does, nothing changes.
            const int found = items_.findNextByInitial(keyAscii, listIndex_);
            if (found >= 0)
                select(found);
        }
        return;
    }
    bool done = false;
    // Backspace deletes, a character from 32 up replaces the selection, and other control
    // characters are ignored.
    if (keyAscii == key::Back)
        done = edit_.backspace();
    else if (keyAscii >= 32)
        done = edit_.replaceSelection(EditBuffer::fromCodePoint(keyAscii), 0);
    if (done)
        textEdited();
}

} // namespace qvkm
