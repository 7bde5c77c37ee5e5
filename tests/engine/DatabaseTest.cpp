/*
 * Tests the engine's whole-database operations, each in the fixture's own temporary folder. They
 * cover opening and creating files and the error numbers those raise, listing tables and queries,
 * and creating fields and reading their types back. They also cover changing structure, running
 * action statements and copying tables, including from files another program wrote. Most tests
 * start from the five-row Clients database that clients() builds. Failure cases sit in tables of a
 * lambda and its expected number, each run through errorOf, which gives 0 when nothing is thrown.
 * Declared types are checked with declaredType, which reads SQLite's schema on a separate
 * read-only handle and not through the engine.
 */
#include "EngineFixture.h"

#include "quorvex/engine/FieldType.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

using namespace qvkm;
using qvkm::test::EngineTest;
using qvkm::test::errorOf;

namespace {

using DatabaseTest = EngineTest;

std::string declaredType(const std::string& file, const std::string& table, const std::string& column)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT type FROM pragma_table_info(?1) WHERE name = ?2", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, column.c_str(), -1, SQLITE_TRANSIENT);
    // A column declared with no type reports an empty text here, which is why Victim.X reads back
    // as "".
    std::string out = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "?";
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

TEST_F(DatabaseTest, OpeningAndCreatingFailWithTheirNumbers)
{
    {
        // The stream is a temporary, so it is closed and flushed at the end of the statement,
        // before any case opens the file. The text is long enough to fill a header read, so the
        // open fails with 3343 rather than for a short file.
        std::ofstream(path("junk.db")) << "this is not a database file, it is long enough to be read as a header.....";
    }
    // Leaves a real database on disk and closes it, so the cases can open it and can try to create
    // over it.
    clients("exists.db")->Close();
    struct Case {
        std::function<void()> f;
        int error;
    };
    // Situations that match share a number. A missing folder gives 3044 both on open and on
    // create, and each NUL-cut name gives 3055 even when the cut-off part names a file that
    // exists.
    const Case cases[] = {
        {[&] { DBEngine::OpenDatabase(path("missing.db")); }, 3024},
        {[&] { DBEngine::OpenDatabase(path("nofolder/x.db")); }, 3044},
        {[&] { DBEngine::OpenDatabase(path("junk.db")); }, 3343},
        {[&] { DBEngine::CreateDatabase(path("exists.db")); }, 3204},
        {[&] { DBEngine::CreateDatabase(path("nofolder/x.db")); }, 3044},
        {[&] { DBEngine::OpenDatabase(path("exists.db"), false, false, "dBASE IV;"); }, 3170},
        {[&] { DBEngine::OpenDatabase(path("exists.db"), false, false, "Text;"); }, 3170},
        // An ODBC connect string goes to the server backend: no such data source.
        {[&] { DBEngine::OpenDatabase(path("exists.db"), false, false, "ODBC;DSN=qv_no_such_source"); }, 3024},
        {[&] { DBEngine::CreateDatabase("ODBC;DSN=qv_no_such_source"); }, 3170},
        // A NUL inside a name would end it early, at another file (here one that exists).
        {[&] { DBEngine::OpenDatabase(path("exists.db") + std::string("\0.bak", 5)); }, 3055},
        {[&] { DBEngine::OpenDatabase(path("exists.db") + std::string("\0", 1), false, true); }, 3055},
        {[&] { DBEngine::CreateDatabase(path("made.db") + std::string("\0.tmp", 5)); }, 3055},
        {[&] { DBEngine::OpenDatabase(path("exists.db"), false, false, std::string("ODBC;DSN=x\0;", 12)); }, 3001},
    };
    // SCOPED_TRACE(i) tags a failure with the case's index, because a lambda has nothing printable
    // to identify it.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(errorOf(cases[i].f), cases[i].error);
    }
    // Neither the failed open of missing.db nor the NUL-cut create of made.db left a file behind.
    EXPECT_FALSE(std::filesystem::exists(path("missing.db"))); // opening never creates
    EXPECT_FALSE(std::filesystem::exists(path("made.db")));
    // With true as its third argument the database still opens and reports the path it was given,
    // but it refuses the DELETE with 3027.
    auto db = DBEngine::OpenDatabase(path("exists.db"), false, true, "Access");
    EXPECT_EQ(db->Name(), path("exists.db"));
    EXPECT_EQ(errorOf([&] { db->Execute("DELETE FROM Clients"); }), 3027);
}

