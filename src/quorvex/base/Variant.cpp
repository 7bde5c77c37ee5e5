#include "quorvex/base/Variant.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace qvkm {

// ---------------------------------------------------------------------------------------------
// Number text

namespace numtext {

namespace {
} // namespace

namespace {
// The exponent as the desktop writes it: "E", a sign, at least two digits ("1E+05", "1E-100").
std::string desktopExponent(std::string s)
{
    // to_chars writes "1e+05" or "2.5e-07", which become "1E+05" and "2.5E-07"; text without an
    // exponent is returned unchanged.
    const auto e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    char sign = '+';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        sign = exp[0];
        exp.erase(0, 1);
    }
    // Pads the exponent to at least two digits: "e5" becomes "05", and a three-digit exponent such
    // as "100" stays as it is.
    while (exp.size() < 2)
        exp.insert(exp.begin(), '0');
    return mant + "E" + sign + exp;
}

// Plain decimals from 1E-04 up to below 1E+15; exponent form outside. The digits are always
// the shortest that read back to the same value of type T.
template <class T>
std::string formatShortest(T v)
{
    // NaN and the infinities are named before to_chars, which would otherwise write them in its
    // own spelling.
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0)
        return "0";
    const T magnitude = std::fabs(v);
    // to_chars is called with a format but no precision, which gives the shortest digits that read
    // back exactly; the format only chooses between fixed and scientific notation.
    const bool plain = magnitude >= static_cast<T>(1e-4) && magnitude < static_cast<T>(1e15);
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v,
                           plain ? std::chars_format::fixed : std::chars_format::scientific);
    return desktopExponent(std::string(buf, r.ptr));
}
} // namespace

std::string formatDouble(double v)
{
    // Most values people store have a few decimals (amounts, measures): when a value is the
    // double nearest to a decimal with at most four decimals and its magnitude is below 1E+09,
    // that decimal is its one shortest form (its neighbours lie closer than 1E-04 apart), so
    // it is written from the scaled integer without the general search for the digits.
    const double m = std::fabs(v);
    // Tries d = 0 to 4 and stops at the first d whose rounded scaled value divides back to exactly
    // m. For 12.5, d = 0 gives 13, which does not match, and d = 1 gives 125, which does, so the
    // output is "12.5". Because the smallest d wins, the result never has trailing fractional
    // zeros.
    if (m >= 1e-4 && m < 1e9) {
        static constexpr std::uint64_t pow10[] = {1, 10, 100, 1000, 10000};
        for (int d = 0; d <= 4; ++d) {
            const double scale = static_cast<double>(pow10[d]);
            const double n = std::floor(m * scale + 0.5);
            if (n / scale != m)
                continue;
            auto digits = static_cast<std::uint64_t>(n);
            char buf[32];
            char* const end = buf + sizeof buf;
            char* p = end;
            // Writes the fraction from right to left, with exactly d digits including inner zeros:
            // for 1.05, d = 2 and n = 105 give "05", then the point, then "1".
            for (int k = 0; k < d; ++k, digits /= 10)
                *--p = static_cast<char>('0' + digits % 10);
            if (d > 0)
                *--p = '.';
            // A do-while, so a value below one still gets its leading zero: 0.5 has digits 5 after
            // the fraction is written and becomes "0.5".
            do {
                *--p = static_cast<char>('0' + digits % 10);
                digits /= 10;
            } while (digits > 0);
            if (v < 0)
                *--p = '-';
            return std::string(p, end);
        }
    }
    return formatShortest(v);
}

std::string formatSingle(float v) { return formatShortest(v); }

std::string formatCurrency(Currency c)
{
    // c.scaled holds the amount times 10000. A scaled value of 123450 gives "12" and a fraction of
    // 3450, which is trimmed to "12.345"; a whole amount gets no decimal point.
    const bool negative = c.scaled < 0;
    // Work in unsigned to keep the most negative value exact.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(c.scaled)
                                             : static_cast<std::uint64_t>(c.scaled);
    std::string s = std::to_string(magnitude / 10000);
    std::uint64_t frac = magnitude % 10000;
    if (frac != 0) {
        std::string f = fmt::format("{:04}", frac);
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        s += "." + f;
    }
    return negative ? "-" + s : s;
}

