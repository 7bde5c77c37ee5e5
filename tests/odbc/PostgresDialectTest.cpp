// The desktop dialect written as PostgreSQL SQL: the text and its bound values, then the same
// statements run on the test server (mixed-case names, dates, LIKE wildcards, True/False).
#include "PgServer.h"

#include "quorvex/engine/SqlDialect.h"

#include <gtest/gtest.h>

using namespace qvkm;
using qvtest::errorOf;

namespace {

// Keeps only the text half of the translation, its SQL and the values bound to its ? marks; the
// keyset test below reads the shape itself.
SqlText pg(std::string_view s)
{
    return SqlDialect::translate(s, SqlTarget::PostgreSql).text;
}

// Expected bound values are all strings, so dates and LIKE patterns are compared as the text the
// server receives.
std::vector<SqlValue> texts(std::initializer_list<const char*> l)
{
    std::vector<SqlValue> out;
    for (const char* s : l)
        out.emplace_back(std::string(s));
    return out;
}

} // namespace

TEST(PostgresDialect, WritesTheServersSql)
{
    struct Case {
        const char* desktop;
        const char* sql;
        std::vector<SqlValue> params;
    };
    // Literal strings become bound ? values while numbers stay inline; * and ? in LIKE become %
    // and _, and a literal % is escaped with a backslash plus an ESCAPE clause; + and & become ||,
    // == becomes =, and DESC gains NULLS LAST. A date in a DDL DEFAULT stays inline as a TIMESTAMP
    // literal, not a bound value.
    const Case cases[] = {
        {"SELECT * FROM [Orders] WHERE [Shipped] >= #1/2/2024# AND Name LIKE 'Gr*' AND Active = True ORDER BY [Name] DESC",
         "SELECT * FROM \"Orders\" WHERE \"Shipped\" >= CAST(? AS TIMESTAMP) AND \"Name\" LIKE ? AND \"Active\" = TRUE "
         "ORDER BY \"Name\" DESC NULLS LAST",
         texts({"2024-01-02 00:00:00", "Gr%"})},
        {"SELECT [First] + ' ' + [Last] AS Full, Price * 1.5 FROM People WHERE Code LIKE '100%?' AND Gone = False",
         "SELECT \"First\" || ? || \"Last\" AS \"Full\", \"Price\" * 1.5 FROM \"People\" WHERE \"Code\" LIKE ? ESCAPE '\\' "
         "AND \"Gone\" = FALSE",
         texts({" ", "100\\%_"})},
        {"SELECT Count(*), Max(p.[Total]) FROM [Sales] AS p WHERE p.Region & 'x' == 'Northx'",
         "SELECT Count(*), Max(\"p\".\"Total\") FROM \"Sales\" AS \"p\" WHERE \"p\".\"Region\" || ? = ?",
         texts({"x", "Northx"})},
        {"DELETE * FROM [T] WHERE DEL IS NOT NULL", "DELETE FROM \"T\" WHERE \"DEL\" IS NOT NULL", {}},
        {"UPDATE [T] SET [Done] = True, [Note] = 'it''s' WHERE ID IN (1, 2)",
         "UPDATE \"T\" SET \"Done\" = TRUE, \"Note\" = ? WHERE \"ID\" IN (1, 2)", texts({"it's"})},
        {"SELECT CAST([x] AS INTEGER) FROM t", "SELECT CAST(\"x\" AS INTEGER) FROM \"t\"", {}},
        {"CREATE TABLE [T] ([ID] LONG, [When] DATETIME, [Amount] CURRENCY, [Note] MEMO, [Ok] YESNO, [DEL] VARCHAR(1))",
         "CREATE TABLE \"T\" (\"ID\" INTEGER, \"When\" TIMESTAMP, \"Amount\" NUMERIC(19,4), \"Note\" TEXT, "
         "\"Ok\" BOOLEAN, \"DEL\" VARCHAR(1))",
         {}},
        {"CREATE TABLE [T] ([R] DOUBLE, [P] DOUBLE PRECISION, [S] SINGLE)",
         "CREATE TABLE \"T\" (\"R\" DOUBLE PRECISION, \"P\" DOUBLE PRECISION, \"S\" REAL)", {}},
        {"ALTER TABLE [T] ADD COLUMN [Born] DATETIME DEFAULT #12/31/1999#",
         "ALTER TABLE \"T\" ADD COLUMN \"Born\" TIMESTAMP DEFAULT TIMESTAMP '1999-12-31 00:00:00'", {}},
    };
    // Streaming the desktop text into each failure names the case that differs.
    for (const auto& c : cases) {
        const SqlText t = pg(c.desktop);
        EXPECT_EQ(t.sql, c.sql) << c.desktop;
        EXPECT_EQ(t.params, c.params) << c.desktop;
    }
    // An expression (a find, a filter) the same way.
    const SqlText e = SqlDialect::expression("[Hired] < #3/4/2001 10:00# Or Name = 'Zoë'", SqlTarget::PostgreSql);
    // Only names are quoted; Or keeps its spelling. The date reads month first, so #3/4/2001
    // 10:00# binds 4 March.
    EXPECT_EQ(e.sql, "\"Hired\" < CAST(? AS TIMESTAMP) Or \"Name\" = ?");
    EXPECT_EQ(e.params, texts({"2001-03-04 10:00:00", "Zoë"}));

    // The keyset's view of a plain SELECT.
    const Translation tr = SqlDialect::translate("SELECT * FROM [Album] WHERE [Year] > 1990 ORDER BY [Title]",
                                                 SqlTarget::PostgreSql);
    // The shape keeps the table name unquoted and translates WHERE and ORDER BY separately. An
    // ascending order gets NULLS FIRST, the mirror of the NULLS LAST added to DESC above.
    EXPECT_TRUE(tr.shape.simple);
    EXPECT_EQ(tr.shape.table, "Album");
    EXPECT_EQ(tr.shape.where.sql, "\"Year\" > 1990");
    EXPECT_EQ(tr.shape.orderBy.sql, "\"Title\" NULLS FIRST");
}

