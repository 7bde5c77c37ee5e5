#include "quorvex/host/EditBuffer.h"

#include "quorvex/base/Text.h"

#include <algorithm>

namespace qvkm {

namespace {
std::vector<std::string> split(std::string_view t)
{
    std::vector<std::string> out;
    while (!t.empty()) {
        const std::size_t n = text::byteOffset(t, 1);
        out.emplace_back(t.substr(0, n));
        t.remove_prefix(n);
    }
    return out;
}
} // namespace

std::string EditBuffer::fromCodePoint(int cp)
{
    std::string s;
    const auto u = static_cast<unsigned>(cp);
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
std::string EditBuffer::text() const
{
    std::string s;
    for (const auto& c : chars_)
        s += c;
    return s;
}

void EditBuffer::setText(std::string_view t)
{
    chars_ = split(t);
    anchor_ = caret_ = 0;
}

int EditBuffer::selStart() const { return std::min(anchor_, caret_); }
int EditBuffer::selLength() const { return std::abs(caret_ - anchor_); }

std::string EditBuffer::selText() const
{
    std::string s;
    for (int i = selStart(); i < selStart() + selLength(); ++i)
        s += chars_[static_cast<std::size_t>(i)];
    return s;
}

void EditBuffer::setSelStart(int n)
{
    anchor_ = caret_ = std::clamp(n, 0, length());
}

void EditBuffer::setSelLength(int n)
{
    const int start = selStart();
    anchor_ = start;
    caret_ = std::clamp(start + n, start, length());
}

void EditBuffer::select(int anchor, int caret)
{
    anchor_ = std::clamp(anchor, 0, length());
    caret_ = std::clamp(caret, 0, length());
}

void EditBuffer::eraseRange(int from, int to)
{
    chars_.erase(chars_.begin() + from, chars_.begin() + to);
    anchor_ = caret_ = from;
}

bool EditBuffer::replaceSelection(std::string_view t, int maxLength)
{
    auto ins = split(t);
    const int start = selStart(), len = selLength();
    if (maxLength > 0 && length() - len + static_cast<int>(ins.size()) > maxLength)
        return false;
    if (len == 0 && ins.empty())
        return false;
    chars_.erase(chars_.begin() + start, chars_.begin() + start + len);
    chars_.insert(chars_.begin() + start, ins.begin(), ins.end());
    anchor_ = caret_ = start + static_cast<int>(ins.size());
    return true;
}

bool EditBuffer::isBreak(int i) const
{
    if (i < 0 || i >= length())
        return false;
    const auto& c = chars_[static_cast<std::size_t>(i)];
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
    if (from > 0 && chars_[static_cast<std::size_t>(from)] == "\n" &&
        chars_[static_cast<std::size_t>(from - 1)] == "\r")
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
    if (chars_[static_cast<std::size_t>(caret_)] == "\r" && to < length() &&
        chars_[static_cast<std::size_t>(to)] == "\n")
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
    if (!extend && selLength() > 0) {
        moveTo(selStart(), false);
        return;
    }
    int pos = caret_ - 1;
    if (pos > 0 && chars_[static_cast<std::size_t>(pos)] == "\n" &&
        chars_[static_cast<std::size_t>(pos - 1)] == "\r")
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
    if (caret_ < length() && chars_[static_cast<std::size_t>(caret_)] == "\r" && pos < length() &&
        chars_[static_cast<std::size_t>(pos)] == "\n")
        ++pos;
    moveTo(pos, extend);
}

int EditBuffer::startOfLine(int pos) const
{
    while (pos > 0 && chars_[static_cast<std::size_t>(pos - 1)] != "\n")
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
    while (nextStart < length() && isBreak(nextStart) &&
           chars_[static_cast<std::size_t>(nextStart)] != "\n")
        ++nextStart;
    ++nextStart; // past the "\n"
    moveTo(std::min(nextStart + column, endOfLine(nextStart)), extend);
}

} // namespace qvkm
