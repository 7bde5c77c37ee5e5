// Structure changes made through the column and table pages, driven as a developer does, on
// tables with every kind of constraint, index, trigger, view and foreign key and on copies of
// the Chinook and Northwind samples. After each change the whole schema and every row are
// compared with what was expected, and the file must pass its integrity and foreign-key checks.
#include "design/ColumnPageFixture.h"

#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/table/Table.h"
#include "quorvex/design/PageColumn.h"
#include "quorvex/design/PageColumnCode.h"
#include "quorvex/design/PageColumnSelect.h"
#include "quorvex/design/PageTable.h"
#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/engine/DBEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace qvkm {
namespace {

using namespace designtest;
namespace fs = std::filesystem;

// Folder of the sample databases, taken from the QVKM_SAMPLES_DIR macro; useDb copies from here,
// so no test writes to the samples themselves.
std::string samplesDir() { return QVKM_SAMPLES_DIR; }

// Raw bytes of the whole file; tests compare them before and after a step to show that nothing at
// all was written.
std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Quotes an SQL identifier, doubling any double quote inside; e.g. Order Details becomes "Order
// Details" and a"b becomes "a""b".
std::string quoted(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Every value with its storage class, so that 10 and '10' differ.
Rows typedRows(const std::string& file, const std::string& sql)
{
    sqlite3* h = nullptr;
    // Opens a connection of its own, so the rows come straight from the file.
    sqlite3_open(file.c_str(), &h);
    sqlite3_stmt* st = nullptr;
    // On a bad statement the connection is closed before throwing, so the file is not left held
    // open.
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        const std::string msg = sqlite3_errmsg(h);
        sqlite3_close(h);
        throw std::runtime_error("prepare failed: " + msg + " in: " + sql);
    }
    Rows out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // Indexed by sqlite3_column_type, whose codes run from 1 (integer) through float, text
            // and blob to 5 (null); with the text form appended, 10 reads i:10, '10' reads t:10,
            // 2.5 reads r:2.5 and NULL reads just null.
            const char* kinds[] = {"?", "i:", "r:", "t:", "b:", "null"};
            // The type is read before the text, because asking for text can convert the stored
            // value and change what a later type call reports.
            const int k = sqlite3_column_type(st, i);
            const auto* t = sqlite3_column_text(st, i);
            row.push_back(std::string(kinds[k]) + (t ? reinterpret_cast<const char*>(t) : ""));
        }
        out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

// The whole schema and every row of a file, as SQLite itself reports them.
struct Snapshot {
    std::map<std::string, std::string> sql;  // object name -> stored statement
    std::map<std::string, std::string> kind; // object name -> type and table
    // Keyed by table or view name: column details including hidden ones, indexes by name, foreign
    // keys, and the sorted rows.
    std::map<std::string, Rows> tableInfo, indexList, foreignKeys, data;

    static Snapshot of(const std::string& file)
    {
        Snapshot s;
        Sql db(file);
        // coalesce turns the NULL statement of automatic indexes into an empty string, so they
        // still take part in the comparison.
        for (auto& r : db.rows("SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master")) {
            s.sql[r[1]] = r[3];
            // e.g. ix_items_qty is stored as "index on Items"; the rename test checks that this
            // becomes "index on Goods".
            s.kind[r[1]] = r[0] + " on " + r[2];
        }
        for (auto& r : db.rows("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')")) {
            const std::string& t = r[0];
            const std::string lit = "'" + std::regex_replace(t, std::regex("'"), "''") + "'";
            s.tableInfo[t] = db.rows("SELECT cid, name, type, \"notnull\", coalesce(dflt_value, '<none>'), pk, hidden "
                                     "FROM pragma_table_xinfo(" + lit + ")");
            s.indexList[t] = db.rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list(" + lit +
                                     ") ORDER BY name");
            s.foreignKeys[t] = db.rows("SELECT id, seq, \"table\", \"from\", coalesce(\"to\", ''), on_update, "
                                       "on_delete FROM pragma_foreign_key_list(" + lit + ")");
            // The rowids of SQLite's own counter rows mean nothing.
            const bool withRowid = r[1] == "table" && t != "sqlite_sequence";
            // Ordinary tables are read with their rowid first, so a row whose rowid changed no
            // longer matches; the rows are sorted in any case, so the order SQLite returns them in
            // does not matter.
            Rows rows = typedRows(file, withRowid ? "SELECT rowid, * FROM " + quoted(t) + " ORDER BY rowid"
                                                  : "SELECT * FROM " + quoted(t));
            std::sort(rows.begin(), rows.end());
            s.data[t] = std::move(rows);
        }
        return s;
    }
};

// Passes only when integrity_check gives the single row ok and foreign_key_check finds no row that
// breaks a key.
void expectClean(const std::string& file)
{
    Sql db(file);
    EXPECT_EQ(db.rows("PRAGMA integrity_check"), (Rows{{"ok"}}));
    EXPECT_TRUE(db.rows("PRAGMA foreign_key_check").empty());
}

// The Items table has a key with AUTOINCREMENT (and a counter above its last row), UNIQUE,
// NOT NULL, DEFAULT, COLLATE, CHECK, a generated column, an untyped column, a Text wider than
// 255 characters, a foreign key with a cascade, an index, a trigger and a view; Child refers to
// it; TMP___0 is a table of the user's own.
const char* kRichSchema = R"(
CREATE TABLE Parent (Id INTEGER PRIMARY KEY AUTOINCREMENT, Code TEXT NOT NULL UNIQUE COLLATE NOCASE, Name VARCHAR(20));
CREATE TABLE Items (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  ParentId INTEGER NOT NULL REFERENCES Parent(Id) ON DELETE CASCADE,
  Name VARCHAR(40) NOT NULL DEFAULT 'none' COLLATE NOCASE,
  Qty NUMERIC DEFAULT 0 CHECK (Qty >= 0),
  Loose,
  Memo VARCHAR(400), -- wide notes
  Twice AS (Qty * 2),
  CONSTRAINT uq_items UNIQUE (ParentId, Name)
);
CREATE INDEX ix_items_qty ON Items (Qty DESC);
CREATE TRIGGER tr_items AFTER UPDATE OF Qty ON Items BEGIN UPDATE Parent SET Name = NEW.Name WHERE Id = NEW.ParentId; END;
CREATE VIEW vItems AS SELECT i.Name, i.Qty, i.Memo, p.Code FROM Items i JOIN Parent p ON p.Id = i.ParentId;
CREATE TABLE Child (Id INTEGER PRIMARY KEY, ItemId INTEGER REFERENCES Items(Id), Note TEXT);
CREATE TABLE Plain (a TEXT, b INTEGER);
CREATE TABLE TMP___0 (Junk TEXT);
INSERT INTO Parent (Code, Name) VALUES ('a', 'Alpha'), ('b', 'Beta');
INSERT INTO Items (Id, ParentId, Name, Qty, Loose, Memo) VALUES
  (1, 1, 'bolt', 18, 10, 'ünïcødé ' || printf('%.300c', 'x')),
  (4, 1, 'nut', 2.5, 'ten', NULL),
  (7, 2, 'Ærø', 0, NULL, 'short');
INSERT INTO Items (Id, ParentId, Name) VALUES (9, 2, 'gone');
DELETE FROM Items WHERE Id = 9;
INSERT INTO Child VALUES (1, 1, 'c1'), (2, 7, 'c2');
INSERT INTO Plain VALUES ('p', 1), ('q', 2), ('r', 3);
DELETE FROM Plain WHERE b = 2;
INSERT INTO TMP___0 VALUES ('mine');
)";

