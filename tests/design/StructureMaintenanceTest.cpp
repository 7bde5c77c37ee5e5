/*
 * Checks path splitting, per-format naming rules and the type-code list, then runs
 * StructureMaintenance operations against a scratch database built from SQL. Each database test
 * opens shop.db through DBEngine and checks the result through a separate Sql connection, so
 * assertions see what the file holds rather than cached engine state. A rebuild step hook, taking
 * a step name, lets tests count rebuild steps or raise an error partway through a rebuild.
 * HeadlessHost records every message box with its text, style, title and help data, and hands back
 * queued answers to questions.
 */
#include "design/DesignFixture.h"

#include "quorvex/design/FormatRules.h"
#include "quorvex/design/PathParts.h"
#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qvkm {
namespace {

using designtest::makeDb;
using designtest::Scratch;
using designtest::Sql;
using Columns = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;
using SM = StructureMaintenance;

// ---- Path functions -------------------------------------------------------------------------

struct PathCase {
    // Input path; the next three fields are the expected file name, the directory without its
    // trailing separator, and the extension.
    const char* path;
    const char* fileName;
    const char* directory;
    const char* extension;
};

// Runs once per PathCase; the cases cover backslash, forward slash and mixed separators.
class PathPartsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathPartsTest, SplitsThePath)
{
    const PathCase& c = GetParam();
    // All three splitters run on the same input, so one case pins down how a path divides into its
    // parts.
    EXPECT_EQ(PathParts::FileNamePart(c.path), c.fileName);
    EXPECT_EQ(PathParts::DirectoryPart(c.path), c.directory);
    EXPECT_EQ(PathParts::ExtensionPart(c.path), c.extension);
}

// The extension starts at the first dot of the file name, so data.tar.gz gives "tar.gz", while a
// dot in the directory (my.dir) is ignored. A root keeps its drive or slash ("C:" versus "/"). A
// trailing separator gives an empty file name.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    ::testing::Values(PathCase{R"(C:\DATA\orders.dbf)", "orders.dbf", R"(C:\DATA)", "dbf"},
                      PathCase{R"(C:\orders.dbf)", "orders.dbf", "C:", "dbf"},
                      PathCase{"orders.dbf", "orders.dbf", "", "dbf"},
                      PathCase{R"(C:\DATA\data.tar.gz)", "data.tar.gz", R"(C:\DATA)", "tar.gz"},
                      PathCase{R"(C:\my.dir\readme)", "readme", R"(C:\my.dir)", ""},
                      PathCase{"/home/ann/sales.csv", "sales.csv", "/home/ann", "csv"},
                      PathCase{"/orders.dbf", "orders.dbf", "/", "dbf"},
                      PathCase{R"(C:\data/sub\x.txt)", "x.txt", R"(C:\data/sub)", "txt"},
                      PathCase{R"(C:\DATA\)", "", R"(C:\DATA)", ""}));

// Cuts at the first dot rather than the last, so a name that starts with a dot strips to an empty
// string.
TEST(PathParts, StripExtensionCutsAtTheFirstDot)
{
    EXPECT_EQ(PathParts::StripExtension("data.tar.gz"), "data");
    EXPECT_EQ(PathParts::StripExtension("orders"), "orders");
    EXPECT_EQ(PathParts::StripExtension(".hidden"), "");
}

// ---- Naming rules ---------------------------------------------------------------------------

struct NameCase {
    // Connect string that selects the format; the name to test; and whether that name is expected
    // to be valid as a field name and as a table name.
    const char* connect;
    const char* name;
    bool validField;
    bool validTable;
};

class NameRulesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRulesTest, FollowsTheFormat)
{
    const NameCase& c = GetParam();
    // The name is printed in brackets so leading or trailing blanks show up in a failure message.
    EXPECT_EQ(FormatRules::IsValidFieldName(c.connect, c.name), c.validField) << c.connect << " [" << c.name << "]";
    EXPECT_EQ(FormatRules::IsValidTableName(c.connect, c.name), c.validTable) << c.connect << " [" << c.name << "]";
}

