// Two Tables on one form, and two people (two forms, two connections) editing one record, over
// each backend.
#include "BackendForm.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// The buttons shown while browsing with a record selected: add, edit and delete. After an add is
// saved and done, the bar must come back to exactly this set.
constexpr int kBrowse = ActionAdd | ActionEdit | ActionDelete;

// Clients (Table1, ColName) and Cities (Table2, ColCityName) on one bar.
class TwoTables : public BackendForm {
protected:
    // Each row string is pasted verbatim into a VALUES list, so a city row must give Name and DEL
    // in that order. Table1 is registered before Table2, and that order decides which table is
    // active after start() and the order in which Quit sweeps the tables. The event handlers are
    // attached before start(), so activations during start are recorded too; the tests clear
    // events before acting.
    void open(const std::vector<std::string>& clientRows, const std::vector<std::string>& cityRows)
    {
        clients = makeClientsTable(clientRows);
        cities = backend->tableName("Cities");
        backend->exec("CREATE TABLE \"" + cities + "\" (\"ID\" " + backend->serialKey() +
                      ", \"Name\" VARCHAR(20), \"DEL\" VARCHAR(1))");
        for (const auto& v : cityRows)
            backend->exec("INSERT INTO \"" + cities + "\" (\"Name\", \"DEL\") VALUES (" + v + ")");
        addBar();
        addTable("Table1", clients);
        addEdit("ColName", "Table1", "Name", 10);
        addTable("Table2", cities);
        addEdit("ColCityName", "Table2", "Name", 8);
        for (const char* name : {"Table1", "Table2"})
            for (const char* event : {"TableActivated", "TableDeactivated"})
                b.form().on(name, event, [this](FormEvent& e) { events.push_back(e.control.Name() + "." + e.name); });
        // Only Clients gets an order, so the sort combo is visible when Table1 is active and
        // hidden when Table2 is active.
        table("Table1").AddOrder("By name", "[Name]");
        start();
    }
    std::vector<std::string> names(const std::string& t)
    {
        // backend->rows joins each row's values with "|" and shows Null as "NULL", so a marked
        // record reads "Name|*". Ordering by ID keeps insertion order.
        return backend->rows("SELECT \"Name\", \"DEL\" FROM \"" + t + "\" ORDER BY \"ID\"");
    }

    // These are the backend-specific names returned by tableName, so SQL in the tests must use
    // them rather than the literal names.
    std::string clients, cities;
    // Holds "Control.Event" strings in the order the form raised them.
    std::vector<std::string> events;
};

TEST_P(TwoTables, WorkInOneTableLeavesTheOtherAsItWas)
{
    open({"'Adams','Oslo',NULL", "'Brown','Rome',NULL"}, {"'Bern',NULL", "'Oslo',NULL", "'Rome',NULL"});
    // Index 1 is Table2, the table that was added last.
    EXPECT_EQ(bar().ActiveTable(), 1); // the last Table shown
    EXPECT_EQ(rowsOf(table("Table1").V_List()).size(), 2u);
    EXPECT_EQ(rowsOf(table("Table2").V_List()).size(), 3u);
    EXPECT_FALSE(bar().SortCombo().Visible()); // Cities declares no orders

    events.clear();
    // Switching tables raises the deactivation of the old table before the activation of the new
    // one. The click also selects Brown (row 1), as the edit shows.
    table("Table1").V_List().userClick(1);
    EXPECT_EQ(events, (std::vector<std::string>{"Table2.TableDeactivated", "Table1.TableActivated"}));
    EXPECT_EQ(bar().ActiveTable(), 0);
    EXPECT_TRUE(bar().SortCombo().Visible());
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Brown");

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    // While a record is being added, the other table's list is disabled, so the click on Table2
    // below leaves Table1 active.
    EXPECT_FALSE(table("Table2").V_List().Enabled());
    table("Table2").V_List().userClick(0); // cannot switch while adding
    EXPECT_EQ(bar().ActiveTable(), 0);
    retype("ColName", "Carter");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_TRUE(table("Table2").V_List().Enabled());
    EXPECT_EQ(shownButtons(bar()), kBrowse);

    // Row 0 of Cities is Bern, which is edited to Basel. The delete that follows marks the record
    // rather than removing it.
    table("Table2").V_List().userClick(0);
    EXPECT_EQ(bar().ActiveTable(), 1);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCityName", "Basel");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    // The streamed text is only evaluated when the expectation fails, so front() is only called
    // when there is at least one box.
    EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front();

    EXPECT_EQ(names(clients), (std::vector<std::string>{"Adams|NULL", "Brown|NULL", "Carter|NULL"}));
    // A deleted record keeps its row and gets "*" in DEL. The client added above got ID 3 and no
    // mark.
    EXPECT_EQ(names(cities), (std::vector<std::string>{"Basel|*", "Oslo|NULL", "Rome|NULL"}));
}

