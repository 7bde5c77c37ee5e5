#include "quorvex/engine/SqlFunctions.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace qvkm::sqlfn {

namespace {

[[noreturn]] void refuse(std::string_view name, std::string_view why)
{
    raise(err::UnknownFunction, fmt::format("The function '{}' cannot be used this way: {}.", name, why));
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
    if (!intervalOf(*a.literal))
        refuse(fn, fmt::format("'{}' is not an interval (yyyy, q, m, y, d, w, ww, h, n or s)", *a.literal));
    return lower(text::trim(*a.literal));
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
    const auto d = dateFormat(f);
    if (!d)
        return std::nullopt;
    CharPattern out;
    out.date = true;
    const std::string hour = d->twelveHour ? "HH12" : "HH24";
    for (const DatePiece& p : d->pieces) {
        switch (p.kind) {
        case DatePiece::Text: out.pattern += p.text; break;
        case DatePiece::Year4: out.pattern += "YYYY"; break;
        case DatePiece::Year2: out.pattern += "YY"; break;
        case DatePiece::Month1: out.pattern += "FMMM"; break;
        case DatePiece::Month2: out.pattern += "MM"; break;
        case DatePiece::MonthAbbr: out.pattern += "Mon"; break;
        case DatePiece::MonthName: out.pattern += "FMMonth"; break;
        case DatePiece::Day1: out.pattern += "FMDD"; break;
        case DatePiece::Day2: out.pattern += "DD"; break;
        case DatePiece::DayAbbr: out.pattern += "Dy"; break;
        case DatePiece::DayName: out.pattern += "FMDay"; break;
        case DatePiece::Hour1: out.pattern += "FM" + hour; break;
        case DatePiece::Hour2: out.pattern += hour; break;
        case DatePiece::Minute1: out.pattern += "FMMI"; break;
        case DatePiece::Minute2: out.pattern += "MI"; break;
        case DatePiece::Second1: out.pattern += "FMSS"; break;
        case DatePiece::Second2: out.pattern += "SS"; break;
        case DatePiece::AmPm: out.pattern += p.text; break;
        }
    }
    return out;
}

std::optional<CharPattern> numberPattern(std::string_view f)
{
    const auto n = numberFormat(f);
    if (!n)
        return std::nullopt;
    CharPattern out;
    out.percent = n->percent;
    // Zeros are digits always written; # and the grouping only where the number has digits.
    const std::size_t nines = n->zeros >= 27 ? 0 : 27 - n->zeros;
    const std::string digits = std::string(nines, '9') + std::string(n->zeros, '0');
    std::string pattern;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t left = digits.size() - i;
        pattern += digits[i];
        if (n->group && left > 1 && (left - 1) % 3 == 0)
            pattern += ',';
    }
    if (n->point) {
        pattern += '.';
        for (char c : n->fraction)
            pattern += c == '0' ? '0' : '9';
    }
    out.pattern = "FM" + pattern;
    return out;
}

// Format(x, pattern): the pattern must be a constant both backends write the same way.
std::optional<CharPattern> formatPattern(std::string_view fn, const std::vector<Argument>& a)
{
    if (!a[1].literal)
        refuse(fn, "its format must be a quoted constant");
    const std::string& f = *a[1].literal;
    std::optional<CharPattern> p = numberPattern(f);
    if (!p)
        p = datePattern(f);
    if (!p)
        refuse(fn, fmt::format("the format \"{}\" is not one written the same way on every database (dates with y m "
                               "d h n s and AM/PM, numbers with 0 # , . %)",
                               f));
    return p;
}

SqlText format(std::string_view fn, const std::vector<Argument>& a, bool inlineLiterals)
{
    if (a.size() == 1)
        return form("CAST({0} AS TEXT)", a);
    const CharPattern p = *formatPattern(fn, a);
    const auto args = with({a[0]}, {constant(p.pattern, inlineLiterals)});
    if (p.date)
        return form("to_char(CAST({0} AS TIMESTAMP), {1})", args);
    // Numbers are rounded half away from zero, as Format does.
    if (p.percent)
        return form("(to_char(CAST({0} AS NUMERIC) * 100, {1}) || '%')", args);
    return form("to_char(CAST({0} AS NUMERIC), {1})", args);
}

