// The desktop functions and names written in another case, translated for PostgreSQL: the
// text and bound values the translation writes, the calls it refuses, and one table of the
// functions evaluated both on the test server and on a SQLite file, over a row with text beyond
// ASCII and a row of Nulls, giving the same values.
#include "odbc/PgServer.h"
#include "support/SqliteFixture.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

using namespace qvkm;
using qvtest::errorOf;

namespace {

SqlText pg(std::string_view s, const NameResolver& r = {})
{
    return SqlDialect::translate(s, SqlTarget::PostgreSql, r).text;
}

// Translates a desktop statement for the server and runs it there; the statement is returned
// for its rows.
auto runOnServer(odbc::Connection& c, const std::string& desktop, const NameResolver& r = {})
{
    const SqlText s = pg(desktop, r);
    auto st = c.statement();
    st->prepare(s.sql);
    st->execute(s.params);
    return st;
}

std::vector<SqlValue> texts(std::initializer_list<const char*> l)
{
    std::vector<SqlValue> out;
    for (const char* s : l)
        out.emplace_back(std::string(s));
    return out;
}

// A catalog of two tables, found whatever the case they are written in.
NameResolver fakeCatalog(std::vector<NameLookup>* asked = nullptr)
{
    static const std::map<std::string, std::vector<std::string>> tables = {
        {"Orders", {"OrderID", "Name", "Shipped"}}, {"Customers", {"CustomerID", "Name", "City"}}};
    return [asked](const NameLookup& n) -> std::optional<std::string> {
        if (asked)
            asked->push_back(n);
        for (const auto& [table, fields] : tables) {
            if (n.role == NameRole::Table && text::equalsNoCase(table, n.name))
                return table;
            if (n.role == NameRole::Field && (n.table.empty() || n.table == table))
                for (const auto& f : fields)
                    if (text::equalsNoCase(f, n.name))
                        return f;
        }
        return std::nullopt;
    };
}

} // namespace

