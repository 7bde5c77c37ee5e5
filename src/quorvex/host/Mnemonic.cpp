/*
 * Scans captions for '&' markers. of() returns the character after the first single '&'.
 * displayText() drops each marking '&' and keeps the character after it.
 */
#include "quorvex/host/Mnemonic.h"

namespace qvkm {

int Mnemonic::of(std::string_view caption)
{
    // A final '&' has no character after it and gives no access key.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        const char next = caption[i + 1];
        if (next == '&') {
            // Skips the pair so the second '&' cannot start a marking.
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(next);
        if (c >= 0x80) // access keys are ASCII characters here
            return 0;
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    return 0;
}

std::string Mnemonic::displayText(std::string_view caption)
{
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // A lone final '&' is kept as it is; "a&&b" shows as "a&b".
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
        }
        out += caption[i];
    }
    return out;
}

} // namespace qvkm
