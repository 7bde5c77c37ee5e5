/*
 * Tests the property page that edits a Table control's binding (control bar, the five enable
 * flags, connection, database name and record source) and the structure work it does on apply. A
 * fixture builds a form with two bars and a table on the second, opens a page frame for that
 * table, and drives the page's controls through user-style calls. A headless host records the
 * message boxes, file dialogs and mouse pointer, and hands back answers the test queued
 * beforehand. Each test sets the Table's properties first and then opens the page, so the page
 * loads from them. RebuildTable and Apply then act on real SQLite files made in a scratch folder,
 * which are checked afterwards through Sql.
 */
#include "design/DesignFixture.h"

#include "quorvex/design/FormatRules.h"
#include "quorvex/design/PageFrame.h"
#include "quorvex/design/PageTable.h"
#include "support/FormBuilder.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace qvkm {
namespace {

using designtest::makeDb;
using designtest::Scratch;
using designtest::Sql;
using Columns = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// Runs f and returns the number of the Error it throws, or 0 when f returns normally; exceptions
// of any other type are not caught and reach the test.
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// Collects a combo box's list items in index order, so a list holding "", "Bar1" and "Bar2" gives
// exactly those three strings, which tests compare whole.
Names entries(const ComboBox& c)
{
    Names out;
    for (int i = 0; i < c.ListCount(); ++i)
        out.push_back(c.List(i));
    return out;
}

// Every test gets a form in design mode holding bar Bar1 with a Help command button, bar Bar2, and
// Table1 placed on Bar2.
class PageTableTest : public ::testing::Test {
protected:
    PageTableTest()
    {
        b.form().setUserMode(false);
        b.bar("Bar1");
        // The command button on Bar1 does not appear in the page's bar list (the first test
        // expects only "", "Bar1" and "Bar2"), so the list holds bars, not every control.
        b.place(std::make_unique<PlainControl<CommandButton>>("CommandButton"), "Help", -1, {});
        b.bar("Bar2");
        // tableExt points into the form owned by b and stays valid as long as b lives.
        tableExt = &b.table("Table1", "Bar2");
    }
    // The Table behind the extender: tests set its properties before open() so the page loads
    // them, and read them after an apply to see what the page wrote.
    Table& table() { return test::control<Table>(*tableExt); }
    // Writes the three binding properties straight onto the Table, not through the page; an
    // already open page sees them only after frame->setSelection is called again, as the fallback
    // test does.
    void bind(const std::string& connect, const std::string& db, const std::string& source)
    {
        table().setConnect(connect);
        table().setDatabaseName(db);
        table().setRecordSource(source);
    }
    // Opens a new frame for the table, replacing and destroying any earlier one, and keeps the
    // PageTable found in it; looping tests call it per case so each case starts from freshly
    // loaded properties.
    PageTable& open()
    {
        frame = PageFrame::openFor(*tableExt);
        page = frame->find<PageTable>();
        return *page;
    }
    // The page's texts as the developer would leave them.
    void enter(const std::string& connect, const std::string& db, const std::string& source)
    {
        // The connection is picked first because a pick empties the database name and the record
        // source (see ChoosingAConnectionEmptiesTheBinding); setting those two afterwards keeps
        // them.
        page->cboConnect.userPick(connect);
        page->txtDatabaseName.setText(db);
        page->cboRecordSource.setText(source);
    }
    // Texts of the message boxes the host has recorded since its last clearMessageBoxes, in the
    // order shown.
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> out;
        for (auto& m : host.messageBoxes())
            out.push_back(m.text);
        return out;
    }

    // Members are destroyed in reverse order: frame goes first, then the form in b that tableExt
    // points into, then the scratch folder and last the host.
    HeadlessHost host;
    Scratch dir;
    test::FormBuilder b;
    Extender* tableExt = nullptr;
    std::unique_ptr<PageFrame> frame;
    PageTable* page = nullptr;
};

// ---- Loading and editing --------------------------------------------------------------------

TEST_F(PageTableTest, LoadsTheTablesProperties)
{
    table().setEnableDel(false);
    table().setEnableErase(false);
    bind("dBASE IV;", "/data", "orders");
    PageTable& p = open();
    // The bar list starts with an empty entry and then the bars; the shown text is the Table's
    // current bar, Bar2.
    EXPECT_EQ(entries(p.cboControlBar), (Names{"", "Bar1", "Bar2"}));
    EXPECT_EQ(p.cboControlBar.Text(), "Bar2");
    // Flags never touched load as 1, while the two set false above load as 0.
    EXPECT_EQ(p.chkEnableAdd.Value(), 1);
    EXPECT_EQ(p.chkEnableEdit.Value(), 1);
    EXPECT_EQ(p.chkEnableDel.Value(), 0);
    EXPECT_EQ(p.chkEnableRecall.Value(), 1);
    EXPECT_EQ(p.chkEnableErase.Value(), 0);
    // A known label such as "dBASE IV;" selects one of the 21 fixed list entries instead of adding
    // one.
    EXPECT_EQ(p.cboConnect.ListCount(), 21);
    EXPECT_EQ(p.cboConnect.Text(), "dBASE IV;");
    EXPECT_EQ(p.txtDatabaseName.Text(), "/data");
    EXPECT_TRUE(p.txtDatabaseName.Enabled()); // a name may be typed
    EXPECT_EQ(p.cboRecordSource.Text(), "orders");
    // Loading is not an edit, and record sources are read only when the combo gets the focus, so
    // both stay false.
    EXPECT_FALSE(p.Changed());
    EXPECT_FALSE(p.SourcesLoaded());
    EXPECT_TRUE(host.messageBoxes().empty());
}