// The database a case starts from: the rich schema built in the test folder, or a copy of one
// sample.
enum class Db { Rich, Chinook, Northwind };

// One developer edit on the column page and its exact expected outcome, as read by
// ChangesOnlyWhatWasAskedAfterAsking.
struct ChangeCase {
    // Names the instantiated case in the test output.
    const char* what;
    Db db;
    const char* table;
    const char* dataField; // the column's field before
    const char* name;      // the name the developer leaves in the box
    const char* type;      // the type picked ("" leaves it)
    const char* length;    // the length typed ("" leaves it)
    const char* question;  // the question asked, exactly
    // What the stored statements look like afterwards: in the table's statement `from` becomes
    // `to`; a rename replaces the old name by the new one, as a word, in every statement.
    const char* from;
    const char* to;
    const char* renamedFrom;
    // The changed field's declared type afterwards ("" when it keeps its type).
    const char* declared;
};

// Adds to the column-page fixture the choice of database and the binding of Table1 to one table
// with a column on one field.
class StructureChangeTest : public ColumnPageTest {
protected:
    // Sets file: the rich schema is created fresh in the test's folder, and a sample is copied
    // there, so each test works on a file of its own.
    void useDb(Db db)
    {
        if (db == Db::Rich) {
            file = makeDb(dir, "rich.db", kRichSchema);
        } else {
            const char* name = db == Db::Chinook ? "Chinook_Sqlite.sqlite" : "northwind.db";
            file = dir.file(name);
            fs::copy_file(fs::path(samplesDir()) / name, file);
        }
    }
    // Prepares the file, binds Table1 to the table with the Access connect string, then places a
    // column named Col of kind C on the field and returns that control.
    template <class C>
    C& columnOn(Db db, const std::string& table, const std::string& field)
    {
        useDb(db);
        bind("Access", file, table);
        return place<C>("Col", "Table1", field);
    }
};

// Runs the shared change check once for each ChangeCase.
class PageColumnChangeTest : public StructureChangeTest, public ::testing::WithParamInterface<ChangeCase> {};

