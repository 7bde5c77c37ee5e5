// The connect-string policy's reading against the driver manager's: any bytes as the part of a
// Connect after "ODBC;". The parse stays inside the text; masking and the text a form keeps
// never show a password that the rest of the text does not hold anyway; what the policy accepts
// it writes again so that reading it again gives the same parts, all of them allowed; and the
// driver manager itself (unixODBC, asked through DriverManagerEcho) reads each value as the
// parse does and finds nothing else that would load a driver.
#include "FuzzTarget.h"

#include "support/DriverManagerEcho.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/engine/odbc/ConnectString.h"

#include <algorithm>

namespace {

using namespace qvkm::odbc;

// The text with the stretches where a password could be (a password part's whole value, read
// either way) blanked out: what may be shown of it.
std::string withoutPasswordStretches(const std::string& text, const ParsedConnect& parsed)
{
    std::string out = text;
    for (const auto& p : parsed.parts)
        if (isPasswordKey(p.key))
            for (std::size_t i = p.valueBegin; i < out.size() && (i < p.valueEnd || out[i] != ';'); ++i)
                out[i] = '\x01';
    return out;
}

void checkShown(const std::string& what, const std::string& shown, const std::string& text, const ParsedConnect& parsed)
{
    const std::string rest = withoutPasswordStretches(text, parsed);
    for (const auto& p : parsed.parts)
        if (isPasswordKey(p.key) && p.value.size() >= 4 && shown.find(p.value) != std::string::npos &&
            rest.find(p.value) == std::string::npos)
            qvkm::fuzz::oracleFailed(what + " shows the password '" + p.value + "'");
}

} // namespace

QVKM_FUZZ_TARGET(connect_string)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ParsedConnect parsed = parseConnect(text);
    std::size_t at = 0;
    for (const auto& p : parsed.parts) {
        if (!(at <= p.keyBegin && p.keyBegin <= p.keyEnd && p.keyEnd < p.valueBegin && p.valueBegin <= p.valueEnd &&
              p.valueEnd <= text.size()))
            qvkm::fuzz::oracleFailed("a part outside the text or out of order");
        at = p.valueEnd;
    }
    if (parsed.rest < at || parsed.rest > parsed.restEnd || parsed.restEnd > text.size())
        qvkm::fuzz::oracleFailed("the ignored rest outside the text");

    checkShown("redactConnect", redactConnect(text), text, parsed);
    checkShown("withoutPassword", withoutPassword("ODBC;" + text), text, parsed);

    try {
        const CheckedConnect checked = checkDocumentConnect(text);
        const ParsedConnect again = parseConnect(checked.text);
        if (again.parts.size() != parsed.parts.size() || again.rest != again.restEnd)
            qvkm::fuzz::oracleFailed("the text written again reads as other parts: " + checked.text);
        for (std::size_t i = 0; i < again.parts.size(); ++i)
            if (again.parts[i].value != parsed.parts[i].value &&
                !qvkm::text::equalsNoCase(again.parts[i].value, parsed.parts[i].value))
                qvkm::fuzz::oracleFailed("a value changed on the way: " + parsed.parts[i].value);
        if (!ambiguousCharacter(checked.text).empty())
            qvkm::fuzz::oracleFailed("an ambiguous character was accepted");
        if (checkDocumentConnect(checked.text).text != checked.text)
            qvkm::fuzz::oracleFailed("the text written again is not accepted as it is");
    } catch (const qvkm::Error& e) {
        if (e.number() != qvkm::err::InvalidArgument && e.number() != qvkm::err::DatabaseNotFound)
            qvkm::fuzz::oracleFailed("refused with " + std::to_string(e.number()) + ": " + e.description());
    }

    // The driver manager's own reading, for texts short enough for its buffers.
    if (text.size() > 900)
        return 0;
    // A character the driver manager narrows into the middle of a value (a surrogate half read
    // as ';') has no text of its own to compare with: such texts are refused by the policy, and
    // only their bounds and what they load are compared.
    const bool comparable = ambiguousCharacter(text).empty();
    for (std::size_t i = 0; comparable && i < parsed.parts.size() && i < 8; ++i)
        if (const auto dm = qvtest::driverManagerValue(text, parsed, i); dm && *dm != qvtest::narrowed(parsed.parts[i].value))
            qvkm::fuzz::oracleFailed("the driver manager reads part " + std::to_string(i) + " as '" + *dm +
                                     "', the parse as '" + parsed.parts[i].value + "'");
    if (const auto nothingElse = qvtest::driverManagerSeesNothingElse(text, parsed); nothingElse && !*nothingElse)
        qvkm::fuzz::oracleFailed("the driver manager finds a driver or data source the parse does not: " +
                                 qvtest::driverManagerAnswer(text));
    return 0;
}
