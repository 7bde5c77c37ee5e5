// A person works on a Clients form while another program (a plain sqlite3 handle on the same
// file) changes the data underneath; the stored rows are checked afterwards.
#include "scenario/ScenarioForm.h"

#include "quorvex/base/Text.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"

#include <sqlite3.h>

#include <functional>
#include <ostream>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class SharedClients : public ScenarioForm {
protected:
    void open(const std::vector<std::string>& values = {"'Adams','Oslo',NULL", "'Brown','Rome',NULL",
                                                        "'Clark','Bern',NULL"})
    {
        makeClients("Clients", values);
        addBar();
        addTable("Table1", "Clients");
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        start();
    }
    Table& t() { return table("Table1"); }
    ListBox& list() { return t().V_List(); }
    std::vector<std::string> stored() { return db.rows("SELECT ID, Name, City, DEL FROM Clients ORDER BY ID"); }
    std::string shown(const char* column) { return edit(column).FieldText().Text(); }
};

TEST_F(SharedClients, MovingOntoARecordShowsItAsStoredNow)
{
    open();
    db.exec("UPDATE Clients SET City = 'Paris' WHERE ID = 1");
    list().userClick(0);
    EXPECT_EQ(shown("ColCity"), "Paris");
    EXPECT_EQ(list().List(0), " Adams      Paris    ");
    EXPECT_TRUE(host.messageBoxes().empty());
}

// The other user saves City while the person edits Name of the same record.
TEST_F(SharedClients, AConflictNamesTheFieldsAndReloadPutsTheTypingOnTheStoredRecord)
{
    open();
    list().userClick(1);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Bruce");
    db.exec("UPDATE Clients SET City = 'Paris' WHERE ID = 2");

    host.queueAnswer(mb::OK);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    const std::string text = host.messageBoxes()[0].text;
    EXPECT_NE(text.find("Another user changed the record \"Brown Rome\""), std::string::npos) << text;
    EXPECT_NE(text.find("(City)"), std::string::npos) << text;
    EXPECT_NE(text.find("your changes to Name put back"), std::string::npos) << text;
    EXPECT_EQ(stored()[1], "2|Brown|Paris|NULL"); // nothing overwritten
    EXPECT_EQ(shown("ColName"), "Bruce");
    EXPECT_EQ(shown("ColCity"), "Paris");
    EXPECT_EQ(shownButtons(bar()), ActionChanged); // still pending: Save or Cancel

    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Bruce|Paris|NULL", "3|Clark|Bern|NULL"}));
}

TEST_F(SharedClients, CancellingTheConflictKeepsTheTypingAndWritesNothing)
{
    open();
    list().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");
    db.exec("UPDATE Clients SET Name = 'Abbot' WHERE ID = 1");
    host.queueAnswer(mb::Cancel);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(shown("ColName"), "Adams");
    EXPECT_EQ(shown("ColCity"), "Lyon");
    EXPECT_EQ(shownButtons(bar()), ActionChanged);
    bar().EditBtn(ControlBar::BtnCancel).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored()[0], "1|Abbot|Oslo|NULL");
}

TEST_F(SharedClients, ARecordDeletedElsewhereWhileEditingIsReportedAndNothingIsWritten)
{
    open();
    list().userClick(2);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Mine");
    // The freed rowid goes to a new record of the other user.
    db.exec("DELETE FROM Clients WHERE ID = 3; INSERT INTO Clients (Name, City) VALUES ('Davis','Kyiv')");
    host.queueAnswer(mb::OK);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_FALSE(host.messageBoxes().empty());
    EXPECT_EQ(stored()[2], "3|Davis|Kyiv|NULL");
    bar().EditBtn(ControlBar::BtnCancel).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored()[2], "3|Davis|Kyiv|NULL");
}

TEST_F(SharedClients, RowsDeletedElsewhereShowAsDeletedAndBrowsingGoesOn)
{
    std::vector<std::string> values;
    for (int i = 0; i < 12; ++i)
        values.push_back("'N" + std::to_string(i + 10) + "','C',NULL");
    open(values);
    const int window = list().ListCount();
    ASSERT_GT(window, 2);
    db.exec("DELETE FROM Clients WHERE ID IN (2, 3, 11); INSERT INTO Clients (Name, City) VALUES ('New','C')");

    list().userKey(key::Home);
    for (int i = 0; i < 11; ++i)
        list().userKey(key::Down);
    list().userKey(key::PageUp);
    list().userKey(key::Home);
    list().userKey(key::Down); // onto a vanished record
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(list().ListCount(), window);
    EXPECT_EQ(list().ListIndex(), 1);
    EXPECT_EQ(list().List(1), " #Deleted");
    EXPECT_EQ(shown("ColName"), "");
    EXPECT_EQ(shownButtons(bar()), ActionAdd); // nothing to edit or mark

    list().userKey(key::Down);
    list().userKey(key::Down);
    EXPECT_EQ(shown("ColName"), "N13");
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_TRUE(host.messageBoxes().empty());

    // Refresh drops the vanished rows and shows the ones added elsewhere.
    t().Refresh();
    EXPECT_TRUE(host.messageBoxes().empty());
    list().userKey(key::End);
    EXPECT_EQ(shown("ColName"), "New");
    EXPECT_EQ(db.rows("SELECT COUNT(*) FROM Clients")[0], "10");
    EXPECT_EQ(db.rows("SELECT Name FROM Clients WHERE DEL IS NOT NULL"), std::vector<std::string>{"N13"});
}

