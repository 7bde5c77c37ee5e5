#pragma once
// A combo box in one of two styles: DropDownCombo (an editable text with a drop-down list) and
// DropDownList (the text is always the selected entry's). Setting ListIndex to another entry
// raises Click at once; so do the arrow keys and every pick from the list. Opening the list
// raises DropDown. Choosing an entry sets the text without a Change event; typing into the
// editable text raises Change. The height follows the font and cannot be set.
#include "quorvex/host/EditBuffer.h"
#include "quorvex/host/ItemList.h"
#include "quorvex/host/Widget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qvkm {

class ComboBox : public Widget {
public:
    static constexpr int DropDownCombo = 0;
    static constexpr int DropDownList = 2;
    // Entries the opened list shows at once (and a page for PageUp/PageDown).
    static constexpr int ListRows = 8;

    explicit ComboBox(std::string name, int index = -1);
    const char* kind() const override { return "ComboBox"; }
    bool focusable() const override { return true; }

    int Style() const { return style_; }
    // DropDownCombo or DropDownList; error 380 otherwise. The text becomes the selected entry's.
    void setStyle(int style);

    // As the list box's: index -1 adds at the end or at the sorted place; NewIndex tells where.
    void AddItem(std::string text, int index = -1);
    void RemoveItem(int index); // removing the selected entry selects nothing (no Click)
    void Clear();               // also empties the editable text (no Change)
    const std::string& List(int index) const; // error 381 out of range
    void setList(int index, std::string text);
    int ListCount() const { return items_.count(); }
    // The entries themselves, for a view that shows them; their revision tells a view whether
    // they changed since it last showed them.
    const ItemList& items() const { return items_; }
    std::int32_t ItemData(int index) const; // error 381 out of range
    void setItemData(int index, std::int32_t value);
    int NewIndex() const { return newIndex_; }
    bool Sorted() const { return sorted_; }
    void setSorted(bool v); // sorts the entries present; the selection follows its entry

    // -1 when no entry is selected. Error 380 outside -1..ListCount-1. A different value
    // selects that entry (its text becomes the text) and raises Click before returning.
    int ListIndex() const { return listIndex_; }
    void setListIndex(int index);

    // DropDownCombo: the editable text. DropDownList: the selected entry's text ("" when none).
    std::string Text() const;
    // DropDownCombo: any text, Change when it differs; the selection is dropped when the text
    // no longer is the selected entry's. DropDownList: selects the entry of that text (ASCII
    // case ignored); error 383 when no entry has it.
    void setText(const std::string& t);
    // The editable text's selection, in code points (DropDownList: the whole text is
    // selected, and setting does nothing). Error 380 for negative values.
    int SelStart() const;
    void setSelStart(int n);
    int SelLength() const;
    void setSelLength(int n);
    std::string SelText() const;
    void setSelText(const std::string& t); // DropDownCombo only; Change when the text changed

    bool DroppedDown() const { return droppedDown_; }
    // Closes the opened list by program (no event).
    void closeList();

    // The height a combo box of that font has, in twips.
    static int heightFor(const qvkm::Font& font);
    void Move(int left, int top, int width, int height) override;

    std::function<void()> onChange;   // the editable text changed
    std::function<void()> onDropDown; // the list is about to open

    // A person opens the list with the button: focus, then DropDown (nothing when open).
    void userDropDown();
    // A person closes the opened list without choosing.
    void userCloseUp();
    // A person picks an entry with the mouse: the list opens (DropDown) unless open, the
    // entry becomes the selected one, Click (also for the entry already selected), the list
    // closes. userPick(text) picks the first entry of that text; error 5 when none.
    void userPick(int row);
    void userPick(const std::string& entryText);
    // The view's native editing of the editable text fed back (DropDownCombo only).
    void userEdit(const std::string& newText, int caret);

protected:
    // Alt+Down, Alt+Up and F4 open or close the list; Enter and Escape close an opened list;
    // Up and Down move the selection; in the list style also Left, Right, Home, End, PageUp,
    // PageDown; in the editable style the others edit the text.
    void defaultKeyDown(int keyCode, int shift) override;
    // DropDownCombo: typing and Backspace. DropDownList: the next entry beginning with the
    // character.
    void defaultKeyPress(int keyAscii) override;

private:
    void select(int index);       // moves the selection; Click when it changed
    void selectQuietly(int index); // the selection and the text, no event
    void textEdited();
    void dropSelectionIfTextDiffers();
    void open();

    ItemList items_;
    EditBuffer edit_;
    int style_ = DropDownCombo;
    int listIndex_ = -1;
    int newIndex_ = -1;
    bool sorted_ = false;
    bool droppedDown_ = false;
    bool hadFocus_ = false; // as last observed, to see the focus leave
};

} // namespace qvkm