// Builds the expected snapshot by editing the one taken before Apply exactly as the case
// describes, then compares it piece by piece with a fresh snapshot taken afterwards.
TEST_P(PageColumnChangeTest, ChangesOnlyWhatWasAskedAfterAsking)
{
    const ChangeCase& c = GetParam();
    auto& column = columnOn<ColumnEdit>(c.db, c.table, c.dataField);
    const Snapshot before = Snapshot::of(file);
    PageColumn& p = open<PageColumn>();
    // The name box is typed into only when the name differs from the field, so an unchanged name
    // leaves the box as the page filled it.
    if (std::string(c.name) != c.dataField)
        p.cboName.setText(c.name);
    // An empty type or length leaves that box untouched.
    if (*c.type)
        p.cboType.userPick(c.type);
    if (*c.length) {
        // Cleared first so that the typed length replaces the old one instead of adding to it.
        p.txtLen.setText("");
        p.txtLen.userType(c.length);
    }
    // The Yes is queued before Apply so that the confirmation question finds it.
    host.queueAnswer(mb::Yes);
    frame->Apply();

    // Exactly one box, the case's question with the fixed closing line; an error box after it
    // would fail here.
    ASSERT_EQ(boxTexts(), (Names{std::string(c.question) + "\n\nChange the database structure now?"}));
    EXPECT_EQ(column.DataField(), c.name);

    // What is expected: the snapshot before, changed exactly as asked.
    Snapshot expected = before;
    const std::string table = c.table;
    std::string& tableSql = expected.sql[table];
    // e.g. RichTextSize turns Name VARCHAR(40) NOT NULL into Name VARCHAR(60) NOT NULL; only the
    // first occurrence is replaced.
    const auto at = tableSql.find(c.from);
    ASSERT_NE(at, std::string::npos) << tableSql;
    tableSql.replace(at, std::string(c.from).size(), c.to);
    // Only a retyped field rebuilds the table; a plain rename keeps the name as written.
    if (*c.declared) {
        // The rebuilt table takes its name back through SQLite's rename, which writes it quoted.
        const std::size_t begin = std::string("CREATE TABLE ").size();
        std::size_t end = tableSql[begin] == '[' ? tableSql.find(']', begin) + 1
                                                 : tableSql.find_first_of(" (\n\t", begin);
        tableSql.replace(begin, end - begin, quoted(table));
    }
    Rows& info = expected.tableInfo[table];
    // Position of the changed field among the table's columns, or -1 if none matches; used below
    // to pick its value in each row.
    int changedColumn = -1;
    for (std::size_t i = 0; i < info.size(); ++i) {
        // Matched by its old name for a rename or by its field otherwise; the name is set to the
        // new one and, when retyped, the declared type too.
        if (info[i][1] == c.renamedFrom || info[i][1] == c.dataField) {
            changedColumn = static_cast<int>(i);
            info[i][1] = c.name;
            if (*c.declared)
                info[i][2] = c.declared;
        }
    }
    // A rename rewrites every stored statement, so the triggers, views and indexes naming the
    // field are edited as well.
    if (*c.renamedFrom) {
        // SQLite's rename writes the new name bare where the old one was bare, else quoted.
        const std::regex bracketed("\\[" + std::string(c.renamedFrom) + "\\]");
        const std::regex word("\\b" + std::string(c.renamedFrom) + "\\b");
        for (auto& [name, sql] : expected.sql)
            sql = std::regex_replace(std::regex_replace(sql, bracketed, quoted(c.name)), word, c.name);
    }
    const Snapshot after = Snapshot::of(file);
    EXPECT_EQ(after.sql, expected.sql);
    EXPECT_EQ(after.kind, expected.kind);
    EXPECT_EQ(after.indexList, expected.indexList);
    EXPECT_EQ(after.foreignKeys, expected.foreignKeys);
    // Column details are compared for every table and for the changed table, but not for views.
    for (auto& [name, rows] : expected.tableInfo) {
        if (name == table || !expected.kind[name].starts_with("view")) {
            EXPECT_EQ(after.tableInfo.at(name), rows) << name;
        }
    }
    // Every row keeps its rowid and values; only a retyped field may store its values in
    // another class (the developer asked for it), never with other content.
    for (auto& [name, rows] : expected.data) {
        Rows got = after.data.at(name);
        // For the retyped field the two-character class prefix is dropped on both sides, so r:2.5
        // and 2.5 compare equal while null and an empty t: stay as they are; the content must
        // still match.
        if (name == table && *c.declared && changedColumn >= 0) {
            const std::size_t k = static_cast<std::size_t>(changedColumn) + 1; // after the rowid
            auto plain = [&](Rows r) {
                for (auto& row : r)
                    if (row[k].size() > 2 && row[k][1] == ':')
                        row[k] = row[k].substr(2);
                return r;
            };
            EXPECT_EQ(plain(got), plain(rows)) << name;
        } else if (!expected.kind[name].starts_with("view") || !*c.declared) {
            EXPECT_EQ(got, rows) << name;
        }
    }
    expectClean(file);
    // The page still shows the field and has nothing left to apply.
    EXPECT_FALSE(frame->applyEnabled());
    EXPECT_EQ(p.cboName.Text(), c.name);
}