std::optional<double> parse(std::string_view text)
{
    std::string s = text::trim(text);
    if (s.empty())
        return std::nullopt;
    // Hex text must have at least one digit after "&H" and no sign, so "&HFF" gives 255 and "&H"
    // alone is rejected. The value is unsigned and is converted to double.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
        std::uint64_t v = 0;
        auto r = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            return std::nullopt;
        return static_cast<double>(v);
    }
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // from_chars rejects a leading '+', so one is skipped by hand; a second check turns away "+"
    // alone and "++1".
    if (*begin == '+')
        ++begin;
    if (begin == end || *begin == '+')
        return std::nullopt;
    double v = 0;
    auto r = std::from_chars(begin, end, v, std::chars_format::general);
    // Text such as "1e999" gives nullopt rather than an infinity or a value clamped to the range.
    if (r.ec == std::errc::result_out_of_range)
        return std::nullopt;
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    // from_chars accepts "inf" and "nan"; those are not numbers a person types.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseInt64(std::string_view text)
{
    const std::string s = text::trim(text);
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // The same single '+' handling as parse; text with a fraction, such as "1.5", fails here
    // because from_chars must use every character.
    if (begin != end && *begin == '+')
        ++begin;
    if (begin == end || *begin == '+')
        return std::nullopt;
    std::int64_t v = 0;
    auto r = std::from_chars(begin, end, v);
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    return v;
}

double roundHalfEven(double v)
{
    // For example 2.5 becomes 2, 3.5 becomes 4, and -0.5 becomes -0.
    return std::nearbyint(v); // the default rounding mode is to nearest, ties to even
}

} // namespace numtext

// ---------------------------------------------------------------------------------------------
// Currency and Date

Currency Currency::fromDouble(double v)
{
    // A value of 1.23456 scales to 12345.6 and rounds to 12346. The bounds are -2^63 (included)
    // and 2^63 (excluded) as doubles, and NaN fails both comparisons, so it raises Overflow as
    // well.
    const double scaled = numtext::roundHalfEven(v * 10000.0);
    if (!(scaled >= -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
        raise(err::Overflow);
    return Currency{static_cast<std::int64_t>(scaled)};
}

namespace calendar {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counts years from March so that the leap day falls at the end of a year: January and
    // February go to the previous year. Tracing 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306
    // and doe 135080, and the result is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    // The inverse of daysFromCivil: the count is moved to the March-based epoch, split into
    // 400-year eras, and the month is recovered from the day of the year; months 11 and 12 of that
    // count become January and February of the next year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

} // namespace calendar

namespace {

using calendar::civilFromDays;
using calendar::daysFromCivil;

// Day count of 1899-12-30, so a Date serial of 0 is that day; it is computed during static
// initialisation.
const std::int64_t kEpoch = daysFromCivil(1899, 12, 30);

bool validParts(const DateParts& p)
{
    // Only years 100 to 9999 are accepted. Month and day are checked against real month lengths,
    // so Feb 29 needs a leap year; an hour of 24 or a minute of 60 fails.
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1)
        return false;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (p.year % 4 == 0 && p.year % 100 != 0) || p.year % 400 == 0;
    const int maxDay = mdays[p.month - 1] + (p.month == 2 && leap ? 1 : 0);
    return p.day <= maxDay && p.hour >= 0 && p.hour < 24 && p.minute >= 0 && p.minute < 60 &&
           p.second >= 0 && p.second < 60;
}

// Reads unsigned decimal digits at pos; false when there are none.
bool readInt(std::string_view s, std::size_t& pos, int& out, std::size_t* digits = nullptr)
{
    const std::size_t start = pos;
    long v = 0;
    // Reads at most 9 digits, which keeps v within int. Further digits are left at pos, so the
    // caller then finds a digit where it expects a separator and rejects the text.
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 9)
        v = v * 10 + (s[pos++] - '0');
    if (digits)
        *digits = pos - start;
    out = static_cast<int>(v);
    return pos > start;
}

bool readTime(std::string_view s, std::size_t& pos, DateParts& p)
{
    // Hours and minutes are required and seconds are optional; ranges are not checked here but by
    // the callers or by validParts.
    if (!readInt(s, pos, p.hour) || pos >= s.size() || s[pos] != ':')
        return false;
    ++pos;
    if (!readInt(s, pos, p.minute))
        return false;
    if (pos < s.size() && s[pos] == ':') {
        ++pos;
        if (!readInt(s, pos, p.second))
            return false;
        if (pos < s.size() && s[pos] == '.') { // fractions of a second, kept to the millisecond
            ++pos;
            const std::size_t start = pos;
            // The first three fraction digits are weighted 100, 10 and 1, and any further digits
            // are read but dropped: ".5" gives 500 ms and ".1239" gives 123 ms.
            int ms = 0, scale = 100;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                if (pos - start < 3) {
                    ms += (s[pos] - '0') * scale;
                    scale /= 10;
                }
                ++pos;
            }
            if (pos == start)
                return false;
            p.millisecond = ms;
        }
    }
    // Optional AM/PM.
    std::size_t q = pos;
    while (q < s.size() && s[q] == ' ')
        ++q;
    const std::string rest = text::upper(s.substr(q));
    // AM or PM must make up the entire rest of the text after blanks and requires an hour of 1 to
    // 12. 12 AM becomes 0 and 1 PM becomes 13. Any other trailing text is left at pos for the
    // caller.
    if (rest == "AM" || rest == "PM") {
        if (p.hour < 1 || p.hour > 12)
            return false;
        if (rest == "AM" && p.hour == 12)
            p.hour = 0;
        else if (rest == "PM" && p.hour != 12)
            p.hour += 12;
        pos = s.size();
    }
    return true;
}

} // namespace

