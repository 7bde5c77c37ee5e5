/*
 * Translates between the desktop engine's field type codes and SQLite columns. fromDeclared maps a
 * declared column type to a code and a size. declaredFor, strictDeclaredFor and declarationSql
 * produce the type text for a CREATE TABLE. toVariant and fromVariant convert each value as it is
 * read and written, branching on the DeclaredType that fromDeclared produced; its typeless flag
 * sets the type codes aside entirely. Dates are written as ISO text through isoText, dates stored
 * as numbers are recognised by dateFromNumber's ranges, and failed writes raise engine errors that
 * carry the field's name.
 */
#include "quorvex/engine/FieldType.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <regex>

namespace qvkm {

namespace {

// A substring test, so a part such as "INT" matches anywhere inside a type name, e.g. in "BIGINT".
bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Integers go through std::to_string, doubles through numtext::formatDouble, texts come back as
// they are, and a blob's bytes are taken as text.
std::string numberText(const SqlValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v))
        return numtext::formatDouble(*d);
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    return std::get<Blob>(v).bytes;
}

// A text counts as a number only when numtext::parse gives one; a blob never does.
std::optional<double> asNumber(const SqlValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v))
        return numtext::parse(*s);
    return std::nullopt;
}

} // namespace

// Dates other tools store as numbers, told apart by magnitude (as SQLite's "auto" modifier
// does): Julian day numbers of the years 100 to 9999 (SQLite's julianday()); beyond them, Unix
// times in seconds (strftime('%s')); below them, the desktop engine's day count from
// 1899-12-30, the form our own Date uses. A number in none of these ranges is no date.

std::optional<Date> FieldType::dateFromNumber(double x)
{
    constexpr double firstJulian = 1757584.5;  // 0100-01-01
    constexpr double endJulian = 5373484.5;    // 10000-01-01
    constexpr double firstSerial = -657434;    // 0100-01-01
    constexpr double firstUnix = -59011459200; // 0100-01-01 00:00:00
    constexpr double endUnix = 253402300800;   // 10000-01-01 00:00:00
    // Julian days are tested first and Unix times last, because the Unix range contains both other
    // ranges; e.g. 2460000.5 is a Julian day, 45000 a serial day, and 1700000000 lies above both
    // and reads as Unix seconds.
    if (x >= firstJulian && x < endJulian)
        return Date::fromJulianDay(x);
    if (x >= firstSerial && x < firstJulian)
        return Date{x};
    if (x >= firstUnix && x < endUnix)
        return Date::fromUnixTime(x);
    return std::nullopt;
}

// Codes 1 to 8 and 10 to 12 are valid; 9 lies in neither range.
bool FieldType::isValidCode(int type)
{
    return (type >= dbBoolean && type <= dbDate) || (type >= dbText && type <= dbMemo);
}

