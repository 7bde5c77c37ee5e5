/*
 * Checks that SqlDialect turns desktop-dialect statements and expressions into SQLite text, with
 * literal values moved into bound parameters. Each test walks a table of cases and traces the
 * input, so a failing row names itself. It then compares the produced SQL, the parameters, the
 * statement kind, the recognised single-table shape or the SELECT INTO parts. Bad input is checked
 * by comparing the result of errorOf with the error number each case expects.
 */
#include "EngineFixture.h"

#include "quorvex/engine/SqlDialect.h"

using namespace qvkm;
using qvkm::test::errorOf;

namespace {

// Reduces parameters to comparable strings: text stays as it is and any other alternative becomes
// "?", so a case checks text exactly but only the position of a number.
std::vector<std::string> texts(const std::vector<SqlValue>& params)
{
    std::vector<std::string> out;
    for (const auto& p : params)
        out.push_back(std::holds_alternative<std::string>(p) ? std::get<std::string>(p) : "?");
    return out;
}

// Bracketed names become double-quoted, string literals become ?, '+' between text becomes ||, and
// #m/d/y# dates bind as ISO text. Two-digit year 29 reads as 2029, while 30 and 80 read as 1930
// and 1980, and a midnight time drops off. An unqualified name compared with a date is wrapped in
// julianday on both sides, but a qualified one like [T].[Born] is not.
TEST(SqlDialect, TranslatesTheDesktopDialect)
{
    struct Case {
        const char* in;
        const char* sql;
        std::vector<std::string> params;
    };
    // A compared True or False becomes a CAST test against zero, while True in arithmetic becomes
    // -1. In LIKE patterns * and ? become % and _, a literal % gets a backslash and an ESCAPE
    // clause, and [*] stands for a literal *.
    const Case cases[] = {
        {"SELECT * FROM [Clients]", "SELECT * FROM \"Clients\"", {}},
        {"SELECT * FROM [Order Details] ORDER BY [City], [Name]",
         "SELECT * FROM \"Order Details\" ORDER BY \"City\", \"Name\"", {}},
        {"[ID]= 7 AND [Name]='O'+\"'\"+'Brien' AND [Born] IS NULL",
         "\"ID\"= 7 AND \"Name\"=?||?||? AND \"Born\" IS NULL", {"O", "'", "Brien"}},
        {"[Born]=#1/2/80 13:4:5#", "julianday(\"Born\")=julianday(?)", {"1980-01-02 13:04:05"}},
        {"[Born]=#3/4/29 0:0:0#", "julianday(\"Born\")=julianday(?)", {"2029-03-04"}},
        {"[Born]<#12/31/1999#", "julianday(\"Born\")<julianday(?)", {"1999-12-31"}},
        {"[Born]=#1/2/30#", "julianday(\"Born\")=julianday(?)", {"1930-01-02"}},
        {"#1/2/30# <= Born", "julianday(?) <= julianday(Born)", {"1930-01-02"}},
        {"[T].[Born]=#1/2/30#", "\"T\".\"Born\"=?", {"1930-01-02"}},
        {"[A] & [B]", "\"A\" || \"B\"", {}},
        {"[A] + 1", "\"A\" + 1", {}},
        {"[A] + 'x'", "\"A\" || ?", {"x"}},
        {"[Active]=True OR [Active] = False",
         "(CAST(\"Active\" AS NUMERIC) <> 0) OR (CAST(\"Active\" AS NUMERIC) = 0)", {}},
        {"[A] = True + 1", "\"A\" = -1 + 1", {}},
        {"[Price] = 0.30000000000000004", "\"Price\" = ?", {"?"}}, // bound as the double it reads as
        {"'It''s'", "?", {"It's"}},
        {"[Name] LIKE 'O*n?'", "\"Name\" LIKE ?", {"O%n_"}},
        {"[Name] LIKE '100%*'", "\"Name\" LIKE ? ESCAPE '\\'", {"100\\%%"}},
        {"[Name] LIKE 'a[*]'", "\"Name\" LIKE ?", {"a*"}},
        {"NOT DEL IS NULL", "NOT DEL IS NULL", {}},
        {"DEL IS NOT NULL", "DEL IS NOT NULL", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The input is a bare expression rather than a statement, so a lone literal like 'It''s'
        // translates to a single placeholder.
        const SqlText t = SqlDialect::expression(c.in);
        EXPECT_EQ(t.sql, c.sql);
        EXPECT_EQ(texts(t.params), c.params);
    }
}

// "DELETE *" loses its star and a trailing semicolon is dropped. INSERT ... SELECT gains a column
// list from the selected names or their aliases, so Qty AS Amount gives "Amount", while SELECT *
// gets no list.
TEST(SqlDialect, TranslatesStatements)
{
    struct Case {
        const char* in;
        StatementKind kind;
        const char* sql;
    };
    const Case cases[] = {
        {"DELETE * FROM [Clients]  WHERE DEL IS NOT NULL", StatementKind::Delete,
         "DELETE FROM \"Clients\" WHERE DEL IS NOT NULL"},
        {"DELETE FROM [Clients] WHERE [ID]=1", StatementKind::Delete, "DELETE FROM \"Clients\" WHERE \"ID\"=1"},
        {"INSERT INTO [TMP___0] SELECT [Orders].[Id],[Orders].[Qty] AS [Amount],[Orders].[Note] FROM [Orders]",
         StatementKind::Insert,
         "INSERT INTO \"TMP___0\" (\"Id\",\"Amount\",\"Note\") SELECT \"Orders\".\"Id\",\"Orders\".\"Qty\" AS "
         "\"Amount\",\"Orders\".\"Note\" FROM \"Orders\""},
        {"INSERT INTO [T] SELECT * FROM [S]", StatementKind::Insert, "INSERT INTO \"T\" SELECT * FROM \"S\""},
        {"CREATE TABLE [T] ([A] TEXT DEFAULT 'x')", StatementKind::Definition,
         "CREATE TABLE \"T\" (\"A\" TEXT DEFAULT 'x')"},
        {"UPDATE [T] SET [A]=\"v\";", StatementKind::Update, "UPDATE \"T\" SET \"A\"=?"},
        {"SELECT DISTINCT Name, ID FROM [Clients]", StatementKind::Select, "SELECT DISTINCT Name, ID FROM \"Clients\""},
        // Words SQLite reserves but the desktop dialect leaves free are names.
        {"SELECT Nothing, Action FROM Plan WHERE Rows = 1", StatementKind::Select,
         "SELECT \"Nothing\", \"Action\" FROM \"Plan\" WHERE \"Rows\" = 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const Translation t = SqlDialect::translate(c.in);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.text.sql, c.sql);
    }
}

// A select is simple only when it reads plain columns of one table, with an optional WHERE and
// ORDER BY. DISTINCT, aliases, functions, several tables, joins, GROUP BY and subqueries each rule
// it out. Columns come out unqualified, so [Clients].[ID] gives ID, and * or Clients.* gives an
// empty list.
TEST(SqlDialect, RecognisesPlainSingleTableSelects)
{
    struct Case {
        const char* in;
        bool simple;
        std::vector<std::string> columns;
        const char* where;
        const char* order;
    };
    const Case cases[] = {
        {"SELECT * FROM [Clients]", true, {}, "", ""},
        {"select Name, [Clients].[ID] from Clients where [ID] > 2 order by Name", true, {"Name", "ID"},
         "\"ID\" > 2", "Name"},
        {"SELECT Clients.* FROM Clients ORDER BY [Name] DESC", true, {}, "", "\"Name\" DESC"},
        {"SELECT DISTINCT Name FROM Clients", false, {}, "", ""},
        {"SELECT Name AS N FROM Clients", false, {}, "", ""},
        {"SELECT count(*) FROM Clients", false, {}, "", ""},
        {"SELECT * FROM A, B", false, {}, "", ""},
        {"SELECT * FROM A INNER JOIN B ON A.x = B.x", false, {}, "", ""},
        {"SELECT * FROM Clients GROUP BY Name", false, {}, "", ""},
        {"SELECT * FROM (SELECT * FROM Clients)", false, {}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const Translation t = SqlDialect::translate(c.in);
        EXPECT_EQ(t.shape.simple, c.simple);
        // Columns, where and order are compared only for simple cases, since the others carry no
        // expected values.
        if (c.simple) {
            EXPECT_EQ(t.shape.columns, c.columns);
            EXPECT_EQ(t.shape.where.sql, c.where);
            EXPECT_EQ(t.shape.orderBy.sql, c.order);
        }
    }
}

TEST(SqlDialect, SplitsSelectInto)
{
    // The IN clause gives the file and an optional connect string; when the connect string is
    // absent, as in the second case, connect stays empty.
    const Translation t = SqlDialect::translate("SELECT * INTO [B] FROM [A] IN 'C:\\DATA' 'dBASE IV;'");
    ASSERT_EQ(t.kind, StatementKind::SelectInto);
    EXPECT_EQ(t.into.target, "B");
    EXPECT_EQ(t.into.source, "A");
    EXPECT_TRUE(t.into.hasIn);
    EXPECT_EQ(t.into.file, "C:\\DATA");
    EXPECT_EQ(t.into.connect, "dBASE IV;");
    const Translation u = SqlDialect::translate("SELECT * INTO [B] FROM [A] IN '/x/y.db'");
    EXPECT_EQ(u.into.file, "/x/y.db");
    EXPECT_EQ(u.into.connect, "");
}

TEST(SqlDialect, RejectsBadTextWithNumberedErrors)
{
    struct Case {
        const char* in;
        int error;
    };
    // Empty brackets as the table raise 3450, while empty brackets as a column, or a dot or
    // leading space inside brackets, raise 3125. Unclosed brackets or quotes, an impossible date
    // and empty text raise 3075.
    const Case cases[] = {
        {"SELECT * FROM []", 3450},
        {"SELECT [] FROM T", 3125},
        {"SELECT * FROM [a.b]", 3125},
        {"SELECT * FROM [ lead]", 3125},
        {"SELECT * FROM [open", 3075},
        {"[A] = 'open", 3075},
        {"[D] = #13/45/2000#", 3075},
        {"", 3075},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(errorOf([&] { SqlDialect::translate(c.in); }), c.error);
    }
}

TEST(SqlDialect, ValuesNeverBecomeStatementText)
{
    // A value full of SQL stays one bound parameter.
    const SqlText t = SqlDialect::expression("[Name]='x''; DROP TABLE Clients; --'");
    // The SQL keeps only the placeholder, and the doubled quote inside the value becomes a single
    // one in the parameter.
    EXPECT_EQ(t.sql, "\"Name\"=?");
    ASSERT_EQ(t.params.size(), 1u);
    EXPECT_EQ(std::get<std::string>(t.params[0]), "x'; DROP TABLE Clients; --");
}

} // namespace
