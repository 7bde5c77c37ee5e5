#include "quorvex/engine/SqlFunctions.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <cctype>

namespace qvkm::sqlfn {

namespace {

[[noreturn]] void refuse(std::string_view name, std::string_view why)
{
    raise(err::UnknownFunction, fmt::format("The function '{}' cannot be used on the database server: {}.", name, why));
}

void arity(std::string_view name, const std::vector<Argument>& a, std::size_t min, std::size_t max)
{
    if (a.size() < min || a.size() > max) {
        const std::string wanted = min == max ? std::to_string(min) : fmt::format("{} to {}", min, max);
        raise(err::UnknownFunction, fmt::format("The function '{}' takes {} argument{}, not {}.", name, wanted,
                                                max == 1 ? "" : "s", a.size()));
    }
}

// Writes pattern with {0}..{9} replaced by the arguments' SQL; each argument's bound values are
// appended where it appears, so the values stay in the order of their ? marks.
SqlText form(std::string_view pattern, const std::vector<Argument>& a)
{
    SqlText out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i + 1]))
            && pattern[i + 2] == '}') {
            out.append(a.at(static_cast<std::size_t>(pattern[i + 1] - '0')).sql);
            i += 2;
        } else {
            out.sql += pattern[i];
        }
    }
    return out;
}

// A value the translation adds itself (a pattern, a set of characters): bound like the texts
// of the statement, or written as a literal in a definition, which takes no parameters.
Argument constant(std::string v, bool inlineLiterals)
{
    Argument a;
    if (inlineLiterals) {
        a.sql.sql = SqlDialect::quoteLiteral(v);
    } else {
        a.sql.sql = "?";
        a.sql.params.emplace_back(v);
    }
    a.literal = std::move(v);
    return a;
}

