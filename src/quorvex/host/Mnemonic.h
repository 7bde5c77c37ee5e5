#pragma once
// Access keys in captions: "&Save" shows "Save" with S underlined, and Alt+S reaches the
// widget; "&&" stands for a literal "&".
#include <string>
#include <string_view>

namespace qvkm {

class Mnemonic {
public:
    // The access letter of a caption, upper-cased for ASCII letters ('S' for "&Save"); 0 when
    // the caption has none.
    static int of(std::string_view caption);
    // The caption as shown: the marking "&" removed, "&&" shown as "&".
    static std::string displayText(std::string_view caption);
};

} // namespace qvkm
