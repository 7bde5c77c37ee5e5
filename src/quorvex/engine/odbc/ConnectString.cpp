#include "quorvex/engine/odbc/ConnectString.h"

#include "quorvex/engine/odbc/OdbcCatalog.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace qvkm::odbc {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One step of UTF-8 decoding exactly as the connection widens its text (toUtf16): a bad
// sequence is one byte read as U+FFFD. strict is false for bad and overlong sequences.
struct Decoded {
    char32_t cp;
    std::size_t length;
    bool strict;
};

Decoded decodeAt(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {c, 1, true};
    char32_t cp = 0;
    std::size_t n = 0;
    if ((c >> 5) == 0x6)
        n = 2, cp = c & 0x1F;
    else if ((c >> 4) == 0xE)
        n = 3, cp = c & 0x0F;
    else if ((c >> 3) == 0x1E)
        n = 4, cp = c & 0x07;
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 0x2)
            ok = false;
        else
            cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return {0xFFFD, 1, false};
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    return {cp, n, cp >= least};
}

// The driver manager's narrowed view of a text: the low byte of each UTF-16 code unit, cut at
// the first NUL as the driver manager's C string is. starts[u] is the byte offset in the text of
// the character unit u belongs to, ends[u] the offset just after it.
struct NarrowView {
    std::string bytes;
    std::vector<std::size_t> starts, ends;
    std::size_t textSize = 0;

    // cut: as the driver manager reads (to the first NUL); otherwise a NUL reads as a letter,
    // for masking, which must not leave unmasked what lies beyond one.
    explicit NarrowView(std::string_view s, bool cut = true) : textSize(s.size())
    {
        for (std::size_t i = 0; i < s.size();) {
            const Decoded d = decodeAt(s, i);
            const auto put = [&](char16_t unit) {
                bytes += static_cast<char>(unit & 0xFF);
                starts.push_back(i);
                ends.push_back(i + d.length);
            };
            if (d.cp >= 0x10000) {
                put(static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10)));
                put(static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF)));
            } else {
                put(static_cast<char16_t>(d.cp));
            }
            i += d.length;
        }
        if (!cut)
            std::replace(bytes.begin(), bytes.end(), '\0', 'x');
        else if (const auto nul = bytes.find('\0'); nul != std::string::npos) {
            bytes.resize(nul);
            starts.resize(nul);
            ends.resize(nul);
        }
    }
    // The text offset where unit u begins (the text's end past the last unit).
    std::size_t begin(std::size_t u) const { return u < starts.size() ? starts[u] : textEnd(); }
    // The text offset that an end at unit u means: a cut inside a character takes it whole.
    std::size_t end(std::size_t u) const
    {
        if (u >= starts.size())
            return textEnd();
        if (u > 0 && starts[u] == starts[u - 1])
            return ends[u];
        return starts[u];
    }
    std::size_t textEnd() const { return starts.empty() ? (bytes.empty() ? 0 : textSize) : ends.back(); }
};

std::string unescapeBraced(std::string_view inner)
{
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == '}' && i + 1 < inner.size() && inner[i + 1] == '}')
            ++i;
    }
    return out;
}

// The extent of a password's value whichever way it is read: from valueBegin over blanks, a
// braced value to the closing brace the driver manager finds, then on to the next ';'.
std::size_t widePasswordEnd(std::string_view text, const ConnectPart& p)
{
    std::size_t i = p.valueBegin;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '{') {
        ++i;
        while (i < text.size() && (text[i] != '}' || (i + 1 < text.size() && text[i + 1] == '}')))
            i += text[i] == '}' ? 2 : 1;
        if (i < text.size())
            ++i;
    }
    const auto semi = text.find(';', std::max(i, p.valueEnd));
    return std::max(p.valueEnd, semi == std::string_view::npos ? text.size() : semi);
}

struct Region {
    std::size_t begin, end;
};

std::vector<Region> passwordRegions(std::string_view text, const ParsedConnect& parsed)
{
    std::vector<Region> out;
    for (const auto& p : parsed.parts)
        if (isPasswordKey(p.key))
            out.push_back({p.valueBegin, widePasswordEnd(text, p)});
    return out;
}

bool overlaps(const std::vector<Region>& regions, std::size_t begin, std::size_t end)
{
    return std::any_of(regions.begin(), regions.end(), [&](const Region& r) { return begin < r.end && r.begin < end; });
}