// A bar name not on the form selects index 0, the empty entry, and a connect string the list does
// not know shows as "Access".
TEST_F(PageTableTest, UnknownLinksAndConnectionsFallBackToTheFirstEntry)
{
    table().setControlBar("Bar9");
    bind("Paradox 9;", "", "");
    PageTable& p = open();
    EXPECT_EQ(p.cboControlBar.ListIndex(), 0);
    EXPECT_EQ(p.cboConnect.Text(), "Access");

    // A full ODBC connect string is kept, not replaced by "Access".
    bind("ODBC;DSN=Sales;UID=ann", "", "Orders");
    // setSelection reloads the open page from the Table without making a new frame.
    frame->setSelection({tableExt});
    EXPECT_EQ(p.cboConnect.Text(), "ODBC;DSN=Sales;UID=ann");
    // An ODBC string outside the list is added as one extra entry (21 becomes 22); rebinding to a
    // listed label brings the count back to 21.
    EXPECT_EQ(p.cboConnect.ListCount(), 22);
    bind("Access", "", "");
    frame->setSelection({tableExt});
    EXPECT_EQ(p.cboConnect.ListCount(), 21);
}

// Each entry is one kind of edit; the table is rebound and a fresh page opened per entry, so edits
// do not accumulate and Apply must be disabled before each edit and enabled after it.
TEST_F(PageTableTest, EveryEditMarksThePageChanged)
{
    const std::vector<std::pair<const char*, std::function<void(PageTable&)>>> edits{
        {"check box", [](PageTable& p) { p.chkEnableRecall.userClick(); }},
        {"control bar", [](PageTable& p) { p.cboControlBar.userPick("Bar1"); }},
        {"record source typed", [](PageTable& p) { p.cboRecordSource.userType("x"); }},
        {"record source picked",
         [](PageTable& p) {
             p.cboRecordSource.SetFocus(); // fills the list (empty: the database does not exist)
             // The item is added after the focus filled the list, so the pick has something to
             // choose.
             p.cboRecordSource.AddItem("Orders");
             p.cboRecordSource.userPick("Orders");
         }},
        {"connection", [](PageTable& p) { p.cboConnect.userPick("Text;"); }},
    };
    for (auto& [what, edit] : edits) {
        bind("Access", "/data/shop.db", "Orders");
        PageTable& p = open();
        ASSERT_FALSE(frame->applyEnabled());
        edit(p);
        EXPECT_TRUE(p.Changed()) << what;
        EXPECT_TRUE(frame->applyEnabled()) << what;
    }
}

TEST_F(PageTableTest, ChoosingAConnectionEmptiesTheBinding)
{
    bind("Access", "/data/shop.db", "Orders");
    PageTable& p = open();
    // The item added here shows that a connection pick empties the list itself, not only its text.
    p.cboRecordSource.AddItem("Orders");
    p.cboConnect.userPick("dBASE IV;");
    EXPECT_EQ(p.txtDatabaseName.Text(), "");
    EXPECT_EQ(p.cboRecordSource.ListCount(), 0);
    EXPECT_EQ(p.cboRecordSource.Text(), "");
}

// ---- The file dialog ------------------------------------------------------------------------

struct DialogCase {
    const char* connection;
    const char* chosen;
    const char* filter;
    const char* title;
    const char* databaseName;
    const char* recordSource;
};

// Runs the PageTableTest fixture once per DialogCase.
class FileDialogTest : public PageTableTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(FileDialogTest, ProposesDatabaseAndRecordSource)
{
    const DialogCase& c = GetParam();
    // The record source "old" shows the dialog's result replacing it, including with "" for
    // formats whose whole file is the database.
    bind(c.connection, "", "old");
    PageTable& p = open();
    // The host returns this name from the next file dialog it shows.
    host.queueFileName(c.chosen);
    p.cmdOpenDB.userClick();
    ASSERT_EQ(host.fileDialogs().size(), 1u);
    const auto& shown = host.fileDialogs()[0];
    EXPECT_EQ(shown.filter, c.filter);
    EXPECT_EQ(shown.title, c.title);
    // Filter index 1 selects the first filter, and a save-style dialog lets a name that does not
    // exist yet be chosen.
    EXPECT_EQ(shown.filterIndex, 1);
    EXPECT_EQ(shown.flags, FileDialog::HideReadOnly);
    EXPECT_TRUE(shown.save); // a new name is accepted
    EXPECT_EQ(p.txtDatabaseName.Text(), c.databaseName);
    EXPECT_EQ(p.cboRecordSource.Text(), c.recordSource);
    EXPECT_TRUE(p.Changed());
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FileDialogTest,
    ::testing::Values(
        DialogCase{"Access", "/data/shop.sqlite",
                   "Access DBs (*.mdb;*.db;*.sqlite;*.sqlite3)|*.mdb;*.db;*.sqlite;*.sqlite3|All Files (*.*)|*.*",
                   "Open MS Access Database", "/data/shop.sqlite", ""},
        DialogCase{"dBASE IV;", R"(C:\DATA\orders.dbf)", "dBASE or FoxPro DBs (*.dbf)|*.dbf",
                   "Open dBASE or FoxPro Database", R"(C:\DATA)", "orders"},
        DialogCase{"FoxPro 2.6;", "/data/items.dbf", "dBASE or FoxPro DBs (*.dbf)|*.dbf",
                   "Open dBASE or FoxPro Database", "/data", "items"},
        DialogCase{"Paradox 5.x;", "/data/cust.db", "Paradox DBs (*.db)|*.db", "Open Paradox Database", "/data",
                   "cust"},
        DialogCase{"Excel 8.0;", "/data/book.xls", "Excel files (*.xls)|*.xls", "Open an Excel file",
                   "/data/book.xls", ""},
        DialogCase{"Lotus WK3;", "/data/plan.wk3", "Lotus files (*.WK?)|*.WK?", "Open an Lotus file", "/data", "plan"},
        DialogCase{"Btrieve;", "/data/FILE.DDF", "Btrieve DBs (FILE.DDF)|FILE.DDF", "Open Btrieve Database",
                   "/data/FILE.DDF", ""},
        DialogCase{"Text;", R"(C:\DATA\sales.csv)", "Text files (*.txt;*.csv;*.tab;*.asc)|*.txt;*.csv;*.tab;*.asc",
                   "Open Text Database", R"(C:\DATA)", "sales#csv"}),
    [](const auto& info) {
        // Builds each instance's name from the connection's letters and digits alone, so "dBASE
        // IV;" gives dBASEIV and "Paradox 5.x;" gives Paradox5x.
        std::string n;
        for (char ch : std::string(info.param.connection))
            if (std::isalnum(static_cast<unsigned char>(ch)))
                n += ch;
        return n;
    });