TEST_P(TwoTables, CloseSweepsBothTablesInRegistrationOrder)
{
    // Clients has one marked record (Adams) and Cities has two (Bern, Oslo), which gives the
    // counts in the questions below.
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL"}, {"'Bern','*'", "'Oslo','*'", "'Rome',NULL"});
    events.clear();
    // Each table with marked records asks twice before erasing. Erasing happens only when both
    // answers are Yes, so Clients loses Adams while Cities keeps its marks.
    host.queueAnswer(mb::Yes); // Clients, first question
    host.queueAnswer(mb::Yes); // Clients, second question
    host.queueAnswer(mb::Yes); // Cities, first question
    host.queueAnswer(mb::No);  // Cities, second question
    bar().Quit().userClick();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Do You want to remove all 1 deleted records from Data Base?",
                              "Do You realy want to remove all 1 deleted records from Data Base?",
                              "Do You want to remove all 2 deleted records from Data Base?",
                              "Do You realy want to remove all 2 deleted records from Data Base?"}));
    // The sweep activates each table in registration order, starting from Table2, which was
    // active.
    EXPECT_EQ(events, (std::vector<std::string>{"Table2.TableDeactivated", "Table1.TableActivated",
                                                "Table1.TableDeactivated", "Table2.TableActivated"}));
    // The form unloads even though the second answer for Cities was No.
    EXPECT_TRUE(b.form().unloaded());
    EXPECT_EQ(names(clients), std::vector<std::string>{"Brown|NULL"});
    EXPECT_EQ(names(cities), (std::vector<std::string>{"Bern|*", "Oslo|*", "Rome|NULL"}));
}

// Each test runs once for every backend.
QV_INSTANTIATE_PER_BACKEND(TwoTables);

// ---------------------------------------------------------------------------------------------
// Two people, each with the Clients form open over a connection of their own.

class TwoUsers : public BackendForm {
protected:
    // The second form has the same control names and properties as the first, but it is built by
    // its own FormBuilder with DatabaseName, Connect and RecordSource, so it reads and writes the
    // same table over a connection of its own.
    void open()
    {
        clients = makeClientsTable({"'Adams','Oslo',NULL", "'Brown','Rome',NULL", "'Clark','Bern',NULL"});
        addBar();
        addTable("Table1", clients);
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        start();

        // The other person's form: the same controls, opened separately.
        PropertyBag barBag;
        barBag.WriteProperty("CloseVisible", true);
        other.place(std::make_unique<ControlBar>(), "Bar1", -1, barBag);
        PropertyBag tableBag;
        tableBag.WriteProperty("ControlBar", std::string("Bar1"));
        tableBag.WriteProperty("DatabaseName", backend->databaseName());
        // Connect is written only when the backend needs one, so an empty value never overrides
        // the default.
        if (!connect.empty())
            tableBag.WriteProperty("Connect", connect);
        tableBag.WriteProperty("RecordSource", clients);
        other.place(std::make_unique<Table>(), "Table1", -1, tableBag).Move(1500, 120, 4000, 1200);
        for (const auto& [column, field] : {std::pair{"ColName", "Name"}, std::pair{"ColCity", "City"}}) {
            PropertyBag bag;
            bag.WriteProperty("DataTable", std::string("Table1"));
            bag.WriteProperty("DataField", std::string(field));
            bag.WriteProperty("Browsed", true);
            bag.WriteProperty("BrowseColWidth", 10);
            other.place(std::make_unique<ColumnEdit>(), column, -1, bag);
        }
        other.form().show();
        host.advance(100);
    }
    // The other form is destroyed before the base teardown, so its Table and connection are gone
    // before the fixture's backend is torn down.
    void TearDown() override
    {
        other.take().reset();
        BackendForm::TearDown();
    }
    // Both helpers find controls by name on the second form, so they depend on the names placed in
    // open().
    ControlBar& otherBar() { return control<ControlBar>(*other.form().find("Bar1")); }
    ListBox& otherList() { return control<Table>(*other.form().find("Table1")).V_List(); }
    void otherRetype(const char* column, const std::string& text)
    {
        retypeBox(control<ColumnEdit>(*other.form().find(column)).FieldText(), text);
    }
    // Reads the first person's form only.
    std::string shown(const char* column) { return edit(column).FieldText().Text(); }

    std::string clients;
    FormBuilder other;
};