// In rename cases from and to are empty: find then returns 0 and the replace inserts nothing, so
// the table's statement changes only through the rename. Each case is named by its what field.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageColumnChangeTest,
    ::testing::Values(
        ChangeCase{"RichTextSize", Db::Rich, "Items", "Name", "Name", "", "60",
                   "Field Name of table Items: Text(40) -> Text(60); the table will be rebuilt keeping its keys, "
                   "indexes, triggers and views.",
                   "Name VARCHAR(40) NOT NULL", "Name VARCHAR(60) NOT NULL", "", "VARCHAR(60)"},
        ChangeCase{"RichNumericToLong", Db::Rich, "Items", "Qty", "Qty", "Long", "",
                   "Field Qty of table Items: Double -> Long; the table will be rebuilt keeping its keys, indexes, "
                   "triggers and views.",
                   "Qty NUMERIC DEFAULT", "Qty INTEGER DEFAULT", "", "INTEGER"},
        ChangeCase{"RichUntypedRenamedAndTyped", Db::Rich, "Items", "Loose", "Firm", "Long", "",
                   "Field Loose of table Items: renamed to Firm, Memo -> Long; the table will be rebuilt keeping its "
                   "keys, indexes, triggers and views.",
                   "Loose,", "Loose INTEGER,", "Loose", "INTEGER"},
        ChangeCase{"RichWideTextRenamed", Db::Rich, "Items", "Memo", "Remark", "", "",
                   "Field Memo of table Items: renamed to Remark; the views, triggers and indexes that name it "
                   "follow the new name.",
                   "", "", "Memo", ""},
        ChangeCase{"ChinookComposerNarrower", Db::Chinook, "Track", "Composer", "Composer", "", "200",
                   "Field Composer of table Track: Text(220) -> Text(200); the table will be rebuilt keeping its "
                   "keys, indexes, triggers and views.",
                   "[Composer] NVARCHAR(220),", "[Composer] VARCHAR(200),", "", "VARCHAR(200)"},
        ChangeCase{"ChinookComposerTooNarrow", Db::Chinook, "Track", "Composer", "Composer", "", "100",
                   "Field Composer of table Track: Text(220) -> Text(100); the table will be rebuilt keeping its "
                   "keys, indexes, triggers and views. 9 values longer than 100 characters are kept whole.",
                   "[Composer] NVARCHAR(220),", "[Composer] VARCHAR(100),", "", "VARCHAR(100)"},
        ChangeCase{"NorthwindMemoToText", Db::Northwind, "Products", "QuantityPerUnit", "QuantityPerUnit", "Text",
                   "50",
                   "Field QuantityPerUnit of table Products: Memo -> Text(50); the table will be rebuilt keeping its "
                   "keys, indexes, triggers and views.",
                   "[QuantityPerUnit]TEXT,", "[QuantityPerUnit] VARCHAR(50),", "", "VARCHAR(50)"},
        ChangeCase{"NorthwindProductNameRenamed", Db::Northwind, "Products", "ProductName", "ProductTitle", "", "",
                   "Field ProductName of table Products: renamed to ProductTitle; the views, triggers and indexes "
                   "that name it follow the new name.",
                   "", "", "ProductName", ""},
        ChangeCase{"NorthwindSpacedTableKeyPart", Db::Northwind, "Order Details", "Quantity", "Quantity", "Integer",
                   "",
                   "Field Quantity of table Order Details: Long -> Integer; the table will be rebuilt keeping its "
                   "keys, indexes, triggers and views.",
                   "[Quantity]INTEGER NOT NULL", "[Quantity] SMALLINT NOT NULL", "", "SMALLINT"}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- Nothing changes that the developer did not change --------------------------------------

TEST_F(StructureChangeTest, OpeningPagesAndApplyingOtherSettingsLeavesTheFileAlone)
{
    // The directory fields differ in type and size from the data fields, as in the samples:
    // only a change of the developer's may reach the structure.
    useDb(Db::Chinook);
    // The directory fields set below differ in type and size from the data fields they sit beside.
    bind("Access", file, "Track");
    // Taken right after binding and before any page opens, so any later write to the file shows.
    const std::string original = bytesOf(file);
    auto& select = place<ColumnSelect>("Composer", "Table1", "Composer");
    select.setDirTable(Variant("Genre"));
    select.setDirFldString(Variant("Name"));
    // columnExt names the column placed last, so it is saved after each place, before the next one
    // replaces it.
    Extender* selectExt = columnExt;
    auto& code = place<ColumnCode>("Genre", "Table1", "GenreId");
    code.setDirTable(Variant("MediaType"));
    code.setDirFldCode(Variant("MediaTypeId"));
    code.setDirFldString(Variant("Name"));
    Extender* codeExt = columnExt;
    place<ColumnEdit>("Name", "Table1", "Name");
    Extender* editExt = columnExt;

    // For each column a frame is opened, only Browsed is toggled and applied, and the frame is
    // closed before the next column.
    for (Extender* e : {selectExt, codeExt, editExt}) {
        frame = PageFrame::openFor(*e);
        auto& page = frame->page(0);
        dynamic_cast<ColumnPage&>(page).chkBrowsed.userClick();
        frame->Apply();
        frame.reset();
    }
    frame = PageFrame::openFor(*table1);
    auto* pt = frame->find<PageTable>();
    ASSERT_NE(pt, nullptr);
    // Focusing the record source box fills its list from the file.
    pt->cboRecordSource.SetFocus(); // lists the tables
    EXPECT_GT(pt->cboRecordSource.ListCount(), 0);
    frame.reset();

    // No box at all; if one did appear, its text is printed.
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(bytesOf(file), original) << "opening pages or applying other settings wrote to the file";
    // No write-ahead log beside the file and the journal mode still delete: the file's journal
    // mode was left as it was.
    EXPECT_FALSE(fs::exists(file + "-wal"));
    EXPECT_EQ(Sql(file).rows("PRAGMA journal_mode"), (Rows{{"delete"}}));
}

// With No, the file stays byte for byte the same and the column keeps its field, after exactly one
// box.
TEST_F(StructureChangeTest, AnsweringNoChangesNothingButTheColumn)
{
    auto& column = columnOn<ColumnEdit>(Db::Rich, "Items", "Name");
    const std::string original = bytesOf(file);
    PageColumn& p = open<PageColumn>();
    p.txtLen.setText("");
    p.txtLen.userType("80");
    host.queueAnswer(mb::No);
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(bytesOf(file), original);
    EXPECT_EQ(column.DataField(), "Name");
}

// qty matches the existing Qty field despite the case, so the page shows Double, hides the length
// box, and Apply relinks the column without asking.
TEST_F(StructureChangeTest, TypingAnExistingNameLinksToThatField)
{
    auto& column = columnOn<ColumnEdit>(Db::Rich, "Items", "Name");
    const std::string original = bytesOf(file);
    PageColumn& p = open<PageColumn>();
    EXPECT_EQ(p.cboType.Text(), "Text");
    p.cboName.setText("qty"); // typed, not picked, in another case
    EXPECT_EQ(p.cboType.Text(), "Double");
    EXPECT_FALSE(p.txtLen.Visible());
    frame->Apply();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(bytesOf(file), original);
    EXPECT_EQ(column.DataField(), "qty");
}

TEST_F(StructureChangeTest, ARelinkedColumnNeverRenamesAFieldOfTheOtherTable)
{
    // The column names Track's Name; Genre has a Name of its own.
    auto& column = columnOn<ColumnEdit>(Db::Chinook, "Track", "Name");
    // Table2 is bound to Genre in the same file, so the column can be moved to a table of its own.
    auto& other = test::control<Table>(*table2);
    other.setConnect("Access");
    other.setDatabaseName(file);
    other.setRecordSource("Genre");
    PageColumn& p = open<PageColumn>();
    // After the move, Label is a new field of Genre, so a field is added there and Track's Name is
    // left alone.
    p.cboTable.userPick("Table2");
    p.cboName.setText("Label");
    p.cboType.userPick("Text");
    p.txtLen.setText("");
    p.txtLen.userType("30");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    ASSERT_EQ(boxTexts(), (Names{"Field Label of table Genre: new, Text(30); it is added at the end of the table."
                                 "\n\nChange the database structure now?"}));
    EXPECT_EQ(column.DataTable(), "Table2");
    Sql db(file);
    EXPECT_EQ(db.columns("Genre"), (Columns{{"GenreId", "INTEGER"}, {"Name", "NVARCHAR(120)"}, {"Label", "VARCHAR(30)"}}));
    // Track's second column keeps its name and its type.
    EXPECT_EQ(db.columns("Track")[1], (std::pair<std::string, std::string>{"Name", "NVARCHAR(200)"}));
    expectClean(file);
}

TEST_F(StructureChangeTest, ATableInUseIsRefusedWithAMessage)
{
    columnOn<ColumnEdit>(Db::Rich, "Items", "Name");
    const std::string original = bytesOf(file);
    // Another connection, under another spelling of the same file, has the table open.
    auto other = DBEngine::OpenDatabase(dir.dir() + "/./rich.db");
    // An open recordset keeps Items in use on the other connection.
    auto rs = other->OpenRecordset("Items");
    PageColumn& p = open<PageColumn>();
    p.txtLen.setText("");
    p.txtLen.userType("80");
    // No answer is queued: the refusal is the only box, and the file is untouched.
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u) << ::testing::PrintToString(boxTexts());
    EXPECT_NE(boxTexts()[0].find("The table 'Items' is in use"), std::string::npos) << boxTexts()[0];
    EXPECT_EQ(bytesOf(file), original);

    // Once the other recordset is closed the table is free, and a second change with a new length
    // applies.
    rs->Close();
    host.clearMessageBoxes();
    p.txtLen.setText("");
    p.txtLen.userType("81");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    // The third column, Name, now has the new length.
    EXPECT_EQ(Sql(file).columns("Items")[2].second, "VARCHAR(81)");
}