// text[begin, end) with every password region in it shown as "***".
std::string shownText(std::string_view text, const std::vector<Region>& regions, std::size_t begin, std::size_t end)
{
    std::string out;
    std::size_t i = begin;
    while (i < end) {
        const auto r = std::find_if(regions.begin(), regions.end(), [&](const Region& x) { return i >= x.begin && i < x.end; });
        if (r != regions.end()) {
            out += "***";
            i = r->end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Where the parts of a Connect text begin: after a first part without '=' (the "ODBC" label,
// "Access"), else at its start.
std::size_t partsStart(std::string_view connect)
{
    const auto semi = connect.find(';');
    if (semi == std::string_view::npos)
        return connect.find('=') == std::string_view::npos ? connect.size() : 0;
    return connect.substr(0, semi).find('=') == std::string_view::npos ? semi + 1 : 0;
}

} // namespace

bool isOdbcConnect(std::string_view connect)
{
    const std::string_view t = trimBlanks(connect);
    return text::equalsNoCase(trimBlanks(t.substr(0, t.find(';'))), "ODBC");
}

std::string odbcPart(std::string_view connect)
{
    const std::string_view t = trimBlanks(connect);
    const auto semi = t.find(';');
    return semi == std::string_view::npos ? std::string() : std::string(trimBlanks(t.substr(semi + 1)));
}

namespace {

ParsedConnect parseView(std::string_view text, bool cut)
{
    const NarrowView v(text, cut);
    const std::string& b = v.bytes;
    const std::size_t n = b.size();
    const auto blank = [](char c) { return isBlank(c); };
    ParsedConnect out;
    std::size_t i = 0;
    for (;;) {
        while (i < n && (blank(b[i]) || b[i] == ';'))
            ++i;
        if (i >= n)
            break;
        const std::size_t keyBegin = i;
        while (i < n && b[i] != '=')
            ++i;
        if (i >= n) {
            out.rest = v.begin(keyBegin);
            out.restEnd = v.textEnd();
            return out;
        }
        ConnectPart p;
        p.keyBegin = v.begin(keyBegin);
        p.keyEnd = v.end(i);
        p.key = std::string(text.substr(p.keyBegin, p.keyEnd - p.keyBegin));
        ++i;
        const std::size_t valueBegin = i;
        if (i < n && b[i] == '{') {
            p.braced = true;
            ++i;
            while (i < n && (b[i] != '}' || (i + 1 < n && b[i + 1] == '}')))
                i += b[i] == '}' ? 2 : 1;
            i = std::min(i, n);
            const std::size_t innerBegin = v.begin(valueBegin + 1), innerEnd = v.end(i);
            p.value = unescapeBraced(text.substr(innerBegin, innerEnd - innerBegin));
            if (i < n)
                ++i; // the closing brace
        } else {
            while (i < n && b[i] != ';')
                ++i;
            p.value = std::string(text.substr(v.begin(valueBegin), v.end(i) - v.begin(valueBegin)));
        }
        p.valueBegin = v.begin(valueBegin);
        p.valueEnd = v.end(i);
        out.parts.push_back(std::move(p));
    }
    out.rest = out.restEnd = v.textEnd();
    return out;
}

// The reading masking goes by: the driver manager's, read on past a NUL.
ParsedConnect parseForMasking(std::string_view text) { return parseView(text, false); }

} // namespace

ParsedConnect parseConnect(std::string_view text) { return parseView(text, true); }

std::string ambiguousCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        std::array<char16_t, 2> units{static_cast<char16_t>(d.cp), 0};
        if (d.cp >= 0x10000)
            units = {static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10)),
                     static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF))};
        for (const char16_t u : units) {
            if (u < 0x80)
                continue;
            const char low = static_cast<char>(u & 0xFF);
            if (low == '\0' || isBlank(low) || low == ';' || low == '=' || low == '{' || low == '}' ||
                (u & 0xFF) == 0x85 || (u & 0xFF) == 0xA0)
                return fmt::format("U+{:04X}", static_cast<std::uint32_t>(d.cp));
        }
        i += d.length;
    }
    return {};
}

bool isPasswordKey(std::string_view key)
{
    const std::string_view k = trimBlanks(key);
    return text::equalsNoCase(k, "PWD") || text::equalsNoCase(k, "PASSWORD");
}

