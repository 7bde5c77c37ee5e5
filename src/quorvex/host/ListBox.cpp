/*
 * Combines an ItemList with a selected index, a top row and NewIndex, and keeps them consistent as
 * entries, size or font change. Program changes to the selection go through select(), which raises
 * Click only on a real change. User clicks raise Click every time. Move snaps the height to whole
 * rows when IntegralHeight is on. After any change in count or size, clampTop() and
 * scrollIntoView() keep TopIndex within the last full page and the selection visible.
 */
#include "quorvex/host/ListBox.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"

#include <algorithm>
#include <cmath>

namespace qvkm {

namespace {
// The models measure in twips at the usual 15 twips per pixel, so that a layout does not
// depend on the host that happens to be installed.
constexpr int TwipsPerPixel = 15;
} // namespace

ListBox::ListBox(std::string name, int index) : Widget(std::move(name), index)
{
    // Runs ListBox::Move on the initial size so IntegralHeight snaps the height from the start.
    Move(Left(), Top(), Width(), Height());
}

void ListBox::AddItem(std::string text, int index)
{
    // Sorted placement applies only to index -1; an explicit index inserts there even when Sorted.
    // The overload shifts listIndex_ to follow the selected entry, with no Click.
    newIndex_ = items_.add(std::move(text), index, sorted_ && index == -1, listIndex_);
    changed();
}

void ListBox::RemoveItem(int index)
{
    items_.remove(index, listIndex_);
    newIndex_ = -1;
    // The count may have dropped below a full page past TopIndex.
    clampTop();
    changed();
}

void ListBox::Clear()
{
    items_.clear();
    listIndex_ = -1;
    topIndex_ = 0;
    newIndex_ = -1;
    changed();
}

const std::string& ListBox::List(int index) const { return items_.text(index); }

void ListBox::setList(int index, std::string text)
{
    items_.setText(index, std::move(text));
    changed();
}

std::int32_t ListBox::ItemData(int index) const { return items_.data(index); }

void ListBox::setItemData(int index, std::int32_t value) { items_.setData(index, value); }

void ListBox::setListIndex(int index)
{
    if (index < -1 || index >= ListCount())
        raise(err::InvalidPropertyValue);
    select(index);
}

void ListBox::select(int index)
{
    // Also makes setting -1 with nothing selected a no-op without Click.
    if (index == listIndex_)
        return;
    listIndex_ = index;
    // Scrolls before changed() and Click so handlers already see the new TopIndex.
    scrollIntoView(index);
    changed();
    if (onClick)
        onClick();
}

void ListBox::setTopIndex(int index)
{
    if (index < 0)
        raise(err::InvalidPropertyValue);
    const int old = topIndex_;
    topIndex_ = index;
    // With 10 entries and 4 visible rows the largest top is 6, so setting 9 gives 6.
    clampTop();
    if (topIndex_ != old)
        changed();
}

void ListBox::scrollIntoView(int index)
{
    if (index < 0)
        return;
    const int rows = visibleRows();
    // Scrolls as little as needed: top 0, 4 rows and index 7 give top 4.
    if (index < topIndex_)
        topIndex_ = index;
    else if (index >= topIndex_ + rows)
        topIndex_ = index - rows + 1;
}

void ListBox::clampTop()
{
    // max(0, ...) keeps a list shorter than a page at top 0.
    topIndex_ = std::clamp(topIndex_, 0, std::max(0, ListCount() - visibleRows()));
}

void ListBox::setSorted(bool v)
{
    if (sorted_ == v)
        return;
    sorted_ = v;
    if (v && !items_.empty()) {
        // Only turning sorting on reorders; sort returns the selected entry's new place, or -1
        // when none was selected.
        listIndex_ = items_.sort(listIndex_);
        newIndex_ = -1;
        scrollIntoView(listIndex_);
    }
    changed();
}

void ListBox::setIntegralHeight(bool v)
{
    integralHeight_ = v;
    Move(Left(), Top(), Width(), Height());
}

void ListBox::setSelectionMuted(bool v)
{
    if (v == selectionMuted_)
        return;
    selectionMuted_ = v;
    changed();
}

void ListBox::setBorderStyle(int v)
{
    if (v != 0 && v != 1)
        raise(err::InvalidPropertyValue);
    borderStyle_ = v;
    Move(Left(), Top(), Width(), Height());
    changed();
}

int ListBox::rowHeightTwips(const qvkm::Font& font)
{
    // Points to pixels at 96 dots per inch, rounded up to whole pixels.
    const int pixels = static_cast<int>(std::ceil(font.size * 4.0 / 3.0 - 1e-9));
    return std::max(1, pixels) * TwipsPerPixel;
}

// Two pixels on each side: 60 twips in all.
int ListBox::borderTwips() const { return borderStyle_ == 1 ? 4 * TwipsPerPixel : 0; }

int ListBox::visibleRows() const
{
    return std::max(1, (Height() - borderTwips()) / rowHeightTwips());
}

void ListBox::Move(int left, int top, int width, int height)
{
    // Example at 210-twip rows: height 500 gives (500 - 60) / 210 = 2 rows, or 480. Height 0
    // divides -60 toward zero, giving 0 rows, then 1 row: 270. Negative heights are passed through
    // unchanged.
    if (integralHeight_ && height >= 0) {
        const int row = rowHeightTwips();
        const int rows = std::max(1, (height - borderTwips()) / row);
        height = rows * row + borderTwips();
    }
    Widget::Move(left, top, width, height);
    // The order matters: clampTop first, then scrollIntoView, so the selection stays visible after
    // a resize.
    clampTop();
    scrollIntoView(listIndex_);
}

void ListBox::userClick(int row)
{
    if (!userInputAllowed())
        return;
    if (canReceiveFocus() && !hasFocus())
        SetFocus();
    // Checked again after the focus change, so the click is dropped if input is no longer allowed
    // by then.
    if (!userInputAllowed() || row < 0 || row >= ListCount())
        return;
    // Sets the index directly instead of using select(), because a click raises Click even on the
    // entry already selected.
    if (row != listIndex_) {
        listIndex_ = row;
        scrollIntoView(row);
        changed();
    }
    if (onClick)
        onClick();
}

void ListBox::userDblClick(int row)
{
    userClick(row);
    // DblClick follows only for a row in range, and only while input is still allowed after the
    // click's handlers.
    if (row < 0 || row >= ListCount() || !userInputAllowed())
        return;
    if (onDblClick)
        onDblClick();
}

void ListBox::defaultKeyDown(int keyCode, int shift)
{
    if ((shift & key::AltMask) != 0 || ListCount() == 0)
        return;
    const int last = ListCount() - 1;
    const int cur = listIndex_;
    // A page keeps one row of overlap: 5 visible rows move by 4.
    const int page = std::max(1, visibleRows() - 1);
    int target = cur;
    switch (keyCode) {
    case key::Up:
    // With nothing selected, every navigation key selects the first entry.
    case key::Left: target = cur < 0 ? 0 : std::max(cur - 1, 0); break;
    case key::Down:
    case key::Right: target = cur < 0 ? 0 : std::min(cur + 1, last); break;
    case key::Home: target = 0; break;
    case key::End: target = last; break;
    case key::PageUp:
        // To the first row shown, or a page up when already there.
        target = cur < 0 ? 0 : cur > topIndex_ ? topIndex_ : std::max(cur - page, 0);
        break;
    case key::PageDown: {
        // The last row shown, or the last entry when the page is not full.
        const int bottom = std::min(topIndex_ + visibleRows() - 1, last);
        target = cur < 0 ? 0 : cur < bottom ? bottom : std::min(cur + page, last);
        break;
    }
    // Other keys leave the selection alone and raise no Click.
    default: return;
    }
    // select() raises no Click when the target equals cur, as with Up on the first entry.
    select(target);
}

void ListBox::defaultKeyPress(int keyAscii)
{
    // Control characters such as Backspace or Return select nothing.
    if (keyAscii < 32)
        return;
    // Searches from the entry after the selection and wraps, so pressing the same letter again
    // cycles through the entries that begin with it.
    const int found = items_.findNextByInitial(keyAscii, listIndex_);
    if (found >= 0)
        select(found);
}

} // namespace qvkm