std::vector<Argument> with(std::vector<Argument> a, std::initializer_list<Argument> more)
{
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The interval texts of DateAdd, DateDiff and DatePart. They choose what the SQL computes, so
// they must be constants: a value from a field would have to be one SQL for every row.
std::string interval(std::string_view fn, const Argument& a)
{
    if (!a.literal)
        refuse(fn, "its interval must be a quoted constant such as \"d\" or \"m\"");
    const std::string i = lower(text::trim(*a.literal));
    for (const char* known : {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s"})
        if (i == known)
            return i;
    refuse(fn, fmt::format("'{}' is not an interval (yyyy, q, m, y, d, w, ww, h, n or s)", *a.literal));
}

constexpr const char* D = "CAST({1} AS TIMESTAMP)"; // the date argument of DatePart

std::string replaceAll(std::string s, std::string_view from, std::string_view to)
{
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

SqlText datePart(std::string_view fn, const std::vector<Argument>& a)
{
    const std::string i = interval(fn, a[0]);
    std::string p;
    if (i == "yyyy")
        p = "CAST(EXTRACT(YEAR FROM @D) AS INTEGER)";
    else if (i == "q")
        p = "CAST(EXTRACT(QUARTER FROM @D) AS INTEGER)";
    else if (i == "m")
        p = "CAST(EXTRACT(MONTH FROM @D) AS INTEGER)";
    else if (i == "y")
        p = "CAST(EXTRACT(DOY FROM @D) AS INTEGER)";
    else if (i == "d")
        p = "CAST(EXTRACT(DAY FROM @D) AS INTEGER)";
    else if (i == "w") // 1 = Sunday
        p = "(CAST(EXTRACT(DOW FROM @D) AS INTEGER) + 1)";
    else if (i == "ww") // weeks begin on Sunday; the week holding January 1 is week 1
        p = "CAST(floor((EXTRACT(DOY FROM @D) - 1 + EXTRACT(DOW FROM date_trunc('year', @D))) / 7) + 1 AS INTEGER)";
    else if (i == "h")
        p = "CAST(EXTRACT(HOUR FROM @D) AS INTEGER)";
    else if (i == "n")
        p = "CAST(EXTRACT(MINUTE FROM @D) AS INTEGER)";
    else
        p = "CAST(floor(EXTRACT(SECOND FROM @D)) AS INTEGER)";
    return form(replaceAll(p, "@D", D), a);
}

// DateDiff counts the boundaries crossed between the two dates (midnights for "d", the first
// of a month for "m", Sundays for "ww"), not whole elapsed periods; "w" counts whole weeks.
SqlText dateDiff(std::string_view fn, const std::vector<Argument>& a)
{
    const std::string i = interval(fn, a[0]);
    std::string p;
    const auto byFields = [](int per, const char* small) {
        return fmt::format("CAST((EXTRACT(YEAR FROM @2) * {1} + EXTRACT({0} FROM @2)) - "
                           "(EXTRACT(YEAR FROM @1) * {1} + EXTRACT({0} FROM @1)) AS INTEGER)",
                           small, per);
    };
    const auto byTrunc = [](const char* unit, int seconds) {
        return fmt::format("CAST((EXTRACT(EPOCH FROM date_trunc('{0}', @2)) - EXTRACT(EPOCH FROM "
                           "date_trunc('{0}', @1))) / {1} AS INTEGER)",
                           unit, seconds);
    };
    if (i == "yyyy")
        p = "CAST(EXTRACT(YEAR FROM @2) - EXTRACT(YEAR FROM @1) AS INTEGER)";
    else if (i == "q")
        p = byFields(4, "QUARTER");
    else if (i == "m")
        p = byFields(12, "MONTH");
    else if (i == "d" || i == "y")
        p = "(CAST(@2 AS DATE) - CAST(@1 AS DATE))";
    else if (i == "w") // integer division truncates toward zero, as Fix does
        p = "((CAST(@2 AS DATE) - CAST(@1 AS DATE)) / 7)";
    else if (i == "ww")
        p = "((CAST(date_trunc('week', @2 + INTERVAL '1 day') AS DATE) - "
            "CAST(date_trunc('week', @1 + INTERVAL '1 day') AS DATE)) / 7)";
    else if (i == "h")
        p = byTrunc("hour", 3600);
    else if (i == "n")
        p = byTrunc("minute", 60);
    else
        p = byTrunc("second", 1);
    p = replaceAll(std::move(p), "@1", "CAST({1} AS TIMESTAMP)");
    p = replaceAll(std::move(p), "@2", "CAST({2} AS TIMESTAMP)");
    return form(p, a);
}

SqlText dateAdd(std::string_view fn, const std::vector<Argument>& a)
{
    const std::string i = interval(fn, a[0]);
    const char* unit = i == "yyyy" ? "1 year"
                       : i == "q"  ? "3 months"
                       : i == "m"  ? "1 month"
                       : i == "ww" ? "7 days"
                       : i == "h"  ? "1 hour"
                       : i == "n"  ? "1 minute"
                       : i == "s"  ? "1 second"
                                   : "1 day"; // y, d, w
    // The number's fraction is dropped (as Fix does); a month added to January 31 gives the
    // last day of February, as on the desktop.
    return form(fmt::format("(CAST({{2}} AS TIMESTAMP) + CAST(trunc({{1}}) AS INTEGER) * INTERVAL '{}')", unit), a);
}

// Format's pattern as a to_char pattern: dates (y m d h n s, AM/PM) and numbers (0 # , . %).
// Anything else (named formats, sections, literal text) is refused: to_char would write it
// otherwise than the desktop does.
struct CharPattern {
    std::string pattern;
    bool date = false;
    bool percent = false;
};

std::optional<CharPattern> datePattern(std::string_view f)
{
    CharPattern out;
    out.date = true;
    bool ampm = false;
    for (std::string_view marker : {"AM/PM", "am/pm"})
        if (f.find(marker) != std::string_view::npos)
            ampm = true;
    bool lastWasHour = false, any = false;
    for (std::size_t i = 0; i < f.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        if (f.substr(i, 5) == "AM/PM" || f.substr(i, 5) == "am/pm") {
            out.pattern += f[i] == 'A' ? "AM" : "am";
            i += 5;
            continue;
        }
        std::size_t n = 1;
        while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c)
            ++n;
        if (std::string_view("-/:., ").find(c) != std::string_view::npos) {
            out.pattern.append(n, c);
            i += n;
            continue;
        }
        // m after an hour, or before seconds, is minutes.
        std::size_t k = i + n;
        while (k < f.size() && std::string_view(":. ").find(f[k]) != std::string_view::npos)
            ++k;
        const bool beforeSeconds = k < f.size() && std::tolower(static_cast<unsigned char>(f[k])) == 's';
        std::string p;
        bool hour = false;
        if (c == 'y' && n == 4)
            p = "YYYY";
        else if (c == 'y' && n == 2)
            p = "YY";
        else if (c == 'm' && (lastWasHour || beforeSeconds) && n <= 2)
            p = n == 1 ? "FMMI" : "MI";
        else if (c == 'm')
            p = n == 1 ? "FMMM" : n == 2 ? "MM" : n == 3 ? "Mon" : n == 4 ? "FMMonth" : "";
        else if (c == 'd')
            p = n == 1 ? "FMDD" : n == 2 ? "DD" : n == 3 ? "Dy" : n == 4 ? "FMDay" : "";
        else if (c == 'h' && n <= 2)
            p = (n == 1 ? "FM" : "") + std::string(ampm ? "HH12" : "HH24"), hour = true;
        else if (c == 'n' && n <= 2)
            p = n == 1 ? "FMMI" : "MI";
        else if (c == 's' && n <= 2)
            p = n == 1 ? "FMSS" : "SS";
        if (p.empty())
            return std::nullopt;
        if (c != ' ')
            lastWasHour = hour || (lastWasHour && c == ':');
        out.pattern += p;
        any = true;
        i += n;
    }
    if (!any)
        return std::nullopt;
    return out;
}

std::optional<CharPattern> numberPattern(std::string_view f)
{
    CharPattern out;
    if (!f.empty() && f.back() == '%') {
        out.percent = true;
        f.remove_suffix(1);
    }
    const auto point = f.find('.');
    const std::string_view whole = f.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : f.substr(point + 1);
    if (whole.empty() || whole.find_first_not_of("0#,") != std::string_view::npos
        || fraction.find_first_not_of("0#") != std::string_view::npos)
        return std::nullopt;
    // Zeros are digits always written; # and the grouping only where the number has digits.
    const bool group = whole.find(',') != std::string_view::npos;
    std::size_t zeros = 0;
    for (char c : whole)
        zeros += c == '0';
    const std::size_t nines = zeros >= 27 ? 0 : 27 - zeros;
    if (zeros == 0)
        return std::nullopt; // "#" alone writes nothing for 0, which to_char does not do
    const std::string digits = std::string(nines, '9') + std::string(zeros, '0');
    std::string pattern;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t left = digits.size() - i;
        pattern += digits[i];
        if (group && left > 1 && (left - 1) % 3 == 0)
            pattern += ',';
    }
    if (point != std::string_view::npos) {
        pattern += '.';
        for (char c : fraction)
            pattern += c == '0' ? '0' : '9';
    }
    out.pattern = "FM" + pattern;
    return out;
}

SqlText format(std::string_view fn, const std::vector<Argument>& a, bool inlineLiterals)
{
    if (a.size() == 1)
        return form("CAST({0} AS TEXT)", a);
    if (!a[1].literal)
        refuse(fn, "its format must be a quoted constant");
    const std::string& f = *a[1].literal;
    std::optional<CharPattern> p = numberPattern(f);
    if (!p)
        p = datePattern(f);
    if (!p)
        refuse(fn, fmt::format("the format \"{}\" is not one the server writes the same way (dates with y m d h n s "
                               "and AM/PM, numbers with 0 # , . %)",
                               f));
    const auto args = with({a[0]}, {constant(p->pattern, inlineLiterals)});
    if (p->date)
        return form("to_char(CAST({0} AS TIMESTAMP), {1})", args);
    // Numbers are rounded half away from zero, as Format does.
    if (p->percent)
        return form("(to_char(CAST({0} AS NUMERIC) * 100, {1}) || '%')", args);
    return form("to_char(CAST({0} AS NUMERIC), {1})", args);
}

} // namespace

bool handles(std::string_view written)
{
    static const char* names[] = {
        "left", "right", "mid", "len", "lcase", "ucase", "trim", "ltrim", "rtrim", "space", "instr", "nz",
        "ifnull", "iif", "isnull", "val", "str", "cstr", "clng", "cint", "cdbl", "csng", "ccur", "cbool", "cdate",
        "cvdate", "datevalue", "year", "month", "day", "hour", "minute", "second", "weekday", "date", "now", "time",
        "dateadd", "datediff", "datepart", "format", "int", "fix", "round", "sgn", "asc", "ascw", "unicode", "chr",
        "chrw", "char", "typeof", "random", "randomblob", "strftime", "julianday", "datetime", "unixepoch",
        "printf", "total", "group_concat", "hex", "zeroblob", "likelihood", "glob"};
    std::string name = lower(written);
    if (name.size() > 1 && name.back() == '$')
        name.pop_back();
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

std::optional<SqlText> postgres(std::string_view written, const std::vector<Argument>& a, bool inlineLiterals)
{
    if (!handles(written))
        return std::nullopt;
    std::string name = lower(written);
    if (name.size() > 1 && name.back() == '$') // Left$, Mid$, Chr$ ...: the text-only forms
        name.pop_back();
    const auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (name == n)
                return true;
        return false;
    };
    const auto call = [&](std::size_t min, std::size_t max, std::string_view pattern) {
        arity(written, a, min, max);
        return std::optional<SqlText>(form(pattern, a));
    };

    if (is({"left", "right"}))
        return call(2, 2, name + "(CAST({0} AS TEXT), CAST({1} AS INTEGER))");
    if (name == "mid") {
        arity(written, a, 2, 3);
        // A start beyond the end gives "", as on the desktop; substr counts characters.
        return form(a.size() == 2 ? "substr(CAST({0} AS TEXT), CAST({1} AS INTEGER))"
                                  : "substr(CAST({0} AS TEXT), CAST({1} AS INTEGER), CAST({2} AS INTEGER))",
                    a);
    }
    if (name == "len")
        return call(1, 1, "length(CAST({0} AS TEXT))");
    if (name == "lcase")
        return call(1, 1, "lower(CAST({0} AS TEXT))");
    if (name == "ucase")
        return call(1, 1, "upper(CAST({0} AS TEXT))");
    if (is({"trim", "ltrim", "rtrim"})) {
        // Blanks only, as the desktop trims; SQLite's second argument names the characters.
        const std::string f = name == "trim" ? "btrim" : name;
        return call(1, 2, a.size() == 1 ? f + "(CAST({0} AS TEXT))" : f + "(CAST({0} AS TEXT), CAST({1} AS TEXT))");
    }
    if (name == "space")
        return call(1, 1, "repeat(' ', CAST({0} AS INTEGER))");
    if (name == "instr") {
        arity(written, a, 2, 3);
        if (a.size() == 2)
            return form("strpos(CAST({0} AS TEXT), CAST({1} AS TEXT))", a);
        // InStr(start, text, sought): the position in the whole text, 0 when not found.
        return form("(CASE WHEN strpos(substr(CAST({1} AS TEXT), CAST({0} AS INTEGER)), CAST({2} AS TEXT)) = 0 "
                    "THEN 0 ELSE strpos(substr(CAST({1} AS TEXT), CAST({0} AS INTEGER)), CAST({2} AS TEXT)) + "
                    "CAST({0} AS INTEGER) - 1 END)",
                    a);
    }
    if (name == "nz") {
        if (a.size() == 1)
            refuse(written, "without its second argument its result is \"\" or 0 depending on where it is used; "
                            "write Nz(value, 0) or Nz(value, '')");
        return call(2, 2, "COALESCE({0}, {1})");
    }
    if (name == "ifnull")
        return call(2, 2, "COALESCE({0}, {1})");
    if (name == "iif")
        return call(3, 3, "(CASE WHEN {0} THEN {1} ELSE {2} END)");
    if (name == "isnull") // a bare bound value has no type the server could test
        return call(1, 1, a.size() == 1 && a[0].literal ? "(CAST({0} AS TEXT) IS NULL)" : "({0} IS NULL)");
    if (name == "val") {
        arity(written, a, 1, 1);
        // The leading number after dropping blanks, tabs and line feeds; 0 when there is none.
        const auto args = with(a, {constant(" \t\n", inlineLiterals),
                                   constant("^[+-]?(?:[0-9]+[.]?[0-9]*|[.][0-9]+)(?:[eE][+-]?[0-9]+)?", inlineLiterals)});
        return form("(CASE WHEN CAST({0} AS TEXT) IS NULL THEN NULL ELSE COALESCE(CAST(substring(translate(CAST({0} AS TEXT), "
                    "{1}, '') FROM {2}) AS DOUBLE PRECISION), 0) END)",
                    args);
    }
    if (name == "str") // a blank where the sign of a positive number would be
        return call(1, 1, "(CASE WHEN CAST({0} AS NUMERIC) >= 0 THEN ' ' ELSE '' END || CAST(trim_scale(CAST({0} AS NUMERIC)) AS TEXT))");
    if (name == "cstr")
        return call(1, 1, "CAST({0} AS TEXT)");
    // Through DOUBLE PRECISION, which the server rounds to even when made whole, as CLng and
    // CInt round; a text such as '2.5' converts too.
    if (name == "clng")
        return call(1, 1, "CAST(CAST({0} AS DOUBLE PRECISION) AS INTEGER)");
    if (name == "cint")
        return call(1, 1, "CAST(CAST({0} AS DOUBLE PRECISION) AS SMALLINT)");
    if (name == "cdbl")
        return call(1, 1, "CAST({0} AS DOUBLE PRECISION)");
    if (name == "csng")
        return call(1, 1, "CAST({0} AS REAL)");
    if (name == "ccur")
        return call(1, 1, "CAST({0} AS NUMERIC(19,4))");
    if (name == "cbool")
        return call(1, 1, "CAST({0} AS BOOLEAN)");
    if (is({"cdate", "cvdate"}))
        return call(1, 1, "CAST({0} AS TIMESTAMP)");
    if (name == "datevalue")
        return call(1, 1, "date_trunc('day', CAST({0} AS TIMESTAMP))");
    for (auto [fn, field] : {std::pair{"year", "YEAR"}, {"month", "MONTH"}, {"day", "DAY"}, {"hour", "HOUR"},
                             {"minute", "MINUTE"}})
        if (name == fn)
            return call(1, 1, fmt::format("CAST(EXTRACT({} FROM CAST({{0}} AS TIMESTAMP)) AS INTEGER)", field));
    if (name == "second")
        return call(1, 1, "CAST(floor(EXTRACT(SECOND FROM CAST({0} AS TIMESTAMP))) AS INTEGER)");
    if (name == "weekday") {
        arity(written, a, 1, 1);
        return form("(CAST(EXTRACT(DOW FROM CAST({0} AS TIMESTAMP)) AS INTEGER) + 1)", a);
    }
    if (is({"date", "now", "time"})) {
        if (!a.empty())
            refuse(written, "the server has no form of it with arguments; the desktop's takes none");
        // The server's local clock, to the second, as the desktop's Now is.
        return SqlText{name == "date"  ? "CAST(CURRENT_DATE AS TIMESTAMP)"
                       : name == "now" ? "LOCALTIMESTAMP(0)"
                                       : "LOCALTIME(0)",
                       {}};
    }
    if (name == "dateadd") {
        arity(written, a, 3, 3);
        return dateAdd(written, a);
    }
    if (name == "datediff") {
        arity(written, a, 3, 3);
        return dateDiff(written, a);
    }
    if (name == "datepart") {
        arity(written, a, 2, 2);
        return datePart(written, a);
    }
    if (name == "format") {
        arity(written, a, 1, 2);
        return format(written, a, inlineLiterals);
    }
    if (name == "int") // toward minus infinity: Int(-1.5) is -2
        return call(1, 1, "floor({0})");
    if (name == "fix") // toward zero: Fix(-1.5) is -1
        return call(1, 1, "trunc({0})");
    if (name == "round") {
        arity(written, a, 1, 2);
        // Half away from zero, as the file engine's round; NUMERIC rounds so, DOUBLE to even.
        return form(a.size() == 1 ? "CAST(round(CAST({0} AS NUMERIC)) AS DOUBLE PRECISION)"
                                  : "CAST(round(CAST({0} AS NUMERIC), CAST({1} AS INTEGER)) AS DOUBLE PRECISION)",
                    a);
    }
    if (name == "sgn")
        return call(1, 1, "CAST(sign({0}) AS INTEGER)");
    if (is({"asc", "ascw", "unicode"}))
        return call(1, 1, "ascii(CAST({0} AS TEXT))");
    if (is({"chr", "chrw"}))
        return call(1, 1, "chr(CAST({0} AS INTEGER))");
    if (name == "char") { // the file engine's char(a, b, ...): the characters of those codes
        if (a.empty())
            arity(written, a, 1, 1);
        std::string p = "(";
        for (std::size_t i = 0; i < a.size() && i < 10; ++i)
            p += fmt::format("{}chr(CAST({{{}}} AS INTEGER))", i ? " || " : "", i);
        if (a.size() > 10)
            refuse(written, "more than 10 arguments");
        return form(p + ")", a);
    }
    // The file engine's own functions whose meaning the server's namesakes do not share, or
    // that it lacks and would answer less clearly.
    if (is({"typeof", "random", "randomblob", "strftime", "julianday", "datetime", "unixepoch", "printf",
            "total", "group_concat", "hex", "zeroblob", "likelihood", "glob"}))
        refuse(written, "it belongs to the file engine and has no equal on the server");
    return std::nullopt;
}

} // namespace qvkm::sqlfn