TEST_F(SharedClients, EraseAsksAgainWhenOthersChangedTheMarksBeforeItRuns)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL", "'Clark','Bern',NULL"});
    bool marked = false;
    host.onMessageBox = [&](const HeadlessHost::MessageBox&) {
        if (!marked) { // while the person reads the first question
            marked = true;
            db.exec("UPDATE Clients SET DEL = '*' WHERE ID = 2");
        }
    };
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{
                              "Do You want to remove all 1 deleted records from Data Base?",
                              "Other users have changed the deletion marks. Do You want to remove all 2 deleted "
                              "records from Data Base?"}));
    EXPECT_EQ(stored(), std::vector<std::string>{"3|Clark|Bern|NULL"});
}

// The Erase question names the marked records stored when it is asked, whoever marked or
// recalled them since the opening counted them: another program, the person, the form's own
// code on the Table's connection, a transaction the form undid. Each question is answered No,
// then the last one Yes.
TEST_F(SharedClients, TheEraseQuestionNamesTheMarksStoredWhenItIsAsked)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL", "'Clark','Bern',NULL", "'Davis','Kyiv',NULL"});
    auto own = t().Database();
    ASSERT_TRUE(own);
    const auto click = [&](int index) { bar().DeleteBtn(index).userClick(); };
    const auto markedRow = [&](int row, int index) {
        list().userClick(row);
        click(index);
    };
    const auto asked = [&]() {
        host.clearMessageBoxes();
        host.queueAnswer(mb::No);
        click(ControlBar::BtnErase);
        return boxTexts();
    };
    const auto question = [](int n) {
        return std::vector<std::string>{"Do You want to remove all " + std::to_string(n) +
                                        " deleted records from Data Base?"};
    };
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"nothing changed", [] {}},
        {"another program marks", [&] { db.exec("UPDATE Clients SET DEL = '*' WHERE ID = 2"); }},
        {"the person recalls", [&] { markedRow(1, ControlBar::BtnRecall); }},
        {"the person marks, another program recalls",
         [&] {
             markedRow(2, ControlBar::BtnDelete);
             db.exec("UPDATE Clients SET DEL = NULL WHERE ID = 1");
         }},
        {"the form's code marks on the Table's connection",
         [&] { own->Execute("UPDATE Clients SET DEL = 'x' WHERE ID = 4"); }},
        {"the person edits and adds",
         [&] {
             list().userClick(1);
             bar().EditBtn(ControlBar::BtnEdit).userClick();
             retype("ColCity", "Žilina");
             bar().EditBtn(ControlBar::BtnSave).userClick();
             bar().EditBtn(ControlBar::BtnDone).userClick();
             bar().EditBtn(ControlBar::BtnAdd).userClick();
             retype("ColName", "Evans");
             bar().EditBtn(ControlBar::BtnSave).userClick();
             bar().EditBtn(ControlBar::BtnDone).userClick();
         }},
        {"the person marks inside a transaction the form undoes",
         [&] {
             own->BeginTrans();
             markedRow(1, ControlBar::BtnDelete);
             own->Rollback();
         }},
        {"the person marks, another program marks and recalls",
         [&] {
             markedRow(0, ControlBar::BtnDelete);
             db.exec("UPDATE Clients SET DEL = '*' WHERE ID = 2; UPDATE Clients SET DEL = NULL WHERE ID = 2");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const int stored = std::stoi(db.rows("SELECT COUNT(*) FROM Clients WHERE DEL IS NOT NULL")[0]);
        EXPECT_EQ(asked(), question(stored));
    }
    host.clearMessageBoxes();
    host.queueAnswer(mb::Yes);
    click(ControlBar::BtnErase);
    EXPECT_EQ(boxTexts(), question(3));
    EXPECT_EQ(db.rows("SELECT Name, DEL FROM Clients ORDER BY ID"), (std::vector<std::string>{"Brown|NULL", "Evans|NULL"}));
    EXPECT_EQ(db.rows("SELECT City FROM Clients WHERE ID = 2"), std::vector<std::string>{"Žilina"});
}