// A cancelled dialog still counts as shown once, but the name, the one-item list and the changed
// flag stay as they were, and no box appears.
TEST_F(PageTableTest, CancellingTheDialogChangesNothing)
{
    bind("Access", "/data/shop.db", "Orders");
    PageTable& p = open();
    p.cboRecordSource.AddItem("Orders");
    host.queueFileCancel();
    p.cmdOpenDB.userClick();
    EXPECT_EQ(host.fileDialogs().size(), 1u);
    EXPECT_EQ(p.txtDatabaseName.Text(), "/data/shop.db");
    EXPECT_EQ(p.cboRecordSource.Text(), "Orders");
    EXPECT_EQ(p.cboRecordSource.ListCount(), 1);
    EXPECT_FALSE(p.Changed());
    EXPECT_TRUE(host.messageBoxes().empty());
}

// ODBC has no database file to choose: the click shows no dialog but still empties the record
// source, from "Orders" to "".
TEST_F(PageTableTest, OdbcShowsNoDialog)
{
    bind("ODBC;", "", "Orders");
    PageTable& p = open();
    p.cmdOpenDB.userClick();
    EXPECT_TRUE(host.fileDialogs().empty());
    EXPECT_EQ(p.cboRecordSource.Text(), "");
}

// ---- The record-source list -----------------------------------------------------------------

TEST_F(PageTableTest, ListsTablesThenQueriesOncePerDatabaseName)
{
    // AUTOINCREMENT makes SQLite create sqlite_sequence; BigOrders is a view, which the list shows
    // after the tables.
    const std::string shop = makeDb(dir, "shop.db",
                                    "CREATE TABLE Orders (Id INTEGER PRIMARY KEY AUTOINCREMENT, DEL VARCHAR(1));"
                                    "INSERT INTO Orders (DEL) VALUES (NULL);"
                                    "CREATE TABLE Clients (Name TEXT);"
                                    "CREATE VIEW BigOrders AS SELECT * FROM Orders");
    const std::string other = makeDb(dir, "other.db", "CREATE TABLE Items (X INTEGER)");
    bind("Access", shop, "Orders");
    PageTable& p = open();
    // Taking the focus is what loads the list.
    p.cboRecordSource.SetFocus();
    EXPECT_TRUE(p.SourcesLoaded());
    // sqlite_sequence (made by AUTOINCREMENT) is a system table and stays out.
    EXPECT_EQ(entries(p.cboRecordSource), (Names{"Orders", "Clients", "BigOrders"}));
    EXPECT_EQ(p.cboRecordSource.Text(), "Orders");
    EXPECT_FALSE(p.Changed()) << "taking the focus is no edit";
    // The mouse pointer is back to the default once loading ends.
    EXPECT_EQ(host.mousePointer(), pointer::Default);

    // Not again for the same name; again once the name changed.
    Sql(shop).exec("CREATE TABLE Later (X INTEGER)");
    // Moving the focus away first makes the next SetFocus a new focus event.
    p.cboControlBar.SetFocus();
    EXPECT_FALSE(p.cboRecordSource.hasFocus());
    p.cboRecordSource.SetFocus();
    EXPECT_EQ(p.cboRecordSource.ListCount(), 3);
    // A new database name resets SourcesLoaded, so the next focus reads the other file's tables.
    p.txtDatabaseName.setText(other);
    EXPECT_FALSE(p.SourcesLoaded());
    p.cboControlBar.SetFocus();
    p.cboRecordSource.SetFocus();
    EXPECT_EQ(entries(p.cboRecordSource), (Names{"Items"}));
}

TEST_F(PageTableTest, DatabaseThatCannotBeOpenedLeavesTheListEmptySilently)
{
    // Run for a SQLite format and a folder-based format: in both the stale item goes, the typed
    // text stays, and no box is shown.
    for (const char* connect : {"Access", "dBASE IV;"}) {
        bind(connect, dir.file("missing.db"), "Orders");
        PageTable& p = open();
        p.cboRecordSource.AddItem("stale");
        p.cboRecordSource.setText("Orders");
        p.cboRecordSource.SetFocus();
        EXPECT_EQ(p.cboRecordSource.ListCount(), 0) << connect;
        EXPECT_EQ(p.cboRecordSource.Text(), "Orders");
        EXPECT_TRUE(host.messageBoxes().empty());
        EXPECT_EQ(host.mousePointer(), pointer::Default);
        p.cboControlBar.SetFocus();
    }
}

// ---- RebuildTable ---------------------------------------------------------------------------

const char* kShop = "CREATE TABLE Orders (Id INTEGER, Note VARCHAR(10));"
                    "INSERT INTO Orders VALUES (1, 'a'); INSERT INTO Orders VALUES (2, 'b');"
                    "CREATE TABLE Clients (Name VARCHAR(20), DEL VARCHAR(1));"
                    "CREATE VIEW BigOrders AS SELECT * FROM Orders WHERE Id > 1;"
                    "CREATE VIEW Broken AS SELECT * FROM Gone;";
