// A person uses a Clients form: one command bar, one Table, two ColumnEdits.
#include "ScenarioForm.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

constexpr int kBrowse = ActionAdd | ActionEdit | ActionDelete;

// Fixture for one Clients form. Each shown row is a mark character, then each column padded to its
// width plus one space: " Adams      Oslo     " is 1 + 11 + 9 = 21 characters, with the Name
// column 10 wide and the City column 8 wide.
class ClientsForm : public ScenarioForm {
protected:
    // Builds and starts the form over Clients with the given rows (Name, City, DEL values).
    void open(const std::vector<std::string>& values = {"'Adams','Oslo',NULL", "'Brown','Rome',NULL",
                                                        "'Clark','Bern',NULL"})
    {
        // Each string gives the Name, City and DEL values of one record. The records are inserted
        // in order, so stored() reads them back with IDs 1, 2 and 3.
        makeClients("Clients", values);
        addBar();
        addTable("Table1", "Clients");
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        // The hook runs after the columns are placed and before start, so whatever a subclass
        // declares here is already in force when the Table first reads its rows.
        beforeStart();
        start();
    }
    // Does nothing by default. OrderedClientsForm overrides it to declare sort orders.
    virtual void beforeStart() {}

    Table& t() { return table("Table1"); }
    ListBox& list() { return t().V_List(); }
    std::vector<std::string> rows() { return rowsOf(list()); }
    // Reads the engine directly rather than the form, so each check shows what was actually
    // written. Values are joined by '|' and a null reads as NULL.
    std::vector<std::string> stored() { return db.rows("SELECT ID, Name, City, DEL FROM Clients ORDER BY ID"); }
    // What the bar shows besides its buttons.
    void expectBar(int buttons, const std::string& label, bool closeEnabled)
    {
        // Compares the exact set of buttons shown, so a button that should be hidden fails the
        // check just as a missing one does.
        EXPECT_EQ(shownButtons(bar()), buttons);
        EXPECT_EQ(bar().ModeLabel().Caption(), label);
        EXPECT_EQ(bar().Quit().Enabled(), closeEnabled);
    }
};

// At start the last record is current, which is why ListIndex is 2 and the Name column shows
// Clark.
TEST_F(ClientsForm, StartingShowsTheRecordsWithTheLastOneCurrentAndTheBrowseButtons)
{
    open();
    EXPECT_EQ(rows(), (std::vector<std::string>{" Adams      Oslo     ", " Brown      Rome     ",
                                                 " Clark      Bern     "}));
    EXPECT_EQ(list().ListIndex(), 2);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Clark");
    expectBar(kBrowse, "", true);
    EXPECT_FALSE(bar().SortCombo().Visible()); // the form declares no orders
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(ClientsForm, EditTypeSaveDoneWritesTheRecord)
{
    open();
    list().userClick(1);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Brown");

    bar().EditBtn(ControlBar::BtnEdit).userClick();
    // Edit leaves only Done active until something is typed. Close is disabled for as long as the
    // Table is not browsing.
    expectBar(ActionDone, "Edit mode", false);
    EXPECT_FALSE(bar().SortCombo().Visible());
    EXPECT_TRUE(b.form().find("ColName")->Enabled());
    // The focus stays on the list after Edit, so the person can still pick the record to change.
    EXPECT_TRUE(list().hasFocus());

    retype("ColName", "Baker");
    expectBar(ActionChanged, "Edit mode", false);
    EXPECT_FALSE(list().Enabled()); // the list waits until the change is saved or cancelled

    // Save writes the row and re-enables the list, but the Table stays in Edit mode until Done.
    bar().EditBtn(ControlBar::BtnSave).userClick();
    expectBar(ActionDone, "Edit mode", false);
    EXPECT_EQ(list().List(1), " Baker      Rome     ");
    EXPECT_TRUE(list().Enabled());
    EXPECT_TRUE(list().hasFocus());

    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectBar(kBrowse, "", true);
    EXPECT_EQ(t().QVCurrentState(), StateBrowse);
    EXPECT_FALSE(b.form().find("ColName")->Enabled());
    EXPECT_EQ(list().ListIndex(), 1);
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Baker|Rome|NULL", "3|Clark|Bern|NULL"}));
}

// One Add covers several records: after a Save the form stays in Add mode and the typed values
// stay shown. Evans is typed without a city and is still stored with Oslo, carried over from Dunn.
TEST_F(ClientsForm, AddTwoRecordsWithOneAddThenDone)
{
    open();
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    expectBar(ActionDone, "Add mode", false);

    retype("ColName", "Dunn");
    retype("ColCity", "Oslo");
    EXPECT_EQ(list().ListIndex(), -1); // the row no longer stands for what the columns show
    bar().EditBtn(ControlBar::BtnSave).userClick();
    expectBar(ActionDone, "Add mode", false);
    // The saved record is appended as the fourth row and becomes current.
    EXPECT_EQ(list().ListIndex(), 3);
    EXPECT_EQ(list().List(3), " Dunn       Oslo     ");

    retype("ColName", "Evans");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectBar(kBrowse, "", true);
    EXPECT_EQ(list().ListCount(), 5);
    EXPECT_EQ(list().List(list().ListIndex()), " Evans      Oslo     ");
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL", "3|Clark|Bern|NULL",
                                                   "4|Dunn|Oslo|NULL", "5|Evans|Oslo|NULL"}));
}