TEST_F(DatabaseTest, TableDefsListTablesInOrderWithSystemTablesMarked)
{
    auto db = clients();
    db->Execute("CREATE TABLE Zeta (ID INTEGER PRIMARY KEY AUTOINCREMENT, X TEXT)");
    db->Execute("CREATE VIEW Marked AS SELECT * FROM Clients WHERE DEL IS NOT NULL");
    auto defs = db->TableDefs();
    std::vector<std::string> user;
    int system = 0;
    for (int i = 0; i < defs->Count(); ++i) {
        auto t = defs->Item(i);
        // A table counts as a system table when any bit of this mask is set in its attributes.
        // Every other table goes to the user list in the order TableDefs gives them.
        if ((static_cast<std::uint32_t>(t->Attributes()) & 0x80000002u) != 0)
            ++system;
        else
            user.push_back(t->Name());
    }
    // The view Marked is left out of TableDefs. It appears only in QueryDefs, as the checks below
    // confirm.
    EXPECT_EQ(user, (std::vector<std::string>{"Clients", "Zeta"}));
    // The AUTOINCREMENT on Zeta makes SQLite create sqlite_sequence, so at least one system table
    // is always present.
    EXPECT_GE(system, 1); // sqlite_sequence
    // Lookup by name ignores case: "clients" finds Clients and returns the stored spelling.
    EXPECT_EQ(defs->Item("clients")->Name(), "Clients");
    EXPECT_EQ(errorOf([&] { defs->Item("Nope"); }), 3265);
    // An index out of range fails with the same 3265 as an unknown name.
    EXPECT_EQ(errorOf([&] { defs->Item(99); }), 3265);
    EXPECT_EQ(errorOf([&] { defs->Item("Marked"); }), 3265); // a query is not a table
    auto queries = db->QueryDefs();
    ASSERT_EQ(queries->Count(), 1);
    EXPECT_EQ(queries->Item(0)->Name(), "Marked");
    EXPECT_EQ(errorOf([&] { queries->Item("Clients"); }), 3265);
}

TEST_F(DatabaseTest, CreatedFieldsRoundTripTheirTypesAndSizes)
{
    auto db = DBEngine::CreateDatabase(path("t.db"));
    struct Case {
        const char* name;
        int type;
        int size;
        int size_read;
        const char* declared;
    };
    // Each case gives a name, a type code, the size asked for, the size read back and the type
    // SQLite should store. Fixed types ask for 0 and read back their width, for example dbLong
    // reads 4. Text asks for 30 and is stored as VARCHAR(30). Memo and long binary read back 0.
    const Case cases[] = {
        {"YN", dbBoolean, 0, 1, "BOOLEAN"},    {"B", dbByte, 0, 1, "TINYINT"},
        {"I", dbInteger, 0, 2, "SMALLINT"},    {"L", dbLong, 0, 4, "INTEGER"},
        {"C", dbCurrency, 0, 8, "DECIMAL(19,4)"}, {"S", dbSingle, 0, 4, "SINGLE"},
        {"D", dbDouble, 0, 8, "DOUBLE"},       {"DT", dbDate, 0, 8, "DATETIME"},
        {"T", dbText, 30, 30, "VARCHAR(30)"},  {"O", dbLongBinary, 0, 0, "BLOB"},
        {"M", dbMemo, 0, 0, "TEXT"},
    };
    auto t = db->CreateTableDef("All Types");
    for (const auto& c : cases)
        t->Fields()->Append(t->CreateField(c.name, c.type, c.size));
    // Appending the definition is the step that creates the table in the file. Closing and
    // reopening makes the checks below read from the file and not from memory.
    db->TableDefs()->Append(t);
    db->Close();
    auto again = DBEngine::OpenDatabase(path("t.db"));
    auto fields = again->TableDefs()->Item("All Types")->Fields();
    // Fields come back in the order they were appended, so field i is checked against cases[i].
    ASSERT_EQ(fields->Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < fields->Count(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fields->Item(i)->Name(), c.name);
        EXPECT_EQ(fields->Item(i)->Type(), c.type);
        EXPECT_EQ(fields->Item(i)->Size(), c.size_read);
        EXPECT_EQ(declaredType(path("t.db"), "All Types", c.name), c.declared);
    }
}