TEST(PostgresFunctions, AreWrittenAsTheServersWithTheirValuesInOrder)
{
    struct Case {
        const char* desktop;
        const char* sql;
        std::vector<SqlValue> params;
    };
    const Case cases[] = {
        {"Left$([T], 2) = 'ab'", "left(CAST(\"T\" AS TEXT), CAST(2 AS INTEGER)) = ?", texts({"ab"})},
        {"Mid(T, 2, 3) & Right('xy', 1)",
         "substr(CAST(\"T\" AS TEXT), CAST(2 AS INTEGER), CAST(3 AS INTEGER)) || right(CAST(? AS TEXT), CAST(1 AS INTEGER))",
         texts({"xy"})},
        {"Len(UCase(T)) > 3", "length(CAST(upper(CAST(\"T\" AS TEXT)) AS TEXT)) > 3", {}},
        {"Nz([Qty], 0) + 1", "COALESCE(\"Qty\", 0) + 1", {}},
        {"IIf([Qty] > 5, 'many', 'few')", "(CASE WHEN \"Qty\" > 5 THEN ? ELSE ? END)", texts({"many", "few"})},
        // An argument used twice is bound twice, in the order of the ? marks.
        {"InStr(3, [T], 'x')",
         "(CASE WHEN strpos(substr(CAST(\"T\" AS TEXT), CAST(3 AS INTEGER)), CAST(? AS TEXT)) = 0 THEN 0 ELSE "
         "strpos(substr(CAST(\"T\" AS TEXT), CAST(3 AS INTEGER)), CAST(? AS TEXT)) + CAST(3 AS INTEGER) - 1 END)",
         texts({"x", "x"})},
        {"Year([Shipped]) = 2024 And Month(Shipped) = 1",
         "CAST(EXTRACT(YEAR FROM CAST(\"Shipped\" AS TIMESTAMP)) AS INTEGER) = 2024 And "
         "CAST(EXTRACT(MONTH FROM CAST(\"Shipped\" AS TIMESTAMP)) AS INTEGER) = 1",
         {}},
        {"DateAdd('m', 1, #1/31/2024#)",
         "(CAST(CAST(? AS TIMESTAMP) AS TIMESTAMP) + CAST(trunc(1) AS INTEGER) * INTERVAL '1 month')",
         texts({"2024-01-31 00:00:00"})},
        {"DateDiff(\"d\", [A], Date())",
         "(CAST(CAST(CAST(CURRENT_DATE AS TIMESTAMP) AS TIMESTAMP) AS DATE) - CAST(CAST(\"A\" AS TIMESTAMP) AS DATE))", {}},
        {"Format([Shipped], 'yyyy-mm-dd hh:nn')", "to_char(CAST(\"Shipped\" AS TIMESTAMP), ?)",
         texts({"YYYY-MM-DD HH24:MI"})},
        {"Format(Price, '#,##0.00')", "to_char(CAST(\"Price\" AS NUMERIC), ?)",
         texts({"FM999,999,999,999,999,999,999,999,990.00"})},
        {"Int(-1.5) + Fix(-1.5) + Sgn(x)", "floor(-1.5) + trunc(-1.5) + CAST(sign(\"x\") AS INTEGER)", {}},
        {"Round(x, 2)", "CAST(round(CAST(\"x\" AS NUMERIC), CAST(2 AS INTEGER)) AS DOUBLE PRECISION)", {}},
        {"IsNull([Note]) Or Now() > #1/1/2024#", "(\"Note\" IS NULL) Or LOCALTIMESTAMP(0) > CAST(? AS TIMESTAMP)",
         texts({"2024-01-01 00:00:00"})},
        {"Chr$(65) & Asc('é')", "chr(CAST(65 AS INTEGER)) || ascii(CAST(? AS TEXT))", texts({"é"})},
        // Functions the server spells the same, aggregates and types stay as written.
        {"Abs(x) + Count(*) + Max(y)", "Abs(\"x\") + Count(*) + Max(\"y\")", {}},
        {"CAST(x AS CHAR(10)) = Trim(y)", "CAST(\"x\" AS CHAR(10)) = btrim(CAST(\"y\" AS TEXT))", {}},
    };
    for (const auto& c : cases) {
        const SqlText t = SqlDialect::expression(c.desktop, SqlTarget::PostgreSql);
        EXPECT_EQ(t.sql, c.sql) << c.desktop;
        EXPECT_EQ(t.params, c.params) << c.desktop;
    }
    // In whole statements, and in a definition, whose added constants are literals.
    EXPECT_EQ(pg("SELECT Left([Name], 1) AS Initial FROM T ORDER BY Mid(Name, 2)").sql,
              "SELECT left(CAST(\"Name\" AS TEXT), CAST(1 AS INTEGER)) AS \"Initial\" FROM \"T\" ORDER BY "
              "substr(CAST(\"Name\" AS TEXT), CAST(2 AS INTEGER)) NULLS FIRST");
    EXPECT_EQ(pg("CREATE TABLE T ([When] DATETIME DEFAULT Now(), [Code] CHAR(4))").sql,
              "CREATE TABLE \"T\" (\"When\" TIMESTAMP DEFAULT LOCALTIMESTAMP(0), \"Code\" CHAR(4))");
    // A table followed by its column list is a name, not a call, even one spelled like a function.
    EXPECT_EQ(pg("INSERT INTO Format (a) VALUES (Len('x'))").sql,
              "INSERT INTO \"Format\" (\"a\") VALUES (length(CAST(? AS TEXT)))");
    // Calls the translation leaves alone are not translated apart first: deep nesting stays cheap.
    std::string nested = "x";
    for (int i = 0; i < 60; ++i)
        nested = "f(" + nested + ")";
    EXPECT_EQ(SqlDialect::expression(nested, SqlTarget::PostgreSql).sql.size(), nested.size() + 2);
}