// An Add with nothing typed has nothing pending, so Done inserts no empty record and the table
// keeps its 3 rows.
TEST_F(ClientsForm, AddThenDoneWithoutTypingWritesNothing)
{
    open();
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    expectBar(ActionDone, "Add mode", false);
    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectBar(kBrowse, "", true);
    EXPECT_EQ(stored().size(), 3u);
}

// Cancel restores the stored values but keeps the Table in Edit mode. Done is still needed to
// return to browsing.
TEST_F(ClientsForm, CancelShowsTheStoredValuesAgainAndWritesNothing)
{
    open();
    list().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Paris");
    bar().EditBtn(ControlBar::BtnCancel).userClick();
    EXPECT_EQ(edit("ColCity").FieldText().Text(), "Oslo");
    expectBar(ActionDone, "Edit mode", false);
    EXPECT_TRUE(list().Enabled());
    EXPECT_EQ(t().QVCurrentState(), StateEdit);
    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectBar(kBrowse, "", true);
    EXPECT_EQ(stored()[0], "1|Adams|Oslo|NULL");
}

// Delete writes '*' to DEL and to the row's first character. On a marked record the bar offers
// Recall in place of Delete, and Erase appears once any record is marked.
TEST_F(ClientsForm, DeleteMarksRecallUnmarksAndEraseRemovesOnlyAfterYes)
{
    open();
    list().userClick(1);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_EQ(list().List(1), "*Brown      Rome     ");
    expectBar(ActionAdd | ActionEdit | ActionRecall | ActionErase, "", true);
    EXPECT_TRUE(list().hasFocus());

    // Moving to the unmarked Adams brings Delete back while Erase stays, because Brown is still
    // marked.
    list().userClick(0);
    expectBar(ActionAdd | ActionEdit | ActionDelete | ActionErase, "", true);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();

    host.queueAnswer(mb::No);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    // With Adams and Brown both marked the question counts 2. Answering No leaves both marks in
    // the table.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 2 deleted records from Data Base?"});
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|*", "2|Brown|Rome|*", "3|Clark|Bern|NULL"}));

    bar().DeleteBtn(ControlBar::BtnRecall).userClick(); // Adams is current
    EXPECT_EQ(list().List(0), " Adams      Oslo     ");
    expectBar(ActionAdd | ActionEdit | ActionDelete | ActionErase, "", true);

    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    // Recall has unmarked Adams, so only Brown is counted and removed after Yes. Erase then
    // disappears because no marks remain.
    EXPECT_EQ(boxTexts().back(), "Do You want to remove all 1 deleted records from Data Base?");
    EXPECT_EQ(rows(), (std::vector<std::string>{" Adams      Oslo     ", " Clark      Bern     "}));
    expectBar(kBrowse, "", true);
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "3|Clark|Bern|NULL"}));
}

