#pragma once
// The desktop functions, one table for both backends.
//
// On PostgreSQL each call is rewritten from its already-translated arguments: Left(s, n)
// becomes left(CAST(s AS TEXT), n), Nz(v, w) COALESCE(v, w), IIf(c, a, b) a CASE,
// DateAdd("m", 1, d) d + 1 month, and so on (docs/server-backend.md lists them all). On a SQLite
// file the same calls are computed by application-defined functions every connection registers
// (SqliteFunctions.h), or by SQLite's own function where it gives the same value; the
// translation only checks the call and writes the name SQLite can parse. Both give the same
// values: texts count characters, not bytes; Null goes in, Null comes out, as on the desktop.
// An argument may appear twice in a server's rewrite (DateDiff reads each date twice); its bound
// values are then bound twice, in order.
//
// A function the server spells the same with the same meaning (Abs, Upper, Replace, Coalesce,
// aggregates ...) and a function nobody knows are left as written: the server answers an
// unknown one with SQLSTATE 42883, error 3085, as SQLite answers with 3085. A call whose
// desktop meaning has no sound form (Nz without its second argument, an interval or format that
// is not a quoted constant, a named format ...) is refused on both backends with 3085 and a
// description saying what to write instead, never turned into something that computes another
// result. SQLite's own typeof, random, strftime ... are refused on the server only.
#include "quorvex/engine/SqlDialect.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvkm::sqlfn {

struct Argument {
    SqlText sql;                        // translated, without leading blanks
    std::optional<std::string> literal; // the text when the argument is one quoted constant
};

// How a SQLite file computes a function.
enum class OnFile {
    Own,        // SQLite's own function of that name gives the same value (Trim, IIf, Round ...)
    Registered, // an application-defined function of that name (SqliteFunctions)
    Keyword,    // registered, but its name is a SQLite keyword: written in double quotes
    IsNull,     // rewritten as a test, True (-1) or False (0)
    ServerOnly, // the file engine's own, refused on the server (typeof, strftime ...)
};

struct Function {
    std::string_view name; // lower case, without $
    int minArgs;
    int maxArgs; // -1: any number (the file engine's own functions)
    OnFile file;
    bool deterministic = true; // false for the clock (Date, Now, Time)
};

// Every function the translation rewrites, checks or refuses.
std::span<const Function> functions();
// The entry for a call of this name (any case, with or without $), or null.
const Function* find(std::string_view written);

// Whether postgres() rewrites or refuses calls of this name (any case, with or without $);
// other calls are left as written, and their arguments need not be translated apart.
bool handles(std::string_view name);

// The call name(args) for PostgreSQL, or nullopt when the call is to stay as written.
// inlineLiterals: a definition (no parameters), so constants the form adds are written as
// literals. Raises 3085 (UnknownFunction) for a refused function and for a wrong number of
// arguments, with the reason in the description.
std::optional<SqlText> postgres(std::string_view name, const std::vector<Argument>& args, bool inlineLiterals);

// The call name(args) for a SQLite file, checked as postgres() checks it (the same refusals,
// the same 3085), or nullopt when it stays as written.
std::optional<SqlText> sqlite(std::string_view name, const std::vector<Argument>& args);

// The interval texts of DateAdd, DateDiff and DatePart.
enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };
std::optional<Interval> intervalOf(std::string_view text); // any case, blanks around ignored

// Format's patterns both backends write the same way.
struct DatePiece {
    enum Kind {
        Text, // separators, written as they are
        Year4, Year2,
        Month1, Month2, MonthAbbr, MonthName,
        Day1, Day2, DayAbbr, DayName,
        Hour1, Hour2, // in 12-hour form when the pattern has AM/PM
        Minute1, Minute2,
        Second1, Second2,
        AmPm, // "AM"/"PM" (text "AM") or "am"/"pm" (text "am")
    };
    Kind kind;
    std::string text;
};
struct DateFormat {
    std::vector<DatePiece> pieces;
    bool twelveHour = false;
};
std::optional<DateFormat> dateFormat(std::string_view pattern);

struct NumberFormat {
    std::size_t zeros = 0;  // digits before the point always written
    bool group = false;     // thousands separated by ","
    bool point = false;     // a "." in the pattern
    std::string fraction;   // '0' a digit always written, '#' one written unless a trailing zero
    bool percent = false;   // the value times 100, followed by "%"
};
std::optional<NumberFormat> numberFormat(std::string_view pattern);

} // namespace qvkm::sqlfn