TEST_F(SharedClients, ANoToTheSecondQuestionErasesNothing)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL"});
    host.onMessageBox = [&](const HeadlessHost::MessageBox& box) {
        if (box.text.rfind("Do You", 0) == 0)
            db.exec("UPDATE Clients SET DEL = '*' WHERE ID = 2");
    };
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::No);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(SharedClients, ABusyDatabaseAsksRetryOrCancelAndRetryWrites)
{
    open();
    list().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");

    sqlite3* other = nullptr;
    sqlite3_open(db.path().c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE Clients SET Name = 'Brent' WHERE ID = 2", nullptr, nullptr, nullptr);
    host.onMessageBox = [&](const HeadlessHost::MessageBox& box) {
        if (box.text.rfind("The database is busy", 0) == 0 && other) {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
            other = nullptr;
        }
    };
    host.queueAnswer(mb::Retry);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].style & 7, mb::RetryCancel);
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Lyon|NULL", "2|Brent|Rome|NULL", "3|Clark|Bern|NULL"}));
}

TEST_F(SharedClients, CancelOnABusyDatabaseKeepsTheChangePending)
{
    open();
    list().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");
    sqlite3* other = nullptr;
    sqlite3_open(db.path().c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE Clients SET Name = 'Brent' WHERE ID = 2", nullptr, nullptr, nullptr);
    host.queueAnswer(mb::Cancel);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(shownButtons(bar()), ActionChanged);
    EXPECT_EQ(shown("ColCity"), "Lyon");
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    bar().EditBtn(ControlBar::BtnSave).userClick(); // the lock is gone: written now
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored()[0], "1|Adams|Lyon|NULL");
}

// Down through every record, one step at a time, while another connection changes, marks and
// recalls records just ahead of the person and the form's own code changes what the rows show
// from its events: after every step the selected row, the columns and the bar's buttons show
// the current record exactly as stored at that step.
TEST_F(SharedClients, EveryStepDownShowsTheRecordAsStoredWhateverChangedBeforeIt)
{
    std::vector<std::string> values;
    for (int i = 1; i <= 30; ++i)
        values.push_back("'Name" + std::to_string(i) + "','City" + std::to_string(i) + "',NULL");
    open(values);
    list().SetFocus();
    list().userKey(key::Home);
    ASSERT_GT(t().WindowSize(), 2);

    int prefixedAfter = 0; // the step whose TableReposition registered a BrowseStr handler
    int repositions = 0;
    b.form().on("Table1", "TableReposition", [&](FormEvent&) {
        ++repositions;
        if (t().CurrentPosition() == 12 && prefixedAfter == 0) {
            prefixedAfter = 12;
            b.form().on("ColCity", "BrowseStr", [](FormEvent& e) { e.args[0] = "@" + e.args[0].toString(); });
        }
        // The form's code changes the record after next behind the Table's back.
        if (t().CurrentPosition() == 20)
            db.exec("UPDATE Clients SET Name = 'Code changed' WHERE ID = 23");
    });
    auto cell = [](const std::string& s, std::size_t n) { return text::fit(s, n); };
    for (int step = 1; step < 30; ++step) {
        const int id = step + 1; // the record the step moves onto
        // Another user changes what the next step lands on: a name beyond ASCII, a mark, a
        // recall of a mark set two steps earlier, a city made empty.
        if (id % 4 == 0)
            db.exec("UPDATE Clients SET Name = 'Zoë Å" + std::to_string(id) + "' WHERE ID = " + std::to_string(id));
        if (id % 5 == 0)
            db.exec("UPDATE Clients SET DEL = 'X' WHERE ID = " + std::to_string(id));
        if (id % 5 == 2 && id > 5)
            db.exec("UPDATE Clients SET DEL = NULL WHERE ID = " + std::to_string(id - 2));
        if (id % 7 == 0)
            db.exec("UPDATE Clients SET City = NULL WHERE ID = " + std::to_string(id));
        list().userKey(key::Down);

        const auto row = db.rows("SELECT Name, ifnull(City, ''), DEL IS NOT NULL FROM Clients WHERE ID = " +
                                 std::to_string(id))[0];
        const auto f1 = row.find('|'), f2 = row.rfind('|');
        const std::string name = row.substr(0, f1), city = row.substr(f1 + 1, f2 - f1 - 1);
        const bool marked = row.substr(f2 + 1) == "1";
        const std::string at = "step " + std::to_string(step);
        ASSERT_EQ(t().CurrentPosition(), step) << at;
        // The row of the step that registered the handler was built before it.
        const std::string shownCity = prefixedAfter != 0 && step > prefixedAfter ? "@" + city : city;
        EXPECT_EQ(list().List(list().ListIndex()),
                  std::string(marked ? "*" : " ") + cell(name, 10) + " " + cell(shownCity, 8) + " ")
            << at;
        EXPECT_EQ(shown("ColName"), name) << at;
        EXPECT_EQ(shown("ColCity"), city) << at;
        EXPECT_EQ(bar().DeleteBtn(ControlBar::BtnDelete).Visible(), !marked) << at;
        EXPECT_EQ(bar().DeleteBtn(ControlBar::BtnRecall).Visible(), marked) << at;
        EXPECT_EQ(t().invariantBroken(), "") << at;
    }
    EXPECT_EQ(repositions, 29);
    EXPECT_EQ(prefixedAfter, 12);
    EXPECT_TRUE(host.messageBoxes().empty()) << ::testing::PrintToString(boxTexts());

    // The value shown beyond ASCII is edited where the person puts the caret: after its last
    // character, not inside one.
    list().userKey(key::Home);
    for (int i = 0; i < 3; ++i)
        list().userKey(key::Down);
    ASSERT_EQ(shown("ColName"), "Zoë Å4");
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    TextBox& box = edit("ColName").FieldText();
    box.userClick();
    box.userKey(key::End, key::CtrlMask);
    box.userKey(key::Left);
    box.userKey(key::Left);
    box.userKey(key::Delete);
    box.userType("ø");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored()[3].rfind("4|Zoë ø4|City4|", 0), 0u) << stored()[3];
}