std::string redactConnect(std::string_view connect)
{
    const std::size_t start = partsStart(connect);
    const std::string_view rest = connect.substr(start);
    const ParsedConnect parsed = parseForMasking(rest);
    const auto regions = passwordRegions(rest, parsed);
    return std::string(connect.substr(0, start)) + shownText(rest, regions, 0, rest.size());
}

std::string withoutPassword(std::string_view connect, bool* had)
{
    if (had)
        *had = false;
    if (!isOdbcConnect(connect))
        return std::string(connect);
    const std::size_t start = partsStart(connect);
    const std::string_view rest = connect.substr(start);
    const ParsedConnect parsed = parseForMasking(rest);
    const auto regions = passwordRegions(rest, parsed);
    if (regions.empty())
        return std::string(connect);
    if (had)
        *had = true;
    std::string out(trimBlanks(connect.substr(0, start)));
    if (!out.empty() && out.back() != ';')
        out += ';';
    for (const auto& p : parsed.parts) {
        if (isPasswordKey(p.key) || overlaps(regions, p.keyBegin, p.valueEnd))
            continue;
        out += std::string(trimBlanks(rest.substr(p.keyBegin, p.keyEnd - p.keyBegin))) + "=" +
               std::string(rest.substr(p.valueBegin, p.valueEnd - p.valueBegin)) + ";";
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> connectParts(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& p : parseConnect(text).parts)
        out.emplace_back(std::move(p.key), std::move(p.value));
    return out;
}

std::string connectValue(std::string_view text, std::string_view key)
{
    for (const auto& [k, v] : connectParts(text))
        if (text::equalsNoCase(k, key))
            return v;
    return {};
}

std::vector<InstalledDriver> installedDrivers()
{
    std::vector<InstalledDriver> out;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return out;
    std::shared_ptr<void> freeEnv(env, [](void* h) { SQLFreeHandle(SQL_HANDLE_ENV, h); });
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[1024] = {};
        SQLCHAR attributes[8192] = {};
        SQLSMALLINT nameLen = 0, attributesLen = 0;
        const SQLRETURN rc = SQLDrivers(env, direction, name, static_cast<SQLSMALLINT>(sizeof name), &nameLen,
                                        attributes, static_cast<SQLSMALLINT>(sizeof attributes), &attributesLen);
        if (!SQL_SUCCEEDED(rc))
            break;
        direction = SQL_FETCH_NEXT;
        // The attributes: "Key=value" entries, each ended by a NUL, the list by a second one.
        InstalledDriver d{reinterpret_cast<const char*>(name), {}};
        std::string driver, driver64;
        const auto* a = reinterpret_cast<const char*>(attributes);
        const std::size_t total = std::min<std::size_t>(sizeof attributes, static_cast<std::size_t>(std::max<SQLSMALLINT>(attributesLen, 0)) + 1);
        for (std::size_t i = 0; i < total && a[i] != '\0';) {
            const std::string_view entry(a + i);
            const auto eq = entry.find('=');
            if (eq != std::string_view::npos) {
                const std::string_view key = trimBlanks(entry.substr(0, eq));
                const std::string_view value = trimBlanks(entry.substr(eq + 1));
                if (text::equalsNoCase(key, "Driver64"))
                    driver64 = value;
                else if (text::equalsNoCase(key, "Driver"))
                    driver = value;
            }
            i += entry.size() + 1;
        }
        d.library = driver64.empty() ? driver : driver64;
        out.push_back(std::move(d));
    }
    return out;
}

DriverKind driverKindOfLibrary(std::string_view library)
{
    const std::string file = text::upper(library.substr(library.find_last_of('/') == std::string_view::npos
                                                             ? 0
                                                             : library.find_last_of('/') + 1));
    if (file.rfind("PSQLODBC", 0) == 0)
        return DriverKind::PostgreSql;
    if (file.rfind("LIBSQLITE3ODBC", 0) == 0 || file.rfind("LIBSQLITEODBC", 0) == 0)
        return DriverKind::Sqlite;
    return DriverKind::Other;
}

std::string_view driverKindName(DriverKind kind)
{
    switch (kind) {
    case DriverKind::PostgreSql: return "PostgreSQL (psqlODBC)";
    case DriverKind::Sqlite: return "SQLite's ODBC driver";
    case DriverKind::Other: return "this driver";
    }
    return "this driver";
}