// The dBASE and FoxPro cases cap field names at 11 characters after trimming, but not table names.
// Paradox allows a blank in a field name but not in a table name. An empty connect string and
// "Access" allow long names with blanks. A dot, a ']' or an empty name is refused, and a statement
// is accepted as a field name but not as a table name.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRulesTest,
    ::testing::Values(NameCase{"dBASE IV;", "ABCDEFGHIJK", true, true},       // 11 characters
                      NameCase{"dBASE IV;", "ABCDEFGHIJKL", false, true},     // 12
                      NameCase{"dBASE IV;", "  ABCDEFGHIJK  ", true, true},   // trimmed first
                      NameCase{"dBASE IV;", "ORD NO", false, false},          // inner blank
                      NameCase{"FoxPro 2.6;", "ABCDEFGHIJKL", false, true},
                      NameCase{"Paradox 4.x;", "orders.db", false, false},    // dot
                      NameCase{"Paradox 4.x;", "ord ers", true, false},
                      NameCase{"Text;", "sales#csv", true, true},
                      NameCase{"Text;", "sales.csv", false, false},
                      NameCase{"", "A rather long field name with blanks", true, true},
                      NameCase{"Access", "Order Details", true, true},
                      NameCase{"Access", "Orders.Old", false, false},         // the engine cannot hold it
                      NameCase{"Access", "a]b", false, false},
                      NameCase{"Access", "", false, false},
                      NameCase{"Access", "SELECT * FROM Orders", true, false}, // a statement, not a name
                      NameCase{"Excel 8.0;", "Sheet1", true, true}));

TEST(FormatRules, EngineConnectMapsOnlyTheExactAccessLabel)
{
    // Only the exact, case-sensitive label "Access" becomes the empty connect string; "access" and
    // other labels pass through unchanged.
    EXPECT_EQ(FormatRules::EngineConnect("Access"), "");
    EXPECT_EQ(FormatRules::EngineConnect("access"), "access");
    EXPECT_EQ(FormatRules::EngineConnect("dBASE IV;"), "dBASE IV;");
    // The ODBC check matches a lowercase "odbc;" prefix, as this input shows.
    EXPECT_TRUE(FormatRules::isOdbc("odbc;DSN=x"));
    EXPECT_FALSE(FormatRules::isOdbc("Access"));
    // The label list has 21 entries, beginning with Access and ending with ODBC;.
    ASSERT_EQ(FormatRules::ConnectionLabels().size(), 21u);
    EXPECT_EQ(FormatRules::ConnectionLabels().front(), "Access");
    EXPECT_EQ(FormatRules::ConnectionLabels().back(), "ODBC;");
}

TEST(StructureMaintenance, TypeListMapsPositionsAndCodes)
{
    const auto& entries = SM::TypeListEntries();
    ASSERT_EQ(entries.size(), 11u);
    // Type code 9 is skipped, so positions 0..7 hold codes 1..8 and positions 8..10 hold codes
    // 10..12.
    const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
    for (int p = 0; p < 11; ++p) {
        EXPECT_EQ(SM::TypeCodeOfPosition(p), codes[p]) << entries[static_cast<std::size_t>(p)];
        EXPECT_EQ(SM::PositionOfTypeCode(codes[p]), p);
    }
    // Code 9 has no slot in codes[], yet it still maps to a position whose list entry is "Text".
    EXPECT_EQ(entries[static_cast<std::size_t>(SM::PositionOfTypeCode(9))], "Text");
    // Codes outside the table map to -1 rather than failing.
    EXPECT_EQ(SM::PositionOfTypeCode(19), -1);
    EXPECT_EQ(SM::PositionOfTypeCode(0), -1);
}

// ---- Operations on a database ---------------------------------------------------------------

const char* kOrders = "CREATE TABLE Orders (Id INTEGER, Qty SMALLINT, Note VARCHAR(20), Price DOUBLE);"
                      "INSERT INTO Orders VALUES (1, 5, 'first', 2.5);"
                      "INSERT INTO Orders VALUES (2, NULL, 'second', NULL);"
                      "INSERT INTO Orders VALUES (3, 7, NULL, 10.25);";