DeclaredType FieldType::fromDeclared(const std::string& declared)
{
    const std::string d = text::upper(text::trim(declared));
    // An empty declaration gives a typeless Memo, so toVariant and fromVariant handle values by
    // their storage class.
    if (d.empty())
        return {dbMemo, 0, true};
    // Base word(s) before an argument list, and the arguments.
    static const std::regex argsRe(R"(^([A-Z0-9_ ]*?)\s*\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))");
    std::smatch m;
    std::string base = d;
    int a1 = -1, a2 = -1;
    // Only an argument list directly after the leading type words is read. Without one, base stays
    // the whole declaration, e.g. "INTEGER NOT NULL", which matches no exact name and falls
    // through to the substring rules.
    if (std::regex_search(d, m, argsRe)) {
        base = m[1].str();
        // Absent arguments stay -1: "DECIMAL(10,2)" gives a1 = 10 and a2 = 2, and "DECIMAL(10)"
        // leaves a2 at -1, so it reads as Double.
        a1 = std::stoi(m[2].str());
        if (m[3].matched)
            a2 = std::stoi(m[3].str());
    }
    base = text::trim(base);
    // Exact matches against the trimmed, uppercased base; the order of the tests below decides any
    // name that several rules would match.
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (base == n)
                return true;
        return false;
    };
    if (is({"BOOLEAN", "BOOL", "BIT", "YESNO", "LOGICAL"}))
        return {dbBoolean, 1};
    if (is({"TINYINT", "BYTE", "INT1"}))
        return {dbByte, 1};
    if (is({"SMALLINT", "SHORT", "INT2"}))
        return {dbInteger, 2};
    if (is({"CURRENCY", "MONEY", "SMALLMONEY"}))
        return {dbCurrency, 8};
    if (is({"NUMERIC", "DECIMAL", "DEC", "NUMBER"}))
        return (a2 >= 1 && a2 <= 4) ? DeclaredType{dbCurrency, 8} : DeclaredType{dbDouble, 8};
    if (is({"SINGLE", "FLOAT4", "REAL4"}))
        return {dbSingle, 4};
    if (is({"DATETIME", "DATE", "TIME", "TIMESTAMP", "SMALLDATETIME", "DATETIME2"}))
        return {dbDate, 8};
    if (is({"BLOB", "IMAGE", "OLEOBJECT", "LONGBINARY", "BINARY", "VARBINARY", "GENERAL"}))
        return {dbLongBinary, 0};
    if (is({"MEMO", "LONGTEXT", "NTEXT", "CLOB", "LONGCHAR", "MEDIUMTEXT"}))
        return {dbMemo, 0};
    // A character type with a positive length becomes Text of that many characters, e.g.
    // "VARCHAR(50)" gives {dbText, 50}; without a length, e.g. "NCHAR", it becomes Memo.
    if (has(base, "CHAR") || base == "TEXT" || base == "STRING") {
        if (a1 > 0)
            return {dbText, a1};
        return {dbMemo, 0};
    }
    // Anything else by SQLite's own affinity rules.
    if (has(base, "INT") || base == "COUNTER" || base == "LONG" || base == "AUTOINCREMENT")
        return {dbLong, 4};
    if (has(base, "REAL") || has(base, "FLOA") || has(base, "DOUB"))
        return {dbDouble, 8};
    if (has(base, "CLOB") || has(base, "TEXT"))
        return {dbMemo, 0};
    if (has(base, "BLOB"))
        return {dbLongBinary, 0};
    // Whatever no rule matched has numeric affinity in SQLite and reads as Double.
    return {dbDouble, 8};
}

// Scans the text once with index i: leading words, then an optional list of one or two signed
// decimal numbers, then blanks. The text is returned unchanged only when all of it is consumed and
// none of the words is a constraint word.
std::string FieldType::declarationSql(const std::string& declared)
{
    const std::size_t n = declared.size();
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < n && declared[i] == ' ')
            ++i;
    };
    // Tests the character at i without moving, and is false at the end; the cast keeps
    // std::isalpha and its kin defined for bytes above 127.
    const auto at = [&](auto test) { return i < n && test(static_cast<unsigned char>(declared[i])); };
    const auto wordStart = [](unsigned char c) { return std::isalpha(c) || c == '_'; };
    const auto wordChar = [](unsigned char c) { return std::isalnum(c) || c == '_'; };
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    // The words that begin a column constraint would end the type in the definition.
    static const char* const constraints[] = {"CONSTRAINT", "PRIMARY", "NOT",       "NULL",      "UNIQUE", "CHECK",
                                              "DEFAULT",    "COLLATE", "REFERENCES", "GENERATED", "AS"};
    // Reads an optional sign, at least one digit and an optional fraction, with the blanks around
    // them; false when no digit follows.
    const auto number = [&] {
        blanks();
        if (i < n && (declared[i] == '+' || declared[i] == '-'))
            ++i;
        if (!at(digit))
            return false;
        while (at(digit))
            ++i;
        if (i < n && declared[i] == '.') {
            ++i;
            while (at(digit))
                ++i;
        }
        blanks();
        return true;
    };
    bool plain = at(wordStart);
    while (plain && at(wordStart)) {
        const std::size_t b = i;
        while (at(wordChar))
            ++i;
        // A constraint word anywhere among the type words forces quoting, e.g. "INT NOT NULL" is
        // not plain.
        for (const char* w : constraints)
            plain = plain && !text::equalsNoCase(declared.substr(b, i - b), w);
        blanks();
    }
    if (plain && i < n && declared[i] == '(') {
        ++i;
        plain = number();
        if (plain && i < n && declared[i] == ',') {
            ++i;
            plain = number();
        }
        plain = plain && i < n && declared[i] == ')';
        // Steps past the closing parenthesis; once plain is false, the position no longer matters.
        ++i;
        blanks();
    }
    // E.g. "VARCHAR(50)" and "DECIMAL(19, 4)" come back as they are, while "x) y" stops at ')'
    // with text left over and is quoted.
    if (plain && i >= n)
        return declared;
    std::string out = "\"";
    for (char c : declared) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string FieldType::declaredFor(int type, int size)
{
    switch (type) {
    case dbBoolean: return "BOOLEAN";
    case dbByte: return "TINYINT";
    case dbInteger: return "SMALLINT";
    case dbLong: return "INTEGER";
    case dbCurrency: return "DECIMAL(19,4)";
    case dbSingle: return "SINGLE";
    case dbDouble: return "DOUBLE";
    case dbDate: return "DATETIME";
    // A Text without a positive size gets defaultTextSize, e.g. size 0 gives VARCHAR(255).
    case dbText: return fmt::format("VARCHAR({})", size > 0 ? size : defaultTextSize);
    case dbLongBinary: return "BLOB";
    case dbMemo: return "TEXT";
    default: raise(err::InvalidFieldType, fmt::format("{} is not a field type code.", type));
    }
}