namespace {

enum class ValueForm { Name, FreeText, Host, Port, Digits, SslMode };

struct AllowedKey {
    const char* key;
    const char* sameAs; // a synonym of another key: the two may not both be given
    ValueForm form;
};

// Every kind: the data source or the driver.
constexpr AllowedKey kCommon[] = {
    {"DSN", nullptr, ValueForm::Name},
    {"DRIVER", nullptr, ValueForm::Name},
};
// psqlODBC: where the server is, who logs in, how the link is secured. Its other keys run SQL at
// connect (ConnSettings), write files (Debug, CommLog), pass anything to libpq (pqopt) or change
// how the engine's statements behave (Protocol, UseServerSidePrepare, ...): refused.
constexpr AllowedKey kPostgreSql[] = {
    {"Server", nullptr, ValueForm::Host},       {"Servername", "Server", ValueForm::Host},
    {"Port", nullptr, ValueForm::Port},         {"Database", nullptr, ValueForm::FreeText},
    {"UID", nullptr, ValueForm::FreeText},      {"Username", "UID", ValueForm::FreeText},
    {"PWD", nullptr, ValueForm::FreeText},      {"Password", "PWD", ValueForm::FreeText},
    {"SSLmode", nullptr, ValueForm::SslMode},
};
// SQLite's driver: its database is a file, which a document may not choose (Database would
// create one anywhere; LoadExt loads a library): only a data source names it.
constexpr AllowedKey kSqlite[] = {
    {"Timeout", nullptr, ValueForm::Digits},
};
// A driver the policy does not know: the data source or driver, a user and a password.
constexpr AllowedKey kOther[] = {
    {"UID", nullptr, ValueForm::FreeText},
    {"PWD", nullptr, ValueForm::FreeText},
};

template <std::size_t N>
const AllowedKey* findIn(const AllowedKey (&list)[N], std::string_view key)
{
    for (const auto& a : list)
        if (text::equalsNoCase(a.key, key))
            return &a;
    return nullptr;
}

const AllowedKey* allowed(DriverKind kind, std::string_view key)
{
    if (const AllowedKey* a = findIn(kCommon, key))
        return a;
    switch (kind) {
    case DriverKind::PostgreSql: return findIn(kPostgreSql, key);
    case DriverKind::Sqlite: return findIn(kSqlite, key);
    case DriverKind::Other: return findIn(kOther, key);
    }
    return nullptr;
}

const AllowedKey* allowedByAny(std::string_view key)
{
    for (DriverKind k : {DriverKind::PostgreSql, DriverKind::Sqlite, DriverKind::Other})
        if (const AllowedKey* a = allowed(k, key))
            return a;
    return nullptr;
}

std::string allowedList(DriverKind kind)
{
    std::string out = "DSN, DRIVER";
    const auto add = [&](const auto& list) {
        for (const auto& a : list)
            out += std::string(", ") + a.key;
    };
    switch (kind) {
    case DriverKind::PostgreSql: add(kPostgreSql); break;
    case DriverKind::Sqlite: add(kSqlite); break;
    case DriverKind::Other: add(kOther); break;
    }
    return out;
}

std::string canonicalKey(const AllowedKey& a) { return a.sameAs ? a.sameAs : a.key; }

bool isHostText(std::string_view v)
{
    if (v.empty() || v.size() > 253)
        return false;
    return std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_' || c == ':';
    });
}

bool isDigits(std::string_view v, std::size_t most)
{
    return !v.empty() && v.size() <= most && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasControl(std::string_view v)
{
    return std::any_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// How a value is written for the driver manager and the driver alike: as it is, or braced with
// each '}' doubled when it holds a ';' or begins with '{'.
std::string written(std::string_view value)
{
    if (value.find(';') == std::string_view::npos && (value.empty() || value.front() != '{'))
        return std::string(value);
    std::string out = "{";
    for (const char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    return out + "}";
}


bool oneOf(std::string_view v, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* s) { return text::equalsNoCase(v, s); });
}

[[noreturn]] void refuse(const std::string& what)
{
    raise(err::InvalidArgument, what);
}

// The checks of the text itself, before any key is looked at.
void checkCharacters(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        refuse("The connect string holds a NUL character, where the driver manager would stop reading it.");
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decodeAt(text, i);
        if (!d.strict)
            refuse("The connect string is not valid UTF-8 text.");
        i += d.length;
    }
    if (const std::string c = ambiguousCharacter(text); !c.empty())
        refuse(fmt::format("The connect string holds the character {}, which the driver manager and the driver "
                           "would read differently.",
                           c));
}