// Each edits a different field of Brown; the second save meets the first.
TEST_P(TwoUsers, TheSecondSaveIsToldAndPutsItsTypingOnTheStoredRecord)
{
    open();
    table("Table1").V_List().userClick(1);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");

    // Row 1 is Brown. The first person is still editing Brown, unsaved, with City retyped.
    otherList().userClick(1);
    otherBar().EditBtn(ControlBar::BtnEdit).userClick();
    otherRetype("ColName", "Bruce");
    otherBar().EditBtn(ControlBar::BtnSave).userClick();
    otherBar().EditBtn(ControlBar::BtnDone).userClick();
    // The second person's save meets no conflict because the stored record still matches what that
    // form read.
    ASSERT_TRUE(host.messageBoxes().empty()) << boxTexts().front();
    EXPECT_EQ(stored(clients)[1], "2|Bruce|Rome|NULL");

    // The queued OK answers the conflict box that the next save raises.
    host.queueAnswer(mb::OK);
    // The stored Name no longer matches what this form read, so the save is refused. The box names
    // the changed field, the form takes the stored Name and keeps the typed City, and the record
    // stays in edit.
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    const std::string text = host.messageBoxes()[0].text;
    EXPECT_NE(text.find("Another user changed the record \"Brown Rome\""), std::string::npos) << text;
    EXPECT_NE(text.find("(Name)"), std::string::npos) << text;
    EXPECT_NE(text.find("your changes to City put back"), std::string::npos) << text;
    EXPECT_EQ(stored(clients)[1], "2|Bruce|Rome|NULL"); // nothing overwritten
    EXPECT_EQ(shown("ColName"), "Bruce");
    EXPECT_EQ(shown("ColCity"), "Lyon");
    EXPECT_EQ(shownButtons(bar()), ActionChanged); // still pending

    // Now the form's copy matches the stored record, so this save goes through without another box
    // and writes Lyon next to Bruce.
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(stored(clients), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Bruce|Lyon|NULL", "3|Clark|Bern|NULL"}));
}

// Both change the same field; the second person cancels and the first one's value stays.
TEST_P(TwoUsers, CancellingTheConflictKeepsTheOtherUsersValue)
{
    open();
    table("Table1").V_List().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");

    otherList().userClick(0);
    otherBar().EditBtn(ControlBar::BtnEdit).userClick();
    otherRetype("ColCity", "Kiel");
    otherBar().EditBtn(ControlBar::BtnSave).userClick();
    otherBar().EditBtn(ControlBar::BtnDone).userClick();

    // Cancel on the conflict box leaves the typing in place; the button Cancel afterwards loads
    // the record as it is stored now.
    host.queueAnswer(mb::Cancel);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    // The box names City, the field both people changed.
    EXPECT_NE(host.messageBoxes()[0].text.find("(City)"), std::string::npos) << host.messageBoxes()[0].text;
    EXPECT_EQ(shown("ColCity"), "Lyon"); // the typing as it was
    bar().EditBtn(ControlBar::BtnCancel).userClick();
    EXPECT_EQ(shown("ColCity"), "Kiel"); // the record as stored now
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored(clients)[0], "1|Adams|Kiel|NULL");

    // A record the other person deleted and erased meanwhile is reported, not written again.
    table("Table1").V_List().userClick(2);
    // Row 2 is Clark. The second person marks it deleted and then erases it; the queued Yes
    // confirms the erase.
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Cole");
    otherList().userClick(2);
    otherBar().DeleteBtn(ControlBar::BtnDelete).userClick();
    host.queueAnswer(mb::Yes);
    otherBar().DeleteBtn(ControlBar::BtnErase).userClick();
    // Only two rows remain after the erase.
    EXPECT_EQ(stored(clients).size(), 2u);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    // A save of a record that no longer exists is reported and nothing is inserted; the form stays
    // in edit until Cancel.
    EXPECT_EQ(boxTexts().back(), "The record \"Clark Bern\" was deleted by another user; your changes were not saved.");
    EXPECT_EQ(shownButtons(bar()), ActionChanged);
    bar().EditBtn(ControlBar::BtnCancel).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored(clients), (std::vector<std::string>{"1|Adams|Kiel|NULL", "2|Brown|Rome|NULL"}));

    // The record stays in the list as gone, with nothing to do on it but add.
    EXPECT_EQ(rowsOf(table("Table1").V_List()).back(), " #Deleted");
    EXPECT_EQ(shownButtons(bar()), ActionAdd);
}

// Each test runs once for every backend.
QV_INSTANTIATE_PER_BACKEND(TwoUsers);

} // namespace
