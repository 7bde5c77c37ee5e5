/*
 * UTF-8 text helpers that count code points, not bytes. codePointBytes measures one code point
 * from its lead byte, stops at the string end, and also stops at any byte that is not a
 * continuation byte. byteOffset and length walk a string with it, and left, right, mid and fit
 * turn code-point counts into byte ranges through byteOffset. Trimming removes spaces only, and
 * case changes touch ASCII letters only.
 */
#include "quorvex/base/Text.h"

#include <algorithm>

namespace qvkm::text {

namespace {
// Continuation bytes have 10 as their two top bits.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length in bytes of the code point starting at s[i], never running past the end.
std::size_t codePointBytes(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the expected length. Any byte below 0xC0, whether ASCII or a stray
    // continuation byte, counts as one. A cut-off sequence counts only the bytes present: a
    // three-byte lead followed by one continuation byte at the end of the string gives 2.
    std::size_t n = 1;
    if (c >= 0xF0)
        n = 4;
    else if (c >= 0xE0)
        n = 3;
    else if (c >= 0xC0)
        n = 2;
    std::size_t k = 1;
    while (k < n && i + k < s.size() && isContinuation(static_cast<unsigned char>(s[i + k])))
        ++k;
    return k;
}
} // namespace

std::size_t byteOffset(std::string_view s, std::size_t index)
{
    std::size_t i = 0;
    while (index > 0 && i < s.size()) {
        // codePointBytes always returns at least 1, so each step moves forward and the loop ends;
        // an index past the end stops at s.size().
        i += codePointBytes(s, i);
        --index;
    }
    return std::min(i, s.size());
}

std::size_t length(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += codePointBytes(s, i))
        ++n;
    return n;
}

std::string left(std::string_view s, std::size_t n) { return std::string(s.substr(0, byteOffset(s, n))); }

std::string right(std::string_view s, std::size_t n)
{
    const std::size_t len = length(s);
    // For "héllo" the length is 5, so right(s, 2) starts at byteOffset(s, 3) and gives "lo"; an n
    // of 5 or more returns the whole string.
    return n >= len ? std::string(s) : std::string(s.substr(byteOffset(s, len - n)));
}

std::string mid(std::string_view s, std::size_t start, std::size_t n)
{
    const std::size_t from = byteOffset(s, start);
    const std::string_view rest = s.substr(from);
    // A start past the end gives an empty rest, so the result is empty; the count n is then
    // measured inside rest.
    return n == std::string::npos ? std::string(rest) : std::string(rest.substr(0, byteOffset(rest, n)));
}

std::string trimLeft(std::string_view s)
{
    const auto p = s.find_first_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}

std::string trimRight(std::string_view s)
{
    const auto p = s.find_last_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(0, p + 1));
}

std::string trim(std::string_view s) { return trimRight(trimLeft(s)); }

std::string upper(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string lower(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Both sides are upper-cased copies, so bytes outside ASCII have to match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

std::string spaces(std::size_t n) { return std::string(n, ' '); }

std::string fit(std::string_view s, std::size_t n)
{
    const std::size_t len = length(s);
    if (len >= n)
        return left(s, n);
    // fit("ab", 4) gives "ab" followed by two blanks, and fit("abcdef", 3) gives "abc"; the
    // padding counts code points, not bytes.
    return std::string(s) + spaces(n - len);
}

} // namespace qvkm::text
