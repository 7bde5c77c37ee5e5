/*
 * Maps connection labels to engine connect strings, inspects and checks ODBC connect strings
 * through the odbc helpers, and checks names. The name checks add the stricter rules of file
 * formats on top of the engine's own rule (SqlDialect::isValidName). A format is recognised by a
 * word anywhere in the upper-cased label or connect string, so "dBASE III;" and "dBASE 5.0;" get
 * the same rule. The code keeps no state: the label list is built once, on first use.
 */
#include "quorvex/design/FormatRules.h"

#include "quorvex/engine/odbc/ConnectString.h"

#include "quorvex/engine/SqlDialect.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

namespace qvkm {

namespace {

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// True when the trimmed, upper-cased name starts with SELECT, TRANSFORM or PARAMETERS followed by
// a blank, tab, line break or its end. "select * from t" and "SELECT" are true; "Selection" is
// false, because the character after SELECT is 'I'.
bool looksLikeStatement(const std::string& name)
{
    const std::string t = text::upper(text::trim(name));
    for (const char* word : {"SELECT", "TRANSFORM", "PARAMETERS"}) {
        const std::string w = word;
        // rfind(w, 0) == 0 is a prefix test, and t[w.size()] is read only when t is longer than w,
        // because the size test comes first.
        if (t.rfind(w, 0) == 0 && (t.size() == w.size() || t[w.size()] == ' ' || t[w.size()] == '\t' ||
                                   t[w.size()] == '\n' || t[w.size()] == '\r'))
            return true;
    }
    return false;
}

} // namespace

const std::vector<std::string>& FormatRules::ConnectionLabels()
{
    static const std::vector<std::string> labels{
        "Access",      "dBASE III;",   "dBASE IV;",    "dBASE 5.0;",   "Excel 3.0;",   "Excel 4.0;",
        "Excel 5.0;",  "Excel 8.0;",   "FoxPro 2.0;",  "FoxPro 2.5;",  "FoxPro 2.6;",  "FoxPro 3.0;",
        "Lotus WK1;",  "Lotus WK3;",   "Lotus WK4;",   "Paradox 3.x;", "Paradox 4.x;", "Paradox 5.x;",
        "Btrieve;",    "Text;",        "ODBC;",
    };
    return labels;
}

// The comparison is exact, so "ACCESS" or "Access;" is passed on unchanged as a connect string.
std::string FormatRules::EngineConnect(const std::string& label) { return label == "Access" ? "" : label; }

bool FormatRules::isOdbc(const std::string& connect) { return odbc::isOdbcConnect(connect); }

bool FormatRules::namesServer(const std::string& connect)
{
    if (!isOdbc(connect))
        return false;
    // Any key with a non-empty value counts as naming a server, so an ODBC part that holds only
    // empty values gives false.
    for (const auto& [key, value] : odbc::connectParts(odbc::odbcPart(connect)))
        if (!value.empty())
            return true;
    return false;
}

std::string FormatRules::withoutPassword(const std::string& connect, bool* had)
{
    return odbc::withoutPassword(connect, had);
}

void FormatRules::checkConnect(const std::string& connect)
{
    if (!isOdbc(connect))
        return;
    try {
        (void)odbc::checkDocumentConnect(odbc::odbcPart(connect));
    } catch (const Error& e) {
        // Only DatabaseNotFound is swallowed; every other error of the policy, such as 3001,
        // reaches the caller.
        if (e.number() != err::DatabaseNotFound)
            throw;
    }
}

std::string FormatRules::dataSourceConnect(const std::string& dsn)
{
    // A name holding ';' or braces must be braced to stay one value.
    const bool brace = dsn.find_first_of(";{}") != std::string::npos || dsn != text::trim(dsn);
    // "Sales" gives "ODBC;DSN=Sales;"; "a;b" and " Sales" (leading blank) give "ODBC;DSN={a;b};"
    // and "ODBC;DSN={ Sales};".
    return "ODBC;DSN=" + (brace ? "{" + dsn + "}" : dsn) + ";";
}

bool FormatRules::IsValidFieldName(const std::string& connect, const std::string& name)
{
    const std::string c = text::upper(connect);
    if (contains(c, "DBASE") || contains(c, "FOXPRO")) {
        const std::string t = text::trim(name);
        // "CUSTOMER_ID" (11 characters) passes, "CUSTOMER_IDS" (12) is refused.
        if (contains(t, " ") || text::length(t) > 11)
            return false;
    }
    return SqlDialect::isValidName(text::trim(name));
}

bool FormatRules::IsValidTableName(const std::string& label, const std::string& name)
{
    const std::string c = text::upper(label);
    if (contains(c, "DBASE") || contains(c, "FOXPRO") || contains(c, "PARADOX") || contains(c, "TEXT")) {
        const std::string t = text::trim(name);
        // For Text, "sales.csv" is refused because of the dot.
        if (contains(t, " ") || contains(t, "."))
            return false;
    }
    // looksLikeStatement trims the name itself, so it is given the untrimmed name.
    return SqlDialect::isValidName(text::trim(name)) && !looksLikeStatement(name);
}

} // namespace qvkm
