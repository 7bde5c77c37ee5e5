// Another user's change is a conflict whatever the field's collation or affinity says, and a
// move that meets another program's lock leaves the form on the record it showed.
#include "scenario/ScenarioForm.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class ExactConflict : public ScenarioForm {
protected:
    // People with a case-blind name (NOCASE), a city compared without trailing blanks (RTRIM), an
    // untyped rating and a case-blind text key.
    void open()
    {
        db.exec("CREATE TABLE People (Code TEXT PRIMARY KEY COLLATE NOCASE, Name TEXT COLLATE NOCASE, "
                "City VARCHAR(20) COLLATE RTRIM, Rating, Note TEXT, DEL VARCHAR(1));"
                "INSERT INTO People (Code, Name, City, Rating, Note) VALUES ('ab', 'McBride', 'Brown', 1, 'x');"
                "INSERT INTO People (Code, Name, City, Rating, Note) VALUES ('cd', 'Ødegård', 'Oslo', 2, 'y');");
        addBar();
        addTable("Table1", "People");
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        addEdit("ColNote", "Table1", "Note", 8);
        start();
    }
    // The other user: the sqlite3 program, another process.
    void otherProgram(const std::string& sql)
    {
        const std::string script = db.path() + ".other.sql";
        std::ofstream(script) << sql;
        const std::string command = "sqlite3 '" + db.path() + "' < '" + script + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::vector<std::string> stored()
    {
        return db.rows("SELECT Code, Name, City, typeof(Rating) || ':' || Rating, Note FROM People ORDER BY rowid");
    }
};

TEST_F(ExactConflict, ChangesTheCollationWouldHideAreConflicts)
{
    struct Case {
        const char* what;
        const char* change;
        const char* expected; // the first record as the other user left it
    };
    const std::vector<Case> cases = {
        {"the case of a NOCASE field", "UPDATE People SET Name = 'Mcbride' WHERE Code = 'ab'", "ab|Mcbride|Brown|integer:1|x"},
        {"trailing blanks of an RTRIM field", "UPDATE People SET City = 'Brown  ' WHERE Code = 'ab'",
         "ab|McBride|Brown  |integer:1|x"},
        {"the storage class of an untyped number", "UPDATE People SET Rating = 1.0 WHERE Code = 'ab'",
         "ab|McBride|Brown|real:1.0|x"},
        {"the storage class of a number to text", "UPDATE People SET Rating = '1' WHERE Code = 'ab'",
         "ab|McBride|Brown|text:1|x"},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db.exec("UPDATE People SET Name = 'McBride', City = 'Brown', Rating = 1, Note = 'x' WHERE Code = 'ab'");
        table("Table1").V_List().userClick(1);
        table("Table1").V_List().userClick(0);
        host.clearMessageBoxes();
        bar().EditBtn(ControlBar::BtnEdit).userClick();
        retype("ColNote", "mine");
        otherProgram(c.change);
        host.queueAnswer(mb::Cancel);
        bar().EditBtn(ControlBar::BtnSave).userClick();
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        EXPECT_NE(host.messageBoxes()[0].text.find("Another user changed the record"), std::string::npos)
            << host.messageBoxes()[0].text;
        EXPECT_EQ(stored()[0], c.expected);
        bar().EditBtn(ControlBar::BtnCancel).userClick();
        bar().EditBtn(ControlBar::BtnDone).userClick();
    }
}

// Both changed Name: the box shows what the other user stored there; after OK the person's
// typing is shown over the record as stored now, the other user's City with it, and the next
// Save writes the typing.
TEST_F(ExactConflict, TheBoxShowsTheOtherUsersValueOfAFieldBothChanged)
{
    open();
    table("Table1").V_List().userClick(1);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Ødegaard");
    otherProgram("UPDATE People SET Name = 'ødegård', City = 'Bergen' WHERE Code = 'cd'");
    host.queueAnswer(mb::OK);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    const std::string text = host.messageBoxes()[0].text;
    EXPECT_NE(text.find("(Name, City)"), std::string::npos) << text;
    EXPECT_NE(text.find("Name: \"ødegård\""), std::string::npos) << text;
    EXPECT_EQ(text.find("City: \"Bergen\""), std::string::npos) << text; // the person did not change City
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Ødegaard");
    EXPECT_EQ(edit("ColCity").FieldText().Text(), "Bergen");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(stored()[1], "cd|Ødegaard|Bergen|integer:2|y");
}

// The key's case changed by the other user: the record the person saw is not the one stored
// under that key now, and nothing is written over it.
TEST_F(ExactConflict, AKeyWhoseCaseChangedIsNotWrittenOver)
{
    open();
    table("Table1").V_List().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColNote", "mine");
    otherProgram("UPDATE People SET Code = 'AB' WHERE Code = 'ab'");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("your changes were not saved"), std::string::npos);
    EXPECT_EQ(stored()[0], "AB|McBride|Brown|integer:1|x");
}