Date Date::fromParts(const DateParts& p)
{
    // Counts days from kEpoch, and adds the time of day away from zero. A day before the epoch
    // therefore subtracts its fraction: the day before at 06:00 is -1 - 0.25 = -1.25.
    const double day = static_cast<double>(daysFromCivil(p.year, static_cast<unsigned>(p.month),
                                                         static_cast<unsigned>(p.day)) -
                                           kEpoch);
    const double frac = (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.millisecond) / 86400000.0;
    return Date{day < 0 ? day - frac : day + frac};
}

Date Date::fromLinearDays(double days)
{
    // Turns a continuous count of days into the signed-fraction form: -0.75 (06:00 on the day
    // before the epoch) has floor -1 and fraction 0.25, and becomes -1.25.
    const double day = std::floor(days);
    const double frac = days - day;
    return Date{day < 0 ? day - frac : day + frac};
}

DateParts Date::parts() const
{
    // Reverses the signed-fraction form: -1.25 splits into day -1 and fraction 0.25, which is
    // 06:00 on the day before the epoch.
    double day = std::trunc(serial);
    double frac = std::fabs(serial - day);
    auto ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
    // A fraction that rounds to 86400000 ms, for example one a hair below 1, is carried into the
    // next day at 00:00, in the direction of the serial's sign.
    if (ms >= 86400000) { // a time that rounds up to midnight belongs to the next day
        ms -= 86400000;
        day += serial < 0 ? -1 : 1;
    }
    DateParts p;
    civilFromDays(static_cast<std::int64_t>(day) + kEpoch, p.year, p.month, p.day);
    const std::int64_t secs = ms / 1000;
    p.hour = static_cast<int>(secs / 3600);
    p.minute = static_cast<int>(secs / 60 % 60);
    p.second = static_cast<int>(secs % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

bool Date::hasTime() const
{
    const DateParts p = parts();
    // Goes through parts, so a fraction that rounds to zero milliseconds counts as no time.
    return p.hour != 0 || p.minute != 0 || p.second != 0 || p.millisecond != 0;
}

std::optional<Date> Date::parse(std::string_view textIn)
{
    // Blanks around the text are ignored (looked past, not copied away).
    std::string_view s = textIn;
    // Empty or blank text gives nullopt; otherwise s is narrowed to the non-blank span without
    // copying.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    s = s.substr(first, s.find_last_not_of(' ') - first + 1);
    DateParts p;
    std::size_t pos = 0;
    int a = 0, b = 0, c = 0;
    std::size_t aDigits = 0, cDigits = 0;
    if (!readInt(s, pos, a, &aDigits))
        return std::nullopt;
    // A first number followed by ':' means the whole text is a time. It is read again from the
    // start and gets the date part 0, so "06:00" gives 0.25. The range check is needed because
    // readTime does not check ranges.
    if (pos < s.size() && s[pos] == ':') { // a time alone
        pos = 0;
        if (!readTime(s, pos, p) || pos != s.size())
            return std::nullopt;
        p.year = 1899, p.month = 12, p.day = 30;
        if (p.hour > 23 || p.minute > 59 || p.second > 59)
            return std::nullopt;
        return Date{(p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.millisecond) / 86400000.0};
    }
    // The date separator is '-' or '/', and the same one must appear between both pairs of
    // numbers.
    if (pos >= s.size() || (s[pos] != '-' && s[pos] != '/'))
        return std::nullopt;
    const char sep = s[pos++];
    if (!readInt(s, pos, b) || pos >= s.size() || s[pos] != sep)
        return std::nullopt;
    ++pos;
    if (!readInt(s, pos, c, &cDigits))
        return std::nullopt;
    // With '-' the first part must have four digits and is the year (year-month-day); with '/' the
    // order is month/day/year. A year of one or two digits is mapped into the window 1930 to 2029:
    // 29 becomes 2029, 30 becomes 1930, and 5 becomes 2005.
    if (sep == '-' && aDigits == 4) {
        p.year = a, p.month = b, p.day = c;
    } else if (sep == '/') {
        p.month = a, p.day = b, p.year = c;
        if (cDigits <= 2)
            p.year = c < 30 ? 2000 + c : 1900 + c;
    } else {
        return std::nullopt;
    }
    if (pos < s.size()) {
        // Blanks and 'T' in any mix may separate date and time; trailing blanks were already cut
        // off, so this only happens when a time follows.
        if (s[pos] != ' ' && s[pos] != 'T')
            return std::nullopt;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == 'T'))
            ++pos;
        if (pos < s.size()) {
            if (!readTime(s, pos, p))
                return std::nullopt;
            // A trailing zone designator of ISO text is accepted and ignored.
            if (pos < s.size() && (s[pos] == 'Z' || s[pos] == '+' || s[pos] == '-'))
                pos = s.size();
            // Any other text after the time, such as a leftover digit from readInt, rejects the
            // whole value.
            if (pos != s.size())
                return std::nullopt;
        }
    }
    // Rejects dates that do not exist, such as month 13 or Feb 30, and times that readTime let
    // through, such as 24:00.
    if (!validParts(p))
        return std::nullopt;
    return fromParts(p);
}

