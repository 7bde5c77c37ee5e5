/*
 * These tests drive the Table's action states directly through QVAction and QVActionValid, as a
 * bar or column would. They check the results in the list, in the fixture's Name column and in the
 * database file, which is read through sqlite outside the engine. Validation events registered on
 * the form can refuse a save or a delete. Actions in the wrong state show a design-error box and
 * go on. The last two tests check the SQL that RecordSourceSql builds for opening and erasing.
 */
#include "table/TableFixture.h"

#include "quorvex/controls/table/RecordSourceSql.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class Actions : public TableFixture {
protected:
    // What a column does when the user types into it: it becomes current, then tells the
    // Table of the change (once per pending change).
    void type(const std::string& value)
    {
        // The column named NameCol becomes the active field when the form has one. Otherwise the
        // Table's own extender does.
        table().QVSetActiveField(b.form().find("NameCol") ? *b.form().find("NameCol") : *tableExt);
        name->toSave = Variant(value);
        // QVFieldChanged is called only while no change is pending, so each pending change is
        // reported once.
        if (!table().QVCheckFieldValid())
            table().QVFieldChanged();
    }
    bool save()
    {
        // QVActionValid runs the validations (Validate, ValidSave). When one refuses, nothing is
        // written and false is returned.
        if (!table().QVActionValid(ActionSave))
            return false;
        table().QVAction(ActionSave);
        return true;
    }
    // Reads the file straight through sqlite, so it sees only what the engine actually stored.
    std::string stored(const std::string& sql) { return queryText(db, sql); }
};

TEST_F(Actions, AddTypeSaveTypeSaveDoneAddsTwoRecords)
{
    makeClients(3);
    open("Clients");
    int adds = 0;
    // adds counts the ControlBarAdd events the Table raises.
    b.form().on("Table1", "ControlBarAdd", [&](FormEvent&) { ++adds; });
    table().QVAction(ActionAdd);
    EXPECT_EQ(table().QVCurrentState(), StateAdd);
    EXPECT_EQ(name->lastMode, StateAdd);
    EXPECT_EQ(adds, 1);

    type("Zed");
    EXPECT_TRUE(table().QVCheckFieldValid());
    EXPECT_FALSE(list().Enabled());
    EXPECT_FALSE(tableExt->Enabled());
    EXPECT_EQ(list().ListIndex(), -1); // the row no longer stands for what the columns show
    ASSERT_TRUE(save());
    EXPECT_FALSE(table().QVCheckFieldValid());
    EXPECT_TRUE(list().Enabled());
    EXPECT_EQ(table().QVCurrentState(), StateAdd);
    EXPECT_EQ(selectedRow(), " Zed        ");
    EXPECT_EQ(name->shown, "Zed");
    EXPECT_GE(adds, 3); // once more by the repositioning and once by the final refresh

    type("Amy");
    ASSERT_TRUE(save());
    table().QVAction(ActionDone);
    EXPECT_EQ(table().QVCurrentState(), StateBrowse);
    EXPECT_EQ(name->lastMode, StateBrowse);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients"), "5");
    // IDs above 3 are the records added here, listed in insertion order.
    EXPECT_EQ(stored("SELECT group_concat(Name) FROM (SELECT Name FROM Clients WHERE ID > 3 ORDER BY ID)"), "Zed,Amy");
    EXPECT_EQ(table().CurrentPosition(), 4);
    EXPECT_EQ(list().ListCount(), 5);
}

TEST_F(Actions, EditTypeCancelShowsTheStoredValuesAgain)
{
    makeClients(3);
    open("Clients");
    table().QVAction(ActionEdit);
    type("Changed");
    // shown is set by hand, so the redisplay that Cancel triggers can be observed.
    name->shown = "Changed";
    table().QVAction(ActionCancel);
    // Opening makes the last record (ID 3) current. Cancel brings back its stored name.
    EXPECT_EQ(name->shown, "Name0003");
    EXPECT_TRUE(list().Enabled());
    EXPECT_EQ(table().QVCurrentState(), StateEdit);
    table().QVAction(ActionDone);
    EXPECT_EQ(stored("SELECT Name FROM Clients WHERE ID = 3"), "Name0003");
}