TEST_F(StructureChangeTest, RenamingTheTableUnderAnotherSpellingOfItsFileKeepsEverything)
{
    useDb(Db::Rich);
    // Table1 names the file through sub/.., a spelling that differs from file; sub is created
    // right after.
    bind("Access", dir.dir() + "/sub/../rich.db", "Items");
    fs::create_directories(dir.file("sub"));
    const Snapshot before = Snapshot::of(file);
    frame = PageFrame::openFor(*table1);
    auto* p = frame->find<PageTable>();
    ASSERT_NE(p, nullptr);
    // Answers the file dialog shown by cmdOpenDB with the plain path.
    host.queueFileName(file);
    p->cmdOpenDB.userClick();
    p->cboRecordSource.setText("Goods");
    // Yes renames Items to Goods instead of creating a new table.
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::No); // no DEL field
    frame->Apply();
    ASSERT_EQ(boxTexts(), (Names{"Rename table 'Items' (Yes) or create new (No)?",
                                 "Auxilary 'DEL' field not found. Create?"}));

    const Snapshot after = Snapshot::of(file);
    EXPECT_EQ(after.data.at("Goods"), before.data.at("Items"));
    Rows indexes = before.indexList.at("Items");
    for (auto& row : indexes)
        row[0] = std::regex_replace(row[0], std::regex("Items"), "Goods"); // SQLite renames its own
    EXPECT_EQ(after.indexList.at("Goods"), indexes);
    EXPECT_EQ(after.foreignKeys.at("Goods"), before.foreignKeys.at("Items"));
    EXPECT_EQ(after.kind.at("ix_items_qty"), "index on Goods");
    EXPECT_EQ(after.kind.at("tr_items"), "trigger on Goods");
    // The view still reads the same rows through the renamed table.
    EXPECT_EQ(after.data.at("vItems"), before.data.at("vItems"));
    // Child's foreign key now names Goods.
    EXPECT_EQ(after.foreignKeys.at("Child")[0][2], "Goods");
    expectClean(file);
}

// ---- Files of another tool: triggers spelled in another case, statistics, STRICT -----------

// Makes a database with the sqlite3 program, as a user's other tool would.
void sqliteCli(const std::string& file, const std::string& sql)
{
    // The statements go to the program's standard input with output discarded; -bail stops at the
    // first error, so the program exits with a failure that pclose reports and this function
    // throws.
    FILE* p = ::popen(("/usr/bin/sqlite3 -bail '" + file + "' >/dev/null").c_str(), "w");
    if (!p)
        throw std::runtime_error("cannot start sqlite3");
    std::fwrite(sql.data(), 1, sql.size(), p);
    if (::pclose(p) != 0)
        throw std::runtime_error("sqlite3 failed on: " + sql);
}

// Every row of SQLite's statistics, whatever the rowids.
Rows statistics(const std::string& file)
{
    return Sql(file).rows("SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx, stat");
}

