/*
 * Implements the desktop-dialect scalar functions (left, mid, instr, val, cstr, clng, format,
 * dateadd, datediff and the rest) as SQLite user functions on a connection.
 * registerDesktopFunctions walks the shared function catalogue, looks up each Registered or
 * Keyword entry in a table of bodies, and registers it under its plain name and its name with "$"
 * for every argument count it accepts. Each call arrives in dispatch. For a strict function it
 * returns Null when any argument is Null; otherwise it runs the body and turns a Refused exception
 * into a SQLITE_MISMATCH error carrying its text. Bodies read their arguments through textOf,
 * numberOf, decimalOf, wholeOf and dateOf, which refuse values they cannot convert. Texts are
 * measured in UTF-8 characters, exact numbers go through Decimal, and date arithmetic goes through
 * Stamp (a day number plus milliseconds).
 */
#include "quorvex/engine/SqliteFunctions.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/SqlFunctions.h"
#include "quorvex/base/Text.h"
#include "quorvex/base/Variant.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <locale.h>

namespace qvkm {

namespace {

// A value a function cannot take; the statement fails with its text (SQLITE_MISMATCH, 3421).
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Always throws. dispatch catches Refused and reports it as a SQL error, so a body or helper at
// any depth can give up without returning a status.
[[noreturn]] void refuse(const std::string& why)
{
    throw Refused(why);
}

// ---------------------------------------------------------------------------------------------
// Texts: characters, not bytes.

// Byte offsets of the characters of s, and s.size() last. A byte that continues a UTF-8
// sequence belongs to the character before it, as SQLite's own length() counts.
std::vector<std::size_t> charStarts(std::string_view s)
{
    // Reserving s.size() + 1 covers the worst case of one byte per character plus the closing
    // offset.
    std::vector<std::size_t> out;
    out.reserve(s.size() + 1);
    // The first byte always starts a character, even when it is a continuation byte, so every
    // non-empty text has offset 0. For "aé" (bytes 61 C3 A9) the result is {0, 1, 3}.
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || i == 0)
            out.push_back(i);
    // The closing offset lets chars() slice up to the end, and makes an empty text yield {0}, a
    // count of zero.
    out.push_back(s.size());
    return out;
}

std::size_t charCount(std::string_view s)
{
    // One less than the number of offsets, since the last offset marks the end; "" gives 0.
    return charStarts(s).size() - 1;
}

// Characters [from, to) of s (0-based, clamped).
std::string chars(std::string_view s, std::int64_t from, std::int64_t to)
{
    const auto at = charStarts(s);
    const auto n = static_cast<std::int64_t>(at.size() - 1);
    // from is clamped into [0, n] and to into [from, n], so a negative, reversed or oversized
    // range yields a shorter or empty text instead of failing; chars("abc", 1, 10) is "bc".
    from = std::clamp<std::int64_t>(from, 0, n);
    to = std::clamp<std::int64_t>(to, from, n);
    return std::string(s.substr(at[static_cast<std::size_t>(from)], at[static_cast<std::size_t>(to)] - at[static_cast<std::size_t>(from)]));
}

// Reads one UTF-8 sequence starting at s[i] and leaves i just after it. The lead byte gives the
// number of continuation bytes. The loop stops early at the end of s or at a byte that does not
// continue the sequence, so a cut-off sequence yields the bits read so far. A lead byte below 0xC0
// is returned as it is.
char32_t decode(std::string_view s, std::size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = more == 3 ? b & 0x07 : more == 2 ? b & 0x0F : more == 1 ? b & 0x1F : b;
    ++i;
    for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more, ++i)
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

// Writes c as one to four UTF-8 bytes, the byte count chosen by its range; this is the inverse of
// decode for code points up to 0x10FFFF.
void encode(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Upper and lower case beyond ASCII through the C library's UTF-8 tables, the ones the server
// uses for a UTF-8 database; ASCII only where no UTF-8 locale is installed.
locale_t caseLocale()
{
    // The lookup runs once per process, on first use. The first name newlocale accepts is kept for
    // the life of the process, and a null result means none was found.
    static const locale_t loc = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr)))
                return l;
        return static_cast<locale_t>(nullptr);
    }();
    return loc;
}