TEST_F(DatabaseTest, StructureChangesAndTheirErrors)
{
    auto db = clients();
    auto defs = db->TableDefs();
    auto t = defs->Item("Clients");
    // Renaming a field keeps its position and its data.
    t->Fields()->Item("Name")->setName("FullName");
    // A rename changes the field in place: Name stayed at index 1 and its row data survives, as
    // the query below shows.
    EXPECT_EQ(t->Fields()->Item(1)->Name(), "FullName");
    defs->Refresh();
    EXPECT_EQ(defs->Item("Clients")->Fields()->Item(1)->Name(), "FullName");
    // This recordset stays open until the table is deleted near the end of the test.
    auto rs = db->OpenRecordset("SELECT FullName FROM Clients WHERE ID = 3");
    EXPECT_EQ(rs->Fields("FullName")->Value().toString(), "O'Brien");
    // Appending a field to a stored table adds a column at the end.
    t = defs->Item("Clients");
    // Appending to a table already stored adds a column at the end, declared VARCHAR(5) for a text
    // size of 5.
    t->Fields()->Append(t->CreateField("Extra", dbText, 5));
    EXPECT_EQ(declaredType(path("clients.db"), "Clients", "Extra"), "VARCHAR(5)");
    // Renaming the table.
    t->setName("Customers");
    defs->Refresh();
    EXPECT_EQ(errorOf([&] { defs->Item("Clients"); }), 3265);
    // Eight fields: the seven Clients columns plus Extra.
    EXPECT_EQ(defs->Item("Customers")->Fields()->Count(), 8);

    struct Case {
        std::function<void()> f;
        int error;
    };
    // The table has no fields, so appending it fails with 3264.
    auto empty = db->CreateTableDef("Empty");
    // Bad names fail with 3125 and the unknown type code 9 with 3259. Renaming ID to the existing
    // name Born fails with 3191. A second Customers table fails with 3010.
    const Case cases[] = {
        {[&] { db->CreateTableDef("a.b"); }, 3125},
        {[&] { defs->Item("Customers")->CreateField("x!y", dbText, 5); }, 3125},
        {[&] { defs->Item("Customers")->CreateField("ok", 9, 5); }, 3259},
        {[&] { defs->Item("Customers")->Fields()->Item("ID")->setName("Born"); }, 3191},
        {[&] { defs->Append(empty); }, 3264},
        {[&] { defs->Delete("Nope"); }, 3265},
        {[&] {
             auto dup = db->CreateTableDef("Customers");
             dup->Fields()->Append(dup->CreateField("A", dbLong, 0));
             defs->Append(dup);
         },
         3010},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(errorOf(cases[i].f), cases[i].error);
    }
    // The open recordset is closed before its table is deleted.
    rs->Close();
    defs->Delete("Customers");
    // A deleted table fails to open with 3078, the same number Execute gives for a table that does
    // not exist.
    EXPECT_EQ(errorOf([&] { db->OpenRecordset("Customers"); }), 3078);
}