// Each test gets a fresh shop.db holding the three Orders rows, with NULLs placed in different
// columns so nulls can be checked after a rebuild.
class StructureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file = makeDb(dir, "shop.db", kOrders);
        db = DBEngine::OpenDatabase(file);
    }
    // Clears any hook a test installed, so a counting or failing hook cannot leak into the next
    // test.
    void TearDown() override { SM::setRebuildStepHook({}); }

    // The helpers open a new Sql connection on every call, so each one reads the current file
    // contents.
    Columns columns(const std::string& table = "Orders") { return Sql(file).columns(table); }
    Rows rows(const std::string& sql) { return Sql(file).rows(sql); }
    std::vector<std::string> tables() { return Sql(file).tables(); }

    HeadlessHost host;
    Scratch dir;
    std::string file;
    std::shared_ptr<Database> db;
};

const Columns kOrdersColumns{{"Id", "INTEGER"}, {"Qty", "SMALLINT"}, {"Note", "VARCHAR(20)"}, {"Price", "DOUBLE"}};
// The Sql helper renders NULL as "<null>", and rows are compared in rowid order, so order and
// nulls must both survive a change.
const Rows kOrdersRows{{"1", "5", "first", "2.5"}, {"2", "<null>", "second", "<null>"}, {"3", "7", "<null>", "10.25"}};

TEST_F(StructureTest, ItemExistsAnswersWithoutFailing)
{
    EXPECT_TRUE(SM::ItemExists(*db->TableDefs(), "Orders"));
    // Name lookup ignores case.
    EXPECT_TRUE(SM::ItemExists(*db->TableDefs(), "orders"));
    EXPECT_FALSE(SM::ItemExists(*db->TableDefs(), "Nope"));
    auto fields = db->TableDefs()->Item("Orders")->Fields();
    EXPECT_TRUE(SM::ItemExists(*fields, "Note"));
    // An empty name answers false instead of raising.
    EXPECT_FALSE(SM::ItemExists(*fields, ""));
}

TEST_F(StructureTest, CreatesAnAccessDatabaseAsASqliteFile)
{
    const std::string f = dir.file("new.mdb");
    auto created = SM::CreateAccessDatabase(f);
    SM::CreateTableWithDel(*created, "Clients");
    created->Close();
    // A table created by CreateTableWithDel holds only the DEL column, typed VARCHAR(1).
    EXPECT_EQ(Sql(f).columns("Clients"), (Columns{{"DEL", "VARCHAR(1)"}}));
    try {
        // An existing file is refused with error 3204 instead of being overwritten.
        SM::CreateAccessDatabase(f);
        FAIL() << "an existing file was overwritten";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 3204);
    }
    // Blank names and ":memory:" are refused with 3055, so no in-memory or unnamed database is
    // created.
    for (const char* bad : {"", "   ", ":memory:"}) {
        try {
            SM::CreateAccessDatabase(bad);
            FAIL() << "created '" << bad << "'";
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 3055);
        }
    }
}

TEST_F(StructureTest, NothingToChangeAnswersFalse)
{
    // The arguments are table, old name, new name, type code and size. Code 10 with size 20
    // already matches VARCHAR(20), so the call returns false and makes no change.
    EXPECT_FALSE(SM::AlterField(*db, "Orders", "Note", "Note", 10, 20));
    EXPECT_FALSE(SM::AlterField(*db, "Orders", "Qty", "Qty", 3, 2));
    // A fixed-size type is not rebuilt because the caller gave another size.
    EXPECT_FALSE(SM::AlterField(*db, "Orders", "Qty", "Qty", 3, 0));
    EXPECT_EQ(columns(), kOrdersColumns);
}

TEST_F(StructureTest, RenameInPlaceKeepsPositionAndValues)
{
    int steps = 0;
    // The hook counts rebuild steps; a plain rename must report none.
    SM::setRebuildStepHook([&](const std::string&) { ++steps; });
    // A name-only change is done in place, which keeps Amount in the second column.
    EXPECT_TRUE(SM::AlterField(*db, "Orders", "Qty", "Amount", 3, 2));
    EXPECT_EQ(steps, 0) << "a rename must not rebuild";
    EXPECT_EQ(columns(),
              (Columns{{"Id", "INTEGER"}, {"Amount", "SMALLINT"}, {"Note", "VARCHAR(20)"}, {"Price", "DOUBLE"}}));
    EXPECT_EQ(rows("SELECT Id, Amount, Note, Price FROM Orders ORDER BY rowid"), kOrdersRows);
}

