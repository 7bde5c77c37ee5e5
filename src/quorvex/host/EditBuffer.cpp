/*
 * Keeps UTF-8 text with a caret and an anchor counted in code points, and starts_ maps each
 * position to its byte. setText only marks that table stale, and starts() rebuilds it when it is
 * next needed. splice patches the table for each edit, and every edit (replaceSelection,
 * backspace, deleteForward) goes through it. Caret moves go through moveTo.
 */
#include "quorvex/host/EditBuffer.h"

#include "quorvex/base/Text.h"

#include <algorithm>
#include <numeric>

namespace qvkm {

namespace {
// The byte length of the code point (or the one invalid byte) at the start of t.
std::size_t firstCodePoint(std::string_view t)
{
    // An ASCII byte is one code point. For any other lead byte, text::byteOffset gives the length
    // of one code point.
    return static_cast<unsigned char>(t[0]) < 0x80 ? 1 : text::byteOffset(t, 1);
}

// Appends to starts the byte offsets (plus base) at which the code points of t begin; every
// piece of text is cut on its own, as it was given.
void appendStarts(std::vector<std::size_t>& starts, std::string_view t, std::size_t base)
{
    // The cut begins at t's own first byte, so a spliced piece never joins bytes with its
    // neighbours.
    for (std::size_t i = 0; i < t.size(); i += firstCodePoint(t.substr(i)))
        starts.push_back(base + i);
}
} // namespace

std::string EditBuffer::fromCodePoint(int cp)
{
    std::string s;
    const auto u = static_cast<unsigned>(cp);
    // The range picks the UTF-8 length. For example, 0xE9 is below 0x800 and gives 0xC0|3 = 0xC3,
    // then 0x80|0x29 = 0xA9.
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | (u >> 6));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xE0 | (u >> 12));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (u >> 18));
        s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}
std::string_view EditBuffer::at(int i) const
{
    const auto k = static_cast<std::size_t>(i);
    const auto& cut = starts();
    return std::string_view(text_).substr(cut[k], cut[k + 1] - cut[k]);
}

void EditBuffer::setText(std::string_view t)
{
    // Assigned in place: a field refreshed on every record move reuses its storage.
    text_.assign(t);
    // Old positions may lie past the new end, so caret and anchor return to 0.
    startsStale_ = true;
    anchor_ = caret_ = 0;
}