// The stored schema but for the statement of the table itself, the indexes and foreign keys of
// every table, and the rows of every table but that one (and the statistics).
Rows structureBut(const std::string& file, const std::string& table)
{
    Sql db(file);
    Rows out = db.rows("SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master "
                       "WHERE NOT (type = 'table' AND name = '" + table + "') ORDER BY type, name");
    for (auto& t : db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        for (auto& row : db.rows("SELECT 'index', name, \"unique\", origin, partial FROM pragma_index_list('" + t[0] +
                                 "') ORDER BY name"))
            out.push_back(row);
        for (auto& row : db.rows("SELECT 'foreign key', * FROM pragma_foreign_key_list('" + t[0] + "')"))
            out.push_back(row);
        // Indexes and foreign keys are gathered for every table, the changed one included; its
        // rows and the statistics rows are skipped.
        if (t[0] == table || t[0] == "sqlite_stat1")
            continue;
        // Each row starts with its table name, so equal rows of two tables stay apart.
        Rows rows = typedRows(file, "SELECT '" + t[0] + "', * FROM " + (quoted)(t[0]));
        std::sort(rows.begin(), rows.end());
        out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
}

// One change made on a file written by the sqlite3 program, with what must hold afterwards.
struct KeepCase {
    const char* what;
    const char* schema; // run by the sqlite3 program; ends with ANALYZE
    const char* table;
    const char* field;
    const char* type;     // the type picked
    const char* length;   // "" leaves it
    const char* declared; // the field's declared type afterwards
    const char* shown;    // the type the page shows afterwards
    const char* fires;    // statements through a fresh connection afterwards, then
    const char* result;   // the first value this query gives
};

// Runs the keep-everything check once for each KeepCase.
class KeepEverythingTest : public StructureChangeTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(KeepEverythingTest, AFieldChangeKeepsTriggersIndexesViewsAndStatistics)
{
    // Skipped where the sqlite3 program is not installed.
    if (::access("/usr/bin/sqlite3", X_OK) != 0)
        GTEST_SKIP() << "needs the sqlite3 program";
    const KeepCase& c = GetParam();
    file = dir.file("other-tool.db");
    sqliteCli(file, c.schema);
    bind("Access", file, c.table);
    auto& column = place<ColumnEdit>("Col", "Table1", c.field);
    // Taken before the page opens: everything but the changed table's statement and its rows.
    const Rows structure = structureBut(file, c.table);
    const Rows stats = statistics(file);
    ASSERT_FALSE(stats.empty());
    const std::string count = "SELECT count(*) FROM " + std::string(c.table);
    // Those rows are not part of structure, so at least their count is compared.
    const Rows rowCount = rows(count);

    PageColumn& p = open<PageColumn>();
    p.cboType.userPick(c.type);
    if (*c.length) {
        p.txtLen.setText("");
        p.txtLen.userType(c.length);
    }
    host.queueAnswer(mb::Yes);
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u) << ::testing::PrintToString(boxTexts());
    // Exactly one box, and it is a Yes/No question.
    EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNo | mb::Question);
    const bool strict = std::string(c.schema).find("STRICT") != std::string::npos;
    // The question speaks of STRICT exactly when the schema makes a strict table.
    EXPECT_EQ(boxTexts()[0].find("The table is STRICT") != std::string::npos, strict) << boxTexts()[0];

    // Read back through connections of their own.
    for (const auto& [name, type] : Sql(file).columns(c.table)) {
        if (name == c.field) {
            EXPECT_EQ(type, c.declared);
        }
    }
    EXPECT_EQ(structureBut(file, c.table), structure);
    EXPECT_EQ(statistics(file), stats);
    EXPECT_EQ(rows(count), rowCount);
    expectClean(file);
    // The page took the change as applied and shows the field as the database now has it.
    EXPECT_FALSE(frame->applyEnabled());
    // The field keeps its name; the page shows the type as the database now reports it, e.g. Memo
    // for a strict field declared TEXT.
    EXPECT_EQ(column.DataField(), c.field);
    EXPECT_EQ(p.cboType.Text(), c.shown);

    Sql db(file);
    // The statements run on a fresh connection, so the triggers must still fire: in the first case
    // the update and the delete each log one row, giving 2.
    db.exec(c.fires);
    EXPECT_EQ(db.rows("SELECT count(*) FROM Log")[0][0], c.result);
    EXPECT_EQ(db.rows("PRAGMA integrity_check"), (Rows{{"ok"}}));
}

// Each table has a trigger whose CREATE TRIGGER spells it in another case (SQLite keeps that
// spelling as the trigger's table name), an index created under another spelling, a view, and
// the statistics of ANALYZE; Log counts what the triggers did.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeepEverythingTest,
    ::testing::Values(
        KeepCase{"TriggersSpelledInAnotherCase",
                 "CREATE TABLE Log (Item TEXT, Note TEXT);"
                 "CREATE TABLE Stock (Id INTEGER PRIMARY KEY AUTOINCREMENT, Item VARCHAR(20) NOT NULL UNIQUE, "
                 "  Qty INTEGER DEFAULT 0 CHECK (Qty >= 0), Price DECIMAL(19,4), Twice AS (Qty * 2));"
                 "CREATE TABLE Orders (Id INTEGER PRIMARY KEY, StockId INTEGER REFERENCES Stock (Id));"
                 "CREATE INDEX ix_stock_qty ON STOCK (Qty);"
                 "CREATE TRIGGER tr_stock_qty AFTER UPDATE OF Qty ON stock "
                 "  BEGIN INSERT INTO Log VALUES (NEW.Item, 'qty'); END;"
                 "CREATE TRIGGER \"Tr_Stock_Gone\" BEFORE DELETE ON \"STOCK\" "
                 "  BEGIN INSERT INTO Log VALUES (OLD.Item, 'gone'); END;"
                 "CREATE VIEW vStock AS SELECT Item, Qty FROM stock;"
                 "INSERT INTO Stock (Item, Qty, Price) VALUES ('bolt', 4, 0.25), ('nut', 9, 0.1), "
                 "  ('Schraube ä', 2, 1.5), ('washer', 9, 0.05);"
                 "DELETE FROM Stock WHERE Item = 'washer'; DELETE FROM Log;"
                 "INSERT INTO Orders VALUES (1, 1), (2, 3);"
                 "ANALYZE;",
                 "Stock", "Item", "Text", "40", "VARCHAR(40)", "Text",
                 "UPDATE Stock SET Qty = Qty + 1 WHERE Id = 1; DELETE FROM Stock WHERE Id = 2;", "2"},
        KeepCase{"WithoutRowid",
                 "CREATE TABLE Log (Item TEXT, Note TEXT);"
                 "CREATE TABLE Parts (Code VARCHAR(10) PRIMARY KEY, Name VARCHAR(20), Qty INTEGER) WITHOUT ROWID;"
                 "CREATE INDEX ix_parts_name ON parts (Name);"
                 "CREATE TRIGGER tr_parts AFTER INSERT ON PARTS BEGIN INSERT INTO Log VALUES (NEW.Code, 'new'); END;"
                 "INSERT INTO Parts VALUES ('a1', 'Anker', 3), ('b2', 'Bügel', 5), ('c3', 'Clip', 5);"
                 "DELETE FROM Log; ANALYZE;",
                 "Parts", "Qty", "Double", "", "DOUBLE", "Double",
                 "INSERT INTO Parts VALUES ('d4', 'Dübel', 1.5);", "1"},
        KeepCase{"StrictTable",
                 "CREATE TABLE Log (Item TEXT, Note TEXT);"
                 "CREATE TABLE Stock (Id INTEGER PRIMARY KEY AUTOINCREMENT, Item TEXT NOT NULL, Qty INT, Price REAL, "
                 "  Extra ANY) STRICT;"
                 "CREATE INDEX ix_stock_item ON stock (Item);"
                 "CREATE TRIGGER tr_stock AFTER UPDATE ON STOCK BEGIN INSERT INTO Log VALUES (NEW.Item, 'upd'); END;"
                 "CREATE VIEW vStock AS SELECT Item, Qty FROM STOCK;"
                 "INSERT INTO Stock (Item, Qty, Price, Extra) VALUES ('bolt', 4, 0.25, x'00ff'), ('nut', 9, 0.1, 'x'), "
                 "  ('Mutter ö', 2, 1.5, 7);"
                 "ANALYZE;",
                 "Stock", "Qty", "Double", "", "REAL", "Double",
                 "UPDATE Stock SET Qty = 2.5 WHERE Id = 1;", "1"},
        KeepCase{"StrictTableFieldToText",
                 "CREATE TABLE Log (Item TEXT, Note TEXT);"
                 "CREATE TABLE Parts (Code TEXT PRIMARY KEY, Qty INT NOT NULL) STRICT, WITHOUT ROWID;"
                 "CREATE INDEX ix_parts_qty ON PARTS (Qty);"
                 "CREATE TRIGGER tr_parts AFTER DELETE ON parts BEGIN INSERT INTO Log VALUES (OLD.Code, 'gone'); END;"
                 "INSERT INTO Parts VALUES ('a1', 3), ('b2', 5), ('c3', 5);"
                 "ANALYZE;",
                 "Parts", "Qty", "Text", "10", "TEXT", "Memo",
                 "DELETE FROM Parts WHERE Qty = '5';", "2"}),
    [](const auto& info) { return std::string(info.param.what); });

