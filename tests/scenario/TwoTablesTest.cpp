// A person uses a form with two Tables on one command bar: Clients and Cities.
#include "ScenarioForm.h"

#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/FormDocument.h"

#include <fstream>

using namespace qvkm;
using namespace qvkm::test;

namespace {

// The bar buttons a Table shows while browsing: the Add, Edit and Delete flags OR-ed into one
// mask, which shownButtons(bar()) is compared against.
constexpr int kBrowse = ActionAdd | ActionEdit | ActionDelete;

// Two Tables on one bar, registered as Table1 over Clients and then Table2 over Cities. Every
// TableActivated and TableDeactivated event of either Table is recorded in events.
class TwoTablesForm : public ScenarioForm {
protected:
    // Each entry of clients and cities is a raw SQL value list pasted into an INSERT, so the
    // caller supplies the quoting. The handlers and Table1's order are set up before start(), so
    // they are in place once the form runs.
    void open(const std::vector<std::string>& clients, const std::vector<std::string>& cities)
    {
        makeClients("Clients", clients);
        // DEL holds the deletion mark: '*' marks a record and NULL leaves it unmarked, as the
        // close test reads it back.
        db.exec("CREATE TABLE Cities (ID INTEGER PRIMARY KEY, Name VARCHAR(20), DEL VARCHAR(1))");
        for (const auto& v : cities)
            db.exec("INSERT INTO Cities (Name, DEL) VALUES (" + v + ")");
        addBar();
        addTable("Table1", "Clients");
        addEdit("ColName", "Table1", "Name", 10);
        addTable("Table2", "Cities");
        addEdit("ColCityName", "Table2", "Name", 8);
        // Each event is stored as "Control.Event", so tests can compare the exact order in which
        // the Tables hand over.
        for (const char* name : {"Table1", "Table2"})
            for (const char* event : {"TableActivated", "TableDeactivated"})
                b.form().on(name, event, [this](FormEvent& e) { events.push_back(e.control.Name() + "." + e.name); });
        // Only Clients declares an order, so the bar's sort combo is visible only while Table1 is
        // active.
        table("Table1").AddOrder("By name", "[Name]");
        start();
    }
    void openPlain()
    {
        // No record starts marked. There are two clients and three cities, which the row counts of
        // the first test rely on.
        open({"'Adams','Oslo',NULL", "'Brown','Rome',NULL"}, {"'Bern',NULL", "'Oslo',NULL", "'Rome',NULL"});
    }