// The checks both backends make before writing a call: the table's number of arguments and
// the calls that have no sound form anywhere.
void check(const Function& f, std::string_view written, const std::vector<Argument>& a)
{
    if (f.name == "nz" && a.size() == 1)
        refuse(written, "without its second argument its result is \"\" or 0 depending on where it is used; "
                        "write Nz(value, 0) or Nz(value, '')");
    if (f.maxArgs >= 0)
        arity(written, a, static_cast<std::size_t>(f.minArgs), static_cast<std::size_t>(f.maxArgs));
    if (f.name == "dateadd" || f.name == "datediff" || f.name == "datepart")
        (void)interval(written, a[0]);
    if (f.name == "format" && a.size() == 2)
        (void)formatPattern(written, a);
}

constexpr Function table[] = {
    {"left", 2, 2, OnFile::Keyword},
    {"right", 2, 2, OnFile::Keyword},
    {"mid", 2, 3, OnFile::Registered},
    {"len", 1, 1, OnFile::Registered},
    {"lcase", 1, 1, OnFile::Registered},
    {"ucase", 1, 1, OnFile::Registered},
    {"trim", 1, 2, OnFile::Own},
    {"ltrim", 1, 2, OnFile::Own},
    {"rtrim", 1, 2, OnFile::Own},
    {"space", 1, 1, OnFile::Registered},
    {"instr", 2, 3, OnFile::Registered},
    {"nz", 2, 2, OnFile::Registered},
    {"ifnull", 2, 2, OnFile::Own},
    {"iif", 3, 3, OnFile::Own},
    {"isnull", 1, 1, OnFile::IsNull},
    {"val", 1, 1, OnFile::Registered},
    {"str", 1, 1, OnFile::Registered},
    {"cstr", 1, 1, OnFile::Registered},
    {"clng", 1, 1, OnFile::Registered},
    {"cint", 1, 1, OnFile::Registered},
    {"cdbl", 1, 1, OnFile::Registered},
    {"csng", 1, 1, OnFile::Registered},
    {"ccur", 1, 1, OnFile::Registered},
    {"cbool", 1, 1, OnFile::Registered},
    {"cdate", 1, 1, OnFile::Registered},
    {"cvdate", 1, 1, OnFile::Registered},
    {"datevalue", 1, 1, OnFile::Registered},
    {"year", 1, 1, OnFile::Registered},
    {"month", 1, 1, OnFile::Registered},
    {"day", 1, 1, OnFile::Registered},
    {"hour", 1, 1, OnFile::Registered},
    {"minute", 1, 1, OnFile::Registered},
    {"second", 1, 1, OnFile::Registered},
    {"weekday", 1, 1, OnFile::Registered},
    // With arguments, Date and Time are the file engine's own date() and time().
    {"date", 0, -1, OnFile::Registered, false},
    {"now", 0, 0, OnFile::Registered, false},
    {"time", 0, -1, OnFile::Registered, false},
    {"dateadd", 3, 3, OnFile::Registered},
    {"datediff", 3, 3, OnFile::Registered},
    {"datepart", 2, 2, OnFile::Registered},
    {"format", 1, 2, OnFile::Registered},
    {"int", 1, 1, OnFile::Registered},
    {"fix", 1, 1, OnFile::Registered},
    {"round", 1, 2, OnFile::Own},
    {"sgn", 1, 1, OnFile::Registered},
    {"asc", 1, 1, OnFile::Registered},
    {"ascw", 1, 1, OnFile::Registered},
    {"unicode", 1, 1, OnFile::Own},
    {"chr", 1, 1, OnFile::Registered},
    {"chrw", 1, 1, OnFile::Registered},
    {"char", 1, -1, OnFile::Own},
    {"typeof", 0, -1, OnFile::ServerOnly},
    {"random", 0, -1, OnFile::ServerOnly},
    {"randomblob", 0, -1, OnFile::ServerOnly},
    {"strftime", 0, -1, OnFile::ServerOnly},
    {"julianday", 0, -1, OnFile::ServerOnly},
    {"datetime", 0, -1, OnFile::ServerOnly},
    {"unixepoch", 0, -1, OnFile::ServerOnly},
    {"printf", 0, -1, OnFile::ServerOnly},
    {"total", 0, -1, OnFile::ServerOnly},
    {"group_concat", 0, -1, OnFile::ServerOnly},
    {"hex", 0, -1, OnFile::ServerOnly},
    {"zeroblob", 0, -1, OnFile::ServerOnly},
    {"likelihood", 0, -1, OnFile::ServerOnly},
    {"glob", 0, -1, OnFile::ServerOnly},
};

} // namespace