TEST_F(ClientsForm, MarkedRecordsShowEraseAtOnceAndTheQuestionCountsThemExactly)
{
    // Marks already stored when the form opens make Erase visible at once. The question counts
    // only those 3 records and leaves Dunn out.
    open({"'Adams','Oslo','*'", "'Brown','Rome','*'", "'Clark','Bern','*'", "'Dunn','Oslo',NULL"});
    expectBar(kBrowse | ActionErase, "", true);
    host.queueAnswer(mb::No);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 3 deleted records from Data Base?"});
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM Clients WHERE DEL IS NOT NULL"), std::vector<std::string>{"3"});
}

TEST_F(ClientsForm, ASaveRefusedByTheFormKeepsTheChangePending)
{
    open();
    // The handler refuses the Save by setting its first argument to false.
    b.form().on("Table1", "ValidSave", [](FormEvent& e) { e.args[0] = false; });
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Zed");
    // Nothing was clicked, so Clark, the record current at start, is the one being edited. The
    // refused change stays pending and the bar keeps showing Changed.
    bar().EditBtn(ControlBar::BtnSave).userClick();
    expectBar(ActionChanged, "Edit mode", false);
    EXPECT_EQ(stored()[2], "3|Clark|Bern|NULL");
}

TEST_F(ClientsForm, AColumnThatRefusesItsValueTakesTheFocusBackAndNothingIsWritten)
{
    open();
    // The column refuses an empty name, which makes Save return the focus to that field.
    b.form().on("ColName", "Validate", [this](FormEvent& e) {
        e.args[0] = !edit("ColName").FieldText().Text().empty();
    });
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_TRUE(edit("ColName").FieldText().hasFocus());
    expectBar(ActionChanged, "Edit mode", false);
    EXPECT_EQ(stored()[2], "3|Clark|Bern|NULL");

    // Typing goes into the empty field. The next Save passes validation and writes Cole to the
    // same record.
    edit("ColName").FieldText().userType("Cole");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    expectBar(ActionDone, "Edit mode", false);
    EXPECT_EQ(stored()[2], "3|Cole|Bern|NULL");
}

// The ID column lets an added record reuse Adams' key, so the engine refuses the insert.
TEST_F(ClientsForm, ASaveTheEngineRefusesIsShownOnceAndCanBeCancelled)
{
    makeClients("Clients", {"'Adams','Oslo',NULL", "'Brown','Rome',NULL"});
    addBar();
    addTable("Table1", "Clients");
    addEdit("ColID", "Table1", "ID", 3);
    addEdit("ColName", "Table1", "Name", 10);
    start();

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColID", "1"); // the key of Adams
    retype("ColName", "Zed");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u); // the Table's box; the bar adds none
    EXPECT_EQ(host.messageBoxes()[0].title, "Table1");
    EXPECT_NE(host.messageBoxes()[0].text.find("duplicate"), std::string::npos);
    // After the refusal the typed record stays pending in Add mode, so the person can correct it
    // or cancel it.
    expectBar(ActionChanged, "Add mode", false);

    bar().EditBtn(ControlBar::BtnCancel).userClick();
    expectBar(ActionDone, "Add mode", false);
    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectBar(kBrowse, "", true);
    // Cancel and Done raise no second box, and the table holds exactly its two original records.
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(db.rows("SELECT ID, Name FROM Clients ORDER BY ID"), (std::vector<std::string>{"1|Adams", "2|Brown"}));
}

TEST_F(ClientsForm, AClickDuringTheTablesColumnPassDoesNothing)
{
    open();
    // The person presses Edit at the moment the Table refreshes its columns.
    int countAtClick = -1;
    // The observer fires while the list click refreshes the columns. A non-zero BackgroundCount at
    // that moment shows the bar is inside the Table's pass.
    edit("ColName").FieldText().addObserver([&](Widget&) {
        // The guard limits the observer to the first refresh. Later refreshes, such as the one
        // caused by the Edit click outside a pass, would otherwise click again.
        if (countAtClick >= 0)
            return;
        countAtClick = bar().BackgroundCount();
        bar().EditBtn(ControlBar::BtnEdit).userClick();
    });
    list().userClick(0);
    EXPECT_GT(countAtClick, 0);
    // A click made during the pass is ignored, so the Table stays in Browse.
    EXPECT_EQ(t().QVCurrentState(), StateBrowse);
    expectBar(kBrowse, "", true);

    // The same click outside a pass works.
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    EXPECT_EQ(t().QVCurrentState(), StateEdit);
}