// Texts compared whole, including the embedded newline. kShop gives Orders two rows and no DEL
// column, Clients a DEL column, BigOrders a view, and Broken a view over a table that does not
// exist.
const char* kRecordSourceMessage = "Recordsource not defined. \nUse Form_Load event to define it in RUN-TIME";
const char* kDatabaseMessage = "Database not defined. \nUse Form_Load event to define it in RUN-TIME";

TEST_F(PageTableTest, MessagesForAMissingBinding)
{
    struct Case {
        const char* connect;
        const char* db;
        const char* source;
        std::vector<std::string> boxes;
    };
    // An empty or blank record source is reported first, even with no database name; no database
    // name with a source gives the database message; ODBC with no database name gives no box.
    const std::vector<Case> cases{
        {"Access", "", "", {kRecordSourceMessage}},
        {"Access", "/data/shop.db", "  ", {kRecordSourceMessage}},
        {"Access", "", "Orders", {kDatabaseMessage}},
        {"ODBC;", "", "Orders", {}},
    };
    // One page serves all cases; enter() changes its texts between them.
    open();
    for (const auto& c : cases) {
        host.clearMessageBoxes();
        enter(c.connect, c.db, c.source);
        // RebuildTable is called directly, not through Apply.
        page->RebuildTable();
        EXPECT_EQ(boxTexts(), c.boxes) << c.connect << " " << c.db << " " << c.source;
        for (auto& m : host.messageBoxes()) {
            // Both missing-binding messages are informational and carry an empty title.
            EXPECT_EQ(m.style, mb::Information);
            EXPECT_EQ(m.title, "");
        }
    }
}

// Clients already has DEL, so nothing is asked and no table is added; tables() lists tables only,
// not the two views.
TEST_F(PageTableTest, CompleteRecordSourceAsksNothing)
{
    const std::string shop = makeDb(dir, "shop.db", kShop);
    bind("Access", shop, "Clients");
    open().RebuildTable();
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(Sql(shop).tables(), (Names{"Clients", "Orders"}));
}

// One question per call: No leaves Orders with its two columns, and Yes appends DEL VARCHAR(1) as
// the last column.
TEST_F(PageTableTest, MissingDelFieldIsAddedOnYes)
{
    const std::string shop = makeDb(dir, "shop.db", kShop);
    bind("Access", shop, "Orders");
    PageTable& p = open();
    host.queueAnswer(mb::No);
    p.RebuildTable();
    EXPECT_EQ(Sql(shop).columns("Orders").size(), 2u);
    host.queueAnswer(mb::Yes);
    p.RebuildTable();
    EXPECT_EQ(Sql(shop).columns("Orders").back(), (std::pair<std::string, std::string>{"DEL", "VARCHAR(1)"}));
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNo | mb::Question);
}

// For a view the DEL question is still asked and answered Yes, but a second box with help context
// 2025 follows and Orders under the view keeps its two columns.
TEST_F(PageTableTest, QueryWithoutDelGetsTheNotATableMessage)
{
    const std::string shop = makeDb(dir, "shop.db", kShop);
    bind("Access", shop, "BigOrders");
    host.queueAnswer(mb::Yes);
    open().RebuildTable();
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(host.messageBoxes()[1].helpContext, 2025);
    EXPECT_EQ(Sql(shop).columns("Orders").size(), 2u);
}

// A file that does not exist brings a question naming the path: No leaves no file behind, and Yes
// makes the database with Clients holding only DEL.
TEST_F(PageTableTest, MissingAccessDatabaseIsCreatedOnYes)
{
    const std::string file = dir.file("new.db");
    open();
    enter("Access", file, "Clients");
    host.queueAnswer(mb::No);
    page->RebuildTable();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Database '" + file + "' not found. Create?"}));
    EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNo | mb::Question);
    EXPECT_FALSE(std::filesystem::exists(file));

    host.queueAnswer(mb::Yes);
    page->RebuildTable();
    EXPECT_EQ(Sql(file).columns("Clients"), (Columns{{"DEL", "VARCHAR(1)"}}));
}

// A developer starting from nothing: a typed name, or a new name given in the dialog, reaches
// the create question on apply and ends as a real database with the table, never as an empty
// file; the name of a file that exists is never created over.
TEST_F(PageTableTest, NewDatabaseNamedInTheDialogOrTypedIsCreatedOnApply)
{
    // The same steps run once with the name coming from the dialog and once with it typed.
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed" : "dialog");
        const std::string file = dir.file(typed ? "typed.db" : "chosen.db");
        bind("Access", "", "");
        PageTable& p = open();
        if (typed) {
            p.txtDatabaseName.userType(file);
        } else {
            host.queueFileName(file);
            p.cmdOpenDB.userClick();
        }
        EXPECT_EQ(p.txtDatabaseName.Text(), file);
        p.cboRecordSource.setText("Contacts");
        // Counted before Apply so that exactly one new box, the create question, is expected from
        // it.
        const auto before = host.messageBoxes().size();
        host.queueAnswer(mb::Yes);
        frame->Apply();
        ASSERT_EQ(host.messageBoxes().size(), before + 1);
        EXPECT_EQ(host.messageBoxes().back().text, "Database '" + file + "' not found. Create?");
        ASSERT_TRUE(std::filesystem::exists(file));
        // A size above zero shows a real database file, not an empty one.
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        EXPECT_EQ(Sql(file).columns("Contacts"), (Columns{{"DEL", "VARCHAR(1)"}}));
        // The name shown on the page is the one written to the Table.
        EXPECT_EQ(table().DatabaseName(), file);
    }
}