TEST_F(Actions, EditSaveRewritesTheRowAndTheRecord)
{
    makeClients(3);
    open("Clients");
    table().QVAction(ActionEdit);
    // A value holding a quote, checked both in the list row and in the stored record.
    type("O'Brien");
    ASSERT_TRUE(save());
    EXPECT_EQ(selectedRow(), " O'Brien    ");
    EXPECT_EQ(stored("SELECT Name FROM Clients WHERE ID = 3"), "O'Brien");
}

TEST_F(Actions, RefusedValidationsWriteNothing)
{
    makeClients(2);
    open("Clients");
    bool okSave = false;
    // The handler answers through args[0]; false refuses the save.
    b.form().on("Table1", "ValidSave", [&](FormEvent& e) { e.args[0] = Variant(okSave); });
    table().QVAction(ActionEdit);
    type("Nope");
    EXPECT_FALSE(save());
    // After the refusal the change is still pending.
    EXPECT_TRUE(table().QVCheckFieldValid());

    // A column refusing its value keeps the focus and the form is not even asked.
    okSave = true;
    int asked = 0;
    b.form().on("NameCol", "Validate", [&](FormEvent& e) {
        ++asked;
        e.args[0] = Variant(false);
    });
    EXPECT_FALSE(save());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stored("SELECT Name FROM Clients WHERE ID = 2"), "Name0002");
}

TEST_F(Actions, ActionsInTheWrongStateShowDesignErrorsAndGoOn)
{
    makeClients(2);
    open("Clients");
    // Done while browsing is a wrong-state action. It shows one OKOnly box and leaves the column
    // in Browse.
    table().QVAction(ActionDone);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Design error 4. Subroutine 'QVAction'");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly);
    EXPECT_EQ(name->lastMode, StateBrowse);
    table().QVAction(ActionAdd);
    // A second Add while already adding shows a different design error.
    table().QVAction(ActionAdd);
    EXPECT_EQ(host.messageBoxes().back().text, "Design error 2. Subroutine 'QVAction'");
    table().QVAction(ActionDelete);
    EXPECT_EQ(host.messageBoxes().back().text, "Design error 8. Subroutine 'QVAction'");
}

TEST_F(Actions, ASaveTheEngineRefusesLosesNothingAndStaysPending)
{
    makeClients(3);
    // The unique index makes the engine refuse a second "Name0001".
    execSql(db, "CREATE UNIQUE INDEX ClientName ON Clients(Name)");
    open("Clients");
    table().QVAction(ActionAdd);
    type("Name0001"); // taken
    try {
        // The refused save throws Error after it has been reported in a box titled after the
        // Table.
        table().QVAction(ActionSave);
        ADD_FAILURE() << "the duplicate was saved";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 3022);
        EXPECT_TRUE(e.reported());
    }
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxes();
    EXPECT_EQ(host.messageBoxes()[0].title, "Table1");
    // The typed value stays pending and the list stays disabled, so the user can correct it and
    // save again.
    EXPECT_TRUE(table().QVCheckFieldValid());
    EXPECT_FALSE(list().Enabled());
    EXPECT_EQ(rs().EditMode(), 0);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients"), "3");

    type("Fresh"); // the user corrects the value and saves again
    ASSERT_TRUE(save());
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients"), "4");
}