TEST(PostgresFunctions, WithoutASoundFormAreRefusedAsUnknownFunctions)
{
    for (const char* expr : {
             "Nz([Qty])",                   // "" or 0 depending on its use
             "DateAdd([Unit], 1, [D])",     // the interval must be a constant
             "DatePart('fortnight', [D])",  // not an interval
             "Format([D], 'Long Date')",    // a named format
             "Format([N], \"0.00;(0.00)\")", // sections
             "Format([D], [Pattern])",
             "Date('now')",                 // the file engine's date with arguments
             "typeof([x]) = 'text'",
             "random() > 0",
             "Left([T])",                   // the wrong number of arguments
             "IIf([x] > 1, 'a')",
         }) {
        std::string why;
        EXPECT_EQ(errorOf([&] { SqlDialect::expression(expr, SqlTarget::PostgreSql); }, &why), err::UnknownFunction)
            << expr;
        EXPECT_NE(why.find("'"), std::string::npos) << why; // names the function
    }
}

TEST(DesktopFunctions, AreCheckedForTheFileEngineAndLeftToItsOwnFunctions)
{
    // The file engine computes them itself: the call keeps its name (without $; Left and Right
    // quoted, as SQLite reads them as keywords) and its arguments are translated as usual.
    const char* s = "SELECT Left$([T], 2), Nz(N, 0), Format(D, 'yyyy'), Round(N) FROM [T] WHERE Trim(S) = 'a'";
    EXPECT_EQ(SqlDialect::translate(s).text.sql,
              "SELECT \"Left\"(\"T\", 2), Nz(N, 0), Format(D, ?), Round(N) FROM \"T\" WHERE Trim(S) = ?");
    EXPECT_EQ(SqlDialect::expression("IsNull([Note]) And Mid(T, 2) = 'x'").sql, "(-(\"Note\" IS NULL)) And Mid(T, 2) = ?");
    // The file engine's own date(...) and strftime(...) stay its own.
    EXPECT_EQ(SqlDialect::expression("date('now') < strftime('%Y', D)").sql, "date(?) < strftime(?, D)");
    // A resolver changes nothing there either: SQLite's names ignore case.
    EXPECT_EQ(SqlDialect::translate("SELECT name FROM orders", SqlTarget::Sqlite, fakeCatalog()).text.sql,
              "SELECT name FROM orders");
    // What has no sound form is refused on a file as on the server.
    for (const char* expr : {"Nz([Qty])", "DateAdd([Unit], 1, [D])", "DatePart('fortnight', [D])",
                             "Format([D], 'Long Date')", "Format([N], [Pattern])", "Left([T])", "Now(1)"}) {
        std::string why;
        EXPECT_EQ(errorOf([&] { SqlDialect::expression(expr); }, &why), err::UnknownFunction) << expr;
        EXPECT_NE(why.find("'"), std::string::npos) << why;
    }
}

TEST(PostgresNames, AreWrittenInTheCatalogsSpellingWhenAResolverIsGiven)
{
    const NameResolver r = fakeCatalog();
    struct Case {
        const char* desktop;
        const char* sql;
    };
    const Case cases[] = {
        {"SELECT name, [SHIPPED] FROM orders WHERE orderid > 3 ORDER BY NAME",
         "SELECT \"Name\", \"Shipped\" FROM \"Orders\" WHERE \"OrderID\" > 3 ORDER BY \"Name\" NULLS FIRST"},
        // A qualifier chooses the table a field is looked up in; aliases are left as written.
        {"SELECT o.name AS n, CUSTOMERS.CITY FROM ORDERS AS o, customers WHERE o.orderid = 1",
         "SELECT \"o\".\"Name\" AS \"n\", \"Customers\".\"City\" FROM \"Orders\" AS \"o\", \"Customers\" WHERE "
         "\"o\".\"OrderID\" = 1"},
        {"UPDATE orders SET name = Left(NAME, 3) WHERE [orderid] = 2",
         "UPDATE \"Orders\" SET \"Name\" = left(CAST(\"Name\" AS TEXT), CAST(3 AS INTEGER)) WHERE \"OrderID\" = 2"},
        {"INSERT INTO customers (city, name) VALUES ('Zürich', 'Zoë')",
         "INSERT INTO \"Customers\" (\"City\", \"Name\") VALUES (?, ?)"},
        {"DELETE * FROM Orders WHERE Nonesuch = 1", "DELETE FROM \"Orders\" WHERE \"Nonesuch\" = 1"},
        // A new name (after TO) is never looked up; the old one is.
        {"ALTER TABLE orders RENAME COLUMN shipped TO name", "ALTER TABLE \"Orders\" RENAME COLUMN \"Shipped\" TO \"name\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pg(c.desktop, r).sql, c.sql) << c.desktop;
    // Without a resolver, names are written as given.
    EXPECT_EQ(pg("SELECT name FROM orders").sql, "SELECT \"name\" FROM \"orders\"");

    // The keyset's view of the statement carries the stored spelling too.
    const Translation tr = SqlDialect::translate("SELECT orderid, NAME FROM ORDERS WHERE name LIKE 'a*' ORDER BY shipped",
                                                 SqlTarget::PostgreSql, r);
    ASSERT_TRUE(tr.shape.simple);
    EXPECT_EQ(tr.shape.table, "Orders");
    EXPECT_EQ(tr.shape.columns, (std::vector<std::string>{"OrderID", "Name"}));
    EXPECT_EQ(tr.shape.where.sql, "\"Name\" LIKE ?");
    EXPECT_EQ(tr.shape.orderBy.sql, "\"Shipped\" NULLS FIRST");

    // A find or a filter has no FROM: the resolver is asked without a table.
    std::vector<NameLookup> asked;
    EXPECT_EQ(SqlDialect::expression("city = 'Bern' AND Len(NAME) > 2", SqlTarget::PostgreSql, fakeCatalog(&asked)).sql,
              "\"City\" = ? AND length(CAST(\"Name\" AS TEXT)) > 2");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].role, NameRole::Field);
    EXPECT_TRUE(asked[0].table.empty());
}