std::span<const Function> functions()
{
    return table;
}

const Function* find(std::string_view written)
{
    std::string name = lower(written);
    if (name.size() > 1 && name.back() == '$') // Left$, Mid$, Chr$ ...: the text-only forms
        name.pop_back();
    for (const Function& f : table)
        if (f.name == name)
            return &f;
    return nullptr;
}

bool handles(std::string_view written)
{
    return find(written) != nullptr;
}

std::optional<SqlText> sqlite(std::string_view written, const std::vector<Argument>& a)
{
    const Function* f = find(written);
    if (!f)
        return std::nullopt;
    // The file engine's own functions (typeof, strftime ..., and date(...) and time(...) with
    // arguments) are its business; the desktop's are checked as on the server.
    const bool own = f->file == OnFile::ServerOnly || (!f->deterministic && f->name != "now" && !a.empty());
    if (!own)
        check(*f, written, a);
    if (f->file == OnFile::IsNull && !own)
        return form("(-({0} IS NULL))", a);
    // The call as written without its $ (SQLite looks names up in any case); Left and Right are
    // SQLite keywords, so they are quoted. The arguments are already translated.
    std::string name(written);
    if (name.size() > 1 && name.back() == '$')
        name.pop_back();
    SqlText out;
    out.sql = (f->file == OnFile::Keyword ? SqlDialect::quoteIdentifier(name) : name) + "(";
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i)
            out.sql += ", ";
        out.append(a[i].sql);
    }
    out.sql += ")";
    return out;
}