TEST_F(Actions, DeleteRecallAndEraseMarkCountAndRemove)
{
    makeClients(5);
    // ID 1 is marked before opening, so the opening counts it.
    execSql(db, "UPDATE Clients SET DEL = '*' WHERE ID = 1");
    open("Clients");
    EXPECT_EQ(table().DeletedCount(), 1);
    EXPECT_TRUE(table().DeletedCountExact()); // counted by the opening's key scan
    // The current record is ID 5, which is unmarked, so Delete is offered. Erase is offered
    // because one marked record exists.
    EXPECT_EQ(table().StateFlags(), ActionAdd | ActionEdit | ActionDelete | ActionErase);

    int asked = 0;
    b.form().on("Table1", "ValidDelete", [&](FormEvent&) { ++asked; });
    ASSERT_EQ(table().QVActionValid(ActionDelete), True16);
    table().QVAction(ActionDelete);
    EXPECT_EQ(asked, 1);
    // A '*' in the first column shows the mark.
    EXPECT_EQ(selectedRow(), "*Name0005   ");
    EXPECT_TRUE(table().DeletedCountExact());
    EXPECT_EQ(table().DeletedCount(), 2);
    // On a marked record Recall replaces Delete among the flags.
    EXPECT_EQ(table().StateFlags(), ActionAdd | ActionEdit | ActionRecall | ActionErase);
    // Deleting a marked record again is allowed without asking the form.
    EXPECT_EQ(table().QVActionValid(ActionDelete), True16);
    EXPECT_EQ(asked, 1);

    ASSERT_EQ(table().QVActionValid(ActionRecall), True16);
    table().QVAction(ActionRecall);
    EXPECT_EQ(selectedRow(), " Name0005   ");
    EXPECT_EQ(table().DeletedCount(), 1);

    // For Erase, QVActionValid returns the number of marked records: 1 here, 2 in the Orders test.
    EXPECT_EQ(table().QVActionValid(ActionErase), 1);
    table().QVAction(ActionErase);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients"), "4");
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients WHERE DEL IS NOT NULL"), "0");
    EXPECT_EQ(list().ListCount(), 4);
    EXPECT_EQ(table().StateFlags(), ActionAdd | ActionEdit | ActionDelete);

    // With erase disabled the answer is 0 even when every record is marked.
    table().setEnableErase(false);
    execSql(db, "UPDATE Clients SET DEL = '*'");
    table().Refresh();
    EXPECT_EQ(table().QVActionValid(ActionErase), 0);
}

TEST_F(Actions, ARefusedDeleteLeavesTheRecordUnmarked)
{
    makeClients(2);
    open("Clients");
    b.form().on("Table1", "ValidDelete", [&](FormEvent& e) { e.args[0] = Variant(false); });
    EXPECT_EQ(table().QVActionValid(ActionDelete), False16);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients WHERE DEL IS NOT NULL"), "0");
}

TEST_F(Actions, WithoutADelFieldDeletionIsPhysicalAndAsked)
{
    // The false argument builds Clients without a DEL column, so rows have no mark column.
    makeClients(3, false);
    open("Clients");
    EXPECT_FALSE(table().DelFieldPresent());
    EXPECT_EQ(selectedRow(), "Name0003   ");
    EXPECT_EQ(table().StateFlags(), ActionAdd | ActionEdit | ActionDelete);
    EXPECT_EQ(table().QVActionValid(ActionRecall), False16);

    // Each physical delete asks first: No keeps the record, Yes removes it.
    host.queueAnswer(mb::No);
    table().QVAction(ActionDelete);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients"), "3");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text,
              "You are close to delete record. If answer Yes you will not be able to undo it.");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNo | mb::Information);

    host.queueAnswer(mb::Yes);
    table().QVAction(ActionDelete);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Clients"), "2");
    EXPECT_EQ(list().ListCount(), 2);
    // After ID 3 is removed, Name0002 becomes current.
    EXPECT_EQ(selectedRow(), "Name0002   ");
}