TEST_F(StructureTest, TypeChangeRebuildsWithTheFieldInPlace)
{
    // Changing code 3 to code 10 with size 12 produces VARCHAR(12). The column stays in second
    // place, values read back unchanged, and no helper table is left behind.
    EXPECT_TRUE(SM::AlterField(*db, "Orders", "Qty", "Amount", 10, 12));
    EXPECT_EQ(columns(),
              (Columns{{"Id", "INTEGER"}, {"Amount", "VARCHAR(12)"}, {"Note", "VARCHAR(20)"}, {"Price", "DOUBLE"}}));
    EXPECT_EQ(rows("SELECT Id, Amount, Note, Price FROM Orders ORDER BY rowid"), kOrdersRows);
    EXPECT_EQ(tables(), (std::vector<std::string>{"Orders"}));
}

TEST_F(StructureTest, TextSizeChangeRebuilds)
{
    // A size change alone, from 20 to 40, is enough to force a rebuild.
    EXPECT_TRUE(SM::AlterField(*db, "Orders", "Note", "Note", 10, 40));
    EXPECT_EQ(columns(),
              (Columns{{"Id", "INTEGER"}, {"Qty", "SMALLINT"}, {"Note", "VARCHAR(40)"}, {"Price", "DOUBLE"}}));
    EXPECT_EQ(rows("SELECT Id, Qty, Note, Price FROM Orders ORDER BY rowid"), kOrdersRows);
}

TEST_F(StructureTest, FieldUnderNeitherNameIsAppendedWithoutCopy)
{
    int steps = 0;
    SM::setRebuildStepHook([&](const std::string&) { ++steps; });
    // When neither "Missing" nor "Discount" exists, the field is appended as a fifth column with
    // no copy step. Code 7 becomes DOUBLE.
    EXPECT_TRUE(SM::AlterField(*db, "Orders", "Missing", "Discount", 7, 8));
    EXPECT_EQ(steps, 0);
    auto c = columns();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c.back(), (std::pair<std::string, std::string>{"Discount", "DOUBLE"}));
}

TEST_F(StructureTest, FieldFoundOnlyUnderTheNewNameIsRetyped)
{
    // An earlier apply renamed Qty to Amount; the type changes now.
    Sql(file).exec("ALTER TABLE Orders RENAME COLUMN Qty TO Amount");
    // With Qty absent, the lookup falls back to the new name Amount. Its type is still code 3, so
    // the call returns false.
    EXPECT_FALSE(SM::AlterField(*db, "Orders", "Qty", "Amount", 3, 2)) << "same type: nothing to do";
    EXPECT_EQ(columns()[1].first, "Amount");
    // Code 4 becomes INTEGER, and the column keeps its position and values.
    EXPECT_TRUE(SM::AlterField(*db, "Orders", "Qty", "Amount", 4, 4));
    EXPECT_EQ(columns(),
              (Columns{{"Id", "INTEGER"}, {"Amount", "INTEGER"}, {"Note", "VARCHAR(20)"}, {"Price", "DOUBLE"}}));
    EXPECT_EQ(rows("SELECT Id, Amount, Note, Price FROM Orders ORDER BY rowid"), kOrdersRows);
}

TEST_F(StructureTest, AUserTableNamedLikeACopyIsKept)
{
    // These user tables carry names a rebuild could pick for its working copy; the rebuild must
    // leave both tables and their rows alone.
    Sql(file).exec("CREATE TABLE TMP___0 (Junk TEXT); INSERT INTO TMP___0 VALUES ('x');"
                   "CREATE TABLE qv_rebuild_Orders (Junk TEXT)");
    EXPECT_TRUE(SM::AlterField(*db, "Orders", "Price", "Price", 5, 8));
    EXPECT_EQ(tables(), (std::vector<std::string>{"Orders", "TMP___0", "qv_rebuild_Orders"}));
    EXPECT_EQ(rows("SELECT Junk FROM TMP___0"), (Rows{{"x"}}));
    // Code 5 becomes DECIMAL(19,4). The row count shows all three rows came across.
    EXPECT_EQ(columns().back(), (std::pair<std::string, std::string>{"Price", "DECIMAL(19,4)"}));
    EXPECT_EQ(rows("SELECT count(*) FROM Orders"), (Rows{{"3"}}));
}