// ---------------------------------------------------------------------------------------------
// On the server, and on SQLite where the file engine knows the function.

namespace {

// One form for a value from either side: Null, numbers by value, 'text', #date#, True/False.
std::string canonical(const Variant& v)
{
    if (v.isNull())
        return "Null";
    if (v.type() == VarType::Boolean)
        return v.toBool() ? "True" : "False";
    if (v.type() == VarType::Date)
        return "#" + v.toDate().toIsoDateTime() + "#";
    if (v.isNumeric())
        return fmt::format("{}", v.toDouble());
    return "'" + v.toString() + "'";
}

std::string canonical(const SqlValue& v)
{
    if (isSqlNull(v))
        return "Null";
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return fmt::format("{}", static_cast<double>(*i));
    if (const auto* d = std::get_if<double>(&v))
        return fmt::format("{}", *d);
    if (const auto* s = std::get_if<std::string>(&v))
        return "'" + *s + "'";
    return "<blob>";
}

// The value of an expression over two rows, in the desktop's terms: Null, a number, 'text',
// #date#, True/False.
struct Eval {
    const char* expr;
    const char* row1; // T 'Größe', S '  né  ', N -2.5, D 2024-01-31 13:45:30
    const char* row2; // all Null
};

const Eval evals[] = {
    {"Left([T], 2)", "'Gr'", "Null"},
    {"Left$(T, 3)", "'Grö'", "Null"},
    {"Right(T, 2)", "'ße'", "Null"},
    {"Mid(T, 3)", "'öße'", "Null"},
    {"Mid$(T, 3, 2)", "'öß'", "Null"},
    {"Mid(T, 10)", "''", "Null"},
    {"Len(T)", "5", "Null"},
    {"Len(S)", "6", "Null"},
    {"LCase(T)", "'größe'", "Null"},
    {"UCase('né')", "'NÉ'", "'NÉ'"},
    {"Trim(S)", "'né'", "Null"},
    {"LTrim(S)", "'né  '", "Null"},
    {"RTrim(S)", "'  né'", "Null"},
    {"Trim('xxaxx', 'x')", "'a'", "'a'"},
    {"InStr(T, 'ß')", "4", "Null"},
    {"InStr(T, 'z')", "0", "Null"},
    {"InStr(4, T, 'e')", "5", "Null"},
    {"InStr(4, 'abcabc', 'c')", "6", "6"},
    {"InStr(4, 'abcabc', 'a')", "4", "4"},
    {"InStr(5, 'abcabc', 'a')", "0", "0"},
    {"Nz(T, 'none')", "'Größe'", "'none'"},
    {"Nz(N, 0)", "-2.5", "0"},
    {"IfNull(T, 'none')", "'Größe'", "'none'"},
    {"IIf(N < 0, 'neg', 'pos')", "'neg'", "'pos'"},
    {"IsNull(T)", "False", "True"},
    {"Val('  12.5 kg')", "12.5", "12.5"},
    {"Val(' - 3')", "-3", "-3"},
    {"Val('1e3x')", "1000", "1000"},
    {"Val('abc')", "0", "0"},
    {"Val(T)", "0", "Null"},
    {"Str(N)", "'-2.5'", "Null"},
    {"Str(3)", "' 3'", "' 3'"},
    {"CStr(N)", "'-2.5'", "Null"},
    {"CLng(2.5) + CLng(3.5) * 10", "42", "42"},
    {"CLng(N)", "-2", "Null"},
    {"CInt('7')", "7", "7"},
    {"CDbl('1.25')", "1.25", "1.25"},
    {"CDate('2024-02-29')", "#2024-02-29 00:00:00#", "#2024-02-29 00:00:00#"},
    {"Year(D)", "2024", "Null"},
    {"Month(D)", "1", "Null"},
    {"Day(D)", "31", "Null"},
    {"Hour(D)", "13", "Null"},
    {"Minute(D)", "45", "Null"},
    {"Second(D)", "30", "Null"},
    {"Weekday(#1/7/2024#)", "1", "1"},
    {"DateAdd('m', 1, D)", "#2024-02-29 13:45:30#", "Null"},
    {"DateAdd('yyyy', -1, D)", "#2023-01-31 13:45:30#", "Null"},
    {"DateAdd('d', 1.9, D)", "#2024-02-01 13:45:30#", "Null"},
    {"DateAdd('n', 15, D)", "#2024-01-31 14:00:30#", "Null"},
    {"DateDiff('d', D, #2/1/2024#)", "1", "Null"},
    {"DateDiff('m', #1/31/2024#, #2/1/2024#)", "1", "1"},
    {"DateDiff('yyyy', #12/31/2023#, D)", "1", "Null"},
    {"DateDiff('q', #3/31/2023#, #4/1/2024#)", "5", "5"},
    {"DateDiff('h', #1/1/2024 10:59#, #1/1/2024 11:00#)", "1", "1"},
    {"DateDiff('n', D, #1/31/2024 13:44:59#)", "-1", "Null"},
    {"DateDiff('s', #1/1/2024#, #1/1/2024 00:01:01#)", "61", "61"},
    {"DateDiff('ww', #1/6/2024#, #1/7/2024#)", "1", "1"},
    {"DateDiff('w', #1/1/2024#, #1/14/2024#)", "1", "1"},
    {"DateDiff('w', #1/14/2024#, #1/1/2024#)", "-1", "-1"},
    {"DatePart('w', #1/7/2024#)", "1", "1"},
    {"DatePart('ww', #1/6/2024#) * 10 + DatePart('ww', #1/7/2024#)", "12", "12"},
    {"DatePart('q', D)", "1", "Null"},
    {"DatePart('y', #12/31/2024#)", "366", "366"},
    {"Format(D, 'yyyy-mm-dd')", "'2024-01-31'", "Null"},
    {"Format(D, 'dd/mm/yyyy hh:nn:ss')", "'31/01/2024 13:45:30'", "Null"},
    {"Format(D, 'h:nn AM/PM')", "'1:45 PM'", "Null"},
    {"Format(D, 'd mmm yyyy')", "'31 Jan 2024'", "Null"},
    {"Format(D, 'mmmm d')", "'January 31'", "Null"},
    {"Format(1234.5, '#,##0.00')", "'1,234.50'", "'1,234.50'"},
    {"Format(0.125, '0.0%')", "'12.5%'", "'12.5%'"},
    {"Format(2.5, '0')", "'3'", "'3'"},
    {"Format(N, '0.00')", "'-2.50'", "Null"},
    {"Abs(N)", "2.5", "Null"},
    {"Int(N)", "-3", "Null"},
    {"Fix(N)", "-2", "Null"},
    {"Int(2.5) + Fix(2.5)", "4", "4"},
    {"Round(N)", "-3", "Null"},
    {"Round(2.5)", "3", "3"},
    {"Round(2.675, 2)", "2.68", "2.68"},
    {"Round(N * 1.1, 1)", "-2.8", "Null"},
    {"Sgn(N)", "-1", "Null"},
    {"Asc(T)", "71", "Null"},
    {"Asc('é')", "233", "233"},
    {"Unicode(S)", "32", "Null"},
    {"Chr(233) & Chr$(65)", "'éA'", "'éA'"},
    {"Char(72, 233)", "'Hé'", "'Hé'"},
    {"Space(2) & '|'", "'  |'", "'  |'"},
    // The server's namesakes of the file engine's own functions, as written.
    {"Length(T)", "5", "Null"},
    {"Substr(T, 2, 3)", "'röß'", "Null"},
    {"Replace(T, 'ö', 'o')", "'Große'", "Null"},
    {"Coalesce(T, S, 'x')", "'Größe'", "'x'"},
    {"Lower('ABC') & Upper('abc')", "'abcABC'", "'abcABC'"},
    // Characters beyond the first plane and beyond Latin count as one each.
    {"Len('日本語😀') * 10 + Len(N)", "44", "Null"},
    {"Left('😀ab', 1) & Right('日本語', 2) & Mid('日本語😀x', 3, 2)", "'😀本語語😀'", "'😀本語語😀'"},
    {"InStr('日本語😀x', 'x') * 10 + InStr(2, '😀a😀a', 'a')", "52", "52"},
    {"UCase('ébène straße') & LCase('ÀÉÎ Ωmega')", "'ÉBÈNE STRAßEàéî ωmega'", "'ÉBÈNE STRAßEàéî ωmega'"},
    {"Asc('😀')", "128512", "128512"},
    {"Chr(128512) & Chr(26085)", "'😀日'", "'😀日'"},
    {"Mid('abc', 0, 2) & '|' & Left('abc', -1) & '|' & Right('abc', 5)", "'a|ab|abc'", "'a|ab|abc'"},
    // A Null condition takes the second branch.
    {"IIf(N > 0, 'pos', 'not')", "'not'", "'not'"},
    {"Nz(D, #1/2/2024#)", "#2024-01-31 13:45:30#", "#2024-01-02 00:00:00#"},
    {"Val(N) + Val('.5')", "-2", "Null"},
    {"Str(0) & Str(1234567.25)", "' 0 1234567.25'", "' 0 1234567.25'"},
    {"CLng(-2.5) * 10 + CInt(-3.5)", "-24", "-24"},
    {"CCur(1.23456)", "1.2346", "1.2346"},
    {"CBool('yes')", "True", "True"},
    {"CBool(0)", "False", "False"},
    {"DateValue(D)", "#2024-01-31 00:00:00#", "Null"},
    {"DateAdd('q', 1, #11/30/2023#)", "#2024-02-29 00:00:00#", "#2024-02-29 00:00:00#"},
    {"DateAdd('h', -14, D)", "#2024-01-30 23:45:30#", "Null"},
    {"DateAdd('ww', 2, D)", "#2024-02-14 13:45:30#", "Null"},
    {"DateDiff('ww', #12/30/2023#, #1/7/2024#)", "2", "2"},
    {"DateDiff('d', #1/31/2024 23:59#, #2/1/2024 00:01#)", "1", "1"},
    {"DatePart('ww', #12/31/2024#)", "53", "53"},
    {"DatePart('h', D) * 100 + DatePart('n', D)", "1345", "Null"},
    {"Format(#1/1/2024#, 'hh:nn AM/PM')", "'12:00 AM'", "'12:00 AM'"},
    {"Format(D, 'ddd dddd yy')", "'Wed Wednesday 24'", "Null"},
    {"Format(1234567, '#,##0')", "'1,234,567'", "'1,234,567'"},
    {"Format(0, '#,##0.00')", "'0.00'", "'0.00'"},
    {"Format(1.5, '0.0#') & ' ' & Format(2, '0.##')", "'1.5 2.'", "'1.5 2.'"},
    {"Format(-0.001, '0.00')", "'0.00'", "'0.00'"},
    {"Format(N)", "'-2.5'", "Null"},
};

} // namespace