TEST_F(Actions, EraseRemovesOnlyTheMarkedRecordsTheRecordSourceShows)
{
    execSql(db, "CREATE TABLE Orders (ID INTEGER PRIMARY KEY, Name VARCHAR(20), City VARCHAR(20), DEL VARCHAR(1));"
                "INSERT INTO Orders VALUES (1,'a','Rome','*'),(2,'b','Rome',NULL),(3,'c','Oslo','*'),(4,'d','Paris','*');");
    // The source is a SELECT, so Erase takes its FROM and WHERE. Paris (ID 4) is marked but not
    // shown and survives; ID 2 is unmarked and survives.
    open("SELECT * FROM Orders WHERE City='Rome' OR City='Oslo'");
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(table().QVActionValid(ActionErase), 2);
    table().QVAction(ActionErase);
    EXPECT_EQ(stored("SELECT group_concat(ID) FROM (SELECT ID FROM Orders ORDER BY ID)"), "2,4");
}

TEST(RecordSourceSql, EraseStatements)
{
    struct Case {
        const char* recordSource;
        const char* order;
        const char* statement;
    };
    // ORDER BY is dropped from the source, and a non-empty order leaves a double space before
    // WHERE. The source's WHERE is wrapped in parentheses and ANDed with the mark test. Quoted
    // text that looks like keywords is not treated as SQL.
    const Case cases[] = {
        {"Clients", "[Name]", "DELETE * FROM [Clients]  WHERE DEL IS NOT NULL"},
        {"Clients", "", "DELETE * FROM [Clients] WHERE DEL IS NOT NULL"},
        {"Orders", "[ID]", "DELETE * FROM [Orders]  WHERE DEL IS NOT NULL"},
        {"SELECT * FROM Somewhere", "", "DELETE * FROM Somewhere WHERE DEL IS NOT NULL"},
        {"SELECT * FROM Clients WHERE City='Rome' OR City='Oslo'", "[Name]",
         "DELETE * FROM Clients WHERE (City='Rome' OR City='Oslo') AND DEL IS NOT NULL"},
        {"select [Name] from [Order Lines] where [Note]='ORDER BY WHERE' order by [Name];", "",
         "DELETE * FROM [Order Lines] WHERE ([Note]='ORDER BY WHERE') AND DEL IS NOT NULL"},
        {"SELECT * FROM T WHERE (A=1 OR B IN (SELECT B FROM U WHERE C=2)) ORDER BY A", "[A]",
         "DELETE * FROM T WHERE ((A=1 OR B IN (SELECT B FROM U WHERE C=2))) AND DEL IS NOT NULL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordSourceSql::EraseStatement(c.recordSource, c.order), c.statement) << c.recordSource;

    // Sources that name more than one table, join, group, alias, use TOP, union, select from a
    // subquery or use IN with another file are refused with Error.
    for (const char* refused : {"SELECT * FROM A, B", "SELECT * FROM A INNER JOIN B ON A.X=B.X",
                                "SELECT City FROM A GROUP BY City", "SELECT * FROM A AS X",
                                "SELECT TOP 5 * FROM A", "SELECT * FROM A UNION SELECT * FROM B",
                                "SELECT * FROM (SELECT * FROM A)", "SELECT * FROM A IN 'other.db'"}) {
        EXPECT_THROW((void)RecordSourceSql::EraseStatement(refused, ""), Error) << refused;
    }
}

TEST(RecordSourceSql, ComposeSqlAndEscapes)
{
    // A bare name is bracketed. Text beginning with select after leading spaces passes through
    // unchanged. A non-empty order is appended as ORDER BY.
    EXPECT_EQ(RecordSourceSql::ComposeSql("Clients", ""), "SELECT * FROM [Clients]");
    EXPECT_EQ(RecordSourceSql::ComposeSql("  select * from X", ""), "  select * from X");
    EXPECT_EQ(RecordSourceSql::ComposeSql("Clients", "[City], [Name]"), "SELECT * FROM [Clients] ORDER BY [City], [Name]");
    EXPECT_EQ(RecordSourceSql::ComposeSql("", ""), "SELECT * FROM []");
    // Every ' is cut out of the quoted text and rejoined as +"'"+, so "O'Brien's" becomes three
    // quoted pieces.
    EXPECT_EQ(RecordSourceSql::EscapeQuotes("O'Brien's"), "O'+\"'\"+'Brien'+\"'\"+'s");
}

} // namespace