// Decodes each character, maps it through the locale's wide-character case tables and encodes it
// again. Without a locale, only ASCII letters change and every other character is copied as
// decoded.
std::string mapCase(std::string_view s, bool upper)
{
    const locale_t loc = caseLocale();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = decode(s, i);
        if (loc)
            c = static_cast<char32_t>(upper ? towupper_l(static_cast<wint_t>(c), loc) : towlower_l(static_cast<wint_t>(c), loc));
        else if (c < 0x80)
            c = static_cast<char32_t>(upper ? std::toupper(static_cast<int>(c)) : std::tolower(static_cast<int>(c)));
        encode(out, c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Numbers.

// A double as the server writes it: the fewest digits that read back the same, plain from
// 1E-04 up to below 1E+15, else with an exponent of at least two digits ("1e+20").
std::string doubleText(double d)
{
    // Non-finite values and zero are handled before the scientific split, which relies on an 'e'
    // and a leading non-zero digit. A negative zero keeps its sign.
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0)
        return std::signbit(d) ? "-0" : "0";
    char buf[64];
    // The shortest scientific form that reads back the same. For example, 1234.5 gives
    // "1.2345e+03": digits "12345", exponent 3.
    const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const auto e = sci.find('e');
    const int exp = std::atoi(sci.c_str() + e + 1);
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9')
            digits += c;
    const std::string sign = d < 0 ? "-" : "";
    // Outside the plain range the mantissa keeps one digit before the point: 1e20 gives "1e+20"
    // and 1.5e-5 gives "1.5e-05".
    if (exp < -4 || exp >= 15) {
        std::string m = digits.substr(0, 1);
        if (digits.size() > 1)
            m += "." + digits.substr(1);
        return fmt::format("{}{}e{}{:02}", sign, m, exp < 0 ? '-' : '+', std::abs(exp));
    }
    // Below 1 the text is "0." followed by -exp-1 zeros and then the digits, so 0.00012 (digits
    // "12", exponent -4) gives "0.00012".
    if (exp < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    // whole is the number of digits before the point. 1234.5 splits after 4 digits into "1234.5",
    // while 1200 (digits "12", exponent 3) is padded to "1200".
    const auto whole = static_cast<std::size_t>(exp + 1);
    if (digits.size() <= whole)
        return sign + digits + std::string(whole - digits.size(), '0');
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

// An exact decimal, as the server's NUMERIC: value = 0.digits x 10^point, without leading or
// trailing zeros (zero has no digits).
struct Decimal {
    bool negative = false;
    // Significant digits only; after normalize the first and last are non-zero.
    std::string digits;
    // The power of ten applied to 0.digits: digits "25" with point 1 is 2.5, and with point -1 is
    // 0.025.
    int point = 0;

    // Drops leading zeros and lowers point by their count so the value stays the same, then drops
    // trailing zeros, which change nothing. All zeros become the single zero form (no digits,
    // point 0, not negative), so a negative zero never survives. Example: "0012" with point 4
    // becomes "12" with point 2.
    void normalize()
    {
        const auto first = digits.find_first_not_of('0');
        if (first == std::string::npos) {
            digits.clear();
            point = 0;
            negative = false;
            return;
        }
        digits.erase(0, first);
        point -= static_cast<int>(first);
        digits.erase(digits.find_last_not_of('0') + 1);
    }

    // The sign is taken from i and the '-' is then removed from the text, which also works for the
    // most negative int64. Example: 120 gives digits "12", point 3.
    static Decimal fromInt(std::int64_t i)
    {
        Decimal d;
        d.negative = i < 0;
        d.digits = std::to_string(i);
        if (d.negative)
            d.digits.erase(0, 1);
        d.point = static_cast<int>(d.digits.size());
        d.normalize();
        return d;
    }

    // As the server converts a double: to 15 significant digits.
    static Decimal fromDouble(double v)
    {
        if (!std::isfinite(v))
            refuse("the number is not finite");
        char buf[64];
        // %.14e prints one digit, 14 more after the point and the exponent, so every finite double
        // becomes 15 significant digits. Example: 0.1 gives digits "100000000000000" and exponent
        // -1, normalized to "1" with point 0.
        std::snprintf(buf, sizeof buf, "%.14e", v);
        const std::string s(buf);
        const auto e = s.find('e');
        Decimal d;
        d.negative = s[0] == '-';
        for (char c : s.substr(0, e))
            if (c >= '0' && c <= '9')
                d.digits += c;
        // The printed form is d.ddd x 10^e, which is 0.dddd x 10^(e+1).
        d.point = std::atoi(s.c_str() + e + 1) + 1;
        d.normalize();
        return d;
    }

    // "[+-]digits[.digits][e[+-]digits]" with blanks around; empty when it is not a number.
    static std::optional<Decimal> fromText(std::string_view t)
    {
        // Needs at least one digit on either side of the point, so "." and "+" give nothing. An
        // exponent must have a digit after its optional sign. Any other trailing text rejects the
        // whole text rather than being ignored.
        const std::string s = text::trim(t);
        std::size_t i = 0;
        Decimal d;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            d.negative = s[i++] == '-';
        bool any = false;
        // The count of digits before the point fixes point. "12.5e1" gives digits "125", before 2,
        // exp 1 and point 3, which is 125.
        int before = 0;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, ++before, any = true)
            d.digits += s[i];
        if (i < s.size() && s[i] == '.')
            for (++i; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i, any = true)
                d.digits += s[i];
        if (!any)
            return std::nullopt;
        int exp = 0;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            std::size_t j = i + 1;
            if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                ++j;
            if (j >= s.size() || !std::isdigit(static_cast<unsigned char>(s[j])))
                return std::nullopt;
            // atoi starts at the character after the 'e', so it reads the exponent's sign as well.
            exp = std::atoi(s.c_str() + i + 1);
            i = j;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                ++i;
        }
        if (i != s.size())
            return std::nullopt;
        d.point = before + exp;
        d.normalize();
        return d;
    }

    bool isZero() const { return digits.empty(); }

    // Rounded to `places` digits after the point, half away from zero.
    void round(int places)
    {
        // keep is the number of digits that remain. 2.345 (digits "2345", point 1) rounded to 2
        // places keeps 3 digits, and the fourth digit, 5, rounds them up to "235", which is 2.35.
        const int keep = point + places;
        // The value already has no more places than asked, so nothing changes.
        if (keep >= static_cast<int>(digits.size()))
            return;
        // With keep < 0 even the first digit lies below the first dropped place, so the value is
        // under half a unit and becomes zero. keep == 0 falls through and can still round up to
        // one unit, as 0.6 to 0 places gives 1.
        if (keep < 0) {
            digits.clear();
            normalize();
            return;
        }
        const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep));
        // The carry runs through trailing 9s. If every kept digit was 9, a leading 1 is added and
        // point moves up: 9.96 to 1 place gives "100" with point 2, normalized to "1" with point
        // 2, which is 10.
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i)
                digits[static_cast<std::size_t>(i)] = '0';
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                digits.insert(digits.begin(), '1');
                ++point;
            }
        }
        // normalize clears negative on zero, so the sign is restored only when digits remain;
        // -0.004 rounded to 2 places is plain zero.
        const bool wasNegative = negative;
        normalize();
        if (!digits.empty())
            negative = wasNegative;
    }

    // The digits before the point ("" below 1) and the first `places` after it.
    std::string whole() const
    {
        // Pads with zeros when point lies past the last digit: digits "12" with point 4 give
        // "1200".
        if (point <= 0)
            return {};
        std::string w = digits.substr(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(point)));
        return w + std::string(static_cast<std::size_t>(point) - w.size(), '0');
    }
    // Puts -point zeros first when the value is below 0.1: digits "25" with point -1 give "025".
    std::string fraction() const
    {
        if (point >= static_cast<int>(digits.size()))
            return {};
        if (point >= 0)
            return digits.substr(static_cast<std::size_t>(point));
        return std::string(static_cast<std::size_t>(-point), '0') + digits;
    }

    // Plain decimal notation without trailing zeros: "0", "-2.5", "1000".
    std::string text() const
    {
        if (isZero())
            return "0";
        std::string w = whole();
        const std::string f = fraction();
        return (negative ? "-" : "") + (w.empty() ? "0" : w) + (f.empty() ? "" : "." + f);
    }

    // Goes through the decimal text so that strtod does the rounding to the nearest double.
    double toDouble() const { return std::strtod(text().c_str(), nullptr); }
};

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