TEST_F(PageTableTest, ANameTypedRelativeIsAppliedAsTheFileItNamesNow)
{
    const auto start = std::filesystem::current_path();
    // Changing the working directory makes the relative name "typed.db" resolve inside the scratch
    // folder.
    std::filesystem::current_path(dir.file(""));
    bind("Access", "", "");
    PageTable& p = open();
    p.txtDatabaseName.userType("typed.db");
    p.cboRecordSource.setText("Contacts");
    host.queueAnswer(mb::Yes);
    frame->Apply();
    // The start directory is restored before the checks, so tests that follow run from it whatever
    // happens here.
    std::filesystem::current_path(start);
    // The Table stores the absolute path the relative name named at apply time.
    EXPECT_EQ(table().DatabaseName(), dir.file("typed.db"));
    EXPECT_EQ(Sql(dir.file("typed.db")).columns("Contacts"), (Columns{{"DEL", "VARCHAR(1)"}}));
}

TEST_F(PageTableTest, CreatingNeverLeavesAnEmptyFileNorReplacesOne)
{
    const std::string file = dir.file("c.db");
    // The name was taken after the page looked: refused, the other file untouched.
    { std::ofstream(file) << "someone else's"; }
    // Creating over an existing file fails with DatabaseExists and leaves its content as it was.
    EXPECT_EQ(errorOf([&] { DBEngine::CreateDatabase(file, "", 0); }), err::DatabaseExists);
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "someone else's");
    // A folder that cannot be written: nothing is left behind.
    const std::string ro = dir.file("ro");
    std::filesystem::create_directory(ro);
    // Read and execute only, so the folder cannot be written.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(ro.c_str(), W_OK) != 0) { // root writes anyway
        EXPECT_NE(errorOf([&] { DBEngine::CreateDatabase(ro + "/x.db", "", 0); }), 0);
        EXPECT_TRUE(std::filesystem::is_empty(ro));
    }
    // Write permission is given back so the scratch folder can be removed afterwards.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_all);
    // Made: a database file with its header, alone in its folder.
    const std::string made = dir.file("made.db");
    // The created database comes back open and is closed at once.
    DBEngine::CreateDatabase(made, "", 0)->Close();
    EXPECT_GT(std::filesystem::file_size(made), 0u);
    // No entry containing ".qvnew" may remain in the folder beside the created file.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(made).parent_path()))
        EXPECT_EQ(entry.path().string().find(".qvnew"), std::string::npos) << entry.path();
}

TEST_F(PageTableTest, DatabasesThatCannotBeOpenedAreReportedNotCreated)
{
    const std::string notADb = dir.file("notes.db");
    { std::ofstream(notADb) << "plain text, not a database"; }
    struct Case {
        const char* connect;
        std::string db;
        int error;
    };
    // Cases: a dBASE folder that does not exist, a file that is not a database, and a path in a
    // folder that does not exist; each number is the one the engine reports.
    const std::vector<Case> cases{{"dBASE IV;", dir.file("nowhere"), 3170},
                                  {"Access", notADb, 3343},
                                  {"Access", dir.file("no/such/folder/x.db"), 3044}};
    open();
    for (const auto& c : cases) {
        host.clearMessageBoxes();
        enter(c.connect, c.db, "orders");
        page->RebuildTable();
        std::string expected;
        try {
            // The expected box text is the engine's own description for the same arguments; for
            // "Access" the page's label is passed as an empty connect string.
            DBEngine::OpenDatabase(c.db, false, false, c.connect == std::string("Access") ? "" : c.connect);
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), c.error);
            expected = e.description();
        }
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{expected})) << c.connect;
        EXPECT_EQ(host.messageBoxes()[0].style, mb::Critical);
    }
    // The dBASE folder was only reported, never created.
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
}

TEST_F(PageTableTest, InvalidTableNamesCreateNothing)
{
    const std::string shop = makeDb(dir, "shop.db", kShop);
    struct Case {
        const char* connect;
        std::string db;
        const char* source;
    };
    // A blank inside the name, an extension, a dot, and a whole SELECT are each refused with one
    // critical box.
    const std::vector<Case> cases{{"dBASE IV;", dir.dir(), "ord ers"},
                                  {"dBASE IV;", dir.dir(), "orders.dbf"},
                                  {"Access", shop, "Old.Orders"},
                                  {"Access", shop, "SELECT * FROM Gone"}};
    open();
    for (const auto& c : cases) {
        host.clearMessageBoxes();
        enter(c.connect, c.db, c.source);
        page->RebuildTable();
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Table name is invalid."})) << c.source;
        EXPECT_EQ(host.messageBoxes()[0].style, mb::Critical);
    }
    // The shop database keeps exactly the two tables kShop made.
    EXPECT_EQ(Sql(shop).tables(), (Names{"Clients", "Orders"}));
}

// Runs the rename test once per answer: Yes, No and Cancel.
class RenameOrCreateTest : public PageTableTest, public ::testing::WithParamInterface<int> {};