// While the row of the record that enters is built, the form's code (BrowseStr of the last
// column, after the first column read its value) changes that record: the columns show the
// record as stored after the change, never what was read before it.
struct ChangeWhileBuilt {
    const char* what;
    // The form's code changes the Name of record `id`, the current record of rs.
    void (*change)(ScratchDb& other, Recordset& rs, int id);
};

void PrintTo(const ChangeWhileBuilt& c, std::ostream* os) { *os << c.what; }

class ChangedWhileTheRowIsBuilt : public SharedClients, public ::testing::WithParamInterface<ChangeWhileBuilt> {};

TEST_P(ChangedWhileTheRowIsBuilt, TheColumnsShowTheRecordAsStoredAfterTheChange)
{
    std::vector<std::string> values;
    for (int i = 1; i <= 40; ++i)
        values.push_back("'Name" + std::to_string(i) + "','City" + std::to_string(i) + "',NULL");
    open(values);
    list().SetFocus();
    list().userKey(key::Home);
    while (list().ListIndex() < t().WindowSize() - 1)
        list().userKey(key::Down);
    const int id = t().CurrentPosition() + 2; // the record the next Down brings into view
    bool changed = false;
    b.form().on("ColCity", "BrowseStr", [&](FormEvent&) {
        auto rs = t().Recordset();
        if (!changed && rs->AbsolutePosition() == id - 1 && rs->EditMode() == dbEditNone) {
            changed = true;
            GetParam().change(db, *rs, id);
        }
    });
    list().userKey(key::Down);
    ASSERT_TRUE(changed);
    ASSERT_EQ(t().CurrentPosition(), id - 1);
    EXPECT_EQ(db.rows("SELECT Name FROM Clients WHERE ID = " + std::to_string(id)),
              std::vector<std::string>{"Renamed ø"});
    EXPECT_EQ(shown("ColName"), "Renamed ø");
    EXPECT_EQ(shown("ColCity"), "City" + std::to_string(id));
    // Moving off and back shows its row as stored too.
    list().userKey(key::Up);
    list().userKey(key::Down);
    EXPECT_EQ(list().List(list().ListIndex()), " " + text::fit("Renamed ø", 10) + " " + text::fit("City" + std::to_string(id), 8) + " ");
    EXPECT_EQ(shown("ColName"), "Renamed ø");
    EXPECT_TRUE(host.messageBoxes().empty()) << ::testing::PrintToString(boxTexts());
}

INSTANTIATE_TEST_SUITE_P(
    FormCode, ChangedWhileTheRowIsBuilt,
    ::testing::Values(ChangeWhileBuilt{"ThroughTheTablesRecordSet",
                                       [](ScratchDb&, Recordset& rs, int) {
                                           rs.Edit();
                                           rs.Fields("Name")->setValue(Variant("Renamed ø"));
                                           rs.Update();
                                       }},
                      ChangeWhileBuilt{"ByAnotherUserThenReadAgain",
                                       [](ScratchDb& other, Recordset& rs, int id) {
                                           other.exec("UPDATE Clients SET Name = 'Renamed ø' WHERE ID = " +
                                                      std::to_string(id));
                                           rs.Resync();
                                       }}),
    [](const ::testing::TestParamInfo<ChangeWhileBuilt>& info) { return std::string(info.param.what); });

} // namespace