std::string FieldType::strictDeclaredFor(int type)
{
    switch (type) {
    case dbBoolean:
    case dbByte:
    case dbInteger:
    case dbLong: return "INTEGER";
    case dbCurrency:
    case dbSingle:
    case dbDouble: return "REAL";
    case dbDate:
    case dbText:
    case dbMemo: return "TEXT";
    case dbLongBinary: return "BLOB";
    default: raise(err::InvalidFieldType, fmt::format("{} is not a field type code.", type));
    }
}

int FieldType::fixedSize(int type)
{
    switch (type) {
    case dbBoolean:
    case dbByte: return 1;
    case dbInteger: return 2;
    case dbLong:
    case dbSingle: return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate: return 8;
    // Text, Memo and OLE Object have no fixed size and give 0, as do unknown codes.
    default: return 0;
    }
}

std::string FieldType::isoText(const Date& d)
{
    return d.hasTime() ? d.toIsoDateTime() : d.toIso();
}

Variant FieldType::toVariant(const SqlValue& v, const DeclaredType& t)
{
    // SQL NULL reads as a Null Variant for every type, typeless included.
    if (isSqlNull(v))
        return Variant::null();
    // Without a declared type, numbers keep their storage class, and texts and blobs come back as
    // text.
    if (t.typeless) {
        if (const auto* i = std::get_if<std::int64_t>(&v))
            return Variant(*i);
        if (const auto* d = std::get_if<double>(&v))
            return Variant(*d);
        return Variant(numberText(v));
    }
    // A text is parsed as a number only for the types that read one (not for every text value
    // of a text field, on every read).
    std::optional<double> num;
    switch (t.type) {
    case dbDate:
        // A date stored as text goes to Date::parse below rather than to asNumber; a number stored
        // in a Date field falls through to the numeric parse.
        if (std::holds_alternative<std::string>(v))
            break;
        [[fallthrough]];
    case dbBoolean:
    case dbByte:
    case dbInteger:
    case dbLong:
    case dbCurrency:
    case dbSingle:
    case dbDouble:
        num = asNumber(v);
        break;
    default:
        break;
    }
    switch (t.type) {
    case dbBoolean:
        if (num)
            return Variant(*num != 0);
        break;
    case dbByte:
    case dbInteger:
    case dbLong:
        // Integers stay exact. A Byte in 0 to 255 or an Integer in -32768 to 32767 gets its narrow
        // type; anything else, e.g. 300 in a Byte field, comes back as a 64-bit integer instead of
        // failing.
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            if (t.type == dbByte && *i >= 0 && *i <= 255)
                return Variant(static_cast<std::uint8_t>(*i));
            if (t.type == dbInteger && *i >= -32768 && *i <= 32767)
                return Variant(static_cast<std::int16_t>(*i));
            return Variant(*i);
        }
        // A real or a numeric text in an integer field comes back as a double, without rounding.
        if (num)
            return Variant(*num);
        break;
    case dbCurrency:
        if (num)
            return Variant(Currency::fromDouble(*num));
        break;
    case dbSingle:
        if (num)
            return Variant(static_cast<float>(*num));
        break;
    case dbDouble:
        if (num)
            return Variant(*num);
        break;
    case dbDate:
        if (const auto* s = std::get_if<std::string>(&v)) {
            if (auto d = Date::parse(*s))
                return Variant(*d);
        } else if (num) {
            // A text that Date::parse rejects, or a number outside dateFromNumber's ranges, leaves
            // the switch and is returned in its stored form below.
            if (auto d = dateFromNumber(*num))
                return Variant(*d);
        }
        break;
    default:
        break;
    }
    // Text, memo, OLE, and values another tool stored in a form the type does not expect.
    if (const auto* i = std::get_if<std::int64_t>(&v); i && t.type != dbText && t.type != dbMemo)
        return Variant(*i);
    if (const auto* d = std::get_if<double>(&v); d && t.type != dbText && t.type != dbMemo)
        return Variant(*d);
    return Variant(numberText(v));
}

