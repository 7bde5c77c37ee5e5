// Opening a record source: failures leave the Table visibly closed and are told once with
// their help topic; names that merely start with "Select" are names; access keys of the bar.
#include "ScenarioForm.h"

#include "quorvex/controls/table/RecordSourceSql.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class Opening : public ScenarioForm {
protected:
    void open(const std::string& source, const std::vector<std::pair<std::string, std::string>>& orders = {},
              const std::string& table = "Clients", const std::string& moreSql = "")
    {
        makeClients(table, {"'Adams','Oslo',NULL", "'Brown','Rome','*'", "'Clark','Bern',NULL"});
        if (!moreSql.empty())
            db.exec(moreSql);
        addBar();
        addTable("Table1", source);
        addEdit("ColName", "Table1", "Name", 10);
        for (const auto& [mnemonic, criterion] : orders)
            t().AddOrder(mnemonic, criterion);
        start();
    }
    Table& t() { return table("Table1"); }
    void expectClosed()
    {
        EXPECT_EQ(t().V_List().ListCount(), 0);
        EXPECT_FALSE(t().V_List().Enabled());
        EXPECT_FALSE(t().S_Position().Visible());
        EXPECT_EQ(t().Recordset(), nullptr);
        EXPECT_EQ(shownButtons(bar()), 0); // nothing can work without an open record set
        EXPECT_EQ(t().QVActionValid(ActionEdit), False16);
        EXPECT_EQ(t().QVActionValid(ActionAdd), False16);
        EXPECT_EQ(t().invariantBroken(), "");
    }
};

TEST_F(Opening, AFailedReopenClosesTheTableAndSaysWhyOnce)
{
    open("Clients", {{"By name", "[Name]"}, {"Broken", "[NoSuchField]"}});
    ASSERT_EQ(t().V_List().ListCount(), 3);
    ASSERT_TRUE(host.messageBoxes().empty());

    bar().SortCombo().userPick("Broken");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("Table1"), std::string::npos) << host.messageBoxes()[0].text;
    expectClosed();

    // Nothing the person does on the closed Table reaches the engine or says more.
    t().V_List().userClick(0);
    t().V_List().userKey(key::Down);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    EXPECT_EQ(t().Mode(), TableMode::Browse);
    EXPECT_EQ(host.messageBoxes().size(), 1u);

    // A second failure in the same application instance is told too, once.
    EXPECT_THROW(t().Refresh(), Error);
    EXPECT_EQ(host.messageBoxes().size(), 2u);
    expectClosed();
}

// Every record source the engine refuses at start-up is told, with a help topic offered.
struct BadSource {
    const char* source;
    const char* orderCriterion; // "" for none
};

class StartUpFailure : public Opening, public ::testing::WithParamInterface<BadSource> {};

TEST_P(StartUpFailure, IsShownWithItsMessageAndHelpAndLeavesTheTableClosed)
{
    const BadSource c = GetParam();
    if (*c.orderCriterion)
        open(c.source, {{"Order", c.orderCriterion}});
    else
        open(c.source);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_NE(host.messageBoxes()[0].text.find("Table1: "), std::string::npos) << host.messageBoxes()[0].text;
    EXPECT_EQ(host.messageBoxes()[0].style & mb::OKCancel, mb::OKCancel); // OK opens the help topic
    expectClosed();
}

INSTANTIATE_TEST_SUITE_P(Sources, StartUpFailure,
                         ::testing::Values(BadSource{"[People]", ""}, BadSource{"SELECT * FROM People,", ""},
                                           BadSource{"SELECT * FROM Clients WHERE", ""},
                                           BadSource{"SELECT NoSuchFunction(Name) FROM Clients", ""},
                                           BadSource{"SELECT * FROM Clients ORDER BY Name", "[City]"}));