// Integers are printed in full and floats through doubleText. Other values are taken as bytes,
// with their length read after sqlite3_value_text as the SQLite API requires, so embedded zero
// bytes are kept. A Null gives an empty text.
std::string textOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return doubleText(sqlite3_value_double(v));
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string();
    }
    }
}

// Text is first checked by Decimal::fromText, which rejects partial numbers such as "12abc"; only
// then is the trimmed text converted by strtod. A Null or a non-numeric text is refused.
double numberOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    default: {
        const std::string t = textOf(v);
        if (const auto d = Decimal::fromText(t))
            return std::strtod(text::trim(t).c_str(), nullptr);
        refuse(fmt::format("'{}' is not a number", t));
    }
    }
}

// Takes the same three paths as numberOf but stays exact: a float keeps 15 significant digits and
// a text keeps every digit it has.
Decimal decimalOf(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return Decimal::fromInt(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return Decimal::fromDouble(sqlite3_value_double(v));
    default: {
        const std::string t = textOf(v);
        if (auto d = Decimal::fromText(t))
            return *d;
        refuse(fmt::format("'{}' is not a number", t));
    }
    }
}

// A whole number for a count or a position: a fraction is rounded half to even, as the
// server casts a double to INTEGER.
std::int64_t wholeOf(sqlite3_value* v)
{
    // An INTEGER passes unchanged at any 64-bit size. Any other value is rounded by nearbyint
    // under the current rounding mode, which is half to even by default (2.5 gives 2, 3.5 gives
    // 4), and must fit the 32-bit signed range. The negated test also refuses NaN.
    if (sqlite3_value_type(v) == SQLITE_INTEGER)
        return sqlite3_value_int64(v);
    const double d = std::nearbyint(numberOf(v));
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        refuse("the number is out of range");
    return static_cast<std::int64_t>(d);
}

// ---------------------------------------------------------------------------------------------
// Dates: ISO texts as the file engine stores them, or the numbers other tools store.

struct Stamp {
    std::int64_t days = 0; // since 1970-01-01
    std::int64_t ms = 0;   // milliseconds since midnight
};

using calendar::civilFromDays;
using calendar::daysFromCivil;

// Division rounded toward minus infinity, used for negative month indexes and times: floorDiv(-1,
// 12) is -1, where -1 / 12 is 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The day number of the calendar date plus the time of day in milliseconds; no field ranges are
// checked here.
Stamp stampOf(const DateParts& p)
{
    return {daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)),
            ((p.hour * 60 + p.minute) * 60 + p.second) * 1000LL + p.millisecond};
}

// The inverse of stampOf. It expects ms within one day (0 to 86399999), which dateAdd ensures.
DateParts partsOf(const Stamp& s)
{
    DateParts p;
    civilFromDays(s.days, p.year, p.month, p.day);
    const std::int64_t secs = s.ms / 1000;
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    p.millisecond = static_cast<int>(s.ms % 1000);
    return p;
}

// Text is parsed as a date after trimming, and a number goes through FieldType's date conversion.
// A Null, a blob or an unreadable value is refused, quoting the value's text.
DateParts dateOf(sqlite3_value* v)
{
    std::optional<Date> d;
    if (sqlite3_value_type(v) == SQLITE_TEXT)
        d = Date::parse(text::trim(textOf(v)));
    else if (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT)
        d = FieldType::dateFromNumber(sqlite3_value_double(v));
    if (!d)
        refuse(fmt::format("'{}' is not a date", textOf(v)));
    return d->parts();
}