// A strict table whose Item holds only text, so Item cannot become INTEGER, and whose Qty is
// declared INT.
const char* kStrictStock = "CREATE TABLE Stock (Id INTEGER PRIMARY KEY, Item TEXT NOT NULL, Qty INT) STRICT;"
                           "INSERT INTO Stock VALUES (1, 'bolt', 4), (2, 'nut', 9);";

TEST_F(StructureChangeTest, AStrictTableRefusesValuesItsNewTypeCannotHoldAndApplyStaysOffered)
{
    if (::access("/usr/bin/sqlite3", X_OK) != 0)
        GTEST_SKIP() << "needs the sqlite3 program";
    file = dir.file("strict.db");
    sqliteCli(file, kStrictStock);
    bind("Access", file, "Stock");
    auto& column = place<ColumnEdit>("Col", "Table1", "Item");
    const std::string original = bytesOf(file);
    PageColumn& p = open<PageColumn>();
    // A strict TEXT field reads as Memo.
    EXPECT_EQ(p.cboType.Text(), "Memo");
    p.cboName.setText("ItemNo");
    p.cboType.userPick("Long");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    // The question comes first, then the error box after Yes; the file stays byte for byte the
    // same.
    ASSERT_EQ(boxTexts(),
              (Names{"Field Item of table Stock: renamed to ItemNo, Memo -> Long; the table will be rebuilt keeping its "
                     "keys, indexes, triggers and views. The table is STRICT, which declares fields only as INTEGER, "
                     "REAL, TEXT, BLOB or ANY: the field is declared INTEGER and reads as Long."
                     "\n\nChange the database structure now?",
                     "Some values of the field 'ItemNo' cannot be stored as INTEGER; nothing was changed. Code  3421"}));
    EXPECT_EQ(bytesOf(file), original);
    // Nothing was applied: the column keeps its field and the page its edit, and Apply is
    // still offered.
    EXPECT_EQ(column.DataField(), "Item");
    EXPECT_TRUE(frame->applyEnabled());
    EXPECT_EQ(p.cboName.Text(), "ItemNo");
    EXPECT_EQ(p.cboType.Text(), "Long");

    // The developer keeps the type the values have: only the new name is applied.
    host.clearMessageBoxes();
    // Memo keeps the field TEXT, so only the rename is left to apply.
    p.cboType.userPick("Memo");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(boxTexts()[0].find("renamed to ItemNo;"), std::string::npos) << boxTexts()[0];
    EXPECT_EQ(column.DataField(), "ItemNo");
    EXPECT_FALSE(frame->applyEnabled());
    EXPECT_EQ(Sql(file).rows("SELECT Id, ItemNo, typeof(ItemNo) FROM Stock ORDER BY Id"),
              (Rows{{"1", "bolt", "text"}, {"2", "nut", "text"}}));
}

TEST_F(StructureChangeTest, AStrictTableChangesOnlyWhenTheTypeItTakesDiffers)
{
    if (::access("/usr/bin/sqlite3", X_OK) != 0)
        GTEST_SKIP() << "needs the sqlite3 program";
    file = dir.file("strict.db");
    sqliteCli(file, kStrictStock);
    bind("Access", file, "Stock");
    place<ColumnEdit>("Col", "Table1", "Qty");
    PageColumn& p = open<PageColumn>();
    const std::string original = bytesOf(file);

    // Yes/No would be declared INTEGER, which the INT field is already: nothing to change, and
    // the page shows the field as it is.
    p.cboType.userPick("Yes/No");
    frame->Apply();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(bytesOf(file), original);
    // The page shows Long, the type INTEGER reads as, and not the Yes/No that was picked.
    EXPECT_EQ(p.cboType.Text(), "Long");

    p.cboType.userPick("Single");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(boxTexts()[0].find("Long -> Single; the table will be rebuilt"), std::string::npos) << boxTexts()[0];
    EXPECT_NE(boxTexts()[0].find("declared REAL and reads as Double."), std::string::npos) << boxTexts()[0];
    // The third column is now REAL, and its stored values turned real: 4 became 4.0.
    EXPECT_EQ(Sql(file).columns("Stock")[2], (std::pair<std::string, std::string>{"Qty", "REAL"}));
    EXPECT_EQ(Sql(file).rows("SELECT Qty, typeof(Qty) FROM Stock ORDER BY Id"),
              (Rows{{"4.0", "real"}, {"9.0", "real"}}));
    EXPECT_EQ(p.cboType.Text(), "Double");

    // Currency is REAL too: applied once, it is not applied again.
    const std::string changed = bytesOf(file);
    host.clearMessageBoxes();
    p.cboType.userPick("Currency");
    frame->Apply();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(bytesOf(file), changed);
    EXPECT_FALSE(frame->applyEnabled());
}

