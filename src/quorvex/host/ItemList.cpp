/*
 * Keeps a list's entries in a vector whose live part starts at head_. Removing the first entry
 * only advances head_, and adding at index 0 reuses a vacated front slot, so a list that scrolls
 * by one row moves no other entries. Each indexed accessor goes through check() and raises the
 * host error for a bad index. Changes to texts, count or order bump revision_; changes to item
 * data do not. sortsBefore defines the one order used by both sorted insertion and sort(). The
 * overloads taking a selected index shift it to follow the entry it named.
 */
#include "quorvex/host/ItemList.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <algorithm>

namespace qvkm {

namespace {
// Folds ASCII letters only; other bytes and code points pass unchanged, so initials match
// regardless of ASCII case.
int foldAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The first code point of s (0 for an empty text).
int firstCodePoint(std::string_view s)
{
    if (s.empty())
        return 0;
    // The first character's bytes in UTF-8; the lead byte's mask depends on the sequence length
    // (for bytes C3 A9: (0xC3 & 0x1F) << 6 | 0x29 gives 233).
    const std::string first = text::left(s, 1);
    const auto c = static_cast<unsigned char>(first[0]);
    if (first.size() == 1)
        return c;
    int cp = first.size() == 2 ? (c & 0x1F) : first.size() == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < first.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(first[k]) & 0x3F);
    return cp;
}
} // namespace

// Valid indexes are 0..count-1; the caller chooses the error number, so accessors raise 381 and
// remove raises 5.
void ItemList::check(int i, int error) const
{
    if (i < 0 || i >= count())
        raise(error);
}

const std::string& ItemList::text(int i) const
{
    check(i, err::InvalidArrayIndex);
    return at(i).text;
}

void ItemList::setText(int i, std::string text)
{
    check(i, err::InvalidArrayIndex);
    at(i).text = std::move(text);
    // Views redraw on revision changes; setData below leaves revision_ alone because item data is
    // never shown.
    ++revision_;
}

std::int32_t ItemList::data(int i) const
{
    check(i, err::InvalidArrayIndex);
    return at(i).data;
}

void ItemList::setData(int i, std::int32_t data)
{
    check(i, err::InvalidArrayIndex);
    at(i).data = data;
}

bool ItemList::sortsBefore(std::string_view a, std::string_view b)
{
    // The texts with ASCII letters folded, compared byte by byte as unsigned characters; the
    // texts as they are when they fold alike. No copies: a list of 100,000 entries is sorted
    // with millions of these.
    auto fold = [](char c) {
        return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    };
    // Compares the common prefix folded: "ab" sorts before "B" because 'a' < 'b'.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = fold(a[i]), y = fold(b[i]);
        if (x != y)
            return x < y;
    }
    // A text that is a folded prefix of the other sorts first: "ab" before "ABC".
    if (a.size() != b.size())
        return a.size() < b.size();
    // Texts that fold alike fall back to raw bytes, so "Apple" sorts before "apple" and the order
    // stays strict.
    return a < b;
}

int ItemList::add(std::string text, int index, bool sorted)
{
    // count itself is a valid index and appends.
    if (index < -1 || index > count())
        raise(err::InvalidProcedureCall);
    if (index == -1) {
        // Fast path: a new text that does not sort before the last entry is appended without a
        // search.
        if (sorted && (empty() || !sortsBefore(text, items_.back().text))) {
            // Entries added in their order (a list read sorted) go to the end without a search.
            index = count();
        } else if (sorted) {
            // After every entry that does not sort after the new one: equal texts keep the
            // order in which they were added.
            auto it = std::upper_bound(first(), items_.end(), text,
                                       [](const std::string& t, const Item& item) {
                                           return sortsBefore(t, item.text);
                                       });
            // upper_bound runs over the live range only, so the result is already a 0-based entry
            // index.
            index = static_cast<int>(it - first());
        } else {
            index = count();
        }
    }
    // head_ > 0 only after the first entry was removed, so this slot is free and holds an empty
    // Item.
    if (index == 0 && head_ > 0)
        items_[--head_] = Item{std::move(text), 0};
    else
        items_.insert(first() + index, Item{std::move(text), 0});
    ++revision_;
    return index;
}

void ItemList::remove(int i)
{
    check(i, err::InvalidProcedureCall);
    if (i == 0) {
        // Resets the vacated slot so it no longer holds the old text.
        items_[head_++] = Item{};
        if (head_ == items_.size()) {
            items_.clear();
            head_ = 0;
        } else if (head_ >= 16 && head_ > items_.size() - head_) {
            items_.erase(items_.begin(), first());
            head_ = 0;
        }
    } else {
        items_.erase(first() + i);
    }
    ++revision_;
}

int ItemList::sort(int follow)
{
    // Each entry is tagged with whether it sat at follow; the tag travels through the stable sort
    // and yields its new index.
    std::vector<std::pair<Item, bool>> tagged;
    tagged.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i)
        tagged.emplace_back(std::move(at(i)), i == follow);
    std::stable_sort(tagged.begin(), tagged.end(), [](const auto& a, const auto& b) {
        return sortsBefore(a.first.text, b.first.text);
    });
    ++revision_;
    int followed = -1;
    // Writes back into the same live slots; head_ is unchanged.
    for (std::size_t i = 0; i < tagged.size(); ++i) {
        at(static_cast<int>(i)) = std::move(tagged[i].first);
        if (tagged[i].second)
            followed = static_cast<int>(i);
    }
    return followed;
}

int ItemList::findExact(std::string_view t, int from) const
{
    // A negative from searches from the start.
    for (int i = std::max(from, 0); i < count(); ++i)
        if (text::equalsNoCase(at(i).text, t))
            return i;
    return -1;
}

int ItemList::findNextByInitial(int codePoint, int after) const
{
    const int n = count();
    for (int k = 1; k <= n; ++k) {
        // Visits every entry once, starting after `after` and wrapping: n = 5, after = 4 checks 0
        // first, and after = -1 starts at 0. The double modulo keeps i non-negative, and an empty
        // list skips the loop.
        const int i = ((after + k) % n + n) % n;
        // An empty text has initial 0, so it matches only code point 0.
        if (foldAscii(firstCodePoint(at(i).text)) == foldAscii(codePoint))
            return i;
    }
    return -1;
}

int ItemList::add(std::string text, int index, bool sorted, int& selected)
{
    const int at = add(std::move(text), index, sorted);
    // An entry inserted at or before the selected one pushes it down by one; -1 never changes,
    // since at is at least 0.
    if (selected >= at)
        ++selected;
    return at;
}

void ItemList::remove(int i, int& selected)
{
    remove(i);
    // Removing the selected entry clears the selection; removing one above it moves the selection
    // up.
    if (selected == i)
        selected = -1;
    else if (selected > i)
        --selected;
}

} // namespace qvkm
