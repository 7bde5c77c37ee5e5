#pragma once
// Variant: the value kinds that travel between the controls, the form's code and the engine.
// Booleans are stored as bool but convert to numbers as True = -1, False = 0, as the callers
// expect. Text conversions always use "." as the decimal point, whatever the locale.
// Whole numbers beyond 32 bits (SQLite INTEGER keys written by other tools) are held exactly as
// LongLong; a Long is 32 bits as the controls' protocol expects.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qvkm {

enum class VarType : int {
    Empty = 0,
    Null = 1,
    Integer = 2, // 16-bit
    Long = 3,    // 32-bit
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Boolean = 11,
    Byte = 17,
    LongLong = 20, // 64-bit
};

// Fixed-point money: the value times 10,000.
struct Currency {
    std::int64_t scaled = 0;
    static Currency fromDouble(double v); // rounds half to even at the 4th decimal; error 6 out of range
    double toDouble() const { return static_cast<double>(scaled) / 10000.0; }
    auto operator<=>(const Currency&) const = default;
};

struct DateParts {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    int millisecond = 0; // kept when a stored time carries fractions of a second
};

// The proleptic Gregorian calendar as a plain day count from 1970-01-01, both ways; any year
// (negative ones included), no range check.
namespace calendar {
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d);
void civilFromDays(std::int64_t z, int& y, int& m, int& d);
} // namespace calendar

// A point in time as a day count from 1899-12-30; the fraction is the time of day. Before that
// day the time of day is counted forwards from the (negative) day, as the desktop engine does.
struct Date {
    double serial = 0;

    static Date fromParts(const DateParts& p);
    // Days counted on a plain line (negative before 1899-12-30, the fraction always the time
    // since the start of the day), as Julian day numbers and Unix times are.
    static Date fromLinearDays(double days);
    // SQLite's julianday(): 2415018.5 is 1899-12-30 00:00.
    static Date fromJulianDay(double jd) { return fromLinearDays(jd - 2415018.5); }
    // Seconds since 1970-01-01 00:00 UTC.
    static Date fromUnixTime(double seconds) { return fromLinearDays(seconds / 86400.0 + 25569.0); }
    DateParts parts() const; // to the millisecond
    // Reads "yyyy-mm-dd[ hh:nn[:ss[.fff]]]" (also with "T"), "m/d/yyyy[ h:n[:s]]", "m/d/yy"
    // (00-29 are years of the 2000s, 30-99 of the 1900s) and a bare "h:n[:s]". Fractions of a
    // second are kept to the millisecond. Empty when it is no date.
    static std::optional<Date> parse(std::string_view text);
    // ISO form: "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss" when there is a time, "hh:nn:ss" for a time
    // alone; ".fff" follows the seconds when the time has milliseconds.
    std::string toIso() const;
    // Always "yyyy-mm-dd hh:nn:ss[.fff]"; the form stored in the database when a time is present.
    std::string toIsoDateTime() const;
    bool hasTime() const;
    auto operator<=>(const Date&) const = default;
};

// Base of every object a Variant can hold (fonts, record sets, controls).
class Object {
public:
    virtual ~Object() = default;
};
using ObjectPtr = std::shared_ptr<Object>;

class Variant {
public:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };

    Variant() = default;
    Variant(bool v) : v_(v) {}
    Variant(std::uint8_t v) : v_(v) {}
    Variant(std::int16_t v) : v_(v) {}
    Variant(int v) : v_(static_cast<std::int32_t>(v)) {}
    Variant(std::int64_t v); // Long when it fits, else LongLong
    Variant(float v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(Currency v) : v_(v) {}
    Variant(Date v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(std::string_view v) : v_(std::string(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(ObjectPtr v) : v_(std::move(v)) {}

    static Variant null() { return Variant(NullTag{}); }

    VarType type() const;
    bool isEmpty() const { return v_.index() == 0; }
    bool isNull() const { return std::holds_alternative<NullTag>(v_); }
    bool isNumeric() const; // Boolean, Byte, Integer, Long, LongLong, Single, Double, Currency
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isObject() const { return std::holds_alternative<ObjectPtr>(v_); }

    // Conversions. Null raises 94, text that is no number 13, a value out of range 6.
    bool toBool() const;
    std::uint8_t toByte() const;
    std::int16_t toInt16() const; // rounds half to even
    std::int32_t toInt32() const; // rounds half to even
    std::int64_t toInt64() const; // rounds half to even; exact for LongLong and whole-number text
    float toSingle() const;
    double toDouble() const;
    Currency toCurrency() const;
    Date toDate() const;
    // Plain text form: "5", "-5", "2.5", "100000", "True", an ISO date (numtext for the rule of
    // numbers). Null raises 94; Empty is "".
    std::string toString() const;
    // Text form with one leading blank for a number that is not negative (" 5", "-5").
    std::string toStr() const;
    ObjectPtr toObject() const; // 13 unless an object (or 91 when it holds an empty object)
    template <class T>
    std::shared_ptr<T> toObjectAs() const
    {
        auto p = std::dynamic_pointer_cast<T>(toObject());
        if (!p)
            throwTypeMismatch();
        return p;
    }

    // Value equality as the property bag and the controls compare: numbers (and Booleans and
    // dates) by value, text by text, text against a number by its numeric value, objects by
    // identity. Null equals only Null, Empty equals Empty, "" and 0.
    friend bool operator==(const Variant& a, const Variant& b);

    // The kind name used in messages and documents ("Integer", "String" ...).
    static const char* typeName(VarType t);

private:
    explicit Variant(NullTag t) : v_(t) {}
    [[noreturn]] static void throwTypeMismatch();

    std::variant<std::monostate, NullTag, bool, std::uint8_t, std::int16_t, std::int32_t, float,
                 double, Currency, Date, std::string, ObjectPtr, std::int64_t>
        v_;
};

// Number formatting and parsing shared by every text conversion.
namespace numtext {
// The digits are the fewest that read back to exactly the same value, so a text shown and
// typed back, or written into a criterion, is the stored number itself. Plain decimal
// notation for magnitudes from 1E-04 up to below 1E+15 ("100000", "0.0001", "3000000000");
// exponent form outside that ("1E+15", "1.5E-05", "1E+20"), with at least two exponent digits.
std::string formatDouble(double v);
std::string formatSingle(float v);
std::string formatCurrency(Currency c);
// A number written with "." as decimal point, optional sign, exponent, surrounding blanks and
// "&H" hexadecimal. Empty when the text is not a number.
std::optional<double> parse(std::string_view text);
// A whole number written in decimal digits (optional sign, surrounding blanks), read exactly
// in 64 bits. Empty when the text is not such a number or does not fit.
std::optional<std::int64_t> parseInt64(std::string_view text);
// Round half to even, as every conversion to a whole number does.
double roundHalfEven(double v);
} // namespace numtext

} // namespace qvkm
