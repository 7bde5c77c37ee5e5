// The Table's transition list against a real Table, and the focus rule that keeps the bar on the
// Table a person works on: two Tables on one bar, in every tab order.
#include "ScenarioForm.h"

#include "quorvex/host/Widget.h"

#include <algorithm>
#include <array>
#include <tuple>

using namespace qvkm;
using namespace qvkm::test;

namespace {

// Clients (Table1, column ColName) and Cities (Table2, column ColCity) on Bar1. Tab indexes
// are given for the bar and the two Tables; the columns come last.
class TwoTables : public ScenarioForm {
protected:
    void open(int barTab = 0, int table1Tab = 1, int table2Tab = 2)
    {
        makeClients("Clients", {"'Adams','Oslo',NULL", "'Brown','Rome',NULL"});
        db.exec("CREATE TABLE Cities (ID INTEGER PRIMARY KEY, Name VARCHAR(20), DEL VARCHAR(1))");
        for (const char* v : {"'Bern'", "'Oslo'", "'Rome'"})
            db.exec(std::string("INSERT INTO Cities (Name) VALUES (") + v + ")");
        addBar().setTabIndex(barTab);
        addTable("Table1", "Clients").setTabIndex(table1Tab);
        addTable("Table2", "Cities").setTabIndex(table2Tab);
        addEdit("ColName", "Table1", "Name", 10).setTabIndex(10);
        addEdit("ColCity", "Table2", "Name", 8).setTabIndex(11);
        start();
    }
    Table& other(Table& t) { return &t == &table("Table1") ? table("Table2") : table("Table1"); }
    // The Table whose widget has the focus; nullptr when the focus is elsewhere.
    Table* focusedTable()
    {
        Widget* w = b.form().focusedWidget();
        for (const char* name : {"Table1", "Table2"})
            if (w && w->owner() == &table(name))
                return &table(name);
        return nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// Every (mode, event) pair: the Table ends in the listed mode and the bar shows what the list
// says; a pair that is not listed changes nothing and shows its design error.

constexpr std::array<const char*, kTableModeCount> kModeNames = {
    "Inactive", "InactiveDisabled", "Browse", "Add", "AddChanged", "Edit", "EditChanged"};
constexpr std::array<const char*, kTableEventCount> kEventNames = {
    "Activate", "Deactivate", "Add", "Edit", "Changed", "Save", "Cancel", "Done", "Delete", "Recall", "Erase"};
constexpr std::array<std::int16_t, kTableEventCount> kEventCodes = {
    0, ActionDeactivate, ActionAdd, ActionEdit, ActionChanged, ActionSave, ActionCancel, ActionDone,
    ActionDelete, ActionRecall, ActionErase};

class Transitions : public TwoTables, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    // Brings Table2 into the mode the way a person does.
    void reach(TableMode mode)
    {
        Table& t = table("Table2");
        const auto click = [&](int button) { bar().EditBtn(button).userClick(); };
        switch (mode) {
        case TableMode::Inactive:
            table("Table1").V_List().userClick(0);
            break;
        case TableMode::InactiveDisabled:
            table("Table1").V_List().userClick(0);
            click(ControlBar::BtnAdd);
            break;
        case TableMode::Browse:
            t.V_List().userClick(0);
            break;
        case TableMode::Add:
        case TableMode::AddChanged:
            click(ControlBar::BtnAdd);
            if (mode == TableMode::AddChanged)
                retype("ColCity", "Zürich");
            break;
        case TableMode::Edit:
        case TableMode::EditChanged:
            click(ControlBar::BtnEdit);
            if (mode == TableMode::EditChanged)
                retype("ColCity", "Zürich");
            break;
        }
        ASSERT_EQ(t.Mode(), mode);
    }
};

TEST_P(Transitions, TheTableFollowsItsTransitionList)
{
    const auto from = static_cast<TableMode>(std::get<0>(GetParam()));
    const auto event = static_cast<TableEvent>(std::get<1>(GetParam()));
    open();
    reach(from);
    Table& t = table("Table2");
    const int before = shownButtons(bar());
    const std::size_t boxes = host.messageBoxes().size();

    if (event == TableEvent::Activate)
        t.QVActivate();
    else if (event == TableEvent::Done && stateOf(from) >= StateAdd)
        bar().Executed(ActionDone); // as the bar's Done does: the bar leaves its own add/edit mode too
    else
        t.QVAction(kEventCodes[static_cast<std::size_t>(event)]);

    const TableTransition* row = findTransition(from, event);
    const int error = row ? row->designError : designErrorOf(event);
    std::vector<std::string> expectedBoxes;
    if (error > 0)
        expectedBoxes.push_back("Design error " + std::to_string(error) + ". Subroutine 'QVAction'");
    const auto texts = boxTexts();
    EXPECT_EQ(std::vector<std::string>(texts.begin() + static_cast<long>(boxes), texts.end()), expectedBoxes);

    EXPECT_EQ(t.Mode(), row ? row->to : from);
    int shown = before;
    if (row) {
        switch (row->bar) {
        case BarShows::Unchanged: break;
        case BarShows::StateFlags: shown = t.StateFlags(); break;
        case BarShows::Done: shown = ActionDone; break;
        case BarShows::SaveCancel: shown = ActionChanged; break;
        }
    }
    EXPECT_EQ(shownButtons(bar()), shown);
    EXPECT_EQ(t.invariantBroken(), "");
    EXPECT_EQ(table("Table1").invariantBroken(), "");
}

INSTANTIATE_TEST_SUITE_P(EveryPair, Transitions,
                         ::testing::Combine(::testing::Range(0, kTableModeCount), ::testing::Range(0, kTableEventCount)),
                         [](const auto& info) {
                             return std::string(kModeNames[static_cast<std::size_t>(std::get<0>(info.param))]) + "_" +
                                    kEventNames[static_cast<std::size_t>(std::get<1>(info.param))];
                         });

// ---------------------------------------------------------------------------------------------
// The focus rule: a command that hides its own focused button, or a Refresh that lays the
// focused list out again, never hands the bar to the other Table.

class FocusRule : public TwoTables, public ::testing::WithParamInterface<std::tuple<int, int, int, int>> {};

TEST_P(FocusRule, EveryCommandKeepsTheBarOnTheTableInUse)
{
    const auto [barTab, t1Tab, t2Tab, activeIndex] = GetParam();
    open(barTab, t1Tab, t2Tab);
    Table& mine = table(activeIndex == 0 ? "Table1" : "Table2");
    Table& theirs = other(mine);
    const std::string column = activeIndex == 0 ? "ColName" : "ColCity";
    const std::string source = activeIndex == 0 ? "Clients" : "Cities";
    mine.V_List().userClick(0);
    ASSERT_EQ(bar().ActiveTable(), activeIndex);

    const auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(bar().ActiveTable(), activeIndex);
        EXPECT_NE(mine.Mode(), TableMode::Inactive);
        EXPECT_TRUE(theirs.Mode() == TableMode::Inactive || theirs.Mode() == TableMode::InactiveDisabled);
        EXPECT_NE(focusedTable(), &theirs);
        EXPECT_TRUE(host.messageBoxes().empty()) << host.messageBoxes().front().text;
    };
    const auto press = [&](CommandButton& button, const std::string& step) {
        button.userClick();
        check(step);
    };