TEST(PostgresFunctions, GiveTheSameValuesOnTheServerAsOnTheDesktop)
{
    QV_REQUIRE_PG_SERVER();
    auto c = qvtest::connectPg();
    qvtest::DropTables drop(c);
    const std::string table = drop.add(qvtest::uniqueName("Fn_Items"));
    auto run = [&](const std::string& desktop, const NameResolver& r = {}) { return runOnServer(*c, desktop, r); };
    run("CREATE TABLE [" + table + "] ([ID] LONG PRIMARY KEY, [T] VARCHAR(20), [S] VARCHAR(20), [N] FLOAT, [D] DATETIME)");
    run("INSERT INTO [" + table + "] VALUES (1, 'Größe', '  né  ', -2.5, #1/31/2024 13:45:30#)");
    run("INSERT INTO [" + table + "] (ID) VALUES (2)");

    for (const Eval& e : evals) {
        SCOPED_TRACE(e.expr);
        std::vector<std::string> server;
        try {
            auto st = run(fmt::format("SELECT {} FROM [{}] ORDER BY ID", e.expr, table));
            while (st->fetch())
                server.push_back(canonical(st->value(0)));
        } catch (const Error& x) {
            ADD_FAILURE() << "the server failed: " << x.number() << " " << x.description();
            continue;
        }
        EXPECT_EQ(server, (std::vector<std::string>{e.row1, e.row2}));
    }

    // A function the server does not know answers as SQLite does.
    EXPECT_EQ(errorOf([&] { run("SELECT NoSuchFunction(T) FROM [" + table + "]"); }), err::UnknownFunction);
}