TEST_F(DatabaseTest, ExecuteCountsRowsAndMapsErrors)
{
    auto db = clients();
    // The engine accepts DELETE * with a bracketed name. Rows 2 and 5 carry '*' in DEL, so two
    // rows go.
    EXPECT_EQ(db->Execute("DELETE * FROM [Clients]  WHERE DEL IS NOT NULL"), 2);
    EXPECT_EQ(db->RecordsAffected(), 2);
    // A double-quoted string, & concatenation and a #date# literal are all accepted. With row 2
    // gone and Clark born in 1999, only Adams (1970) and O'Brien (1980) match, giving 2.
    EXPECT_EQ(db->Execute("UPDATE Clients SET Notes = \"x\" & [Name] WHERE [Born] < #1/1/1990#"), 2);
    auto rs = db->OpenRecordset("SELECT Notes FROM Clients WHERE ID = 3");
    EXPECT_EQ(rs->Fields("Notes")->Value().toString(), "xO'Brien");
    struct Case {
        const char* sql;
        int error;
    };
    // Execute refuses a SELECT with 3065, a repeated key with 3022, a missing NOT NULL Name with
    // 3314, an unknown column with 3061 and two statements at once with 3142.
    const Case cases[] = {
        {"DELETE FROM Nowhere", 3078},
        {"SELECT * FROM Clients", 3065},
        {"INSERT INTO Clients (ID, Name) VALUES (1, 'dup')", 3022},
        {"INSERT INTO Clients (ID) VALUES (77)", 3314},
        {"UPDATE Clients SET Nope = 1", 3061},
        {"DELETE FROM Clients WHERE ID = 1; DELETE FROM Clients", 3142},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf([&] { db->Execute(c.sql); }), c.error);
    }
    // Five rows less the two deleted leaves 3. Not even the first half of the two-statement case
    // ran.
    EXPECT_EQ(db->OpenRecordset("Clients")->RecordCount(), 3); // the refused statements changed nothing
}

TEST_F(DatabaseTest, InsertSelectMapsByNameAndSelectIntoKeepsDeclaredTypes)
{
    auto db = clients();
    db->Execute("CREATE TABLE Copy (Amount DECIMAL(19,4), ID INTEGER, Label VARCHAR(20))");
    // Columns are matched by name, not by position. Copy lists Amount, ID, Label, while the SELECT
    // gives ID, Amount and Name AS Label, and row 1 still lands as Adams with 10.5.
    EXPECT_EQ(db->Execute("INSERT INTO [Copy] SELECT [Clients].[ID],[Clients].[Amount],[Clients].[Name] AS [Label] "
                          "FROM [Clients]"),
              5);
    auto rs = db->OpenRecordset("SELECT * FROM Copy WHERE ID = 1");
    EXPECT_EQ(rs->Fields("Label")->Value().toString(), "Adams");
    EXPECT_EQ(rs->Fields("Amount")->Value().toCurrency(), Currency::fromDouble(10.5));
    rs->Close();

    // From another file, and inside one file.
    clients("other.db")->Close();
    // IN names the file to read from. The next line adds an empty connect string, and both copy
    // all 5 rows.
    EXPECT_EQ(db->Execute("SELECT * INTO [Moved] FROM [Clients] IN '" + path("other.db") + "'"), 5);
    EXPECT_EQ(db->Execute("SELECT * INTO [Moved2] FROM [Clients] IN '" + path("other.db") + "' ''"), 5);
    // IDs 4 and 5 pass ID > 3, so 2 rows are copied, and Few has only the 2 named fields.
    EXPECT_EQ(db->Execute("SELECT ID, Name INTO [Few] FROM [Clients] WHERE ID > 3"), 2);
    // The copy keeps the source's declared types, not the types SQLite would derive for a bare
    // CREATE TABLE AS.
    EXPECT_EQ(declaredType(path("clients.db"), "Moved", "Born"), "DATETIME");
    EXPECT_EQ(declaredType(path("clients.db"), "Moved", "Name"), "VARCHAR(20)");
    EXPECT_EQ(db->TableDefs()->Item("Moved")->Fields()->Item("Amount")->Type(), dbCurrency);
    EXPECT_EQ(db->TableDefs()->Item("Few")->Fields()->Count(), 2);
    struct Case {
        std::string sql;
        int error;
    };
    // Copying onto an existing table fails with 3010, a missing source table with 3078 and a
    // missing file with 3024. A dBASE IV connect string fails with 3170, as it does on open.
    const Case cases[] = {
        {"SELECT * INTO [Moved] FROM [Clients]", 3010},
        {"SELECT * INTO [X] FROM [Nope] IN '" + path("other.db") + "'", 3078},
        {"SELECT * INTO [X] FROM [Clients] IN '" + path("none.db") + "'", 3024},
        {"SELECT * INTO [X] FROM [Clients] IN '" + dir_.string() + "' 'dBASE IV;'", 3170},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf([&] { db->Execute(c.sql); }), c.error);
    }
}

