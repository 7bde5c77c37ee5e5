#pragma once
// Small text helpers. All text is UTF-8; every length counts Unicode code points, never bytes,
// because widths and field sizes are shown to people as characters.
#include <cstddef>
#include <string>
#include <string_view>

namespace qvkm::text {

// Number of code points. Invalid bytes count one each, so a length is never under-reported.
std::size_t length(std::string_view s);
// The first n code points (all of s when it is shorter).
std::string left(std::string_view s, std::size_t n);
// The last n code points.
std::string right(std::string_view s, std::size_t n);
// Code points from the 0-based position start, at most n of them (npos: to the end).
std::string mid(std::string_view s, std::size_t start, std::size_t n = std::string::npos);
// Byte offset of the code point with the given 0-based index (s.size() past the end).
std::size_t byteOffset(std::string_view s, std::size_t index);

// Blanks (spaces only, as the controls trim) removed at both ends / either end.
std::string trim(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

std::string upper(std::string_view s); // ASCII letters only
std::string lower(std::string_view s); // ASCII letters only
bool equalsNoCase(std::string_view a, std::string_view b); // ASCII letters folded
std::string spaces(std::size_t n);

// s padded with blanks on the right, or cut, to exactly n code points.
std::string fit(std::string_view s, std::size_t n);

// Display cells of a fixed-pitch screen: East Asian wide and fullwidth characters take 2,
// combining marks and other zero-width characters 0, every other character 1 (control
// characters count as the one mark `visible` shows for them). Unicode 14 tables.
std::size_t cellWidth(char32_t c);
std::size_t cells(std::string_view s);
// Only printable ASCII: one byte, one code point and one cell each, nothing for visible() to
// mark (the usual text of a list row, which can then be taken as it is).
bool printableAscii(std::string_view s);
// s with every control character (C0, DEL, C1: tabs and line breaks included) replaced by
// a middle dot, so that a value can never break or shift a line of fixed-width columns.
std::string visible(std::string_view s);
// s (made visible) cut to at most n cells and padded with blanks to exactly n cells. A wide
// character that would straddle the edge is left out and its cell filled with a blank;
// combining marks stay with the character they follow.
std::string fitCells(std::string_view s, std::size_t n);

} // namespace qvkm::text