    std::vector<std::string> events;
};

TEST_F(TwoTablesForm, TheLastTableIsActiveAndAClickInTheOtherListActivatesIt)
{
    openPlain();
    // Index 1 is Table2, the Table registered last.
    EXPECT_EQ(bar().ActiveTable(), 1);
    EXPECT_FALSE(bar().SortCombo().Visible()); // Cities declares no orders
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    EXPECT_EQ(rowsOf(table("Table2").V_List()).size(), 3u);
    EXPECT_EQ(rowsOf(table("Table1").V_List()).size(), 2u); // opened too, while inactive

    // Cleared so that only the events of the click below are compared.
    events.clear();
    table("Table1").V_List().userClick(0);
    // The old Table is deactivated before the new one is activated.
    EXPECT_EQ(events, (std::vector<std::string>{"Table2.TableDeactivated", "Table1.TableActivated"}));
    EXPECT_EQ(bar().ActiveTable(), 0);
    EXPECT_EQ(table("Table2").QVCurrentState(), StateInactive);
    EXPECT_TRUE(bar().SortCombo().Visible());
    EXPECT_EQ(bar().SortCombo().List(0), "By name");
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    // The click on row 0 makes Adams current, so the bound edit shows it.
    EXPECT_EQ(edit("ColName").FieldText().Text(), "Adams");
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(TwoTablesForm, AddDisablesTheOtherTableAndDoneEnablesItAgain)
{
    openPlain();
    // Clicking Table1's list first makes Clients the Table that Add acts on.
    table("Table1").V_List().userClick(1);
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    // Enabled is checked on Table2's extender here and on its list below.
    Extender& other = *b.form().find("Table2");
    EXPECT_FALSE(other.Enabled());
    EXPECT_FALSE(table("Table2").V_List().Enabled());
    EXPECT_EQ(table("Table1").QVCurrentState(), StateAdd);

    // The person cannot switch to the other Table while adding.
    events.clear();
    // A click on the disabled list raises no event and leaves the active index at 0.
    table("Table2").V_List().userClick(0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(bar().ActiveTable(), 0);

    retype("ColName", "Carter");
    // Save writes the new record. Done leaves Add and enables the other Table again.
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_TRUE(other.Enabled());
    EXPECT_TRUE(table("Table2").V_List().Enabled());
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    // Carter is appended after the two existing clients, and the Cities count stays at 3.
    EXPECT_EQ(db.rows("SELECT Name FROM Clients ORDER BY ID"),
              (std::vector<std::string>{"Adams", "Brown", "Carter"}));
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM Cities"), std::vector<std::string>{"3"});

    // Now the other Table can be used again.
    table("Table2").V_List().userClick(0);
    EXPECT_EQ(bar().ActiveTable(), 1);
}

TEST_F(TwoTablesForm, CloseSweepsBothTablesInRegistrationOrder)
{
    // One client (Adams) and two cities (Bern, Oslo) start marked. The counts in the expected box
    // texts follow these numbers.
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL"}, {"'Bern','*'", "'Oslo','*'", "'Rome',NULL"});
    events.clear();
    // Answers are consumed in the order the boxes appear: two questions per Table with marked
    // records, Clients first.
    host.queueAnswer(mb::Yes); // Clients, first question
    host.queueAnswer(mb::Yes); // Clients, second question
    host.queueAnswer(mb::Yes); // Cities, first question
    host.queueAnswer(mb::No);  // Cities, second question
    // Quit sweeps the Tables in registration order, activating each one before asking about its
    // marked records.
    bar().Quit().userClick();

    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Do You want to remove all 1 deleted records from Data Base?",
                              "Do You realy want to remove all 1 deleted records from Data Base?",
                              "Do You want to remove all 2 deleted records from Data Base?",
                              "Do You realy want to remove all 2 deleted records from Data Base?"}));
    // Table2 starts active, so the sweep first switches to Table1 and then back to Table2.
    EXPECT_EQ(events, (std::vector<std::string>{"Table2.TableDeactivated", "Table1.TableActivated",
                                                "Table1.TableDeactivated", "Table2.TableActivated"}));
    EXPECT_TRUE(b.form().unloaded());
    // Adams was marked and is removed; Brown was unmarked and stays.
    EXPECT_EQ(db.rows("SELECT Name, DEL FROM Clients ORDER BY ID"), std::vector<std::string>{"Brown|NULL"});
    EXPECT_EQ(db.rows("SELECT Name, DEL FROM Cities ORDER BY ID"),
              (std::vector<std::string>{"Bern|*", "Oslo|*", "Rome|NULL"}));
}

// ---------------------------------------------------------------------------------------------
// A form read from its document, as qvrun runs one.