TEST(PostgresDialect, TheFileEnginesTranslationIsUnchanged)
{
    // The same statement for SQLite keeps its own forms: -1 for True, julianday for dates.
    const SqlText t = SqlDialect::translate("SELECT * FROM T WHERE D = #1/2/2024# AND Active = True").text;
    // The one-argument translate targets SQLite, where True is any nonzero number and dates
    // compare through julianday.
    EXPECT_EQ(t.sql, "SELECT * FROM T WHERE julianday(D) = julianday(?) AND (CAST(Active AS NUMERIC) <> 0)");
}

TEST(PostgresDialect, NamesLongerThanTheServerKeepsAreRefused)
{
    // 64 ASCII characters pass for SQLite but are refused for PostgreSQL, so 63 is the most the
    // server keeps.
    const std::string ascii64(64, 'n');
    EXPECT_EQ(errorOf([&] { SqlDialect::translate("SELECT * FROM [" + ascii64 + "]"); }), 0);
    EXPECT_EQ(errorOf([&] { SqlDialect::translate("SELECT * FROM [" + ascii64 + "]", SqlTarget::PostgreSql); }),
              err::InvalidName);
    // 32 characters of two bytes each: 64 bytes, one too many for the server.
    std::string wide;
    // The limit counts bytes: each é is 2 bytes in UTF-8, so 32 × 2 = 64.
    for (int i = 0; i < 32; ++i)
        wide += "é";
    EXPECT_EQ(errorOf([&] { SqlDialect::translate("SELECT [" + wide + "] FROM T", SqlTarget::PostgreSql); }),
              err::InvalidName);
}

