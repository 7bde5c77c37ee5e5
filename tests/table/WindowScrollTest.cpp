// The browse window moved by fewer rows than it shows keeps the rows still in view and reads
// only those that enter: what it shows must be what a window read afresh shows, at every step,
// for any text, and the record that becomes current is always read as stored now.
#include "table/TableFixture.h"

#include "quorvex/engine/SqliteRecordset.h"
#include "quorvex/host/Keys.h"

#include <cstdio>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class WindowScroll : public TableFixture {
protected:
    // The rows a window starting at `start` shows, built from the names the test stored.
    std::vector<std::string> expectedWindow(int start)
    {
        std::vector<std::string> rows;
        for (int p = start; p < start + table().WindowSize(); ++p)
            rows.push_back(" " + text::fit(names[static_cast<std::size_t>(p)], 10) + " ");
        return rows;
    }
    std::vector<std::string> shownWindow()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < list().ListCount(); ++i)
            rows.push_back(list().List(i));
        return rows;
    }
    void expectConsistent(const std::string& step)
    {
        EXPECT_EQ(shownWindow(), expectedWindow(table().WindowStart())) << step;
        EXPECT_EQ(table().CurrentPosition(), table().WindowStart() + list().ListIndex()) << step;
        EXPECT_EQ(rs().AbsolutePosition(), table().CurrentPosition()) << step;
        EXPECT_EQ(name->shown, names[static_cast<std::size_t>(table().CurrentPosition())]) << step;
        EXPECT_EQ(table().invariantBroken(), "") << step;
    }

    std::vector<std::string> names;
};

TEST_F(WindowScroll, RowsKeptAndRowsReadAgreeWithTheStoredRecordsAtEveryStep)
{
    // Names beyond ASCII (accents, CJK taking two cells, an emoji), so a row that entered by
    // itself is cut to the same cells as one read with its window.
    makeClients(120);
    const char* samples[] = {"Zoë Ångström", "東京都新宿区", "Ørsted", "😀 smile", "Łódź", "naïve café"};
    for (int i = 1; i <= 120; ++i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "Name%04d", i);
        std::string n = i % 5 == 0 ? std::string(samples[(i / 5) % 6]) + std::to_string(i) : std::string(buf);
        names.push_back(n);
    }
    for (int i = 1; i <= 120; ++i)
        if (i % 5 == 0)
            execSql(db, "UPDATE Clients SET Name = '" + names[static_cast<std::size_t>(i - 1)] + "' WHERE ID = " +
                            std::to_string(i));
    open("Clients");
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    list().SetFocus();
    list().userKey(key::Home);
    expectConsistent("home");
    for (int i = 0; i < 40; ++i) {
        list().userKey(key::Down);
        expectConsistent("down " + std::to_string(i));
    }
    for (int i = 0; i < 30; ++i) {
        list().userKey(key::Up);
        expectConsistent("up " + std::to_string(i));
    }
    // Moves by more rows than the window keep nothing; the scroll bar and the record set move
    // by any amount.
    list().userKey(key::PageDown);
    expectConsistent("page down");
    table().S_Position().setValue(table().S_Position().Value() + 3);
    expectConsistent("bar +3");
    table().S_Position().setValue(table().S_Position().Value() - 7);
    expectConsistent("bar -7");
    rs().Move(12);
    expectConsistent("record set +12");
    rs().Move(-4);
    expectConsistent("record set -4");
    list().userKey(key::End);
    expectConsistent("end");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