const std::vector<std::size_t>& EditBuffer::starts() const
{
    if (!startsStale_)
        return starts_;
    starts_.clear();
    // starts_ always ends with text_.size(), so it has length()+1 entries, and empty text gives
    // {0}. All-ASCII text is filled with 0..size by iota.
    if (std::all_of(text_.begin(), text_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // ASCII: every byte is a code point.
        starts_.resize(text_.size() + 1);
        std::iota(starts_.begin(), starts_.end(), std::size_t{0});
    } else {
        appendStarts(starts_, text_, 0);
        starts_.push_back(text_.size());
    }
    startsStale_ = false;
    return starts_;
}

void EditBuffer::splice(int from, int to, std::string_view t)
{
    (void)starts(); // made afresh when stale
    const auto f = static_cast<std::size_t>(from), e = static_cast<std::size_t>(to);
    const std::size_t b0 = starts_[f], b1 = starts_[e];
    // The starts before from stay. t's code points follow from byte b0, and each later start
    // shifts by t.size() minus the replaced bytes. For example, "abc" {0,1,2,3} with splice(1, 2,
    // "xy") gives {0,1,2,3,4} for "axyc".
    std::vector<std::size_t> fresh(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(f));
    appendStarts(fresh, t, b0);
    for (std::size_t k = e; k < starts_.size(); ++k)
        fresh.push_back(starts_[k] - b1 + b0 + t.size());
    text_.replace(b0, b1 - b0, t);
    starts_ = std::move(fresh);
}

int EditBuffer::selStart() const { return std::min(anchor_, caret_); }
int EditBuffer::selLength() const { return std::abs(caret_ - anchor_); }

std::string EditBuffer::selText() const
{
    const auto from = static_cast<std::size_t>(selStart()), to = from + static_cast<std::size_t>(selLength());
    const auto& cut = starts();
    return text_.substr(cut[from], cut[to] - cut[from]);
}

void EditBuffer::setSelStart(int n)
{
    anchor_ = caret_ = std::clamp(n, 0, length());
}

void EditBuffer::setSelLength(int n)
{
    const int start = selStart();
    anchor_ = start;
    // The selection runs forward from selStart and stays inside the text. With length 5, selStart
    // 3 and n = 10, the caret goes to 5 and SelLength is 2.
    caret_ = std::clamp(start + n, start, length());
}

void EditBuffer::select(int anchor, int caret)
{
    // The anchor may lie after the caret, because selStart and selLength use min and abs.
    anchor_ = std::clamp(anchor, 0, length());
    caret_ = std::clamp(caret, 0, length());
}

void EditBuffer::eraseRange(int from, int to)
{
    splice(from, to, {});
    anchor_ = caret_ = from;
}

bool EditBuffer::replaceSelection(std::string_view t, int maxLength)
{
    int inserted = 0;
    for (std::size_t i = 0; i < t.size(); i += firstCodePoint(t.substr(i)))
        ++inserted;
    const int start = selStart(), len = selLength();
    // This is all or nothing. With "abcd", two code points selected, maxLength 4 and t = "xyz", 4
    // - 2 + 3 = 5 > 4, so the call returns false and the text is unchanged.
    if (maxLength > 0 && length() - len + inserted > maxLength)
        return false;
    // An empty selection with an empty t changes nothing, so the call reports false.
    if (len == 0 && inserted == 0)
        return false;
    splice(start, start + len, t);
    anchor_ = caret_ = start + inserted;
    return true;
}

bool EditBuffer::isBreak(int i) const
{
    if (i < 0 || i >= length())
        return false;
    const std::string_view c = at(i);
    return c == "\r" || c == "\n";
}

bool EditBuffer::backspace()
{
    if (selLength() > 0) {
        eraseRange(selStart(), selStart() + selLength());
        return true;
    }
    if (caret_ == 0)
        return false;
    int from = caret_ - 1;
    // A "\r\n" goes as one. In "a\r\nb" with the caret at 3, from moves back to 1, leaving "ab"
    // with the caret at 1.
    if (from > 0 && at(from) == "\n" &&
        at(from - 1) == "\r")
        --from;
    eraseRange(from, caret_);
    return true;
}

bool EditBuffer::deleteForward()
{
    if (selLength() > 0) {
        eraseRange(selStart(), selStart() + selLength());
        return true;
    }
    if (caret_ >= length())
        return false;
    int to = caret_ + 1;
    if (at(caret_) == "\r" && to < length() &&
        at(to) == "\n")
        ++to;
    eraseRange(caret_, to);
    return true;
}

void EditBuffer::moveTo(int pos, bool extend)
{
    caret_ = std::clamp(pos, 0, length());
    if (!extend)
        anchor_ = caret_;
}

void EditBuffer::left(bool extend)
{
    // Without extend, an existing selection collapses to its start instead of moving the caret.
    if (!extend && selLength() > 0) {
        moveTo(selStart(), false);
        return;
    }
    int pos = caret_ - 1;
    if (pos > 0 && at(pos) == "\n" &&
        at(pos - 1) == "\r")
        --pos;
    moveTo(pos, extend);
}

void EditBuffer::right(bool extend)
{
    if (!extend && selLength() > 0) {
        moveTo(selStart() + selLength(), false);
        return;
    }
    int pos = caret_ + 1;
    if (caret_ < length() && at(caret_) == "\r" && pos < length() &&
        at(pos) == "\n")
        ++pos;
    moveTo(pos, extend);
}

int EditBuffer::startOfLine(int pos) const
{
    // Only "\n" starts a line, but endOfLine also stops at "\r". So in "a\r\nb" the first line
    // ends at 1.
    while (pos > 0 && at(pos - 1) != "\n")
        --pos;
    return pos;
}

int EditBuffer::endOfLine(int pos) const
{
    while (pos < length() && !isBreak(pos))
        ++pos;
    return pos;
}

void EditBuffer::lineHome(bool extend) { moveTo(startOfLine(caret_), extend); }
void EditBuffer::lineEnd(bool extend) { moveTo(endOfLine(caret_), extend); }

void EditBuffer::lineUp(bool extend)
{
    const int start = startOfLine(caret_);
    if (start == 0) {
        moveTo(0, extend);
        return;
    }
    const int column = caret_ - start;
    const int prevStart = startOfLine(start - 1);
    // The column is kept in code points and cut to the shorter line. In "ab\r\ncdef" with the
    // caret at 7, column 3 becomes min(0 + 3, 2) = 2, just before the "\r".
    moveTo(std::min(prevStart + column, endOfLine(prevStart)), extend);
}

void EditBuffer::lineDown(bool extend)
{
    const int end = endOfLine(caret_);
    if (end >= length()) {
        moveTo(length(), extend);
        return;
    }
    const int column = caret_ - startOfLine(caret_);
    int nextStart = end;
    // Skips the "\r" of a "\r\n", so the increment below lands after the "\n".
    while (nextStart < length() && isBreak(nextStart) &&
           at(nextStart) != "\n")
        ++nextStart;
    ++nextStart; // past the "\n"
    moveTo(std::min(nextStart + column, endOfLine(nextStart)), extend);
}

} // namespace qvkm