namespace {
std::string timeText(const DateParts& p)
{
    // Milliseconds are written only when they are not zero, so most times have the form hh:mm:ss.
    if (p.millisecond != 0)
        return fmt::format("{:02}:{:02}:{:02}.{:03}", p.hour, p.minute, p.second, p.millisecond);
    return fmt::format("{:02}:{:02}:{:02}", p.hour, p.minute, p.second);
}
} // namespace

std::string Date::toIsoDateTime() const
{
    const DateParts p = parts();
    return fmt::format("{:04}-{:02}-{:02} ", p.year, p.month, p.day) + timeText(p);
}

std::string Date::toIso() const
{
    const DateParts p = parts();
    const bool timed = p.hour != 0 || p.minute != 0 || p.second != 0 || p.millisecond != 0;
    // A day part of zero with a time gives the time alone. That includes -0.25, because trunc
    // gives -0, which compares equal to 0. A time with any other day gives date and time, and no
    // time gives the date alone.
    if (std::trunc(serial) == 0 && timed)
        return timeText(p);
    if (timed)
        return toIsoDateTime();
    // Years outside 0 to 9999 go through fmt, because the hand-built path below assumes exactly
    // four digits with no sign.
    if (p.year < 0 || p.year > 9999)
        return fmt::format("{:04}-{:02}-{:02}", p.year, p.month, p.day);
    // Every browsed date comes here: written by hand, it costs a tenth of the formatting call.
    char out[10] = {static_cast<char>('0' + p.year / 1000), static_cast<char>('0' + p.year / 100 % 10),
                    static_cast<char>('0' + p.year / 10 % 10), static_cast<char>('0' + p.year % 10), '-',
                    static_cast<char>('0' + p.month / 10), static_cast<char>('0' + p.month % 10), '-',
                    static_cast<char>('0' + p.day / 10), static_cast<char>('0' + p.day % 10)};
    // Exactly ten characters with no terminating zero, hence the explicit length.
    return std::string(out, sizeof out);
}

// ---------------------------------------------------------------------------------------------
// Variant

Variant::Variant(std::int64_t v)
{
    // Values that fit in 32 bits are stored as int32, so type() reports Long; only larger values
    // keep the int64 alternative and report LongLong.
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        v_ = static_cast<std::int32_t>(v);
    else
        v_ = v;
}

VarType Variant::type() const
{
    static constexpr VarType kinds[] = {VarType::Empty,  VarType::Null,   VarType::Boolean,
                                        VarType::Byte,   VarType::Integer, VarType::Long,
                                        VarType::Single, VarType::Double, VarType::Currency,
                                        VarType::Date,   VarType::String, VarType::Object,
                                        VarType::LongLong};
    // Indexed by v_.index(), so the order of this table must match the order of v_'s alternatives:
    // index 5 (int32) is Long and index 12 (int64) is LongLong.
    return kinds[v_.index()];
}

