// qvpgload's copying against the throw-away PostgreSQL server: the Chinook sample arrives
// whole (every row of every table, compared value by value with the file, names beyond ASCII
// among them), with its keys and types; odd values and names survive; a failed load leaves
// nothing; the form copy connects its Tables to the server.
#include "odbc/PgServer.h"

#include "qvpgload/PgLoad.h"
#include "quorvex/base/Text.h"
#include "quorvex/base/Variant.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace qvkm;
using qvtest::errorOf;
namespace fs = std::filesystem;

namespace {

// The first test reads this file twice: once through pgload::load and once directly with SQLite,
// opened read-only, to compare values. The file has to be there before the run.
const std::string chinook = std::string(QVKM_SAMPLES_DIR) + "/Chinook_Sqlite.sqlite";

// A schema of the test's own, dropped with everything in it at the end.
class PgLoadTest : public ::testing::Test {
protected:
    // The server check runs before any connection is made. Each test then gets a schema named by
    // qvtest::uniqueName. options() passes that schema to every load, so loaded tables land there
    // and TearDown can remove them with one CASCADE drop.
    void SetUp() override
    {
        QV_REQUIRE_PG_SERVER();
        c = qvtest::connectPg();
        schema = qvtest::uniqueName("qv_load");
        c->execute("CREATE SCHEMA \"" + schema + "\"");
    }
    // If SetUp stopped at the server check, c may be null and schema empty, and then nothing is
    // dropped. dir is non-empty only if scratchFile was called.
    void TearDown() override
    {
        if (c && !schema.empty())
            c->execute("DROP SCHEMA IF EXISTS \"" + schema + "\" CASCADE");
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // Both parts are wrapped in double quotes, but quotes inside a name are not doubled here. A
    // caller with a quote in the table name passes it already doubled, as the odd-names test does.
    std::string qualified(const std::string& table) const { return "\"" + schema + "\".\"" + table + "\""; }
    // Returns a default Options with only the test schema set. Tests change tables or replace on
    // their own copy.
    pgload::Options options() const
    {
        pgload::Options o;
        o.schema = schema;
        return o;
    }
    // Every field is rendered as text, and NULL becomes "<null>". That is the same marker the
    // first test uses for a NULL read from SQLite, so a NULL on both sides compares equal.
    std::vector<std::vector<std::string>> serverRows(const std::string& sql)
    {
        auto st = c->statement();
        st->run(sql);
        std::vector<std::vector<std::string>> out;
        while (st->fetch()) {
            out.emplace_back();
            for (std::size_t i = 0; i < st->columns().size(); ++i) {
                const Variant v = st->value(i);
                out.back().push_back(v.isNull() ? "<null>" : v.toString());
            }
        }
        return out;
    }
    // The temporary directory is created on the first call and reused by later calls in the same
    // test. Only a path is returned and no file is made, so "none.db" stays absent.
    std::string scratchFile(const std::string& name)
    {
        if (dir.empty()) {
            dir = fs::temp_directory_path() / qvtest::uniqueName("qvpgload");
            fs::create_directories(dir);
        }
        return (fs::path(dir) / name).string();
    }

    std::shared_ptr<odbc::Connection> c;
    std::string schema;
    std::string dir;
};

// The SQL may hold several statements separated by semicolons. The error text is copied and the
// handle closed before the final assertion, because an ASSERT that fails leaves this helper at
// once.
void sqliteExec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string why = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
}

// Equal as the same number (0.99 stored as a real and as numeric(10,2)), or as the same text.
bool sameValue(const std::string& file, const std::string& server)
{
    // Identical texts are equal without parsing. Otherwise both sides must parse as numbers, so
    // "1.9" from the file and "1.90" from a numeric(10,2) field match within 1e-9, while a
    // non-numeric pair that differs fails.
    if (file == server)
        return true;
    const auto a = numtext::parse(file), b = numtext::parse(server);
    return a && b && std::fabs(*a - *b) < 1e-9;
}

} // namespace