TEST_P(RenameOrCreateTest, RenameQuestionAndItsThreeAnswers)
{
    const int answer = GetParam();
    const std::string shop = makeDb(dir, "shop.db", kShop);
    bind("Access", shop, "Orders");
    open();
    // The same database with a new source name leads to the rename question.
    enter("Access", shop, "Sales");
    host.queueAnswer(answer);
    // After a rename the DEL question follows for the old Orders, which has no DEL; it is answered
    // No.
    if (answer == mb::Yes)
        host.queueAnswer(mb::No); // Orders has no DEL: leave it so
    page->RebuildTable();
    // Yes brings two boxes, No or Cancel one.
    ASSERT_EQ(host.messageBoxes().size(), answer == mb::Yes ? 2u : 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Rename table 'Orders' (Yes) or create new (No)?");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNoCancel | mb::Question);
    Sql s(shop);
    // Yes renames Orders with its rows and no DEL; No creates Sales holding only DEL beside the
    // untouched Orders; Cancel changes no table.
    if (answer == mb::Yes) {
        EXPECT_EQ(s.tables(), (Names{"Clients", "Sales"}));
        EXPECT_EQ(s.rows("SELECT Id, Note FROM Sales ORDER BY Id"), (Rows{{"1", "a"}, {"2", "b"}}));
        EXPECT_EQ(s.columns("Sales").size(), 2u);
    } else if (answer == mb::No) {
        EXPECT_EQ(s.tables(), (Names{"Clients", "Orders", "Sales"}));
        EXPECT_EQ(s.columns("Sales"), (Columns{{"DEL", "VARCHAR(1)"}}));
        EXPECT_EQ(s.rows("SELECT count(*) FROM Orders"), (Rows{{"2"}}));
    } else {
        EXPECT_EQ(s.tables(), (Names{"Clients", "Orders"}));
    }
}

// Names each instance from mb::answerName of its answer.
INSTANTIATE_TEST_SUITE_P(Answers, RenameOrCreateTest, ::testing::Values(mb::Yes, mb::No, mb::Cancel),
                         [](const auto& info) { return std::string(mb::answerName(info.param)); });

TEST_F(PageTableTest, MoveToAnotherDatabaseThenOfferTheDelField)
{
    const std::string shop = makeDb(dir, "shop.db", kShop);
    const std::string archive = makeDb(dir, "archive.db", "CREATE TABLE Keep (X INTEGER)");
    bind("Access", shop, "Orders");
    open();
    // A different database with the same source name asks "Move" instead of "Rename".
    enter("Access", archive, "Orders");
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::Yes);
    page->RebuildTable();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Move table 'Orders' (Yes) or create new (No)?",
                                                    "Auxilary 'DEL' field not found. Create?"}));
    EXPECT_EQ(host.messageBoxes()[1].style, mb::YesNo | mb::Question);
    // Both Yes: Orders leaves shop, reaches archive with its two rows, and gets DEL appended as
    // its last column.
    EXPECT_EQ(Sql(shop).tables(), (Names{"Clients"}));
    Sql a(archive);
    EXPECT_EQ(a.columns("Orders"), (Columns{{"Id", "INTEGER"}, {"Note", "VARCHAR(10)"}, {"DEL", "VARCHAR(1)"}}));
    EXPECT_EQ(a.rows("SELECT Id, Note FROM Orders ORDER BY Id"), (Rows{{"1", "a"}, {"2", "b"}}));
}

TEST_F(PageTableTest, AnotherConnectionIsNamedInTheQuestion)
{
    // The Table's old connect string differs from the page's label although both open SQLite.
    const std::string shop = makeDb(dir, "shop.db", kShop);
    // The bound connect "Access;" differs from the page's label "Access" though both open the same
    // file, so the question names the new connection.
    bind("Access;", shop, "Clients");
    open();
    enter("Access", shop, "People");
    host.queueAnswer(mb::No);
    page->RebuildTable();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Move table 'Clients' (Yes) or create new in 'Access' database (No)?"}));
    // Answering No creates People beside the old tables.
    EXPECT_EQ(Sql(shop).tables(), (Names{"Clients", "Orders", "People"}));
}

TEST_F(PageTableTest, OldBindingToAQueryIsNotOfferedForRenaming)
{
    const std::string shop = makeDb(dir, "shop.db", kShop);
    // The old source BigOrders is a view, so no rename is offered.
    bind("Access", shop, "BigOrders");
    open();
    enter("Access", shop, "Sales");
    page->RebuildTable();
    EXPECT_TRUE(host.messageBoxes().empty());
    // With no box at all, Sales is created holding only DEL.
    EXPECT_EQ(Sql(shop).columns("Sales"), (Columns{{"DEL", "VARCHAR(1)"}}));
}

// ---- Applying -------------------------------------------------------------------------------

TEST_F(PageTableTest, ApplyWritesThePropertiesAfterTheStructure)
{
    const std::string shop = makeDb(dir, "shop.db", kShop);
    bind("Access", shop, "Orders");
    PageTable& p = open();
    p.cboControlBar.userPick("Bar1");
    p.chkEnableAdd.userClick();
    p.chkEnableErase.userClick();
    p.cboRecordSource.SetFocus();
    // The typed text replaces the record source after the list was loaded by the focus.
    p.cboRecordSource.userEdit("Sales", 5);
    std::vector<std::string> changes;
    // Registered after the page edits, so only the writes made by the apply are recorded.
    b.form().setPropertyChangedObserver([&](Extender&, const std::string& name) { changes.push_back(name); });
    host.queueAnswer(mb::Yes); // rename Orders: the Table's old binding is still in force
    host.queueAnswer(mb::Yes); // and give it DEL
    // OK applies and closes the frame; the two queued answers are used up by the rename and DEL
    // questions.
    frame->OK();
    EXPECT_FALSE(frame->isOpen());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Rename table 'Orders' (Yes) or create new (No)?",
                                                    "Auxilary 'DEL' field not found. Create?"}));
    EXPECT_EQ(Sql(shop).columns("Sales").back().first, "DEL");
    EXPECT_EQ(table().ControlBar(), "Bar1");
    EXPECT_FALSE(table().EnableAdd());
    EXPECT_FALSE(table().EnableErase());
    EXPECT_TRUE(table().EnableEdit());
    EXPECT_EQ(table().RecordSource(), "Sales");
    // All five flags are reported, changed or not, then Connect, DatabaseName and RecordSource;
    // ControlBar is written (Bar1) yet does not appear in this list.
    EXPECT_EQ(changes, (std::vector<std::string>{"EnableAdd", "EnableDel", "EnableEdit", "EnableErase", "EnableRecall",
                                                 "Connect", "DatabaseName", "RecordSource"}));
    EXPECT_EQ(Sql(shop).tables(), (Names{"Clients", "Sales"}));
    // After a successful apply the page is no longer marked changed.
    EXPECT_FALSE(p.Changed());
}