const char* Variant::typeName(VarType t)
{
    switch (t) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return "Integer";
    case VarType::Long: return "Long";
    case VarType::Single: return "Single";
    case VarType::Double: return "Double";
    case VarType::Currency: return "Currency";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    case VarType::Object: return "Object";
    case VarType::Boolean: return "Boolean";
    case VarType::Byte: return "Byte";
    case VarType::LongLong: return "LongLong";
    }
    // Reached only for a value outside the listed enumerators.
    return "Unknown";
}

bool Variant::isNumeric() const
{
    switch (type()) {
    // Boolean counts as numeric here, which is why toStr has to exclude it by name.
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return true;
    default: return false;
    }
}

void Variant::throwTypeMismatch() { raise(err::TypeMismatch); }

double Variant::toDouble() const
{
    return std::visit(
        [](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            // Empty gives 0, Null raises InvalidUseOfNull, and true gives -1. A string is tried as
            // a number first and then as a date, so "12" gives 12 and "06:00" gives 0.25. Any
            // other string, and any object, raises TypeMismatch.
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<T, NullTag>)
                raise(err::InvalidUseOfNull);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? -1 : 0;
            else if constexpr (std::is_arithmetic_v<T>)
                return static_cast<double>(x);
            else if constexpr (std::is_same_v<T, Currency>)
                return x.toDouble();
            else if constexpr (std::is_same_v<T, Date>)
                return x.serial;
            else if constexpr (std::is_same_v<T, std::string>) {
                if (auto v = numtext::parse(x))
                    return *v;
                if (auto d = Date::parse(x))
                    return d->serial;
                raise(err::TypeMismatch);
            } else
                raise(err::TypeMismatch);
        },
        v_);
}

namespace {
template <class Int>
Int roundedInRange(double v)
{
    // Rounds half to even before the range check: toByte gives 254 for 254.5 and raises Overflow
    // for 255.5, which rounds to 256. NaN fails both comparisons and so also raises Overflow.
    const double r = numtext::roundHalfEven(v);
    if (!(r >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          r <= static_cast<double>(std::numeric_limits<Int>::max())))
        raise(err::Overflow);
    return static_cast<Int>(r);
}
} // namespace

bool Variant::toBool() const
{
    if (const auto* s = std::get_if<std::string>(&v_)) {
        const std::string t = text::trim(*s);
        if (text::equalsNoCase(t, "True"))
            return true;
        if (text::equalsNoCase(t, "False"))
            return false;
    }
    if (const auto* b = std::get_if<bool>(&v_))
        return *b;
    return toDouble() != 0;
}

std::uint8_t Variant::toByte() const { return roundedInRange<std::uint8_t>(toDouble()); }
std::int16_t Variant::toInt16() const { return roundedInRange<std::int16_t>(toDouble()); }
std::int32_t Variant::toInt32() const
{
    if (const auto* i = std::get_if<std::int64_t>(&v_)) { // a double would round a near miss
        if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::numeric_limits<std::int32_t>::max())
            raise(err::Overflow);
        return static_cast<std::int32_t>(*i);
    }
    return roundedInRange<std::int32_t>(toDouble());
}
std::int64_t Variant::toInt64() const
{
    if (const auto* s = std::get_if<std::string>(&v_)) { // keep 64-bit text exact
        if (auto v = numtext::parseInt64(*s))
            return *v;
    }
    if (const auto* i = std::get_if<std::int32_t>(&v_))
        return *i;
    if (const auto* i = std::get_if<std::int64_t>(&v_))
        return *i;
    const double r = numtext::roundHalfEven(toDouble());
    // The upper bound 2^63 is excluded, because that value as a double no longer fits in int64.
    if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
        raise(err::Overflow);
    return static_cast<std::int64_t>(r);
}

float Variant::toSingle() const
{
    const double d = toDouble();
    // Only magnitudes beyond float's range raise Overflow; precision lost inside the range is
    // dropped silently by the cast.
    if (std::fabs(d) > std::numeric_limits<float>::max())
        raise(err::Overflow);
    return static_cast<float>(d);
}

Currency Variant::toCurrency() const
{
    // A Currency is returned as it is, with no round trip through double that could change the
    // scaled value.
    if (const auto* c = std::get_if<Currency>(&v_))
        return *c;
    return Currency::fromDouble(toDouble());
}