// SQLite reports a declared type without its quotes: in a file another tool wrote, a type may
// hold any text. Copying such a table (a snapshot, SELECT INTO, a SELECT INTO from another file)
// keeps each type as the same text and runs nothing that the text says.
TEST_F(DatabaseTest, DeclaredTypesOfAFileAreCopiedAsTextNeverAsSql)
{
    const std::string file = path("other.db"), script = path("make.sql");
    struct Column {
        const char* name;
        const char* written; // in the sqlite3 program's CREATE TABLE
        const char* type;    // as SQLite reports it
    };
    // Each column gives the text written into the script and the type SQLite reports once it drops
    // the quotes. Columns A and B carry SQL that would do harm if it were ever run.
    const Column columns[] = {
        {"A", "\"x\"\"); DROP TABLE Victim; --\"", "x\"); DROP TABLE Victim; --"},
        {"B", "[y) NOT NULL, Z TEXT); --]", "y) NOT NULL, Z TEXT); --"},
        {"C", "\"NOT NULL\"", "NOT NULL"},
        {"D", "VARCHAR(10)", "VARCHAR(10)"},
        {"E", "\"Größe (cm)\"", "Größe (cm)"},
        {"F", "NUMERIC( 19, 4 )", "NUMERIC( 19, 4 )"},
        {"G", "UNSIGNED BIG INT", "UNSIGNED BIG INT"},
        {"H", "`CHECK`", "CHECK"},
    };
    {
        std::ofstream sql(script);
        // Victim is a marker: if any type text were run as SQL, it would be dropped, or a table Z
        // would appear.
        sql << "CREATE TABLE Victim (X);\nCREATE TABLE T (";
        for (std::size_t i = 0; i < std::size(columns); ++i)
            sql << (i ? ", " : "") << columns[i].name << " " << columns[i].written;
        sql << ");\nINSERT INTO T VALUES (1, NULL, NULL, 'd', 'e', 2.5, 7, 'h');\n";
    }
    // The file is written by the sqlite3 command-line program through the shell, outside the
    // engine, so the test needs that program available.
    ASSERT_EQ(std::system(("sqlite3 '" + file + "' < '" + script + "'").c_str()), 0);
    // Confirms the file really holds the odd types before the engine touches it.
    for (const Column& c : columns)
        ASSERT_EQ(declaredType(file, "T", c.name), c.type);

    auto other = DBEngine::OpenDatabase(file);
    auto snap = other->OpenRecordset("SELECT * FROM T", dbOpenSnapshot);
    // MoveLast makes RecordCount cover every row of the snapshot.
    snap->MoveLast();
    EXPECT_EQ(snap->RecordCount(), 1);
    EXPECT_EQ(snap->Fields()->Count(), static_cast<int>(std::size(columns)));
    EXPECT_EQ(snap->Fields("D")->Value().toString(), "d");
    snap->Close();
    // Copies inside the same file here, then from another file at the SELECT INTO below. Both
    // declared types are compared afterwards.
    EXPECT_EQ(other->Execute("SELECT * INTO [Copy] FROM [T]"), 1);
    other->Close();
    auto db = clients();
    EXPECT_EQ(db->Execute("SELECT * INTO [Moved] FROM [T] IN '" + file + "'"), 1);
    db->Close();
    for (const Column& c : columns) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(declaredType(file, "Copy", c.name), c.type);
        EXPECT_EQ(declaredType(path("clients.db"), "Moved", c.name), c.type);
    }
    // Victim is still there, with its untyped X.
    EXPECT_EQ(declaredType(file, "Victim", "X"), "");
    // No table Z was created from B's type text.
    EXPECT_EQ(declaredType(file, "Z", "Z"), "?");

    // Kept as written: type words with a size; quoted: everything else.
    EXPECT_EQ(FieldType::declarationSql("DOUBLE PRECISION"), "DOUBLE PRECISION");
    // A size may hold signed and fractional numbers and is still kept as written.
    EXPECT_EQ(FieldType::declarationSql("DECIMAL(-1, +2.5)"), "DECIMAL(-1, +2.5)");
    EXPECT_EQ(FieldType::declarationSql("INT DEFAULT 5"), "\"INT DEFAULT 5\"");
    EXPECT_EQ(FieldType::declarationSql("INT) --"), "\"INT) --\"");
    EXPECT_EQ(FieldType::declarationSql("VARCHAR(10) COLLATE"), "\"VARCHAR(10) COLLATE\"");
    // A second parenthesized group no longer looks like a type with a size, so the whole text is
    // quoted.
    EXPECT_EQ(FieldType::declarationSql("VARCHAR(10)(2)"), "\"VARCHAR(10)(2)\"");
}