TEST_F(StructureChangeTest, AFieldAddedToAStrictTableGetsATypeItTakes)
{
    if (::access("/usr/bin/sqlite3", X_OK) != 0)
        GTEST_SKIP() << "needs the sqlite3 program";
    file = dir.file("strict.db");
    sqliteCli(file, kStrictStock);
    bind("Access", file, "Stock");
    // Placed on an empty field, so the name typed is that of a new field.
    auto& column = place<ColumnEdit>("Col", "Table1", "");
    PageColumn& p = open<PageColumn>();
    p.cboName.setText("Born");
    p.cboType.userPick("Date/Time");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    ASSERT_EQ(boxTexts(), (Names{"Field Born of table Stock: new, Date/Time; it is added at the end of the table. The "
                                 "table is STRICT, which declares fields only as INTEGER, REAL, TEXT, BLOB or ANY: the "
                                 "field is declared TEXT and reads as Memo.\n\nChange the database structure now?"}));
    // The new field comes last and is declared TEXT, the strict type chosen for Date/Time.
    EXPECT_EQ(Sql(file).columns("Stock").back(), (std::pair<std::string, std::string>{"Born", "TEXT"}));
    EXPECT_EQ(column.DataField(), "Born");
    EXPECT_EQ(p.cboType.Text(), "Memo");
    expectClean(file);
}

TEST_F(StructureChangeTest, AFailureAfterTheStatisticsWereRestoredLeavesThemAsTheyWere)
{
    if (::access("/usr/bin/sqlite3", X_OK) != 0)
        GTEST_SKIP() << "needs the sqlite3 program";
    file = dir.file("stats.db");
    sqliteCli(file, "CREATE TABLE Stock (Id INTEGER PRIMARY KEY, Item VARCHAR(20) UNIQUE, Qty INTEGER);"
                    "CREATE INDEX ix_qty ON stock (Qty);"
                    "INSERT INTO Stock (Item, Qty) VALUES ('a', 1), ('b', 1), ('c', 2); ANALYZE;");
    bind("Access", file, "Stock");
    auto& column = place<ColumnEdit>("Col", "Table1", "Item");
    const std::string original = bytesOf(file);
    // Throws at the step reported as statistics restored, in the middle of the rebuild; cleared
    // right after Apply so that no later test meets it.
    StructureMaintenance::setRebuildStepHook([](const std::string& step) {
        if (step == "statistics restored")
            throw Error(err::EngineFailure, "disk gone");
    });
    PageColumn& p = open<PageColumn>();
    p.txtLen.setText("");
    p.txtLen.userType("30");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    StructureMaintenance::setRebuildStepHook({});
    // The question, then the error box with the hook's text and its code.
    ASSERT_EQ(host.messageBoxes().size(), 2u) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(boxTexts()[1], "disk gone Code  3000");
    // The whole file is byte for byte the same, so the rebuild was undone together with its
    // statistics.
    EXPECT_EQ(bytesOf(file), original);
    // Still the original statistics: 3 rows, and on average 2 rows per Qty value (1, 1, 2) or 1
    // per unique Item.
    EXPECT_EQ(statistics(file), (Rows{{"Stock", "ix_qty", "3 2"}, {"Stock", "sqlite_autoindex_Stock_1", "3 1"}}));
    EXPECT_TRUE(frame->applyEnabled());
    EXPECT_EQ(column.DataField(), "Item");
}

TEST_F(StructureChangeTest, ARenamedTableTakesItsStatisticsAlong)
{
    if (::access("/usr/bin/sqlite3", X_OK) != 0)
        GTEST_SKIP() << "needs the sqlite3 program";
    file = dir.file("stats.db");
    sqliteCli(file, "CREATE TABLE Stock (Id INTEGER PRIMARY KEY, Item VARCHAR(20) UNIQUE, Qty INTEGER);"
                    "CREATE INDEX ix_qty ON stock (Qty);"
                    "CREATE TABLE Other (A INTEGER UNIQUE);"
                    "INSERT INTO Stock (Item, Qty) VALUES ('a', 1), ('b', 1), ('c', 2);"
                    "INSERT INTO Other VALUES (1), (2); ANALYZE;");
    // Two handles on the same file under two spellings; MoveTable moves the table, named here in
    // lower case, from one handle to the other as Goods.
    auto db = DBEngine::OpenDatabase(file);
    auto same = DBEngine::OpenDatabase(dir.dir() + "/./stats.db");
    StructureMaintenance::MoveTable(*db, "stock", *same, "Goods");
    db->Close();
    same->Close();
    // Stock's statistics follow the new name, including the automatic index that is now
    // sqlite_autoindex_Goods_1, and Other's stay as they were.
    EXPECT_EQ(statistics(file), (Rows{{"Goods", "ix_qty", "3 2"},
                                      {"Goods", "sqlite_autoindex_Goods_1", "3 1"},
                                      {"Other", "sqlite_autoindex_Other_1", "2 1"}}));
    EXPECT_EQ(Sql(file).rows("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              (Rows{{"ix_qty"}, {"sqlite_autoindex_Goods_1"}, {"sqlite_autoindex_Other_1"}}));
    expectClean(file);
}

} // namespace
} // namespace qvkm