Date Variant::toDate() const
{
    if (const auto* d = std::get_if<Date>(&v_))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v_)) {
        if (auto d = Date::parse(*s))
            return *d;
        if (auto n = numtext::parse(*s))
            return Date{*n};
        raise(err::TypeMismatch);
    }
    return Date{toDouble()};
}

std::string Variant::toString() const
{
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // Empty gives "" and Null raises InvalidUseOfNull. Booleans give "True" or "False",
            // and dates are written with toIso.
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, NullTag>)
                raise(err::InvalidUseOfNull);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, float>)
                return numtext::formatSingle(x);
            else if constexpr (std::is_same_v<T, double>)
                return numtext::formatDouble(x);
            else if constexpr (std::is_integral_v<T>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, Currency>)
                return numtext::formatCurrency(x);
            else if constexpr (std::is_same_v<T, Date>)
                return x.toIso();
            else if constexpr (std::is_same_v<T, std::string>)
                return x;
            else
                raise(err::TypeMismatch);
        },
        v_);
}

std::string Variant::toStr() const
{
    std::string s = toString();
    // Non-negative numbers get one leading blank, so 5 gives " 5" and -5 gives "-5"; Booleans,
    // dates and strings get none.
    if (isNumeric() && type() != VarType::Boolean && !s.empty() && s[0] != '-')
        s.insert(s.begin(), ' ');
    return s;
}

ObjectPtr Variant::toObject() const
{
    // A value that is not an object raises TypeMismatch, while an object slot holding a null
    // pointer raises ObjectNotSet.
    const auto* p = std::get_if<ObjectPtr>(&v_);
    if (!p)
        raise(err::TypeMismatch);
    if (!*p)
        raise(err::ObjectNotSet);
    return *p;
}

bool operator==(const Variant& a, const Variant& b)
{
    // Null equals only Null and never raises. Objects are equal only when they are the same
    // object. Empty equals Empty and the empty string, and strings compare byte for byte, so case
    // matters.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isObject() || b.isObject()) {
        if (!a.isObject() || !b.isObject())
            return false;
        return std::get<ObjectPtr>(a.v_) == std::get<ObjectPtr>(b.v_);
    }
    if (a.isEmpty() && b.isEmpty())
        return true;
    if (a.isString() && b.isString())
        return std::get<std::string>(a.v_) == std::get<std::string>(b.v_);
    if (a.isEmpty() && b.isString())
        return std::get<std::string>(b.v_).empty();
    if (b.isEmpty() && a.isString())
        return std::get<std::string>(a.v_).empty();
    // Whole numbers compare exactly, also beyond 2^53 where doubles would merge neighbours.
    const auto whole = [](const Variant& x) -> std::optional<std::int64_t> {
        if (const auto* i = std::get_if<std::int64_t>(&x.v_))
            return *i;
        if (const auto* i = std::get_if<std::int32_t>(&x.v_))
            return *i;
        if (const auto* i = std::get_if<std::int16_t>(&x.v_))
            return *i;
        if (const auto* i = std::get_if<std::uint8_t>(&x.v_))
            return *i;
        if (const auto* s = std::get_if<std::string>(&x.v_))
            return numtext::parseInt64(*s);
        return std::nullopt;
    };
    // When either side is LongLong, both sides are compared as int64 if both can be read as whole
    // numbers. A LongLong and the text "9007199254740993" therefore match exactly, even though
    // their doubles would merge with the neighbouring value.
    if (a.type() == VarType::LongLong || b.type() == VarType::LongLong) {
        const auto wa = whole(a), wb = whole(b);
        if (wa && wb)
            return *wa == *wb;
    }
    // A string against a number compares the parsed value; text that does not parse makes the
    // values unequal instead of raising, and "1.0" equals 1.
    if (a.isString() || b.isString()) {
        const std::string& s = a.isString() ? std::get<std::string>(a.v_) : std::get<std::string>(b.v_);
        const Variant& n = a.isString() ? b : a;
        const auto v = numtext::parse(s);
        return v && *v == n.toDouble();
    }
    // Two Currency values compare their scaled integers, with no conversion to double.
    if (a.type() == VarType::Currency && b.type() == VarType::Currency)
        return std::get<Currency>(a.v_) == std::get<Currency>(b.v_);
    // All other pairs compare as doubles, so True equals -1 and a Date equals a number with the
    // same serial.
    return a.toDouble() == b.toDouble();
}

} // namespace qvkm