namespace {

// An expected value as the file engine holds it: dates as the ISO text it stores (the date
// alone at midnight), True as -1 and False as 0.
std::string onFile(const std::string& desktop)
{
    if (desktop == "True")
        return "-1";
    if (desktop == "False")
        return "0";
    if (desktop.size() > 2 && desktop.front() == '#')
        return "'" + FieldType::isoText(*Date::parse(desktop.substr(1, desktop.size() - 2))) + "'";
    return desktop;
}

std::vector<std::string> onFile(const SqliteConnection& lite, const std::string& desktop)
{
    const Translation tr = SqlDialect::translate(desktop);
    auto st = lite.prepare(tr.text.sql);
    st->bindAll(tr.text.params);
    std::vector<std::string> values;
    while (st->step())
        values.push_back(canonical(st->column(0)));
    return values;
}

} // namespace

TEST(DesktopFunctions, GiveTheSameValuesOnAFileAsOnTheServer)
{
    qvkm::test::ScratchDir dir;
    const std::string file = dir.file("functions.db");
    qvkm::test::execSql(file, "CREATE TABLE Items (ID INTEGER PRIMARY KEY, T TEXT, S TEXT, N REAL, D DATETIME);"
                              "INSERT INTO Items VALUES (1, 'Größe', '  né  ', -2.5, '2024-01-31 13:45:30');"
                              "INSERT INTO Items (ID) VALUES (2);");
    auto lite = SqliteConnection::open(file, false, false);
    for (const Eval& e : evals) {
        SCOPED_TRACE(e.expr);
        try {
            EXPECT_EQ(onFile(*lite, fmt::format("SELECT {} FROM Items ORDER BY ID", e.expr)),
                      (std::vector<std::string>{onFile(e.row1), onFile(e.row2)}));
        } catch (const Error& x) {
            ADD_FAILURE() << "the file failed: " << x.number() << " " << x.description();
        }
    }
    // A function neither knows is unknown on the file too.
    EXPECT_EQ(errorOf([&] { lite->prepare("SELECT NoSuchFunction(T) FROM Items"); }), err::UnknownFunction);
}