std::optional<SqlText> postgres(std::string_view written, const std::vector<Argument>& a, bool inlineLiterals)
{
    const Function* fn = find(written);
    if (!fn)
        return std::nullopt;
    // The file engine's own functions whose meaning the server's namesakes do not share, or
    // that it lacks and would answer less clearly.
    if (fn->file == OnFile::ServerOnly)
        refuse(written, "it belongs to the file engine and has no equal on the server");
    if (!fn->deterministic && !a.empty())
        refuse(written, "the server has no form of it with arguments; the desktop's takes none");
    if (fn->name == "char" && a.size() > 10)
        refuse(written, "more than 10 arguments");
    check(*fn, written, a);
    const std::string name(fn->name);
    const auto is = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (name == n)
                return true;
        return false;
    };
    const auto call = [&](std::string_view pattern) { return std::optional<SqlText>(form(pattern, a)); };

    if (is({"left", "right"}))
        return call(name + "(CAST({0} AS TEXT), CAST({1} AS INTEGER))");
    if (name == "mid") {
        // A start beyond the end gives "", as on the desktop; substr counts characters.
        return form(a.size() == 2 ? "substr(CAST({0} AS TEXT), CAST({1} AS INTEGER))"
                                  : "substr(CAST({0} AS TEXT), CAST({1} AS INTEGER), CAST({2} AS INTEGER))",
                    a);
    }
    if (name == "len")
        return call("length(CAST({0} AS TEXT))");
    if (name == "lcase")
        return call("lower(CAST({0} AS TEXT))");
    if (name == "ucase")
        return call("upper(CAST({0} AS TEXT))");
    if (is({"trim", "ltrim", "rtrim"})) {
        // Blanks only, as the desktop trims; SQLite's second argument names the characters.
        const std::string f = name == "trim" ? "btrim" : name;
        return call(a.size() == 1 ? f + "(CAST({0} AS TEXT))" : f + "(CAST({0} AS TEXT), CAST({1} AS TEXT))");
    }
    if (name == "space")
        return call("repeat(' ', CAST({0} AS INTEGER))");
    if (name == "instr") {
        if (a.size() == 2)
            return form("strpos(CAST({0} AS TEXT), CAST({1} AS TEXT))", a);
        // InStr(start, text, sought): the position in the whole text, 0 when not found.
        return form("(CASE WHEN strpos(substr(CAST({1} AS TEXT), CAST({0} AS INTEGER)), CAST({2} AS TEXT)) = 0 "
                    "THEN 0 ELSE strpos(substr(CAST({1} AS TEXT), CAST({0} AS INTEGER)), CAST({2} AS TEXT)) + "
                    "CAST({0} AS INTEGER) - 1 END)",
                    a);
    }
    if (is({"nz", "ifnull"}))
        return call("COALESCE({0}, {1})");
    if (name == "iif")
        return call("(CASE WHEN {0} THEN {1} ELSE {2} END)");
    if (name == "isnull") // a bare bound value has no type the server could test
        return call(a.size() == 1 && a[0].literal ? "(CAST({0} AS TEXT) IS NULL)" : "({0} IS NULL)");
    if (name == "val") {
        // The leading number after dropping blanks, tabs and line feeds; 0 when there is none.
        const auto args = with(a, {constant(" \t\n", inlineLiterals),
                                   constant("^[+-]?(?:[0-9]+[.]?[0-9]*|[.][0-9]+)(?:[eE][+-]?[0-9]+)?", inlineLiterals)});
        return form("(CASE WHEN CAST({0} AS TEXT) IS NULL THEN NULL ELSE COALESCE(CAST(substring(translate(CAST({0} AS TEXT), "
                    "{1}, '') FROM {2}) AS DOUBLE PRECISION), 0) END)",
                    args);
    }
    if (name == "str") // a blank where the sign of a positive number would be
        return call("(CASE WHEN CAST({0} AS NUMERIC) >= 0 THEN ' ' ELSE '' END || CAST(trim_scale(CAST({0} AS NUMERIC)) AS TEXT))");
    if (name == "cstr")
        return call("CAST({0} AS TEXT)");
    // Through DOUBLE PRECISION, which the server rounds to even when made whole, as CLng and
    // CInt round; a text such as '2.5' converts too.
    if (name == "clng")
        return call("CAST(CAST({0} AS DOUBLE PRECISION) AS INTEGER)");
    if (name == "cint")
        return call("CAST(CAST({0} AS DOUBLE PRECISION) AS SMALLINT)");
    if (name == "cdbl")
        return call("CAST({0} AS DOUBLE PRECISION)");
    if (name == "csng")
        return call("CAST({0} AS REAL)");
    if (name == "ccur")
        return call("CAST({0} AS NUMERIC(19,4))");
    if (name == "cbool")
        return call("CAST({0} AS BOOLEAN)");
    if (is({"cdate", "cvdate"}))
        return call("CAST({0} AS TIMESTAMP)");
    if (name == "datevalue")
        return call("date_trunc('day', CAST({0} AS TIMESTAMP))");
    for (auto [fn, field] : {std::pair{"year", "YEAR"}, {"month", "MONTH"}, {"day", "DAY"}, {"hour", "HOUR"},
                             {"minute", "MINUTE"}})
        if (name == fn)
            return call(fmt::format("CAST(EXTRACT({} FROM CAST({{0}} AS TIMESTAMP)) AS INTEGER)", field));
    if (name == "second")
        return call("CAST(floor(EXTRACT(SECOND FROM CAST({0} AS TIMESTAMP))) AS INTEGER)");
    if (name == "weekday")
        return form("(CAST(EXTRACT(DOW FROM CAST({0} AS TIMESTAMP)) AS INTEGER) + 1)", a);
    if (is({"date", "now", "time"})) {
        // The server's local clock, to the second, as the desktop's Now is.
        return SqlText{name == "date"  ? "CAST(CURRENT_DATE AS TIMESTAMP)"
                       : name == "now" ? "LOCALTIMESTAMP(0)"
                                       : "LOCALTIME(0)",
                       {}};
    }
    if (name == "dateadd")
        return dateAdd(written, a);
    if (name == "datediff")
        return dateDiff(written, a);
    if (name == "datepart")
        return datePart(written, a);
    if (name == "format")
        return format(written, a, inlineLiterals);
    if (name == "int") // toward minus infinity: Int(-1.5) is -2
        return call("floor({0})");
    if (name == "fix") // toward zero: Fix(-1.5) is -1
        return call("trunc({0})");
    if (name == "round") {
        // Half away from zero, as the file engine's round; NUMERIC rounds so, DOUBLE to even.
        return form(a.size() == 1 ? "CAST(round(CAST({0} AS NUMERIC)) AS DOUBLE PRECISION)"
                                  : "CAST(round(CAST({0} AS NUMERIC), CAST({1} AS INTEGER)) AS DOUBLE PRECISION)",
                    a);
    }
    if (name == "sgn")
        return call("CAST(sign({0}) AS INTEGER)");
    if (is({"asc", "ascw", "unicode"}))
        return call("ascii(CAST({0} AS TEXT))");
    if (is({"chr", "chrw"}))
        return call("chr(CAST({0} AS INTEGER))");
    if (name == "char") { // the file engine's char(a, b, ...): the characters of those codes
        if (a.empty())
            arity(written, a, 1, 1);
        std::string p = "(";
        for (std::size_t i = 0; i < a.size(); ++i)
            p += fmt::format("{}chr(CAST({{{}}} AS INTEGER))", i ? " || " : "", i);
        return form(p + ")", a);
    }
    return std::nullopt;
}

