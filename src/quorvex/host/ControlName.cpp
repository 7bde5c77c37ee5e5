/*
 * Checks a name against the one control-name rule, puts that rule into words, and builds a
 * control's title.
 */
#include "quorvex/host/ControlName.h"

#include <algorithm>
#include <cctype>

namespace qvkm {

bool isValidControlName(const std::string& name)
{
    // The rule counts bytes and tests each one alone: "Text1_b" passes, while "1st", "a-b" and ""
    // fail.
    if (name.empty() || name.size() > MaxControlNameLength || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string controlNameRule()
{
    return "it must begin with a letter and hold only letters, digits and _, at most " +
           std::to_string(MaxControlNameLength) + " characters";
}

std::string ControlTitle(const std::string& name, int index)
{
    // For example ("Text1", 3) gives "Text1(3)" and ("Text1", -1) gives "Text1".
    return index < 0 ? name : name + "(" + std::to_string(index) + ")";
}

} // namespace qvkm