TEST(DesktopFunctions, OnAFileReadDatesAsStoredAndTakeArgumentsAsValues)
{
    qvkm::test::ScratchDir dir;
    const std::string file = dir.file("stored.db");
    // Dates as other tools store them: a Julian day number, a Unix time, a text with a "T".
    qvkm::test::execSql(file, "CREATE TABLE Items (ID INTEGER PRIMARY KEY, T TEXT, D DATETIME);"
                              "INSERT INTO Items VALUES (1, 'x'');DROP TABLE Items;--', julianday('2024-03-05 06:07:08'));"
                              "INSERT INTO Items VALUES (2, NULL, 1709618828);"
                              "INSERT INTO Items VALUES (3, 'Zoë', '2024-03-05T06:07:08');");
    auto lite = SqliteConnection::open(file, false, false);
    EXPECT_EQ(onFile(*lite, "SELECT Format(D, 'yyyy-mm-dd hh:nn:ss') FROM Items ORDER BY ID"),
              (std::vector<std::string>(3, "'2024-03-05 06:07:08'")));
    EXPECT_EQ(onFile(*lite, "SELECT DateAdd('d', 1, D) FROM Items ORDER BY ID"),
              (std::vector<std::string>(3, "'2024-03-06 06:07:08'")));
    // A text that looks like SQL is a value like any other; the table is still there.
    EXPECT_EQ(onFile(*lite, "SELECT UCase(Mid(T, 1, 3)) & Len(T) FROM Items ORDER BY ID"),
              (std::vector<std::string>{"'X')23'", "Null", "'ZOË3'"}));
    EXPECT_EQ(onFile(*lite, "SELECT Count(*) FROM Items"), std::vector<std::string>{"3"});

    // A value a function cannot take fails the statement, as the server's data errors do; so
    // does an interval that is no interval in SQL the translation did not check (a view's).
    for (const char* bad : {"CLng('abc')", "Year('no date')", "Chr(0)", "DateAdd(T, 1, D)", "Mid(T, 1, -1)"})
        EXPECT_EQ(errorOf([&] {
                      auto st = lite->prepare(fmt::format("SELECT {} FROM Items WHERE ID = 1", bad));
                      st->step();
                  }),
                  err::ConversionError)
            << bad;

    // The clock is the local one; Now and Date read it on every call, the others may be indexed.
    const auto now = onFile(*lite, "SELECT DateDiff('s', Now(), Now()) & '|' & DateDiff('d', Date(), Now()) & '|' & "
                                   "Len(Time())");
    EXPECT_EQ(now, std::vector<std::string>{"'0|0|8'"});
    EXPECT_NO_THROW(lite->exec("CREATE INDEX ItemsInitial ON Items (Mid(T, 1, 1), Year(D))"));
    EXPECT_NE(errorOf([&] { lite->exec("CREATE INDEX ItemsNow ON Items (DateDiff('d', D, Now()))"); }), 0);
}