std::string storedDate(const DateParts& p)
{
    // Only years 100 to 9999 are written out. The text is the ISO form the engine stores.
    if (p.year < 100 || p.year > 9999)
        refuse("the date is out of range");
    return FieldType::isoText(Date::fromParts(p));
}

int weekdayOf(std::int64_t days) // 0 = Sunday
{
    // Day 0 (1970-01-01) was a Thursday, hence the +4. The second modulo keeps negative day
    // numbers within 0..6.
    return static_cast<int>(((days + 4) % 7 + 7) % 7);
}

int dayOfYear(const DateParts& p)
{
    return static_cast<int>(daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day))
                            - daysFromCivil(p.year, 1, 1) + 1);
}

int daysInMonth(int y, int m)
{
    // The Gregorian leap rule: 2000 and 2024 are leap years, 1900 is not. m must be 1 to 12.
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : n[m - 1];
}

sqlfn::Interval intervalArg(sqlite3_value* v)
{
    const std::string t = textOf(v);
    // An unknown interval code is refused with the list of accepted codes.
    if (const auto i = sqlfn::intervalOf(t))
        return *i;
    refuse(fmt::format("'{}' is not an interval (yyyy, q, m, y, d, w, ww, h, n or s)", t));
}

DateParts dateAdd(sqlfn::Interval i, std::int64_t n, const DateParts& d)
{
    using I = sqlfn::Interval;
    if (i == I::Year || i == I::Quarter || i == I::Month) {
        // Months are added to the month; the day stays, or becomes the month's last.
        const std::int64_t months = n * (i == I::Year ? 12 : i == I::Quarter ? 3 : 1);
        // Each date becomes a month index. 2024-01-31 plus 1 month gives index 2024*12 + 0 + 1,
        // which is February 2024, and the day is cut to 29.
        const std::int64_t index = static_cast<std::int64_t>(d.year) * 12 + (d.month - 1) + months;
        DateParts out = d;
        out.year = static_cast<int>(floorDiv(index, 12));
        out.month = static_cast<int>(index - floorDiv(index, 12) * 12) + 1;
        // The range check comes before daysInMonth. The other intervals are checked later, when
        // storedDate writes the result.
        if (out.year < 100 || out.year > 9999)
            refuse("the date is out of range");
        out.day = std::min(d.day, daysInMonth(out.year, out.month));
        return out;
    }
    Stamp s = stampOf(d);
    // Day, DayOfYear and Weekday add n days, and Week adds 7n. The clock intervals add
    // milliseconds and carry whole days, so 23:00 plus 2 hours is 01:00 of the next day.
    if (i == I::Day || i == I::DayOfYear || i == I::Weekday || i == I::Week) {
        s.days += n * (i == I::Week ? 7 : 1);
    } else {
        const std::int64_t unit = i == I::Hour ? 3600000 : i == I::Minute ? 60000 : 1000;
        const std::int64_t total = s.ms + n * unit;
        s.days += floorDiv(total, 86400000);
        // The floor division keeps ms within the day, and a negative total borrows from the day
        // before: 00:30 minus 1 hour is 23:30 of the previous day.
        s.ms = total - floorDiv(total, 86400000) * 86400000;
    }
    return partsOf(s);
}

// Boundaries crossed between the two dates, as the server's translation counts them.
std::int64_t dateDiff(sqlfn::Interval i, const DateParts& a, const DateParts& b)
{
    using I = sqlfn::Interval;
    // The coarse intervals compare calendar fields only, so 2023-12-31 to 2024-01-01 counts 1 year
    // and 1 month although the dates are a day apart. The result is positive when b is later.
    const Stamp sa = stampOf(a), sb = stampOf(b);
    switch (i) {
    case I::Year: return b.year - a.year;
    case I::Quarter: return (b.year * 4LL + (b.month - 1) / 3) - (a.year * 4LL + (a.month - 1) / 3);
    case I::Month: return (b.year * 12LL + b.month) - (a.year * 12LL + a.month);
    case I::Day:
    case I::DayOfYear: return sb.days - sa.days;
    case I::Weekday: return (sb.days - sa.days) / 7; // whole weeks, toward zero
    case I::Week: // Sundays crossed
        // Each date is first moved back to its own Sunday. Saturday 2024-01-06 to Sunday
        // 2024-01-07 therefore gives 7 / 7 = 1.
        return ((sb.days - weekdayOf(sb.days)) - (sa.days - weekdayOf(sa.days))) / 7;
    default: break;
    }
    // Hours, minutes and seconds count unit boundaries since the epoch, ignoring milliseconds, so
    // 10:59:59 to 11:00:00 is 1 hour.
    const std::int64_t unit = i == I::Hour ? 3600 : i == I::Minute ? 60 : 1;
    const auto at = [unit](const Stamp& s) { return floorDiv(s.days * 86400 + s.ms / 1000, unit); };
    return at(sb) - at(sa);
}