TEST_F(Opening, ANameThatStartsWithSelectIsATableName)
{
    open("Selections", {{"By name", "[Name]"}}, "Selections");
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(t().V_List().ListCount(), 3);
    EXPECT_FALSE(RecordSourceSql::isSelectText("Selections"));
    EXPECT_FALSE(RecordSourceSql::isSelectText("Select Items"));
    EXPECT_TRUE(RecordSourceSql::isSelectText("  select*from Selections"));
    EXPECT_TRUE(RecordSourceSql::isSelectText("SELECT [Name] FROM [Selections]"));

    // Erase works on it: the marked record goes, the others stay.
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(db.rows("SELECT Name FROM Selections ORDER BY ID"), (std::vector<std::string>{"Adams", "Clark"}));
}

// &Recall and E&rase share R: the key moves the focus between them, Enter clicks.
TEST_F(Opening, ASharedAccessLetterMovesTheFocusAndEnterClicks)
{
    open("Clients");
    t().V_List().userClick(1); // Brown, marked: Recall and Erase show
    ASSERT_TRUE(bar().DeleteBtn(ControlBar::BtnRecall).Visible());
    ASSERT_TRUE(bar().DeleteBtn(ControlBar::BtnErase).Visible());

    b.form().userKey('R', key::AltMask);
    EXPECT_TRUE(bar().DeleteBtn(ControlBar::BtnRecall).hasFocus());
    b.form().userKey('R', key::AltMask);
    EXPECT_TRUE(bar().DeleteBtn(ControlBar::BtnErase).hasFocus());
    EXPECT_TRUE(host.messageBoxes().empty()); // nothing clicked
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM Clients WHERE DEL IS NOT NULL"), std::vector<std::string>{"1"});

    host.queueAnswer(mb::Yes);
    b.form().userKey(key::Return);
    EXPECT_EQ(db.rows("SELECT Name FROM Clients ORDER BY ID"), (std::vector<std::string>{"Adams", "Clark"}));

    // A letter of one visible button clicks it: Alt+E edits, Alt+D is Done (Delete is hidden).
    b.form().userKey('E', key::AltMask);
    EXPECT_EQ(t().Mode(), TableMode::Edit);
    b.form().userKey('D', key::AltMask);
    EXPECT_EQ(t().Mode(), TableMode::Browse);
}

// A view that reads one table is worked on like the table, through it; the second connection
// sees every write.
TEST_F(Opening, AViewOverOneTableIsUpdatedThroughItsTable)
{
    open("Remote", {}, "Clients",
         "CREATE VIEW Remote AS SELECT ID, Name, City, DEL FROM Clients WHERE City <> 'Oslo'");
    ASSERT_TRUE(host.messageBoxes().empty()) << host.messageBoxes()[0].text;
    EXPECT_EQ(rowsOf(t().V_List()), (std::vector<std::string>{"*Brown      ", " Clark      "}));
    EXPECT_EQ(shownButtons(bar()), ActionAdd | ActionEdit | ActionDelete | ActionErase);

    // Another user adds a record the view shows; the next opening shows it too.
    db.exec("INSERT INTO Clients (Name, City) VALUES ('Dahl', 'Rome')");
    t().Refresh();
    EXPECT_EQ(rowsOf(t().V_List()), (std::vector<std::string>{"*Brown      ", " Clark      ", " Dahl       "}));

    t().V_List().userClick(1);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Clarkson");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts().size(), 1u) << boxTexts().back(); // the Erase question only
    EXPECT_EQ(db.rows("SELECT Name, City FROM Clients ORDER BY ID"),
              (std::vector<std::string>{"Adams|Oslo", "Clarkson|Bern", "Dahl|Rome"}));
}

// A view the engine cannot write through is browsed only: no command is offered that would
// fail, and closing asks nothing about its marked records.
TEST_F(Opening, AViewThatCannotBeWrittenIsBrowseOnly)
{
    open("Counted", {}, "Clients",
         "CREATE VIEW Counted AS SELECT City AS Name, COUNT(*) AS N, MAX(DEL) AS DEL FROM Clients GROUP BY City");
    ASSERT_TRUE(host.messageBoxes().empty()) << host.messageBoxes()[0].text;
    EXPECT_EQ(t().V_List().ListCount(), 3);
    EXPECT_EQ(shownButtons(bar()), 0);
    bar().Quit().userClick();
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_TRUE(b.form().unloaded());
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM Clients"), std::vector<std::string>{"3"});
}

} // namespace