TEST_F(WindowScroll, TheRecordThatEntersIsReadAsAnotherUserLeftIt)
{
    makeClients(60);
    open("Clients");
    list().SetFocus();
    list().userKey(key::Home);
    for (int i = 0; i < 9; ++i)
        list().userKey(key::Down);
    ASSERT_EQ(list().ListIndex(), 9);
    ASSERT_EQ(table().CurrentPosition(), 9);

    // Another connection changes the next record, one still in view, and deletes the one after.
    execSql(db, "UPDATE Clients SET Name = 'Élodie 11' WHERE ID = 11;"
                "UPDATE Clients SET Name = 'Changed5' WHERE ID = 5;"
                "DELETE FROM Clients WHERE ID = 12;");
    list().userKey(key::Down);
    EXPECT_EQ(table().WindowStart(), 1);
    EXPECT_EQ(selectedRow(), " Élodie 11  ");
    EXPECT_EQ(name->shown, "Élodie 11");
    EXPECT_EQ(list().List(0), " Name0002   ");

    list().userKey(key::Down); // the record deleted meanwhile keeps its place, shown as deleted
    EXPECT_EQ(table().WindowStart(), 2);
    EXPECT_EQ(selectedRow(), " #Deleted");
    EXPECT_EQ(name->shown, "");
    EXPECT_EQ(table().StateFlags() & ActionEdit, 0);

    // Moving onto a kept row shows it as stored now.
    for (int i = 0; i < 7; ++i)
        list().userKey(key::Up);
    EXPECT_EQ(table().CurrentPosition(), 4);
    EXPECT_EQ(selectedRow(), " Changed5   ");
    EXPECT_EQ(name->shown, "Changed5");

    // Up past the top row: the record that enters from above is read now too.
    execSql(db, "UPDATE Clients SET Name = 'Über 2' WHERE ID = 2;");
    for (int i = 0; i < 3; ++i)
        list().userKey(key::Up);
    EXPECT_EQ(table().WindowStart(), 1);
    EXPECT_EQ(table().CurrentPosition(), 1);
    EXPECT_EQ(list().ListIndex(), 0);
    EXPECT_EQ(selectedRow(), " Über 2     ");
    EXPECT_EQ(name->shown, "Über 2");
    EXPECT_EQ(table().invariantBroken(), "");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

TEST_F(WindowScroll, MarksShownByEnteringRowsFollowTheDelFieldOfAReopenedSource)
{
    makeClients(40);
    open("Clients");
    list().SetFocus();
    list().userKey(key::Home);
    for (int i = 0; i < 9; ++i)
        list().userKey(key::Down);
    execSql(db, "UPDATE Clients SET DEL = '*' WHERE ID = 11");
    list().userKey(key::Down);
    EXPECT_EQ(selectedRow(), "*Name0011   ");

    // The table is rebuilt by another tool with its fields in another order; the reopened
    // source finds DEL where it is now.
    execSql(db, "CREATE TABLE C2 (DEL VARCHAR(1), City VARCHAR(20), ID INTEGER PRIMARY KEY, Name VARCHAR(30));"
                "INSERT INTO C2 (DEL, City, ID, Name) SELECT DEL, City, ID, Name FROM Clients;"
                "UPDATE C2 SET DEL = '*' WHERE ID = 13;"
                "DROP TABLE Clients; ALTER TABLE C2 RENAME TO Clients;");
    table().Refresh();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(table().CurrentPosition(), 10);
    EXPECT_EQ(selectedRow(), "*Name0011   ");
    list().userKey(key::Down);
    list().userKey(key::Down);
    EXPECT_EQ(selectedRow(), "*Name0013   ");
    EXPECT_EQ(table().StateFlags() & (ActionDelete | ActionRecall), ActionRecall);
}

// Each move reads the rows that enter the window, the whole window when it is filled afresh
// (no more rows than it shows), and the current record once: the fill's read of it is the read
// as stored now, and what another user changed shows.
TEST_F(WindowScroll, EachMoveReadsTheRowsItShowsAndTheCurrentRecordOnce)
{
    makeClients(100);
    open("Clients");
    list().SetFocus();
    list().userKey(key::Home);
    auto* sqlite = dynamic_cast<SqliteRecordset*>(&rs());
    ASSERT_NE(sqlite, nullptr);
    struct Step {
        const char* name;
        int key;
        std::size_t rowsRead;
        long current;
    };
    const Step steps[] = {
        {"page down to the row below", key::PageDown, 1, 10}, {"page down past the window", key::PageDown, 10, 20},
        {"down on the last row", key::Down, 1, 21},           {"up inside", key::Up, 1, 20},
        {"end", key::End, 10, 99},                            {"home", key::Home, 10, 0},
    };
    for (const Step& step : steps) {
        // Another user renames the record the move lands on: the move shows it as stored.
        const std::string renamed = std::string("Ünïcode ") + std::to_string(step.current);
        execSql(db, "UPDATE Clients SET Name = '" + renamed + "' WHERE ID = " + std::to_string(step.current + 1));
        const std::size_t before = sqlite->rowsRead();
        list().userKey(step.key);
        EXPECT_EQ(sqlite->rowsRead() - before, step.rowsRead) << step.name;
        EXPECT_EQ(table().CurrentPosition(), step.current) << step.name;
        EXPECT_EQ(name->shown, renamed) << step.name;
        EXPECT_EQ(selectedRow(), " " + text::fit(renamed, 10) + " ") << step.name;
        EXPECT_EQ(list().ListCount(), 10) << step.name;
    }
    EXPECT_EQ(table().invariantBroken(), "");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

} // namespace