TEST_F(ClientsForm, CloseOffersToEraseTwiceAndUnloads)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL"});
    // The two answers are taken in order, one for each question Close asks before erasing.
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::Yes);
    bar().Quit().userClick();
    // Answering Yes to both questions erases Adams, the one marked record, and then the form
    // unloads.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Do You want to remove all 1 deleted records from Data Base?",
                                                     "Do You realy want to remove all 1 deleted records from Data Base?"}));
    EXPECT_TRUE(b.form().unloaded());
    EXPECT_EQ(stored(), std::vector<std::string>{"2|Brown|Rome|NULL"});
}

TEST_F(ClientsForm, AFormWhoseValidCloseRefusesStaysOpenAndAsksNothing)
{
    open({"'Adams','Oslo','*'"});
    bool allow = false;
    // The handler sets its first argument from allow. While allow is false, Close is refused
    // before any question about marked records is asked.
    b.form().on("Table1", "ValidClose", [&](FormEvent& e) { e.args[0] = allow; });
    bar().Quit().userClick();
    EXPECT_FALSE(b.form().unloaded());
    EXPECT_TRUE(host.messageBoxes().empty());

    allow = true;
    // Answering No to the first question ends the questions: only one box appears, the form still
    // unloads and Adams keeps its mark.
    host.queueAnswer(mb::No);
    bar().Quit().userClick();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_TRUE(b.form().unloaded());
    EXPECT_EQ(stored(), std::vector<std::string>{"1|Adams|Oslo|*"});
}

TEST_F(ClientsForm, CloseIsDisabledWhileAddingOrEditing)
{
    open();
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    // Quit while in Edit mode leaves the form loaded. After Done it unloads at once, because no
    // record is marked and so there is nothing to ask.
    bar().Quit().userClick();
    EXPECT_FALSE(b.form().unloaded());
    bar().EditBtn(ControlBar::BtnDone).userClick();
    bar().Quit().userClick();
    EXPECT_TRUE(b.form().unloaded());
}

TEST_F(ClientsForm, AnEmptyTableOffersOnlyAddAndGrowsFromThere)
{
    open({});
    EXPECT_TRUE(rows().empty());
    // With no records there is nothing to edit or delete, so the bar offers Add alone.
    expectBar(ActionAdd, "", true);

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColName", "Dunn");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    // No city was typed, so the City column shows only padding: 1 + 11 + 9 characters with just
    // "Dunn" filled in.
    EXPECT_EQ(rows(), std::vector<std::string>{" Dunn                "});
    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectBar(kBrowse, "", true);

    // Delete marks the only record. Erasing it empties the table and the bar returns to Add alone.
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_TRUE(rows().empty());
    expectBar(ActionAdd, "", true);
    EXPECT_TRUE(stored().empty());
}

TEST_F(ClientsForm, MovingThroughTheListShowsDeleteOrRecallForEachRecord)
{
    // More records than the list shows at once; every third one is marked.
    std::vector<std::string> values;
    // The records whose index divides by 3 are marked: Client0, Client3, Client6 and Client9.
    for (int i = 0; i < 12; ++i)
        values.push_back("'Client" + std::to_string(i) + "','City'," + (i % 3 == 0 ? "'*'" : "NULL"));
    open(values);
    ASSERT_LT(list().ListCount(), 12); // the list shows a window of the records
    const int marked = ActionAdd | ActionEdit | ActionRecall | ActionErase;
    const int unmarked = ActionAdd | ActionEdit | ActionDelete | ActionErase;

    list().userKey(key::Home);
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Client0");
    EXPECT_EQ(shownButtons(bar()), marked);
    for (int i = 1; i < 12; ++i) {
        list().userKey(key::Down);
        SCOPED_TRACE(i);
        EXPECT_EQ(edit("ColName").FieldText().Text(), "Client" + std::to_string(i));
        // Each move updates the buttons for the record that becomes current. Erase is shown
        // throughout because some records are always marked.
        EXPECT_EQ(shownButtons(bar()), i % 3 == 0 ? marked : unmarked);
    }
    // Moving Down past the end of the visible window scrolls the list, so the last row shown is
    // Client11.
    EXPECT_EQ(list().List(list().ListIndex()).substr(0, 9), " Client11");
}