TEST_F(StructureTest, StoredQueryOrMissingTableShowsTheNotATableMessage)
{
    Sql(file).exec("CREATE VIEW BigOrders AS SELECT * FROM Orders WHERE Qty > 5");
    for (const char* source : {"BigOrders", "Nowhere"}) {
        // Cleared so each source's box is counted on its own.
        host.clearMessageBoxes();
        // A view and a missing name both return false after exactly one information box with help
        // context 2025, and Orders stays untouched.
        EXPECT_FALSE(SM::AlterField(*db, source, "Qty", "Qty", 10, 5));
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        const auto& box = host.messageBoxes()[0];
        EXPECT_EQ(box.text, std::string("While Recordsource\n\n'") + source +
                                "'\n\nis not a table, properties changes cannot be automatically reflected in "
                                "database structure.");
        EXPECT_EQ(box.style, mb::Information | mb::HelpButton);
        EXPECT_EQ(box.title, "Quorvex");
        EXPECT_EQ(box.helpContext, 2025);
        EXPECT_EQ(std::filesystem::path(box.helpFile).filename(), "QVKM.HLP");
    }
    EXPECT_EQ(columns(), kOrdersColumns);
}

TEST_F(StructureTest, RebuiltTableStillServesTheStoredQueriesNamingIt)
{
    Sql(file).exec("CREATE VIEW WithNotes AS SELECT Id, Note FROM Orders WHERE Note IS NOT NULL");
    // Rebuilding Orders, with code 7 becoming DOUBLE, must leave the WithNotes view still
    // returning the two rows that have a note.
    EXPECT_TRUE(SM::AlterField(*db, "Orders", "Qty", "Qty", 7, 8));
    EXPECT_EQ(rows("SELECT Id, Note FROM WithNotes ORDER BY Id"), (Rows{{"1", "first"}, {"2", "second"}}));
    EXPECT_EQ(columns()[1], (std::pair<std::string, std::string>{"Qty", "DOUBLE"}));
}

// The parameter is the name of the rebuild step at which the hook raises.
class InjectedFailureTest : public StructureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(InjectedFailureTest, LeavesTheTableExactlyAsItWas)
{
    const std::string failAt = GetParam();
    int failures = 0;
    // Raises error 3000 only at the chosen step; the failures counter proves that step was reached
    // exactly once.
    SM::setRebuildStepHook([&](const std::string& s) {
        if (s == failAt) {
            ++failures;
            raise(3000, "injected");
        }
    });
    try {
        // The original number and description must reach the caller unchanged.
        SM::AlterField(*db, "Orders", "Qty", "Amount", 10, 12);
        FAIL() << "the failure did not reach the caller";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 3000);
        EXPECT_EQ(e.description(), "injected");
    }
    EXPECT_EQ(failures, 1);
    // After any failing step the columns, rows and table list match the starting state, with no
    // partial copy left behind.
    EXPECT_EQ(columns(), kOrdersColumns);
    EXPECT_EQ(rows("SELECT Id, Qty, Note, Price FROM Orders ORDER BY rowid"), kOrdersRows);
    EXPECT_EQ(tables(), (std::vector<std::string>{"Orders"}));
    // The open database still works and sees the old table.
    EXPECT_EQ(db->TableDefs()->Item("Orders")->Fields()->Count(), 4);
    // The already-open engine database still sees four fields, with Qty as type 3.
    EXPECT_EQ(db->OpenRecordset("Orders")->Fields("Qty")->Type(), 3);
}

INSTANTIATE_TEST_SUITE_P(Steps, InjectedFailureTest,
                         ::testing::Values("column renamed", "copy created", "rows copied", "old dropped", "renamed",
                                           "dependents created"),
                         [](const auto& info) {
                             // Blanks are replaced with underscores because gtest test names must
                             // be identifiers.
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(StructureTest, RenameOntoAnExistingFieldFailsWithTheTableUntouched)
{
    // The name is taken: refused before anything changes, and before any question.
    try {
        // Renaming Qty to the existing name Price fails with 3191 before any message box appears
        // or anything is changed.
        SM::AlterField(*db, "Orders", "Qty", "Price", 3, 2);
        FAIL() << "renamed onto another field";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 3191);
    }
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(columns(), kOrdersColumns);
    EXPECT_EQ(tables(), (std::vector<std::string>{"Orders"}));
}

TEST_F(StructureTest, NamesThatCannotStandInSqlAreRefusedBeforeAnyChange)
{
    // A ']', a '.' or an empty new name fails with 3125, and the table keeps its original columns.
    for (const char* bad : {"a]b", "x.y", ""}) {
        try {
            SM::AlterField(*db, "Orders", "Qty", bad, 10, 5);
            FAIL() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 3125) << bad;
        }
    }
    EXPECT_EQ(columns(), kOrdersColumns);
}