// Text at the end that the driver manager ignores: it may be a part the writer meant.
void checkRest(std::string_view text, const ParsedConnect& parsed, const std::vector<Region>& regions)
{
    if (parsed.rest < parsed.restEnd)
        refuse(fmt::format("The connect string ends with '{}', which is no KEY=value part.",
                           shownText(text, regions, parsed.rest, parsed.restEnd)));
}

} // namespace

void checkConnectSafe(std::string_view text)
{
    const ParsedConnect parsed = parseConnect(text);
    const auto regions = passwordRegions(text, parseForMasking(text));
    if (text.find('\0') != std::string_view::npos)
        refuse("The connect string holds a NUL character, where the driver manager would stop reading it.");
    if (const std::string c = ambiguousCharacter(text); !c.empty())
        refuse(fmt::format("The connect string holds the character {}, which the driver manager and the driver "
                           "would read differently.",
                           c));
    std::vector<InstalledDriver> drivers;
    bool driversRead = false;
    for (const auto& p : parsed.parts) {
        const std::string key(trimBlanks(p.key));
        for (const char* k : {"FILEDSN", "SAVEFILE", "DMEnvAttr", "DMConnAttr", "DMStmtAttr"})
            if (text::equalsNoCase(key, k))
                refuse(fmt::format("The connect string may not use {}: it makes the driver manager read or write "
                                   "files or set its own attributes; use a data source (DSN=) or a registered "
                                   "driver (DRIVER=).",
                                   k));
        // Blanks around the key are not the driver manager's DRIVER, but nothing that looks like
        // one names a library either.
        if (!text::equalsNoCase(key, "DRIVER"))
            continue;
        if (!driversRead) {
            drivers = installedDrivers();
            driversRead = true;
        }
        const bool registered = std::any_of(drivers.begin(), drivers.end(), [&](const InstalledDriver& d) {
            return text::equalsNoCase(d.name, p.value) && !d.library.empty();
        });
        if (!registered)
            refuse(fmt::format("The connect string names the driver '{}', which is not registered with the ODBC "
                               "driver manager (odbcinst.ini); DRIVER names a registered driver, such as "
                               "DRIVER={{PostgreSQL Unicode}}, never a library file.",
                               shownText(text, regions, p.valueBegin, p.valueEnd)));
    }
}

