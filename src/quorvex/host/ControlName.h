#pragma once
// How a control is named and written: the one rule for control names (documents refuse and the
// designer forbids the same names) and the title Name or Name(Index) every message, transcript
// and link uses.
#include <cstddef>
#include <string>

namespace qvkm {

// A letter first, then letters, digits and _, at most this many characters.
inline constexpr std::size_t MaxControlNameLength = 40;
bool isValidControlName(const std::string& name);
// The rule in words, for the messages that refuse a name.
std::string controlNameRule();

// "Name" outside a control array (index < 0), "Name(Index)" for a member of one.
std::string ControlTitle(const std::string& name, int index);

} // namespace qvkm