TEST_F(PageTableTest, FailedStructureWorkKeepsThePreviousBinding)
{
    // Broken is a stored query over a missing table: it cannot be opened, and a table of its
    // name cannot be created either.
    const std::string shop = makeDb(dir, "shop.db", kShop);
    bind("Access", shop, "Clients");
    PageTable& p = open();
    // EnableDel goes from true to false before the failing structure work.
    p.chkEnableDel.userClick();
    p.cboRecordSource.userEdit("Broken", 6);
    host.queueAnswer(mb::No); // do not rename Clients: create Broken, which fails
    frame->OK();
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(host.messageBoxes()[1].style, mb::Critical);
    EXPECT_NE(host.messageBoxes()[1].text.find("Broken"), std::string::npos);
    // A failure keeps RecordSource as Clients while the flags written before it stay written; the
    // page stays changed and the frame stays open for another try.
    EXPECT_FALSE(table().EnableDel()) << "the steps before the structure work are written";
    EXPECT_EQ(table().RecordSource(), "Clients");
    EXPECT_TRUE(p.Changed());
    EXPECT_TRUE(frame->isOpen());
}

TEST_F(PageTableTest, CancelAppliesNothing)
{
    // Cancel closes the frame with nothing written and no box shown.
    bind("Access", "", "");
    PageTable& p = open();
    p.chkEnableAdd.userClick();
    frame->Cancel();
    EXPECT_FALSE(frame->isOpen());
    EXPECT_TRUE(table().EnableAdd());
    EXPECT_TRUE(host.messageBoxes().empty());
}

// ---- Database servers -----------------------------------------------------------------------