TEST(PostgresNames, WrittenInAnotherCaseFindTheStoredTableAndFields)
{
    QV_REQUIRE_PG_SERVER();
    auto c = qvtest::connectPg();
    qvtest::DropTables drop(c);
    const std::string table = drop.add(qvtest::uniqueName("Case_Orders"));
    auto run = [&](const std::string& desktop, const NameResolver& r = {}) { return runOnServer(*c, desktop, r); };
    run("CREATE TABLE [" + table + "] ([OrderID] LONG PRIMARY KEY, [CustName] VARCHAR(20))");
    run("INSERT INTO [" + table + "] VALUES (1, 'Zoë')");
    // What the catalog would answer: this table and its two fields, whatever the case.
    const NameResolver r = [&](const NameLookup& n) -> std::optional<std::string> {
        for (const std::string& stored : {table, std::string("OrderID"), std::string("CustName")})
            if (text::equalsNoCase(stored, n.name))
                return stored;
        return std::nullopt;
    };
    std::string lowered = table;
    for (char& ch : lowered)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string statement = "SELECT ORDERID, Left(custname, 2) FROM " + lowered + " WHERE CUSTNAME LIKE 'Z*'";
    // Without the catalog's spelling the server finds nothing of that name.
    EXPECT_NE(errorOf([&] { run(statement); }), 0);
    auto st = run(statement, r);
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0).toInt32(), 1);
    EXPECT_EQ(st->value(1).toString(), "Zo");
    EXPECT_FALSE(st->fetch());
}