TEST_F(PgLoadTest, TheDemoDataArrivesWholeWithItsKeysAndTypes)
{
    // The result has one (table, rows) entry per table copied. The sample has 11 tables, and rows
    // is the count the load reports for each.
    const auto loaded = pgload::load(chinook, c, options());
    ASSERT_EQ(loaded.size(), 11u);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(chinook.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::int64_t total = 0;
    for (const auto& [table, rows] : loaded) {
        // The file's rows in key order, every value as SQLite renders it as text; the server's
        // the same, rendered by the server (a timestamp as "2009-01-01 00:00:00").
        sqlite3_stmt* s = nullptr;
        std::string cols, key;
        // One query returns two strings. The first is every column name, double-quoted and joined
        // with ", ". The second is the primary key columns in key order, in the same form. Both
        // sides use them as the select list and the ORDER BY, so rows pair up by position.
        ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT group_concat('\"' || name || '\"', ', '), "
                                          "(SELECT group_concat('\"' || name || '\"', ', ') FROM (SELECT name FROM "
                                          "pragma_table_info('" + table + "') WHERE pk > 0 ORDER BY pk)) "
                                          "FROM pragma_table_info('" + table + "')").c_str(),
                                     -1, &s, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        cols = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        key = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);

        // (Named v0, v1 ...: an output column named as the key would decide ORDER BY as text.)
        std::string serverCols;
        // Splits cols at each comma. i runs one past the end so the last name is also emitted. For
        // cols `"A", "B"` this builds `CAST("A" AS text) AS v0, CAST("B" AS text) AS v1`, so the
        // server renders each value as text.
        for (std::size_t i = 0, start = 0, n = 0; i <= cols.size(); ++i)
            if (i == cols.size() || cols[i] == ',') {
                serverCols += (serverCols.empty() ? "" : ", ") + std::string("CAST(") +
                              std::string(text::trim(cols.substr(start, i - start))) + " AS text) AS v" +
                              std::to_string(n++);
                start = i + 1;
            }
        // The server's row count must equal the count pgload::load reported for the table.
        const auto server = serverRows("SELECT " + serverCols + " FROM " + qualified(table) + " ORDER BY " + key);
        ASSERT_EQ(static_cast<std::int64_t>(server.size()), rows) << table;

        ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT " + cols + " FROM \"" + table + "\" ORDER BY " + key).c_str(), -1,
                                     &s, nullptr),
                  SQLITE_OK);
        std::size_t r = 0;
        int mismatches = 0;
        // Reading stops after five mismatched fields so one bad table does not flood the output.
        // ASSERT_LT keeps server[r] in range if the file has more rows than the server.
        while (sqlite3_step(s) == SQLITE_ROW && mismatches < 5) {
            ASSERT_LT(r, server.size()) << table;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* t = sqlite3_column_text(s, i);
                const std::string file = t ? reinterpret_cast<const char*>(t) : "<null>";
                if (!sameValue(file, server[r][static_cast<std::size_t>(i)])) {
                    ++mismatches;
                    ADD_FAILURE() << table << " row " << r << " field " << i << ": file '" << file << "', server '"
                                  << server[r][static_cast<std::size_t>(i)] << "'";
                }
            }
            ++r;
        }
        sqlite3_finalize(s);
        // This fails if the file ran out early or the loop stopped on mismatches, because r then
        // falls short of the server's row count.
        EXPECT_EQ(r, server.size()) << table;
        total += rows;
    }
    sqlite3_close(db);
    // The sum of the row counts the load reported, over all 11 tables.
    EXPECT_EQ(total, 15607);

    // Names beyond ASCII arrive as written; the table's own types and keys are the server's.
    EXPECT_EQ(serverRows("SELECT \"Name\" FROM " + qualified("Artist") + " WHERE \"ArtistId\" IN (6, 18) ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"Antônio Carlos Jobim"}, {"Chico Science & Nação Zumbi"}}));
    // COALESCE yields the length for character types, the scale for numerics, and 0 otherwise. So
    // varchar(160) gives 160, numeric with scale 2 gives 2, and timestamp and integer give 0.
    // is_nullable shows whether NOT NULL was carried over.
    const auto types = serverRows("SELECT table_name, column_name, data_type, COALESCE(character_maximum_length, "
                                  "numeric_scale, 0), is_nullable FROM information_schema.columns WHERE table_schema = '" +
                                  schema + "' AND (table_name, column_name) IN (('Album', 'Title'), ('Invoice', 'InvoiceDate'), "
                                  "('Invoice', 'Total'), ('Track', 'Bytes')) ORDER BY 1, 2");
    EXPECT_EQ(types, (std::vector<std::vector<std::string>>{{"Album", "Title", "character varying", "160", "NO"},
                                                            {"Invoice", "InvoiceDate", "timestamp without time zone", "0", "NO"},
                                                            {"Invoice", "Total", "numeric", "2", "NO"},
                                                            {"Track", "Bytes", "integer", "0", "YES"}}));
    // ANY(indkey) lists every key column, sorted by name, whatever its position in the key.
    EXPECT_EQ(serverRows("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
                         "a.attnum = ANY(i.indkey) WHERE i.indisprimary AND i.indrelid = '" + qualified("PlaylistTrack") +
                         "'::regclass ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"PlaylistId"}, {"TrackId"}}));
    // A row added without its key is numbered after the highest loaded (275 artists).
    EXPECT_EQ(serverRows("INSERT INTO " + qualified("Artist") + " (\"Name\") VALUES ('Neu') RETURNING \"ArtistId\""),
              (std::vector<std::vector<std::string>>{{"276"}}));
}

TEST_F(PgLoadTest, OddValuesAndNamesSurviveAndAFailedLoadLeavesNothing)
{
    const std::string file = scratchFile("odd.db");
    // The table name holds non-ASCII letters and doubled double quotes. Declared types such as
    // CURRENCY, YESNO and DATETIME go through pgload::serverType. Julian holds a real number
    // rather than text, and Pair declares its key as (B, A), so B comes first.
    sqliteExec(file, "CREATE TABLE \"Größe \"\"Liste\"\"\" (Nr INTEGER PRIMARY KEY, Name NVARCHAR(20) NOT NULL, "
                     "Preis CURRENCY, Geboren DATETIME, Julian DATETIME, Ja YESNO, Bild BLOB, Anteil REAL, Notiz TEXT);"
                     "INSERT INTO \"Größe \"\"Liste\"\"\" VALUES (5, 'Zoë ''😀'' \"x\"', 12.3456, '2024-02-29 13:45:10.250', "
                     "2460369.5, 1, x'00ff10', 0.30000000000000004, NULL);"
                     "INSERT INTO \"Größe \"\"Liste\"\"\" VALUES (9, '日本', NULL, NULL, NULL, 0, NULL, NULL, '');"
                     "CREATE TABLE Pair (A TEXT, B INTEGER, PRIMARY KEY (B, A));"
                     "INSERT INTO Pair VALUES ('x', 2);");
    pgload::Options o = options();
    // Names are given as SQLite stores them: the doubled quotes of the CREATE statement are single
    // quotes in the name itself.
    o.tables = {"Größe \"Liste\"", "Pair"};
    const auto loaded = pgload::load(file, c, o);
    ASSERT_EQ(loaded.size(), 2u);
    // The first result entry is the odd-named table with its two rows. Pair has one.
    EXPECT_EQ(loaded[0].rows, 2);

    auto st = c->statement();
    // The quotes are doubled here because qualified does not escape them.
    st->run("SELECT * FROM " + qualified("Größe \"\"Liste\"\"") + " ORDER BY \"Nr\"");
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(0).toInt32(), 5);
    EXPECT_EQ(st->value(1).toString(), "Zoë '😀' \"x\"");
    // 12.3456 scaled by 10^4 gives 123456, which matches the numeric(19,4) that CURRENCY maps to.
    EXPECT_EQ(st->value(2).toCurrency().scaled, 123456);
    EXPECT_EQ(st->value(3).toDate().toIsoDateTime(), "2024-02-29 13:45:10.250");
    EXPECT_EQ(st->value(4).toDate().toIsoDateTime(), "2024-02-29 00:00:00"); // a Julian day
    EXPECT_EQ(st->value(5), Variant(true));
    // The blob's three bytes include a zero, so the expected string is given with an explicit
    // length.
    EXPECT_EQ(st->value(6).toString(), std::string("\0\xff\x10", 3));
    EXPECT_EQ(st->value(7).toDouble(), 0.1 + 0.2); // exact, not rounded to 15 digits
    EXPECT_TRUE(st->value(8).isNull());
    ASSERT_TRUE(st->fetch());
    EXPECT_EQ(st->value(1).toString(), "日本");
    EXPECT_EQ(st->value(5), Variant(false));
    // Empty text arrives as an empty string, not as NULL.
    EXPECT_EQ(st->value(8).toString(), "");
    EXPECT_FALSE(st->fetch());
    // indkey[0] is the first key column: B, as declared, not A, the table's first column.
    EXPECT_EQ(serverRows("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
                         "a.attnum = i.indkey[0] WHERE i.indisprimary AND i.indrelid = '" + qualified("Pair") +
                         "'::regclass"),
              (std::vector<std::vector<std::string>>{{"B"}}));

    // Loading again: refused while the tables exist, unless they are to be replaced.
    EXPECT_EQ(errorOf([&] { pgload::load(file, c, o); }), err::ObjectExists);
    // With replace set, the tables are dropped and loaded afresh. Two rows, not four, shows that
    // rows are replaced rather than appended.
    o.replace = true;
    EXPECT_EQ(pgload::load(file, c, o).at(0).rows, 2);

    // A value the server's field cannot take stops the load, naming where; the table loaded
    // before it in the same run is not left behind either.
    const std::string bad = scratchFile("bad.db");
    // Good loads without trouble. Dates then fails on its second row, whose text is not a date.
    sqliteExec(bad, "CREATE TABLE Good (Id INTEGER PRIMARY KEY, N TEXT); INSERT INTO Good VALUES (1, 'a');"
                    "CREATE TABLE Dates (Id INTEGER PRIMARY KEY, D DATETIME); INSERT INTO Dates VALUES (1, '2024-01-01');"
                    "INSERT INTO Dates VALUES (2, 'soon');");
    std::string text;
    EXPECT_EQ(errorOf([&] { pgload::load(bad, c, options()); }, &text), err::ConversionError);
    EXPECT_NE(text.find("'soon'"), std::string::npos) << text;
    EXPECT_NE(text.find("Row 2 of the table 'Dates'"), std::string::npos) << text;
    // A count of zero means the whole run was undone, including Good, which had already loaded.
    EXPECT_EQ(serverRows("SELECT count(*) FROM information_schema.tables WHERE table_schema = '" + schema +
                         "' AND table_name IN ('Good', 'Dates')"),
              (std::vector<std::vector<std::string>>{{"0"}}));
    // scratchFile never creates none.db, so the load has to report the missing database.
    EXPECT_EQ(errorOf([&] { pgload::load(scratchFile("none.db"), c, options()); }), err::DatabaseNotFound);
    pgload::Options missing = options();
    missing.tables = {"NoSuchTable"};
    // The tables option names a table the file does not have.
    EXPECT_EQ(errorOf([&] { pgload::load(bad, c, missing); }), err::RecordSourceNotFound);
}

TEST(PgLoadTypes, DeclaredTypesMapToTheServersOwn)
{
    // Lengths survive on NVARCHAR, but varchar without a length becomes text. DATE also maps to
    // timestamp. REAL maps to double precision, while SINGLE maps to real. Empty and unknown names
    // fall back to text.
    const std::pair<const char*, const char*> cases[] = {
        {"INTEGER", "integer"},          {"BIGINT", "bigint"},           {"tinyint", "smallint"},
        {"NVARCHAR(160)", "varchar(160)"}, {"varchar", "text"},          {"MEMO", "text"},
        {"NUMERIC(10,2)", "numeric(10,2)"}, {"DECIMAL(30, 0)", "numeric(30,0)"}, {"numeric", "numeric"},
        {"DATETIME", "timestamp"},       {"DATE", "timestamp"},          {"TIME", "time"},
        {"CURRENCY", "numeric(19,4)"},   {"YESNO", "boolean"},           {"BOOLEAN", "boolean"},
        {"BLOB", "bytea"},               {"LONGBINARY", "bytea"},        {"REAL", "double precision"},
        {"SINGLE", "real"},              {"", "text"},                   {"WHATEVER", "text"}};
    for (const auto& [declared, server] : cases)
        EXPECT_EQ(pgload::serverType(declared).sql, server) << declared;
}

TEST(PgLoadForm, TheFormCopyConnectsItsTablesToTheServer)
{
    // The output is removed right after parsing, before any assertion can stop the test.
    const fs::path out = fs::temp_directory_path() / qvtest::uniqueName("qvpgload-form.json");
    pgload::writeForm(std::string(QVKM_EXAMPLES_DIR) + "/demo/demo.json", out.string(), "ODBC;DSN=quorvex_demo;");
    std::ifstream in(out);
    const auto doc = nlohmann::json::parse(in);
    fs::remove(out);
    int tables = 0;
    // Only Table controls gain Connect. They also lose DatabaseName and keep RecordSource, and the
    // demo form has exactly two of them.
    for (const auto& control : doc["controls"]) {
        if (control["kind"] != "Table") {
            EXPECT_FALSE(control["properties"].contains("Connect"));
            continue;
        }
        ++tables;
        EXPECT_EQ(control["properties"]["Connect"], "ODBC;DSN=quorvex_demo;");
        EXPECT_FALSE(control["properties"].contains("DatabaseName"));
        EXPECT_TRUE(control["properties"].contains("RecordSource"));
    }
    EXPECT_EQ(tables, 2);
    // Element 1 of TAlbums' first order is its expression, which is copied unchanged.
    EXPECT_EQ(doc["orders"]["TAlbums"][0][1], "[Title]");
    // A source form that does not exist gives FileNotFound.
    EXPECT_EQ(errorOf([] { pgload::writeForm("/nonexistent/form.json", "/tmp/x.json", "ODBC;DSN=x;"); }),
              err::FileNotFound);
}
