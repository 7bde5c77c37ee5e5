/*
 * These helpers ask unixODBC itself how it reads a connect string, so the parser can be checked
 * against it. environment() makes one ODBC 3 environment the first time it is called and reuses
 * it. Every probe takes a fresh connection handle on it in driverManagerAnswer. driverManagerValue
 * first refuses values that mayName rejects, then rewrites keys with renamed and cuts the echoed
 * value out of the "Can't open lib" diagnostic. driverManagerSeesNothingElse renames every key the
 * driver manager acts on and tests whether the answer begins with IM002.
 */
#include "support/DriverManagerEcho.h"

#include "quorvex/engine/odbc/OdbcStatement.h"
#include "quorvex/base/Text.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <memory>

namespace qvtest {

namespace {

SQLHENV environment()
{
    // A function-local static, so the handle is allocated once, on the first call. The ODBC
    // version attribute is set before any connection handle is allocated from it.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h);
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

bool actsOn(std::string_view key)
{
    // Case-insensitive match against the keys the driver manager interprets itself.
    for (const char* k : {"DSN", "DRIVER", "FILEDSN", "SAVEFILE", "DMEnvAttr", "DMConnAttr", "DMStmtAttr"})
        if (qvkm::text::equalsNoCase(key, k))
            return true;
    return false;
}

bool mayName(std::string_view value)
{
    if (value.empty() || value.find_first_of("/.") != std::string_view::npos)
        return false;
    // A value equal to an installed driver's name, ignoring case, is also refused, since it would
    // name a real driver.
    const auto drivers = qvkm::odbc::installedDrivers();
    return std::none_of(drivers.begin(), drivers.end(),
                        [&](const auto& d) { return qvkm::text::equalsNoCase(d.name, value); });
}

// text with the keys of the parts chosen replaced: part `driver` by DRIVER, every other part
// the driver manager acts on by a neutral name.
std::string renamed(std::string_view text, const qvkm::odbc::ParsedConnect& parsed, std::size_t driver)
{
    // The output is rebuilt by copying the text between rewritten keys. at marks where the last
    // rewritten key ended. Parts whose keys are left alone are copied unchanged inside those
    // spans.
    std::string out;
    std::size_t at = 0;
    for (std::size_t i = 0; i < parsed.parts.size(); ++i) {
        const auto& p = parsed.parts[i];
        if (i != driver && !actsOn(p.key))
            continue;
        out += text.substr(at, p.keyBegin - at);
        // Example: "DSN=a;X=b" with driver 1 becomes "Xq0=a;DRIVER=b", because DSN is acted on and
        // part 1 is the chosen one.
        out += i == driver ? "DRIVER" : "Xq" + std::to_string(i);
        at = p.keyEnd;
    }
    out += text.substr(at);
    return out;
}

} // namespace

std::string narrowed(std::string_view utf8)
{
    std::string out;
    // Keeps the low byte of each UTF-16 unit, so U+0141 becomes 0x41.
    for (const char16_t u : qvkm::odbc::toUtf16(utf8))
        out += static_cast<char>(u & 0xFF);
    return out;
}

std::string driverManagerAnswer(std::string_view connect)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc)))
        return "no connection handle";
    std::u16string in = qvkm::odbc::toUtf16(connect);
    // The completed connect string the call writes back is not used.
    SQLWCHAR out[2048];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                                           static_cast<SQLSMALLINT>(in.size()), out, 2048, &outLen, SQL_DRIVER_NOPROMPT);
    std::string answer = "ok";
    if (SQL_SUCCEEDED(rc)) {
        // Only a connection that succeeded is disconnected. The handle is freed on both paths.
        SQLDisconnect(dbc);
    } else {
        // The narrow call gives the driver manager's own bytes back.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR msg[4096] = {};
        SQLSMALLINT len = 0;
        // Only the first diagnostic record is read. state takes 5 characters plus the NUL.
        SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, msg, sizeof msg, &len);
        answer = std::string(reinterpret_cast<const char*>(state)) + " " + reinterpret_cast<const char*>(msg);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return answer;
}

std::optional<std::string> driverManagerValue(std::string_view text, const qvkm::odbc::ParsedConnect& parsed,
                                              std::size_t index)
{
    // Both the value and its narrowed form must pass mayName, because the driver manager repeats
    // the narrowed bytes.
    if (!mayName(parsed.parts[index].value) || !mayName(narrowed(parsed.parts[index].value)))
        return std::nullopt;
    const std::string answer = driverManagerAnswer(renamed(text, parsed, index));
    const std::string lead = "01000 [unixODBC][Driver Manager]Can't open lib '";
    const std::string tail = "' : file not found";
    // The answer must start with lead, end with tail and be long enough to hold both. Otherwise
    // the whole answer comes back behind "?".
    if (answer.rfind(lead, 0) != 0 || answer.size() < lead.size() + tail.size() ||
        answer.compare(answer.size() - tail.size(), tail.size(), tail) != 0)
        return "?" + answer;
    return answer.substr(lead.size(), answer.size() - lead.size() - tail.size());
}

std::optional<bool> driverManagerSeesNothingElse(std::string_view text, const qvkm::odbc::ParsedConnect& parsed)
{
    // The whole text is checked for '/' or '.', not just single values.
    if (text.find_first_of("/.") != std::string_view::npos)
        return std::nullopt;
    // Index parts.size() matches no part, so no key becomes DRIVER and every acted-on key is
    // renamed away.
    const std::string answer = driverManagerAnswer(renamed(text, parsed, parsed.parts.size()));
    return answer.rfind("IM002 ", 0) == 0;
}

} // namespace qvtest