std::optional<Interval> intervalOf(std::string_view written)
{
    const std::string i = lower(text::trim(written));
    static const std::pair<const char*, Interval> known[] = {
        {"yyyy", Interval::Year}, {"q", Interval::Quarter}, {"m", Interval::Month},    {"y", Interval::DayOfYear},
        {"d", Interval::Day},     {"w", Interval::Weekday}, {"ww", Interval::Week},    {"h", Interval::Hour},
        {"n", Interval::Minute},  {"s", Interval::Second}};
    for (const auto& [name, value] : known)
        if (i == name)
            return value;
    return std::nullopt;
}

std::optional<DateFormat> dateFormat(std::string_view f)
{
    DateFormat out;
    for (std::string_view marker : {"AM/PM", "am/pm"})
        if (f.find(marker) != std::string_view::npos)
            out.twelveHour = true;
    bool lastWasHour = false, any = false;
    for (std::size_t i = 0; i < f.size();) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        if (f.substr(i, 5) == "AM/PM" || f.substr(i, 5) == "am/pm") {
            out.pieces.push_back({DatePiece::AmPm, f[i] == 'A' ? "AM" : "am"});
            i += 5;
            continue;
        }
        std::size_t n = 1;
        while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c)
            ++n;
        if (std::string_view("-/:., ").find(c) != std::string_view::npos) {
            out.pieces.push_back({DatePiece::Text, std::string(n, c)});
            i += n;
            continue;
        }
        // m after an hour, or before seconds, is minutes.
        std::size_t k = i + n;
        while (k < f.size() && std::string_view(":. ").find(f[k]) != std::string_view::npos)
            ++k;
        const bool beforeSeconds = k < f.size() && std::tolower(static_cast<unsigned char>(f[k])) == 's';
        std::optional<DatePiece::Kind> p;
        if (c == 'y' && n == 4)
            p = DatePiece::Year4;
        else if (c == 'y' && n == 2)
            p = DatePiece::Year2;
        else if (c == 'm' && (lastWasHour || beforeSeconds) && n <= 2)
            p = n == 1 ? DatePiece::Minute1 : DatePiece::Minute2;
        else if (c == 'm' && n <= 4)
            p = std::array{DatePiece::Month1, DatePiece::Month2, DatePiece::MonthAbbr, DatePiece::MonthName}[n - 1];
        else if (c == 'd' && n <= 4)
            p = std::array{DatePiece::Day1, DatePiece::Day2, DatePiece::DayAbbr, DatePiece::DayName}[n - 1];
        else if (c == 'h' && n <= 2)
            p = n == 1 ? DatePiece::Hour1 : DatePiece::Hour2;
        else if (c == 'n' && n <= 2)
            p = n == 1 ? DatePiece::Minute1 : DatePiece::Minute2;
        else if (c == 's' && n <= 2)
            p = n == 1 ? DatePiece::Second1 : DatePiece::Second2;
        if (!p)
            return std::nullopt;
        lastWasHour = *p == DatePiece::Hour1 || *p == DatePiece::Hour2;
        out.pieces.push_back({*p, {}});
        any = true;
        i += n;
    }
    if (!any)
        return std::nullopt;
    return out;
}

std::optional<NumberFormat> numberFormat(std::string_view f)
{
    NumberFormat out;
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
    out.group = whole.find(',') != std::string_view::npos;
    for (char c : whole)
        out.zeros += c == '0';
    if (out.zeros == 0)
        return std::nullopt; // "#" alone writes nothing for 0, which to_char does not do
    out.point = point != std::string_view::npos;
    out.fraction = std::string(fraction);
    return out;
}

} // namespace qvkm::sqlfn