TEST_F(StructureTest, AddDelFieldAppendsItOnce)
{
    // The first call appends DEL as VARCHAR(1) and returns true; the second finds it present and
    // returns false, leaving five columns.
    EXPECT_TRUE(SM::AddDelField(*db, "Orders"));
    EXPECT_EQ(columns().back(), (std::pair<std::string, std::string>{"DEL", "VARCHAR(1)"}));
    EXPECT_FALSE(SM::AddDelField(*db, "Orders"));
    EXPECT_EQ(columns().size(), 5u);
}

TEST_F(StructureTest, MoveTableWithinOneDatabaseRenames)
{
    // A second handle on the same file turns the move into a rename: only Sales remains, and it
    // holds the original rows.
    auto same = DBEngine::OpenDatabase(file);
    SM::MoveTable(*db, "Orders", *same, "Sales");
    EXPECT_EQ(tables(), (std::vector<std::string>{"Sales"}));
    EXPECT_EQ(rows("SELECT Id, Qty, Note, Price FROM Sales ORDER BY rowid"), kOrdersRows);
}

TEST_F(StructureTest, MoveTableBetweenDatabasesCopiesAndDeletes)
{
    // A folder with a quote in its name must not break the statement.
    std::filesystem::create_directories(dir.file("O'Brien"));
    // The quote in the folder name checks that the target path is handled when it appears in a
    // statement.
    const std::string other = makeDb(dir, "O'Brien/archive.db", "CREATE TABLE Keep (X INTEGER)");
    auto target = DBEngine::OpenDatabase(other);
    // Between two files the table is copied with its column types and rows, then removed from the
    // source.
    SM::MoveTable(*db, "Orders", *target, "OldOrders");
    EXPECT_EQ(tables(), (std::vector<std::string>{}));
    Sql o(other);
    EXPECT_EQ(o.tables(), (std::vector<std::string>{"Keep", "OldOrders"}));
    EXPECT_EQ(o.columns("OldOrders"), kOrdersColumns);
    EXPECT_EQ(o.rows("SELECT Id, Qty, Note, Price FROM OldOrders ORDER BY rowid"), kOrdersRows);
}

TEST_F(StructureTest, MoveTableOntoAnExistingNameKeepsTheSource)
{
    const std::string other = makeDb(dir, "other.db", "CREATE TABLE Orders (X INTEGER)");
    auto target = DBEngine::OpenDatabase(other);
    // The target already has an Orders table, so the move raises and the source keeps all three
    // rows.
    EXPECT_THROW(SM::MoveTable(*db, "Orders", *target, "Orders"), Error);
    EXPECT_EQ(rows("SELECT count(*) FROM Orders"), (Rows{{"3"}}));
}

TEST_F(StructureTest, SharedMessages)
{
    // The not-found notice uses an empty title and help context 3040.
    SM::ShowRecordSourceNotFound("Orders");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "While Recordsource 'Orders' not found QVKM unble to reflect changes in "
                                           "Type and Size of the Field to database structure.");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::Information | mb::HelpButton);
    EXPECT_EQ(host.messageBoxes()[0].title, "");
    EXPECT_EQ(host.messageBoxes()[0].helpContext, 3040);

    // Queued answers are used in order: Yes makes the question return true, No makes it return
    // false.
    host.queueAnswer(mb::Yes);
    EXPECT_TRUE(SM::AskAddDelField());
    host.queueAnswer(mb::No);
    EXPECT_FALSE(SM::AskAddDelField());
    // Index 1 is the first question, because the notice took index 0.
    const auto& ask = host.messageBoxes()[1];
    EXPECT_EQ(ask.text, "Auxilary field 'DEL' not found in the table. Without this field end-user will not be able "
                        "to recall deleted records. \n\nDo you wish to add it now?");
    EXPECT_EQ(ask.style, mb::YesNo | mb::Question);
    EXPECT_EQ(ask.title, "");
}

} // namespace
} // namespace qvkm