// Another program holds the write lock of a rollback-journal file (as most files of other tools
// are) past the busy wait, so reads are refused too. A click, a key, the scroll bar: each offers
// Retry and Cancel; Cancel leaves the list's selection, the record set and the columns on the
// record shown before, and an edit then writes that record and no other.
class LockedMoves : public ScenarioForm {
protected:
    void SetUp() override
    {
        db.exec("PRAGMA journal_mode = DELETE;"
                "CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20), DEL VARCHAR(1))");
        for (int i = 1; i <= 40; ++i)
            db.exec("INSERT INTO Clients (Name, City) VALUES ('Name" + std::to_string(i) + "', 'City" +
                    std::to_string(i) + "')");
        addBar();
        addTable("Table1", "Clients");
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        start();
        list().userClick(0);
        list().userKey(key::Home);
    }
    void TearDown() override { unlock(); }
    ListBox& list() { return table("Table1").V_List(); }
    void lock()
    {
        sqlite3_open(db.path().c_str(), &other_);
        ASSERT_EQ(sqlite3_exec(other_, "BEGIN EXCLUSIVE; UPDATE Clients SET City = City WHERE ID = 1", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
    }
    void unlock()
    {
        if (!other_)
            return;
        sqlite3_exec(other_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other_);
        other_ = nullptr;
    }
    // The record the selected row shows, the record the columns show and the record set's own
    // current record are one and the same.
    void expectOneRecord(const std::string& name)
    {
        const int row = list().ListIndex();
        ASSERT_GE(row, 0);
        EXPECT_EQ(list().List(row).substr(1, name.size()), name);
        EXPECT_EQ(edit("ColName").FieldText().Text(), name);
        EXPECT_EQ(table("Table1").CurrentPosition(), table("Table1").Recordset()->AbsolutePosition());
        EXPECT_EQ(table("Table1").Recordset()->AbsolutePosition(), std::stoi(name.substr(4)) - 1);
    }
    sqlite3* other_ = nullptr;
};

TEST_F(LockedMoves, CancelStaysOnTheRecordShownAndRetryMoves)
{
    struct Move {
        const char* what;
        std::function<void()> act;
        const char* after; // the record shown after a Retry once the lock is gone
    };
    const std::vector<Move> moves = {
        {"a click on another row", [&] { list().userClick(3); }, "Name4"},
        {"Down", [&] { list().userKey(key::Down); }, "Name2"},
        {"PageDown, past the window", [&] { list().userKey(key::PageDown); }, nullptr},
        {"End", [&] { list().userKey(key::End); }, "Name40"},
        {"the scroll bar", [&] { table("Table1").S_Position().userScrollTo(20); }, nullptr},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        list().userKey(key::Home);
        expectOneRecord("Name1");
        host.clearMessageBoxes();
        lock();
        host.queueAnswer(mb::Cancel);
        m.act();
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        EXPECT_EQ(host.messageBoxes()[0].style & 7, mb::RetryCancel);
        EXPECT_EQ(host.messageBoxes()[0].text.find("1 "), std::string::npos);
        expectOneRecord("Name1");
        // Retry once the other program let go.
        host.onMessageBox = [&](const HeadlessHost::MessageBox&) { unlock(); };
        host.queueAnswer(mb::Retry);
        m.act();
        host.onMessageBox = nullptr;
        unlock();
        if (m.after)
            expectOneRecord(m.after);
        EXPECT_EQ(table("Table1").CurrentPosition(), table("Table1").Recordset()->AbsolutePosition());
    }
}

TEST_F(LockedMoves, AnEditAfterAFailedMoveWritesTheRecordShown)
{
    lock();
    host.queueAnswer(mb::Cancel);
    list().userClick(1);
    unlock();
    expectOneRecord("Name1");
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(db.rows("SELECT Name, City FROM Clients WHERE ID IN (1, 2) ORDER BY ID"),
              (std::vector<std::string>{"Name1|Lyon", "Name2|City2"}));
}

// A mark and a Refresh that meet the lock offer the same Retry and Cancel; Retry after the other
// program let go marks the record shown, and the Refresh opens the list again.
TEST_F(LockedMoves, AMarkAndARefreshOfferRetry)
{
    for (const char* step : {"mark", "refresh"}) {
        SCOPED_TRACE(step);
        host.clearMessageBoxes();
        lock();
        host.onMessageBox = [&](const HeadlessHost::MessageBox&) { unlock(); };
        host.queueAnswer(mb::Retry);
        if (std::string(step) == "mark")
            bar().DeleteBtn(ControlBar::BtnDelete).userClick();
        else
            table("Table1").Refresh();
        host.onMessageBox = nullptr;
        ASSERT_EQ(host.messageBoxes().size(), 1u);
        EXPECT_EQ(host.messageBoxes()[0].style & 7, mb::RetryCancel);
        expectOneRecord("Name1");
    }
    EXPECT_EQ(db.rows("SELECT Name FROM Clients WHERE DEL IS NOT NULL"), std::vector<std::string>{"Name1"});
}

} // namespace