    press(bar().EditBtn(ControlBar::BtnEdit), "Edit");
    retype(column, "Edited");
    press(bar().EditBtn(ControlBar::BtnSave), "Save");
    retype(column, "Dropped");
    press(bar().EditBtn(ControlBar::BtnCancel), "Cancel");
    press(bar().EditBtn(ControlBar::BtnDone), "Done after Edit");
    press(bar().EditBtn(ControlBar::BtnAdd), "Add");
    retype(column, "Added");
    press(bar().EditBtn(ControlBar::BtnSave), "Save after Add");
    press(bar().EditBtn(ControlBar::BtnDone), "Done after Add");
    mine.V_List().userClick(1);
    press(bar().DeleteBtn(ControlBar::BtnDelete), "Delete");
    press(bar().DeleteBtn(ControlBar::BtnRecall), "Recall");
    press(bar().DeleteBtn(ControlBar::BtnDelete), "Delete again");
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    host.clearMessageBoxes();
    check("Erase");

    // A timer of the form refreshes the Table while its list has the focus.
    mine.V_List().SetFocus();
    mine.Refresh();
    check("Refresh");
    EXPECT_EQ(focusedTable(), &mine);

    // What the person did went to the Table they worked on, and only to it.
    const auto names = db.rows("SELECT Name FROM " + source + " ORDER BY ID");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Edited"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Added"), 1);
    EXPECT_EQ(names.size(), activeIndex == 0 ? 2u : 3u); // one added, the second one erased
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM " + std::string(activeIndex == 0 ? "Cities" : "Clients") +
                      " WHERE DEL IS NOT NULL"),
              std::vector<std::string>{"0"});
}

// (bar, Table1, Table2) tab indexes in every order, with either Table in use.
INSTANTIATE_TEST_SUITE_P(EveryTabOrder, FocusRule,
                         ::testing::Values(std::tuple{0, 1, 2, 0}, std::tuple{0, 1, 2, 1}, std::tuple{0, 2, 1, 0},
                                           std::tuple{0, 2, 1, 1}, std::tuple{1, 0, 2, 0}, std::tuple{1, 0, 2, 1},
                                           std::tuple{1, 2, 0, 0}, std::tuple{1, 2, 0, 1}, std::tuple{2, 0, 1, 0},
                                           std::tuple{2, 0, 1, 1}, std::tuple{2, 1, 0, 0}, std::tuple{2, 1, 0, 1}));

} // namespace