TEST(PostgresDialect, StatementsRunOnTheServer)
{
    QV_REQUIRE_PG_SERVER();
    auto c = qvtest::connectPg();
    qvtest::DropTables drop(c);
    const auto t = drop.add(qvtest::uniqueName("Dialect"));
    // Translates one desktop statement, binds its values and returns the executed statement, so a
    // SELECT can still be fetched.
    auto run = [&](const std::string& desktop) {
        const SqlText s = pg(desktop);
        auto st = c->statement();
        st->prepare(s.sql);
        st->execute(s.params);
        return st;
    };
    run("CREATE TABLE [" + t + "] ([ID] LONG PRIMARY KEY, [Code] VARCHAR(10), [Shipped] DATETIME, [Active] YESNO, "
        "[Amount] CURRENCY, [DEL] VARCHAR(1))");
    // Month first: #1/2/2024# is 2 January and #12/31/2023# sorts before both.
    run("INSERT INTO [" + t + "] (ID, Code, Shipped, Active, Amount) VALUES (1, '100%', #1/2/2024#, True, 10.25)");
    run("INSERT INTO [" + t + "] (ID, Code, Shipped, Active, Amount) VALUES (2, '1000', #1/3/2024 12:30#, False, 3)");
    run("INSERT INTO [" + t + "] (ID, Code, Shipped, Active, Amount) VALUES (3, 'Größe', #12/31/2023#, True, 0.5)");
    auto ids = [&](const std::string& where) {
        auto st = run("SELECT ID FROM [" + t + "] WHERE " + where + " ORDER BY ID");
        std::vector<int> out;
        while (st->fetch())
            out.push_back(st->value(0).toInt32());
        return out;
    };
    // Unescaped, '100%' would also match '1000'; escaped, only the literal '100%' of ID 1 does.
    EXPECT_EQ(ids("Code LIKE '100%'"), std::vector<int>{1}); // % is a plain character
    EXPECT_EQ(ids("Code LIKE '10*'"), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids("Code LIKE 'Gr??e'"), std::vector<int>{3});
    EXPECT_EQ(ids("Shipped >= #1/2/2024#"), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids("Active = True"), (std::vector<int>{1, 3}));
    // ID 2 has Amount exactly 3, so it comes only through the concatenation, '1000' + 'x'.
    EXPECT_EQ(ids("Amount > 3.0 OR Code + 'x' = '1000x'"), (std::vector<int>{1, 2}));
    EXPECT_EQ(ids("DEL IS NULL AND [Code] & '!' = 'Größe!'"), std::vector<int>{3});
    run("UPDATE [" + t + "] SET DEL = '*' WHERE ID = 2");
    // The DELETE removes only the row the UPDATE marked, ID 2, so True as the whole WHERE leaves 1
    // and 3.
    run("DELETE * FROM [" + t + "] WHERE DEL IS NOT NULL");
    EXPECT_EQ(ids("True"), (std::vector<int>{1, 3}));

    // Empty values come first in an ascending order and last in a descending one, as on a
    // file; a list or a subquery keeps the server's words where it says them itself.
    run("INSERT INTO [" + t + "] (ID, Code) VALUES (4, NULL)");
    auto ordered = [&](const std::string& rest) {
        auto st = run("SELECT ID FROM [" + t + "] " + rest);
        std::vector<int> out;
        while (st->fetch())
            out.push_back(st->value(0).toInt32());
        return out;
    };
    // The NULL Code of ID 4 sorts first ascending, and last under DESC.
    EXPECT_EQ(ordered("ORDER BY Code"), (std::vector<int>{4, 1, 3}));
    EXPECT_EQ(ordered("ORDER BY Code DESC, ID"), (std::vector<int>{3, 1, 4}));
    // An explicit NULLS LAST passes through unchanged instead of being overridden.
    EXPECT_EQ(ordered("ORDER BY Code NULLS LAST"), (std::vector<int>{1, 3, 4}));
    // The subquery's ascending order puts NULL first, so LIMIT 2 picks IDs 4 and 1, then ID DESC
    // gives 4, 1.
    EXPECT_EQ(ordered("WHERE ID IN (SELECT ID FROM [" + t + "] ORDER BY Code LIMIT 2) ORDER BY ID DESC"),
              (std::vector<int>{4, 1}));
}
