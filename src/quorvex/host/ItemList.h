#pragma once
// The entries of a list box or of a combo box's list: a text and a 32-bit item data per entry,
// optionally kept in sorted order. Indexes are 0-based.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvkm {

class ItemList {
public:
    struct Item {
        std::string text;
        std::int32_t data = 0;
    };

    int count() const { return static_cast<int>(items_.size() - head_); }
    // Grows with every change of the entries' texts, number or order (not of their item data),
    // so that a view shows the list again only when it changed.
    std::uint64_t revision() const { return revision_; }
    bool empty() const { return count() == 0; }
    const std::string& text(int i) const;      // error 381 out of range
    void setText(int i, std::string text);     // error 381 out of range
    std::int32_t data(int i) const;            // error 381 out of range
    void setData(int i, std::int32_t data);    // error 381 out of range

    // Inserts at index (-1: at the end, or at the sorted place when sorted); returns where the
    // entry went. Error 5 for an index outside 0..count. A new entry's item data is 0.
    int add(std::string text, int index, bool sorted);
    void remove(int i); // error 5 out of range
    // The same, keeping a selected index pointing at the same entry (-1 when it was removed).
    int add(std::string text, int index, bool sorted, int& selected);
    void remove(int i, int& selected);
    void clear()
    {
        items_.clear();
        head_ = 0;
        ++revision_;
    }
    // Sorts the entries; returns the new place of the entry that was at `follow` (-1 stays -1).
    int sort(int follow);

    // The first entry at or after `from` whose text equals the given one (ignoring ASCII case),
    // searching to the end; -1 when none.
    int findExact(std::string_view text, int from = 0) const;
    // The next entry after `after` (wrapping around) whose text begins with the code point
    // given (ignoring ASCII case); -1 when none.
    int findNextByInitial(int codePoint, int after) const;

    // The order of sorted lists: ASCII letters compared without regard to case, then bytes.
    static bool sortsBefore(std::string_view a, std::string_view b);

private:
    void check(int i, int error) const;
    Item& at(int i) { return items_[head_ + static_cast<std::size_t>(i)]; }
    const Item& at(int i) const { return items_[head_ + static_cast<std::size_t>(i)]; }
    std::vector<Item>::iterator first() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    // The entries are items_[head_..]: the first entry is removed (a list that scrolls by one
    // row) and one put before it without moving the others; the vacated front is given back
    // once it outgrows the entries.
    std::vector<Item> items_;
    std::size_t head_ = 0;
    std::uint64_t revision_ = 0;
};

} // namespace qvkm