TEST_F(DatabaseTest, TablesOfOtherToolsGetSensibleTypeCodes)
{
    struct Case {
        const char* file;
        const char* table;
        const char* field;
        int type;
        int size;
    };
    // The type codes and sizes the engine derives for the declared types in these sample files.
    const Case cases[] = {
        {"Chinook_Sqlite.sqlite", "Album", "AlbumId", dbLong, 4},
        {"Chinook_Sqlite.sqlite", "Album", "Title", dbText, 160},
        {"Chinook_Sqlite.sqlite", "Invoice", "InvoiceDate", dbDate, 8},
        {"Chinook_Sqlite.sqlite", "Invoice", "Total", dbCurrency, 8},
        {"Chinook_Sqlite.sqlite", "Track", "UnitPrice", dbCurrency, 8},
        {"northwind.db", "Categories", "Picture", dbLongBinary, 0},
        {"northwind.db", "Categories", "Description", dbMemo, 0},
        {"northwind.db", "Employees", "BirthDate", dbDate, 8},
        {"northwind.db", "Order Details", "UnitPrice", dbDouble, 8},
        {"northwind.db", "Order Details", "Discount", dbDouble, 8},
    };
    // One open database per sample. Using operator[] inserts an empty pointer the first time a
    // file is seen, which triggers the copy and open just below.
    std::map<std::string, std::shared_ptr<Database>> dbs;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.field);
        auto& db = dbs[c.file];
        if (!db)
            db = DBEngine::OpenDatabase(copySample(c.file));
        auto f = db->TableDefs()->Item(c.table)->Fields()->Item(c.field);
        EXPECT_EQ(f->Type(), c.type);
        EXPECT_EQ(f->Size(), c.size);
    }
    auto nw = dbs["northwind.db"];
    // A view that reads one table by its field names is updatable through that table; a view
    // over a join opens as a read-only snapshot. A row of a typed table reads in its types.
    auto view = nw->OpenRecordset("[Current Product List]");
    EXPECT_GT(view->RecordCount(), 0);
    // A view over one table by its field names can be updated. The joined view further on cannot.
    EXPECT_TRUE(view->Updatable());
    auto joined = nw->OpenRecordset("[Alphabetical list of products]");
    EXPECT_GT(joined->RecordCount(), 0);
    EXPECT_FALSE(joined->Updatable());
    auto emp = nw->OpenRecordset("SELECT * FROM Employees ORDER BY EmployeeID");
    // Values arrive typed by the field's code: BirthDate as Date, EmployeeID as Long and
    // Invoice.Total as Currency.
    EXPECT_EQ(emp->Fields("BirthDate")->Value().type(), VarType::Date);
    EXPECT_EQ(emp->Fields("EmployeeID")->Value().type(), VarType::Long);
    auto inv = dbs["Chinook_Sqlite.sqlite"]->OpenRecordset("Invoice");
    EXPECT_EQ(inv->Fields("Total")->Value().type(), VarType::Currency);
}

} // namespace