TEST_F(ScenarioForm, AFormDocumentRunsEndToEnd)
{
    makeClients("Clients", {"'Adams','Oslo',NULL", "'Brown','Rome',NULL", "'Clark','Bern',NULL"});
    // The document is written next to the database, in the same scratch folder.
    const std::string doc = std::filesystem::path(db.path()).parent_path() / "clients.json";
    // The database path is spliced into the JSON between two raw string literals.
    std::ofstream(doc) << R"J({
  "format": "qvkm-form", "version": 1, "caption": "Clients", "width": 9600, "height": 6000,
  "controls": [
    { "kind": "ControlBar", "name": "Bar1", "tabIndex": 0, "left": 120, "top": 120,
      "width": 1200, "height": 3975, "properties": { "CloseVisible": true } },
    { "kind": "Table", "name": "Table1", "tabIndex": 1, "left": 1500, "top": 120,
      "width": 6000, "height": 3000,
      "properties": { "ControlBar": "Bar1", "DatabaseName": ")J" +
                            db.path() + R"J(", "RecordSource": "Clients" } },
    { "kind": "ColumnEdit", "name": "ColName", "tabIndex": 2, "left": 1500, "top": 3300,
      "width": 3000, "height": 360,
      "properties": { "DataTable": "Table1", "DataField": "Name", "Browsed": true, "BrowseColWidth": 8 } }
  ],
  "orders": { "Table1": [ ["By name", "[Name]"], ["Newest", "[ID] DESC"] ] }
})J";

    // The factory maps each document "kind" to a constructor used when the form is built.
    ControlFactory factory;
    factory.add("Table", [] { return std::make_unique<Table>(); });
    factory.add("ControlBar", [] { return std::make_unique<ControlBar>(); });
    factory.add("ColumnEdit", [] { return std::make_unique<ColumnEdit>(); });
    const FormSpec spec = FormDocument::load(doc, &factory);
    auto form = FormDocument::build(spec, factory);
    // build() does not apply the document's "orders". They are added here in document order, so
    // sort index 1 is "Newest".
    for (const auto& [tableName, orders] : spec.orders)
        for (const auto& [mnemonic, criterion] : orders)
            control<Table>(*form->find(tableName)).AddOrder(mnemonic, criterion);
    form->show();
    // Advances the test host's clock by 100 after the form is shown, before anything is checked.
    host.advance(100);

    auto& bar = control<ControlBar>(*form->find("Bar1"));
    auto& list = control<Table>(*form->find("Table1")).V_List();
    EXPECT_EQ(form->find("Bar1")->Height(), 3975);
    EXPECT_TRUE(bar.Quit().Visible());
    EXPECT_EQ(bar.SortCombo().ListCount(), 2);
    // The first character of each row is the deletion-mark column, a space for an unmarked record.
    EXPECT_EQ(rowsOf(list), (std::vector<std::string>{" Adams    ", " Brown    ", " Clark    "}));

    // Index 1 is "Newest" ([ID] DESC), which reverses the list.
    bar.SortCombo().userPick(1);
    EXPECT_EQ(rowsOf(list), (std::vector<std::string>{" Clark    ", " Brown    ", " Adams    "}));

    // After the reversal row 2 is Adams. Delete marks it, and the two Yes answers let Quit erase
    // it.
    list.userClick(2);
    bar.DeleteBtn(ControlBar::BtnDelete).userClick();
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::Yes);
    bar.Quit().userClick();
    EXPECT_TRUE(form->unloaded());
    EXPECT_EQ(db.rows("SELECT Name FROM Clients ORDER BY ID"), (std::vector<std::string>{"Brown", "Clark"}));
    EXPECT_EQ(boxTexts().size(), 2u);
}

} // namespace

namespace {

// The scroll bar of the inactive Table (the wheel over its list turns it) makes that Table the
// active one before its record moves, so the bar's Delete marks the record the person is looking
// at; the other list's selection is drawn muted.
TEST_F(TwoTablesForm, ScrollingTheInactiveListActivatesItsTableBeforeTheRecordMoves)
{
    std::vector<std::string> clients;
    for (int i = 0; i < 30; ++i)
        clients.push_back("'Client" + std::to_string(i + 1) + "','C',NULL");
    open(clients, {"'Bern',NULL", "'Oslo',NULL"});
    ASSERT_EQ(bar().ActiveTable(), 1);
    EXPECT_TRUE(table("Table1").V_List().SelectionMuted());
    EXPECT_FALSE(table("Table2").V_List().SelectionMuted());

    // The position and shown name are taken while Table2 is still active, to compare after the
    // scroll.
    const std::int32_t before = table("Table1").CurrentPosition();
    const std::string wasShown = edit("ColName").FieldText().Text();
    // A line up on Table1's scroll bar activates Table1 first and then moves its record one place
    // back.
    table("Table1").S_Position().userLineUp();
    EXPECT_EQ(bar().ActiveTable(), 0);
    EXPECT_FALSE(table("Table1").V_List().SelectionMuted());
    EXPECT_TRUE(table("Table2").V_List().SelectionMuted());
    EXPECT_EQ(table("Table1").CurrentPosition(), before - 1);
    const std::string shown = edit("ColName").FieldText().Text();
    // The edit now shows the record the scroll moved to.
    EXPECT_NE(shown, wasShown);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_EQ(db.rows("SELECT Name FROM Clients WHERE DEL IS NOT NULL"), std::vector<std::string>{shown});
    EXPECT_EQ(db.rows("SELECT count(*) FROM Cities WHERE DEL IS NOT NULL"), std::vector<std::string>{"0"});
}

} // namespace
