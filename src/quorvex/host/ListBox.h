#pragma once
// A single-selection list box. Setting ListIndex to another entry raises Click at once, as do
// the navigation keys that a KeyDown handler left alone and every mouse click on an entry.
// With IntegralHeight (the default) the height is always a whole number of rows plus the border,
// and a height of 0 gives the smallest list: one row.
#include "quorvex/host/ItemList.h"
#include "quorvex/host/Widget.h"

#include <cstdint>
#include <string>

namespace qvkm {

class ListBox : public Widget {
public:
    explicit ListBox(std::string name, int index = -1);
    const char* kind() const override { return "ListBox"; }
    bool focusable() const override { return true; }

    // index -1 adds at the end, or at the sorted place when Sorted. Error 5 outside 0..ListCount.
    void AddItem(std::string text, int index = -1);
    // Error 5 out of range. Removing the selected entry leaves nothing selected, without Click.
    void RemoveItem(int index);
    // Empties the list; no Click.
    void Clear();
    const std::string& List(int index) const; // error 381 out of range
    void setList(int index, std::string text); // error 381 out of range; the entry stays in place
    int ListCount() const { return items_.count(); }
    // The entries themselves, for a view that shows them; their revision tells a view whether
    // they changed since it last showed them.
    const ItemList& items() const { return items_; }
    std::int32_t ItemData(int index) const; // error 381 out of range
    void setItemData(int index, std::int32_t value);
    // Where the last AddItem put its entry; -1 after RemoveItem or Clear.
    int NewIndex() const { return newIndex_; }

    // -1 when nothing is selected. Setting a value outside -1..ListCount-1: error 380. Setting
    // a different value scrolls the entry into view and raises Click before returning; setting
    // the selected index again does nothing.
    int ListIndex() const { return listIndex_; }
    void setListIndex(int index);
    // The first row shown. Setting clamps to the last full page; error 380 below 0.
    int TopIndex() const { return topIndex_; }
    void setTopIndex(int index);

    bool Sorted() const { return sorted_; }
    // Turning sorting on sorts the entries present; the selected entry stays selected.
    void setSorted(bool v);
    bool IntegralHeight() const { return integralHeight_; }
    void setIntegralHeight(bool v);
    // Whether the selected row is drawn muted: the list belongs to a control the commands do
    // not act on now (another Table of the form is the active one), so that a person sees which
    // list's record a command takes.
    bool SelectionMuted() const { return selectionMuted_; }
    void setSelectionMuted(bool v);
    // 0 none, 1 fixed single (the default).
    int BorderStyle() const { return borderStyle_; }
    void setBorderStyle(int v); // error 380 for other values

    // The height of one row of a font in twips: the font's size rounded up to whole pixels
    // (a 9.75 pt font gives 195 twips).
    static int rowHeightTwips(const qvkm::Font& font);
    int rowHeightTwips() const { return rowHeightTwips(*Font()); }
    // The height the border takes (top and bottom together).
    int borderTwips() const;
    // The number of whole rows that fit in Height (at least 1).
    int visibleRows() const;

    void Move(int left, int top, int width, int height) override;

    // A mouse click on a row (out of range: a click on the empty part, which selects nothing):
    // focus, selection, Click (also when the row was already selected).
    using Widget::userClick;
    void userClick(int row);
    // A double click on a row: the click, then DblClick.
    using Widget::userDblClick;
    void userDblClick(int row);

protected:
    // Up/Left, Down/Right, PageUp, PageDown, Home, End move the selection unless Alt is held.
    void defaultKeyDown(int keyCode, int shift) override;
    // A character selects the next entry beginning with it.
    void defaultKeyPress(int keyAscii) override;
    // A click on the list outside any row does nothing.
    void defaultClick() override {}

private:
    void select(int index); // moves the selection; Click when it changed
    void scrollIntoView(int index);
    void clampTop();

    ItemList items_;
    int listIndex_ = -1;
    int topIndex_ = 0;
    int newIndex_ = -1;
    bool sorted_ = false;
    bool integralHeight_ = true;
    bool selectionMuted_ = false;
    int borderStyle_ = 1;
};

} // namespace qvkm