// The driver manager reads the data sources of the files these variables name; the test's own
// files replace those of the run while it lasts.
class OdbcFiles {
public:
    // Saves each variable's previous value, or nullopt when it was unset, writes empty system
    // files and a user file with the given text, and then points ODBCSYSINI and ODBCINI at them.
    explicit OdbcFiles(const Scratch& dir, const std::string& odbcIni)
    {
        for (const char* v : {"ODBCSYSINI", "ODBCINI"})
            if (const char* old = std::getenv(v))
                saved_.emplace_back(v, old);
            else
                saved_.emplace_back(v, std::nullopt);
        std::ofstream(dir.file("odbcinst.ini")) << "";
        std::ofstream(dir.file("odbc.ini")) << "";
        std::ofstream(dir.file("user.ini")) << odbcIni;
        ::setenv("ODBCSYSINI", dir.dir().c_str(), 1);
        ::setenv("ODBCINI", dir.file("user.ini").c_str(), 1);
    }
    // Restores each variable, unsetting those that were unset before.
    ~OdbcFiles()
    {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    // Variable name paired with its previous value, nullopt meaning it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(PageTableTest, OffersTheDataSourcesAndAChosenOneBecomesTheConnection)
{
    // The driver manager finds its files once per process: the check runs in a process of its
    // own (the test's body again, up to here), whose first use of ODBC reads the test's files.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks in the child cannot reach the parent's results, so mismatches are gathered in report,
    // printed to stderr and turned into exit code 1; the parent only expects code 0.
    EXPECT_EXIT(
        {
            OdbcFiles files(dir, "[sales]\nDriver=Nothing\nDescription=Sales server\n\n"
                                 "[Lager Süd]\nDriver=Nothing\n");
            std::string report;
            auto check = [&](const std::string& what, const std::string& got, const std::string& want) {
                if (got != want)
                    report += what + ": got '" + got + "', want '" + want + "'\n";
            };
            bind("ODBC;DSN=sales;", "", "Orders");
            PageTable& p = open();
            Names sources = entries(p.cboDataSource);
            std::sort(sources.begin(), sources.end());
            check("sources", sources.size() == 2 ? sources[0] + "|" + sources[1] : "?", "Lager Süd|sales");
            check("shown source", p.cboDataSource.Text(), "sales");
            check("connect string", p.txtConnect.Text(), "ODBC;DSN=sales;");
            check("enabled", p.txtConnect.Enabled() ? "yes" : "no", "yes");
            check("changed on load", p.Changed() ? "yes" : "no", "no");

            p.cboDataSource.userPick("Lager Süd");
            check("connection box", p.cboConnect.Text(), "ODBC;DSN=Lager Süd;");
            check("picked connect string", p.txtConnect.Text(), "ODBC;DSN=Lager Süd;");
            check("connection", p.connection(), "ODBC;DSN=Lager Süd;");
            check("changed", p.Changed() ? "yes" : "no", "yes");

            // Another connection label empties and disables the connect string.
            p.cboConnect.userPick("Access");
            check("emptied", p.txtConnect.Text(), "");
            check("disabled", p.txtConnect.Enabled() ? "yes" : "no", "no");
            check("label", p.connection(), "Access");
            std::fputs(report.c_str(), stderr);
            // exit() runs no destructor of the test's objects: the child's scratch folder goes
            // here, or it stays behind in the temporary folder after every run.
            std::error_code ec;
            std::filesystem::remove_all(dir.dir(), ec);
            std::exit(report.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PageTableTest, ATypedPasswordIsNeverSavedWithTheForm)
{
    OdbcFiles files(dir, "");
    bind("Access", "", "");
    PageTable& p = open();
    p.cboConnect.userPick("ODBC;");
    // The password is braced because it holds a ';'; the combo shows the string with the whole PWD
    // part removed.
    p.txtConnect.setText("ODBC;DSN=qv_nothing_here;UID=ann;PWD={s3;cret};");
    EXPECT_EQ(p.cboConnect.Text(), "ODBC;DSN=qv_nothing_here;UID=ann;") << "shown without it";
    p.cboRecordSource.setText("Orders");
    // ApplyChanges is called directly, without the frame's OK or Apply.
    p.ApplyChanges();

    // The server cannot be reached: the engine's error, then the note on the password; the
    // binding is written all the same (as for any format whose database cannot be opened).
    EXPECT_EQ(table().Connect(), "ODBC;DSN=qv_nothing_here;UID=ann;");
    EXPECT_EQ(table().RecordSource(), "Orders");
    ASSERT_FALSE(host.messageBoxes().empty());
    // The last box is the note that the password was not saved.
    EXPECT_EQ(host.messageBoxes().back().text, PageTable::passwordNotSavedText());
    for (const auto& text : boxTexts())
        EXPECT_EQ(text.find("s3;cret"), std::string::npos) << text;
    // After the apply the connect text shows the stored string, without the password.
    EXPECT_EQ(p.txtConnect.Text(), table().Connect());

    // Without a password nothing is said about one.
    host.clearMessageBoxes();
    // Without a PWD part the note must not appear.
    p.txtConnect.setText("ODBC;DSN=sales;UID=ann;");
    p.ApplyChanges();
    for (const auto& text : boxTexts())
        EXPECT_NE(text, PageTable::passwordNotSavedText());
    EXPECT_EQ(table().Connect(), "ODBC;DSN=sales;UID=ann;");
}

// The page applies the connect-string policy of form documents: what the form would be refused
// at run time is refused here, with a box naming the part, and nothing of the page is written.
TEST_F(PageTableTest, AConnectStringTheFormWouldBeRefusedIsNotApplied)
{
    OdbcFiles files(dir, "");
    bind("Access", "", "");
    table().setControlBar("");
    PageTable& p = open();
    p.cboConnect.userPick("ODBC;");
    // A LoadExt key, a DRIVER path, a DRIVER hidden inside a braced value after a blank, and
    // ConnSettings beside a password: each is refused with one box that never shows the password,
    // nothing is written to the Table, and the page stays changed.
    for (const std::string& bad : {
             std::string("ODBC;DSN=qv_nothing_here;LoadExt=/tmp/evil.so;"),
             std::string("ODBC;DRIVER=/tmp/evil.so;"),
             std::string("ODBC;X= {a;DRIVER=/tmp/evil.so;};"),
             std::string("ODBC;DSN=qv_nothing_here;ConnSettings={DROP TABLE t};UID=a;PWD=SECRET-1;"),
         }) {
        host.clearMessageBoxes();
        p.txtConnect.setText(bad);
        p.cboRecordSource.setText("Orders");
        p.ApplyChanges();
        EXPECT_EQ(table().Connect(), "Access") << bad;
        EXPECT_EQ(table().RecordSource(), "") << bad;
        EXPECT_EQ(table().ControlBar(), "") << bad;
        ASSERT_EQ(boxTexts().size(), 1u) << bad;
        EXPECT_EQ(boxTexts().front().find("SECRET-1"), std::string::npos) << boxTexts().front();
        EXPECT_TRUE(p.Changed()) << "Apply stays available";
    }
    // The box for the last case names the refused part, 'ConnSettings'.
    EXPECT_NE(boxTexts().front().find("'ConnSettings'"), std::string::npos) << boxTexts().front();

    // Kept without its password, a data source moved to another port would send the stored
    // password there: refused too, and said why.
    host.clearMessageBoxes();
    // A data source string holding a password and a Port is refused as a whole, with a box that
    // says why.
    p.txtConnect.setText("ODBC;DSN=qv_nothing_here;UID=a;PWD=b;Port=5433;");
    p.ApplyChanges();
    EXPECT_EQ(table().Connect(), "Access");
    ASSERT_EQ(boxTexts().size(), 1u);
    EXPECT_NE(boxTexts().front().find("without its password"), std::string::npos) << boxTexts().front();
}

// A Connect written with a blank before "ODBC" is a server connection on the page as in the
// engine: applying the page keeps it one, and does not take its DatabaseName for a file.
TEST_F(PageTableTest, ALeadingBlankKeepsAServerTableAServerTable)
{
    OdbcFiles files(dir, "");
    bind(" ODBC;DSN=qv_nothing_here;", "", "Orders");
    PageTable& p = open();
    // The blank before ODBC still enables the connect text and loads the string as written.
    EXPECT_TRUE(p.txtConnect.Enabled());
    EXPECT_EQ(p.txtConnect.Text(), " ODBC;DSN=qv_nothing_here;");
    p.ApplyChanges();
    // After the apply the Connect is still an ODBC string and DatabaseName stays empty.
    EXPECT_TRUE(FormatRules::isOdbc(table().Connect())) << table().Connect();
    EXPECT_EQ(table().DatabaseName(), "");
}

TEST(FormatRulesConnect, PasswordsAndDataSources)
{
    bool had = false;
    // Both spellings, pwd and Password, are removed, and a braced value goes as one part; a string
    // that lost a part ends with ';', so "UID=u" becomes "UID=u;".
    EXPECT_EQ(FormatRules::withoutPassword("ODBC;DSN=a;pwd=x;UID=u", &had), "ODBC;DSN=a;UID=u;");
    EXPECT_TRUE(had);
    EXPECT_EQ(FormatRules::withoutPassword("ODBC;DSN=a;Password={p;w};", &had), "ODBC;DSN=a;");
    EXPECT_TRUE(had);
    // Without a password the string is returned unchanged, missing ';' included, and had is set
    // false.
    EXPECT_EQ(FormatRules::withoutPassword("ODBC;DSN=a", &had), "ODBC;DSN=a");
    EXPECT_FALSE(had);
    EXPECT_EQ(FormatRules::withoutPassword("dBASE IV;", &had), "dBASE IV;");
    // "ODBC;" alone names no server; a DSN part makes it name one.
    EXPECT_FALSE(FormatRules::namesServer("ODBC;"));
    EXPECT_TRUE(FormatRules::namesServer("ODBC;DSN=a"));
    EXPECT_EQ(FormatRules::dataSourceConnect("Sales"), "ODBC;DSN=Sales;");
    // A data source name holding ';' is wrapped in braces in the connect string.
    EXPECT_EQ(FormatRules::dataSourceConnect("a;b"), "ODBC;DSN={a;b};");
}

} // namespace
} // namespace qvkm