CheckedConnect checkDocumentConnect(std::string_view text)
{
    const ParsedConnect parsed = parseConnect(text);
    const auto regions = passwordRegions(text, parseForMasking(text));
    checkCharacters(text);
    const auto keyShown = [&](const ConnectPart& p) { return shownText(text, regions, p.keyBegin, p.keyEnd); };
    const auto valueShown = [&](const ConnectPart& p) { return shownText(text, regions, p.valueBegin, p.valueEnd); };

    // Every key must be one that some driver kind allows, and appear once.
    const ConnectPart* dsn = nullptr;
    const ConnectPart* driver = nullptr;
    const ConnectPart* redirect = nullptr;
    bool ownUser = false, ownPassword = false;
    std::vector<std::string> seen;
    for (const auto& p : parsed.parts) {
        const AllowedKey* a = allowedByAny(p.key);
        if (!a)
            refuse(fmt::format("A form's connect string may not set '{}'. It may give only the data source or "
                               "driver, the server, port and database, the user and password, SSL options and "
                               "timeouts.",
                               keyShown(p)));
        const std::string canonical = text::upper(canonicalKey(*a));
        if (std::find(seen.begin(), seen.end(), canonical) != seen.end())
            refuse(fmt::format("The connect string gives '{}' twice (or under two names).", keyShown(p)));
        seen.push_back(canonical);
        if (canonical == "DSN")
            dsn = &p;
        if (canonical == "DRIVER")
            driver = &p;
        if (canonical == "UID" && !p.value.empty())
            ownUser = true;
        if (canonical == "PWD" && !p.value.empty())
            ownPassword = true;
        const bool weakerSsl = canonical == "SSLMODE" && !oneOf(p.value, {"require", "verify-ca", "verify-full"});
        if (!redirect && (canonical == "SERVER" || canonical == "PORT" || canonical == "DATABASE" || weakerSsl))
            redirect = &p;
    }
    checkRest(text, parsed, regions);
    if (dsn && driver)
        refuse("The connect string names a data source (DSN=) and a driver (DRIVER=); it may name one of them.");
    // The user name and password stored with a data source go to the server it names, and no
    // further: a document that moves the data source elsewhere brings its own login. Whatever
    // the data source's driver, and whether or not this machine knows it.
    if (dsn && redirect && !(ownUser && ownPassword))
        refuse(fmt::format("The connect string sets '{}' beside the data source '{}': the user name and password "
                           "stored for that data source would go to another server, port or database, or over a "
                           "weaker link. Such a connect string must give its own UID and PWD.",
                           keyShown(*redirect), valueShown(*dsn)));
    if (!dsn && !driver)
        raise(err::DatabaseNotFound, "The connect string names no ODBC data source (DSN=) and no driver (DRIVER=).");

    CheckedConnect out;
    const auto drivers = installedDrivers();
    const auto libraryOf = [&](std::string_view name) -> const InstalledDriver* {
        for (const auto& d : drivers)
            if (text::equalsNoCase(d.name, name) && !d.library.empty())
                return &d;
        return nullptr;
    };
    std::string chosenName; // DSN or DRIVER as configured
    if (driver) {
        const InstalledDriver* d = libraryOf(driver->value);
        if (!d)
            refuse(fmt::format("The connect string names the driver '{}', which is not registered with the ODBC "
                               "driver manager (odbcinst.ini); DRIVER names a registered driver, such as "
                               "DRIVER={{PostgreSQL Unicode}}, never a library file.",
                               valueShown(*driver)));
        out.kind = driverKindOfLibrary(d->library);
        chosenName = d->name;
    } else {
        const auto sources = dataSources();
        const auto it = std::find_if(sources.begin(), sources.end(),
                                     [&](const DataSource& s) { return text::equalsNoCase(s.name, dsn->value); });
        if (it == sources.end())
            raise(err::DatabaseNotFound, fmt::format("ODBC data source '{}' not found", valueShown(*dsn)));
        // The data source's driver: a registered name, or a library named in odbc.ini itself.
        const InstalledDriver* d = libraryOf(it->driver);
        out.kind = driverKindOfLibrary(d ? d->library : it->driver);
        chosenName = it->name;
        out.dataSource = it->name;
    }

    // The kind's own list, and each value's form.
    for (const auto& p : parsed.parts) {
        const AllowedKey* a = allowed(out.kind, p.key);
        if (!a)
            refuse(fmt::format("A form's connect string may not set '{}' for {}; it may give {}.", keyShown(p),
                               driverKindName(out.kind), allowedList(out.kind)));
        const std::string& v = p.value;
        if (hasControl(v))
            refuse(fmt::format("The value of '{}' holds a control character.", keyShown(p)));
        switch (a->form) {
        case ValueForm::Name:
        case ValueForm::FreeText:
            if (v.find_first_of(";{}") != std::string::npos && out.kind != DriverKind::PostgreSql)
                refuse(fmt::format("The value of '{}' holds ';', '{{' or '}}', which {} cannot be given safely.",
                                   keyShown(p), driverKindName(out.kind)));
            break;
        case ValueForm::Host:
            if (!isHostText(v))
                refuse(fmt::format("'{}' is no server name: {} takes a host name or an address.", valueShown(p),
                                   keyShown(p)));
            break;
        case ValueForm::Port:
            if (!isDigits(v, 5) || std::stoi(v) < 1 || std::stoi(v) > 65535)
                refuse(fmt::format("'{}' is no port number (1 to 65535).", valueShown(p)));
            break;
        case ValueForm::Digits:
            if (!isDigits(v, 9))
                refuse(fmt::format("The value of '{}' is a whole number, not '{}'.", keyShown(p), valueShown(p)));
            break;
        case ValueForm::SslMode:
            if (!oneOf(v, {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"}))
                refuse(fmt::format("'{}' is no SSL mode (disable, allow, prefer, require, verify-ca, verify-full).",
                                   valueShown(p)));
            break;
        }
    }

    // Written again as every parser involved reads it: the configured names, one part each.
    for (const auto& p : parsed.parts) {
        const AllowedKey* a = allowed(out.kind, p.key);
        const std::string canonical = canonicalKey(*a);
        const std::string value = canonical == "DSN" || canonical == "DRIVER" ? chosenName : p.value;
        out.text += std::string(a->key) + "=" + written(value) + ";";
    }
    return out;
}

} // namespace qvkm::odbc