// ---------------------------------------------------------------------------------------------
// Orders

class OrderedClientsForm : public ClientsForm {
protected:
    // Each order pairs a caption with ORDER BY text, and the first one declared is in force when
    // the form starts.
    void beforeStart() override
    {
        // As the form's own code declares them when it loads.
        t().AddOrder("By name", "[Name]");
        t().AddOrder("By city", "[City], [Name]");
        t().AddOrder("Newest", "[ID] DESC");
    }
};

TEST_F(OrderedClientsForm, TheSortListShowsTheOrdersWithTheFirstInForce)
{
    open();
    ComboBox& combo = bar().SortCombo();
    EXPECT_TRUE(combo.Visible());
    ASSERT_EQ(combo.ListCount(), 3);
    EXPECT_EQ(combo.List(0), "By name");
    EXPECT_EQ(combo.List(2), "Newest");
    EXPECT_EQ(combo.ListIndex(), 0);
}

TEST_F(OrderedClientsForm, AMousePickReopensInThatOrderAndMovesTheFocusOn)
{
    open();
    // Picking "Newest" orders by ID descending: Clark 3, Brown 2, Adams 1.
    bar().SortCombo().userPick(2);
    EXPECT_EQ(rows(), (std::vector<std::string>{" Clark      Bern     ", " Brown      Rome     ",
                                                 " Adams      Oslo     "}));
    // Clark was current before the pick and remains current afterwards.
    EXPECT_EQ(list().List(list().ListIndex()), " Clark      Bern     "); // the same record stays current
    EXPECT_TRUE(list().hasFocus()); // the Table follows the bar in tab order
    expectBar(kBrowse, "", true);
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(OrderedClientsForm, ArrowKeysOnlyMoveTheSelectionAndEnterReopens)
{
    open();
    ComboBox& combo = bar().SortCombo();
    combo.SetFocus();
    combo.userKey(key::Down);
    // Down only moves the selection to "By city"; the rows stay in name order until Return.
    EXPECT_EQ(combo.ListIndex(), 1);
    EXPECT_EQ(list().List(0), " Adams      Oslo     "); // still by name
    combo.userKey(key::Return);
    // "By city" sorts by city: Bern (Clark), Oslo (Adams), Rome (Brown).
    EXPECT_EQ(rows(), (std::vector<std::string>{" Clark      Bern     ", " Adams      Oslo     ",
                                                 " Brown      Rome     "}));
    EXPECT_TRUE(list().hasFocus());
}

TEST_F(OrderedClientsForm, AddingHidesTheSortListAndDoneBringsItBack)
{
    open();
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    // The sort list is hidden while adding and comes back once Done returns the form to browsing.
    EXPECT_FALSE(bar().SortCombo().Visible());
    EXPECT_EQ(bar().ModeLabel().Caption(), "Add mode");
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_TRUE(bar().SortCombo().Visible());
}

TEST_F(OrderedClientsForm, EraseKeepsTheOrderAndRemovesOnlyTheMarkedRecords)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL", "'Clark','Bern','*'"});
    // "By city" orders the rows Adams, Brown, Clark; Adams and Clark are marked.
    bar().SortCombo().userPick(1);
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 2 deleted records from Data Base?"});
    EXPECT_EQ(rows(), std::vector<std::string>{" Brown      Rome     "});
    // After the erase the Table reopens in the order that was picked, not in the first one
    // declared.
    EXPECT_EQ(bar().SortCombo().ListIndex(), 1);
    EXPECT_EQ(stored(), std::vector<std::string>{"2|Brown|Rome|NULL"});
}

} // namespace