SqlValue FieldType::fromVariant(const Variant& v, const DeclaredType& t, const std::string& fieldName)
{
    // Null and Empty both store as SQL NULL.
    if (v.isNull() || v.isEmpty())
        return std::monostate{};
    // Raises and never returns; the SqlValue return type only lets the branches below write return
    // fail(...).
    auto fail = [&](const std::string& why) -> SqlValue {
        raise(err::ConversionError, fmt::format("The value cannot be stored in the field '{}': {}.", fieldName, why));
    };
    if (v.isObject())
        return fail("an object is no field value");
    try {
        // A typeless column keeps the Variant's kind: strings stay text, dates become ISO text,
        // Double, Single and Currency become reals, and anything else is converted to a 64-bit
        // integer.
        if (t.typeless) {
            if (v.isString())
                return v.toString();
            if (v.type() == VarType::Date)
                return isoText(v.toDate());
            if (v.type() == VarType::Double || v.type() == VarType::Single || v.type() == VarType::Currency)
                return v.toDouble();
            return std::int64_t{v.toInt64()};
        }
        switch (t.type) {
        case dbBoolean:
            if (v.isString()) {
                // Yes/On and No/Off are matched trimmed and without regard to case before toBool
                // is tried; any other string goes to toBool.
                const std::string s = text::trim(v.toString());
                if (text::equalsNoCase(s, "Yes") || text::equalsNoCase(s, "On"))
                    return std::int64_t{-1};
                if (text::equalsNoCase(s, "No") || text::equalsNoCase(s, "Off"))
                    return std::int64_t{0};
            }
            return std::int64_t{v.toBool() ? -1 : 0};
        case dbByte:
            return std::int64_t{v.toByte()};
        case dbInteger:
            return std::int64_t{v.toInt16()};
        case dbLong:
            // SQLite's INTEGER holds 64 bits; keys of other tools use them.
            return std::int64_t{v.toInt64()};
        case dbCurrency: {
            const Currency c = v.toCurrency();
            // A whole Currency amount is stored as an integer, e.g. a scaled value of 30000 gives
            // 3; any other amount is stored as its double.
            if (c.scaled % 10000 == 0)
                return std::int64_t{c.scaled / 10000};
            return c.toDouble();
        }
        case dbSingle: {
            const double d = v.toDouble();
            // Only a finite value beyond the float range is refused here; infinities and NaN go on
            // to the conversion.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                return fail("the number is too large for a Single");
            // Stored as the double of the Single's shortest decimal (0.1, not 0.100000001...),
            // the same number another tool writes for that value, so criteria written with the
            // Single's text find it.
            const float f = static_cast<float>(d);
            return numtext::parse(numtext::formatSingle(f)).value_or(static_cast<double>(f));
        }
        case dbDouble:
            return v.toDouble();
        case dbDate:
            return isoText(v.toDate());
        case dbText: {
            std::string s = v.type() == VarType::Date ? isoText(v.toDate()) : v.toString();
            // text::length is compared in characters against t.size; a size of 0 sets no limit.
            const std::size_t len = text::length(s);
            if (t.size > 0 && len > static_cast<std::size_t>(t.size))
                raise(err::FieldTooSmall, fmt::format("The text of {} characters is too long for the field '{}' "
                                        "of {} characters.",
                                        len, fieldName, t.size));
            return s;
        }
        case dbMemo:
            return v.type() == VarType::Date ? isoText(v.toDate()) : v.toString();
        case dbLongBinary:
            // An OLE Object is stored as a blob of the Variant's string bytes.
            return Blob{v.toString()};
        default:
            return v.toString();
        }
    } catch (const Error& e) {
        // The two errors already raised with this field's own message pass through unchanged. Any
        // other conversion error becomes a ConversionError, with the range reason when it was
        // Overflow.
        if (e.number() == err::FieldTooSmall || e.number() == err::ConversionError)
            throw;
        return fail(e.number() == err::Overflow ? "the number is out of the field's range"
                                                : "it is not a value of the field's type");
    }
}

} // namespace qvkm