std::int64_t datePart(sqlfn::Interval i, const DateParts& d)
{
    using I = sqlfn::Interval;
    const Stamp s = stampOf(d);
    switch (i) {
    case I::Year: return d.year;
    case I::Quarter: return (d.month - 1) / 3 + 1;
    case I::Month: return d.month;
    case I::DayOfYear: return dayOfYear(d);
    case I::Day: return d.day;
    // 1 for Sunday through 7 for Saturday.
    case I::Weekday: return weekdayOf(s.days) + 1;
    case I::Week: // weeks begin on Sunday; the week holding January 1 is week 1
        // If January 1 is a Wednesday (3), January 5 gives (4 + 3) / 7 + 1 = 2, because that
        // Sunday opens week 2.
        return (dayOfYear(d) - 1 + weekdayOf(daysFromCivil(d.year, 1, 1))) / 7 + 1;
    case I::Hour: return d.hour;
    case I::Minute: return d.minute;
    case I::Second: return d.second;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Format.

std::string formatNumber(const sqlfn::NumberFormat& f, Decimal d)
{
    // A percent format scales by 100 by moving the point; zero is left alone so that it keeps
    // point 0.
    if (f.percent)
        d.point += d.isZero() ? 0 : 2;
    // Rounds to as many places as the pattern has fraction characters, so 0.125 with "0.00"
    // becomes 0.13.
    d.round(static_cast<int>(f.fraction.size()));
    std::string whole = d.whole();
    // Pads the whole part to the pattern's number of required digits. A value below 1 has an empty
    // whole part and gets a "0" only when the pattern asks for one.
    if (whole.size() < f.zeros)
        whole.insert(0, f.zeros - whole.size(), '0');
    // Inserts commas from the right every three digits: "1234567" becomes "1,234,567".
    if (f.group)
        for (auto i = static_cast<std::ptrdiff_t>(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(static_cast<std::size_t>(i), 1, ',');
    std::string fraction = d.fraction();
    // Pads or cuts the fraction to the pattern's length, so that each place lines up with its
    // pattern character.
    fraction.resize(f.fraction.size(), '0');
    // Optional (#) places drop their trailing zeros; a 0 place stops that.
    while (!fraction.empty() && f.fraction[fraction.size() - 1] == '#' && fraction.back() == '0')
        fraction.pop_back();
    // A value rounded to zero has already lost its sign in Decimal::round, so "-0" is never
    // written.
    std::string out = (d.negative ? "-" : "") + whole;
    if (f.point)
        out += "." + fraction;
    return f.percent ? out + "%" : out;
}

std::string formatDate(const sqlfn::DateFormat& f, const DateParts& d)
{
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    static const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // The weekday comes from the date's day number. For 12-hour patterns both 0 and 12 become 12.
    const int dow = weekdayOf(stampOf(d).days);
    const int hour = f.twelveHour ? (d.hour % 12 == 0 ? 12 : d.hour % 12) : d.hour;
    std::string out;
    using P = sqlfn::DatePiece;
    for (const P& p : f.pieces) {
        switch (p.kind) {
        case P::Text: out += p.text; break;
        case P::Year4: out += fmt::format("{:04}", d.year); break;
        case P::Year2: out += fmt::format("{:02}", d.year % 100); break;
        case P::Month1: out += std::to_string(d.month); break;
        case P::Month2: out += fmt::format("{:02}", d.month); break;
        case P::MonthAbbr: out += std::string(months[d.month - 1]).substr(0, 3); break;
        case P::MonthName: out += months[d.month - 1]; break;
        case P::Day1: out += std::to_string(d.day); break;
        case P::Day2: out += fmt::format("{:02}", d.day); break;
        case P::DayAbbr: out += std::string(days[dow]).substr(0, 3); break;
        case P::DayName: out += days[dow]; break;
        case P::Hour1: out += std::to_string(hour); break;
        case P::Hour2: out += fmt::format("{:02}", hour); break;
        case P::Minute1: out += std::to_string(d.minute); break;
        case P::Minute2: out += fmt::format("{:02}", d.minute); break;
        case P::Second1: out += std::to_string(d.second); break;
        case P::Second2: out += fmt::format("{:02}", d.second); break;
        // Only the upper-case "AM" text gives AM/PM; any other AM/PM text gives am/pm.
        case P::AmPm: out += d.hour < 12 ? (p.text == "AM" ? "AM" : "am") : (p.text == "AM" ? "PM" : "pm"); break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The functions.

using Args = sqlite3_value**;

// Wraps the call context so that a body sets its one result. SQLITE_TRANSIENT makes SQLite copy
// the text, so a temporary string may be passed.
struct Result {
    sqlite3_context* ctx;
    void text(const std::string& s) const
    {
        sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void integer(std::int64_t i) const { sqlite3_result_int64(ctx, i); }
    void real(double d) const { sqlite3_result_double(ctx, d); }
    void null() const { sqlite3_result_null(ctx); }
};

using Body = void (*)(const Result&, int, Args);

void fnLeft(const Result& r, int, Args a)
{
    const std::string s = textOf(a[0]);
    const std::int64_t n = wholeOf(a[1]);
    // A count past the length is clamped by chars(), so left("ab", 5) is "ab". The count is in
    // characters, not bytes.
    const auto len = static_cast<std::int64_t>(charCount(s));
    r.text(chars(s, 0, n >= 0 ? n : len + n)); // a negative count: all but the last -n
}

void fnRight(const Result& r, int, Args a)
{
    const std::string s = textOf(a[0]);
    const std::int64_t n = wholeOf(a[1]);
    // right("hello", 2) starts at 5 - 2 = 3 and gives "lo". A count past the length clamps to the
    // whole text.
    const auto len = static_cast<std::int64_t>(charCount(s));
    r.text(chars(s, n >= 0 ? len - n : -n, len)); // a negative count: all but the first -n
}

void fnMid(const Result& r, int argc, Args a)
{
    const std::string s = textOf(a[0]);
    const std::int64_t start = wholeOf(a[1]);
    const auto len = static_cast<std::int64_t>(charCount(s));
    // With two arguments the result is everything from start on, and a start below 1 counts as 1.
    if (argc == 2) {
        r.text(chars(s, std::max<std::int64_t>(start, 1) - 1, len));
        return;
    }
    // The end is still start + n - 1 when start is below 1, so mid("abc", 0, 2) gives "a": of
    // positions 0 and 1, only 1 exists.
    const std::int64_t n = wholeOf(a[2]);
    if (n < 0)
        refuse("a negative length cannot be taken");
    // Positions start .. start + n - 1, of those that exist.
    r.text(chars(s, std::max<std::int64_t>(start, 1) - 1, std::max<std::int64_t>(start + n, 1) - 1));
}

void fnLen(const Result& r, int, Args a)
{
    r.integer(static_cast<std::int64_t>(charCount(textOf(a[0]))));
}

void fnLCase(const Result& r, int, Args a) { r.text(mapCase(textOf(a[0]), false)); }
void fnUCase(const Result& r, int, Args a) { r.text(mapCase(textOf(a[0]), true)); }

void fnSpace(const Result& r, int, Args a)
{
    const std::int64_t n = wholeOf(a[0]);
    // The cap keeps one call from building an unbounded text. A negative count gives an empty
    // text.
    if (n > 100'000'000)
        refuse("the text would be too long");
    r.text(std::string(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), ' '));
}

// The character position of sought in s (1 = first), 0 when it is not there.
std::int64_t position(std::string_view s, std::string_view sought)
{
    // find works on bytes, and the bytes before the match are then counted as characters to give a
    // 1-based position. An empty sought text gives 1.
    const auto at = s.find(sought);
    return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(charCount(s.substr(0, at))) + 1;
}

void fnInStr(const Result& r, int argc, Args a)
{
    if (argc == 2) {
        r.integer(position(textOf(a[0]), textOf(a[1])));
        return;
    }
    // With three arguments the first one is the start. The search runs on the text from that
    // character and the position is shifted back: instr(3, "abcabc", "a") finds "a" at 2 in "cabc"
    // and returns 2 + 3 - 1 = 4.
    const std::int64_t start = wholeOf(a[0]);
    const std::string s = textOf(a[1]);
    const std::int64_t p = position(chars(s, std::max<std::int64_t>(start, 1) - 1, static_cast<std::int64_t>(charCount(s))), textOf(a[2]));
    r.integer(p == 0 ? 0 : p + start - 1);
}

void fnNz(const Result& r, int, Args a)
{
    // Not strict, so it sees a Null first argument. It returns the chosen argument's value as is,
    // with that value's own type.
    sqlite3_result_value(r.ctx, isNull(a[0]) ? a[1] : a[0]);
}

// The leading number after dropping blanks, tabs and line feeds; 0 when there is none.
void fnVal(const Result& r, int, Args a)
{
    // Blanks, tabs and line feeds are removed anywhere in the text before parsing, so "1 2 3"
    // reads as 123.
    std::string s;
    for (char c : textOf(a[0]))
        if (c != ' ' && c != '\t' && c != '\n')
            s += c;
    const auto digit = [&](std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; digit(i); ++i)
        ++digits;
    // A point counts only with a digit before it or right after it, so "." and "-." give 0.
    if (i < s.size() && s[i] == '.' && (digits > 0 || digit(i + 1)))
        for (++i; digit(i); ++i)
            ++digits;
    if (digits == 0) {
        r.real(0);
        return;
    }
    // An exponent is taken only when a digit follows its optional sign; otherwise the number ends
    // before the 'e', so "12e" reads as 12.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (digit(j)) {
            for (i = j; digit(i); ++i) {
            }
        }
    }
    // The result is always a real, for example 12.0 for "12abc".
    r.real(std::strtod(s.substr(0, i).c_str(), nullptr));
}

void fnStr(const Result& r, int, Args a)
{
    // Exact: a float shows its 15 significant digits, so str(0.1) is " 0.1".
    const Decimal d = decimalOf(a[0]);
    r.text((d.negative ? "" : " ") + d.text()); // a blank where a positive number's sign would be
}

void fnCStr(const Result& r, int, Args a) { r.text(textOf(a[0])); }

// Shared by CLng and CInt. The value is rounded half to even and must lie within [low, high]; the
// negated test also refuses NaN.
void whole(const Result& r, sqlite3_value* v, double low, double high)
{
    const double d = std::nearbyint(numberOf(v)); // half to even
    if (!(d >= low && d <= high))
        refuse("the number is out of range");
    r.integer(static_cast<std::int64_t>(d));
}

void fnCLng(const Result& r, int, Args a) { whole(r, a[0], -2147483648.0, 2147483647.0); }
void fnCInt(const Result& r, int, Args a) { whole(r, a[0], -32768.0, 32767.0); }
void fnCDbl(const Result& r, int, Args a) { r.real(numberOf(a[0])); }
// Rounded through float to single precision, then returned as a double.
void fnCSng(const Result& r, int, Args a) { r.real(static_cast<double>(static_cast<float>(numberOf(a[0])))); }

void fnCCur(const Result& r, int, Args a)
{
    Decimal d = decimalOf(a[0]);
    d.round(4);
    // After rounding to 4 places, a point above 15 means more than 15 whole digits, which are
    // refused.
    if (d.point > 15)
        refuse("the number is out of range");
    r.real(d.toDouble());
}

void fnCBool(const Result& r, int, Args a)
{
    // Any non-text value goes through numberOf: a non-zero number is True, returned as -1.
    if (sqlite3_value_type(a[0]) != SQLITE_TEXT) {
        r.integer(numberOf(a[0]) != 0 ? -1 : 0);
        return;
    }
    const std::string t = text::lower(text::trim(textOf(a[0])));
    // Any non-empty prefix of "true", "yes", "false" or "no" is accepted, so "t", "ye" and "fals"
    // work. "on", "off" and "of" must match whole, so "o" matches nothing.
    const auto prefixOf = [&t](std::string_view word) { return !t.empty() && word.substr(0, t.size()) == t; };
    if (prefixOf("true") || prefixOf("yes") || t == "on" || t == "1")
        r.integer(-1);
    else if (prefixOf("false") || prefixOf("no") || t == "off" || t == "of" || t == "0")
        r.integer(0);
    else
        refuse(fmt::format("'{}' is not True or False", textOf(a[0])));
}

void fnCDate(const Result& r, int, Args a) { r.text(storedDate(dateOf(a[0]))); }

void fnDateValue(const Result& r, int, Args a)
{
    DateParts d = dateOf(a[0]);
    // Keeps the date and clears the time of day.
    d.hour = d.minute = d.second = d.millisecond = 0;
    r.text(storedDate(d));
}

template <sqlfn::Interval I>
void fnPart(const Result& r, int, Args a)
{
    // One body per fixed interval, so year(d) behaves as datepart with that interval built in.
    r.integer(datePart(I, dateOf(a[0])));
}

void fnDateAdd(const Result& r, int, Args a)
{
    const double n = std::trunc(numberOf(a[1])); // the fraction is dropped
    // The negated test also refuses NaN and infinities.
    if (!(std::fabs(n) < 1e9))
        refuse("the number is out of range");
    // The arguments come in the order interval, number, date.
    r.text(storedDate(dateAdd(intervalArg(a[0]), static_cast<std::int64_t>(n), dateOf(a[2]))));
}

void fnDateDiff(const Result& r, int, Args a)
{
    // The result is positive when the second date is later than the first.
    r.integer(dateDiff(intervalArg(a[0]), dateOf(a[1]), dateOf(a[2])));
}

void fnDatePart(const Result& r, int, Args a)
{
    r.integer(datePart(intervalArg(a[0]), dateOf(a[1])));
}

void fnFormat(const Result& r, int argc, Args a)
{
    // With no pattern the value's text is returned unchanged.
    if (argc == 1) {
        r.text(textOf(a[0]));
        return;
    }
    const std::string pattern = textOf(a[1]);
    // A pattern is tried as a number format first and only then as a date format, so a pattern
    // both could read formats a number.
    if (const auto n = sqlfn::numberFormat(pattern))
        r.text(formatNumber(*n, decimalOf(a[0])));
    else if (const auto d = sqlfn::dateFormat(pattern))
        r.text(formatDate(*d, dateOf(a[0])));
    else
        refuse(fmt::format("the format \"{}\" is not one this database writes", pattern));
}

template <double (*Round)(double)>
void fnRounded(const Result& r, int, Args a)
{
    // INTEGER values are returned as they are. Any other value is converted and rounded by the
    // given function and returned as a real: int(-2.5) is -3.0 and fix(-2.5) is -2.0.
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER)
        r.integer(sqlite3_value_int64(a[0]));
    else
        r.real(Round(numberOf(a[0])));
}

// Wrappers with a single double(double) signature, usable as the template argument.
double floorOf(double d) { return std::floor(d); }
double truncOf(double d) { return std::trunc(d); }

void fnSgn(const Result& r, int, Args a)
{
    const double d = numberOf(a[0]);
    r.integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}

void fnAsc(const Result& r, int, Args a)
{
    const std::string s = textOf(a[0]);
    std::size_t i = 0;
    // The code point of the first character; an empty text gives 0.
    r.integer(s.empty() ? 0 : static_cast<std::int64_t>(decode(s, i)));
}

void fnChr(const Result& r, int, Args a)
{
    const std::int64_t c = wholeOf(a[0]);
    // Accepts only Unicode scalar values: 1 to 0x10FFFF outside the surrogate range. Code 0 is
    // refused as well.
    if (c <= 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        refuse(fmt::format("{} is not the code of a character", c));
    std::string out;
    encode(out, static_cast<char32_t>(c));
    r.text(out);
}

// The current local time to the second. Milliseconds stay 0, and a leap second (tm_sec 60) is held
// at 59 so that the time stays valid.
DateParts localNow()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    DateParts p;
    p.year = tm.tm_year + 1900;
    p.month = tm.tm_mon + 1;
    p.day = tm.tm_mday;
    p.hour = tm.tm_hour;
    p.minute = tm.tm_min;
    p.second = std::min(tm.tm_sec, 59);
    return p;
}

void fnNow(const Result& r, int, Args) { r.text(storedDate(localNow())); }

void fnDate(const Result& r, int, Args)
{
    DateParts p = localNow();
    p.hour = p.minute = p.second = 0;
    r.text(storedDate(p));
}

void fnTime(const Result& r, int, Args)
{
    const DateParts p = localNow();
    // Returns only the clock as hh:mm:ss, not a stored date.
    r.text(fmt::format("{:02}:{:02}:{:02}", p.hour, p.minute, p.second));
}

// One entry per function name. Registration passes the entry's address to SQLite as user data, and
// the map holding the entries is a function-local static, so they live as long as the process.
struct Impl {
    Body body;
    bool strict = true; // Null in any argument gives Null
};

const std::map<std::string_view, Impl>& impls()
{
    using I = sqlfn::Interval;
    // Looked up by the catalogue's names exactly as written. Each Registered or Keyword function
    // in sqlfn::functions() needs an entry here, or registration throws.
    static const std::map<std::string_view, Impl> m = {
        {"left", {fnLeft}},
        {"right", {fnRight}},
        {"mid", {fnMid}},
        {"len", {fnLen}},
        {"lcase", {fnLCase}},
        {"ucase", {fnUCase}},
        {"space", {fnSpace}},
        {"instr", {fnInStr}},
        {"nz", {fnNz, false}},
        {"val", {fnVal}},
        {"str", {fnStr}},
        {"cstr", {fnCStr}},
        {"clng", {fnCLng}},
        {"cint", {fnCInt}},
        {"cdbl", {fnCDbl}},
        {"csng", {fnCSng}},
        {"ccur", {fnCCur}},
        {"cbool", {fnCBool}},
        {"cdate", {fnCDate}},
        {"cvdate", {fnCDate}},
        {"datevalue", {fnDateValue}},
        {"year", {fnPart<I::Year>}},
        {"month", {fnPart<I::Month>}},
        {"day", {fnPart<I::Day>}},
        {"hour", {fnPart<I::Hour>}},
        {"minute", {fnPart<I::Minute>}},
        {"second", {fnPart<I::Second>}},
        {"weekday", {fnPart<I::Weekday>}},
        {"date", {fnDate}},
        {"now", {fnNow}},
        {"time", {fnTime}},
        {"dateadd", {fnDateAdd}},
        {"datediff", {fnDateDiff}},
        {"datepart", {fnDatePart}},
        {"format", {fnFormat}},
        {"int", {fnRounded<floorOf>}},
        {"fix", {fnRounded<truncOf>}},
        {"sgn", {fnSgn}},
        {"asc", {fnAsc}},
        {"ascw", {fnAsc}},
        {"chr", {fnChr}},
        {"chrw", {fnChr}},
    };
    return m;
}

void dispatch(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    const auto* impl = static_cast<const Impl*>(sqlite3_user_data(ctx));
    const Result r{ctx};
    // A strict function returns Null as soon as any argument is Null, before its body runs.
    if (impl->strict)
        for (int i = 0; i < argc; ++i)
            if (isNull(argv[i])) {
                r.null();
                return;
            }
    // Refused is a std::exception too, so it must be caught first. No exception may leave here,
    // since SQLite's C code calls this function. Errors other than Refused and out of memory keep
    // SQLite's default error code.
    try {
        impl->body(r, argc, argv);
    } catch (const Refused& e) {
        sqlite3_result_error(ctx, e.what(), -1);
        sqlite3_result_error_code(ctx, SQLITE_MISMATCH);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

} // namespace

void registerDesktopFunctions(sqlite3* db)
{
    // Functions the catalogue marks for other handling on the file are skipped. A remaining one
    // without a body throws logic_error, and the functions registered before it stay registered.
    for (const sqlfn::Function& f : sqlfn::functions()) {
        if (f.file != sqlfn::OnFile::Registered && f.file != sqlfn::OnFile::Keyword)
            continue;
        const auto it = impls().find(f.name);
        if (it == impls().end())
            throw std::logic_error(fmt::format("the desktop function '{}' has no implementation", f.name));
        int flags = SQLITE_UTF8;
        // Only entries marked deterministic get the flag, which lets SQLite reuse a result for
        // equal arguments and use the function in indexes.
        if (f.deterministic)
            flags |= SQLITE_DETERMINISTIC;
#ifdef SQLITE_INNOCUOUS
        flags |= SQLITE_INNOCUOUS; // no side effects: usable in views and triggers of the file
#endif
        // The clock with arguments is SQLite's own date(...) and time(...).
        const int maxArgs = f.maxArgs < 0 ? f.minArgs : f.maxArgs;
        const std::string name(f.name);
        // Each argument count and both spellings, plain and with "$", get their own registration
        // pointing to the same Impl. The const_cast is needed only because user data is a void
        // pointer; dispatch reads it back as const.
        for (int n = f.minArgs; n <= maxArgs; ++n)
            for (const std::string& spelled : {name, name + "$"})
                sqlite3_create_function_v2(db, spelled.c_str(), n, flags, const_cast<Impl*>(&it->second), dispatch,
                                           nullptr, nullptr, nullptr);
    }
}

} // namespace qvkm
