// A person uses a Clients form (one command bar, one Table, two ColumnEdits) over each backend:
// the same keys, clicks and typing, the same screens, the same rows stored afterwards.
#include "BackendForm.h"

#include <cstdio>

using namespace qvkm;
using namespace qvkm::test;

namespace {

constexpr int kBrowse = ActionAdd | ActionEdit | ActionDelete;

const std::vector<std::string> kThree = {"'Adams','Oslo',NULL", "'Brown','Rome',NULL", "'Clark','Bern',NULL"};

// A browse row as the list shows it: the mark, then each column padded to its width (for
// texts whose characters take one cell each).
std::string row(const std::string& name, const std::string& city, bool marked = false)
{
    const auto pad = [](std::string s, std::size_t width) {
        std::size_t chars = 0;
        for (unsigned char ch : s)
            chars += (ch & 0xC0) != 0x80;
        return s + std::string(width > chars ? width - chars : 0, ' ');
    };
    return (marked ? "*" : " ") + pad(name, 10) + " " + pad(city, 8) + " ";
}

class ClientsForm : public BackendForm {
protected:
    void open(const std::vector<std::string>& values = kThree, bool withOrders = false)
    {
        clients = makeClientsTable(values);
        addBar();
        addTable("Table1", clients);
        addEdit("ColName", "Table1", "Name", 10);
        addEdit("ColCity", "Table1", "City", 8);
        if (withOrders) {
            // As the form's own code declares them when it loads.
            t().AddOrder("By name", "[Name]");
            t().AddOrder("By city", "[City], [Name]");
            t().AddOrder("Newest", "[ID] DESC");
        }
        start();
    }

    Table& t() { return table("Table1"); }
    ListBox& list() { return t().V_List(); }
    std::vector<std::string> rows() { return rowsOf(list()); }
    std::vector<std::string> stored() { return BackendForm::stored(clients); }
    std::string shown(const char* column) { return edit(column).FieldText().Text(); }
    void expectNoBox() { EXPECT_TRUE(host.messageBoxes().empty()) << boxTexts().front(); }

    std::string clients;
};

// ---------------------------------------------------------------------------------------------
// Browse: more records than the list shows; the keys move the current record and the window.

std::string clientName(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "Client%02d", i);
    return name;
}

TEST_P(ClientsForm, KeysAndClicksMoveTheRecordAndTheWindow)
{
    constexpr int kCount = 30;
    std::vector<std::string> values;
    for (int i = 0; i < kCount; ++i)
        values.push_back("'" + clientName(i) + "','City" + std::to_string(i % 4) + "',NULL");
    open(values);
    const int w = list().ListCount();
    ASSERT_GT(w, 3);
    ASSERT_LT(w, kCount / 3); // the list shows a window of the records

    // After each step: the record shown in the columns, and the first record of the window.
    const auto expectAt = [&](const std::string& step, int current, int start) {
        SCOPED_TRACE(step);
        std::vector<std::string> window;
        for (int i = start; i < start + w; ++i)
            window.push_back(row(clientName(i), "City" + std::to_string(i % 4)));
        EXPECT_EQ(rows(), window);
        EXPECT_EQ(list().ListIndex(), current - start);
        EXPECT_EQ(shown("ColName"), clientName(current));
        EXPECT_EQ(shownButtons(bar()), kBrowse);
    };
    expectAt("opened", kCount - 1, kCount - w); // the last record, in the last row

    struct Step {
        const char* name;
        int key;
        int current, start; // start < 0: kCount - w - start - 1 counted from the end
    };
    const Step steps[] = {
        {"Home", key::Home, 0, 0},
        {"Up on the first record does nothing", key::Up, 0, 0},
        {"Down inside the window", key::Down, 1, 0},
        {"Page Down shows the target in the last row", key::PageDown, 1 + w, 2},
        {"Up inside the window", key::Up, w, 2},
        {"Page Up shows the target in the first row", key::PageUp, 0, 0},
        {"End", key::End, kCount - 1, kCount - w},
        {"Down on the last record does nothing", key::Down, kCount - 1, kCount - w},
        {"Page Down on the last record does nothing", key::PageDown, kCount - 1, kCount - w},
    };
    for (const Step& s : steps) {
        list().userKey(s.key);
        expectAt(s.name, s.current, s.start);
    }

    // Down on the last row scrolls the window by one record.
    list().userKey(key::Home);
    for (int i = 1; i < w; ++i)
        list().userKey(key::Down);
    expectAt("Down to the last row", w - 1, 0);
    list().userKey(key::Down);
    expectAt("Down on the last row", w, 1);
    list().userKey(key::Up);
    list().userKey(key::Up);
    expectAt("Up inside the window", w - 2, 1);

    list().userClick(2);
    expectAt("a click on the third row", 3, 1);
    expectNoBox();
}

// ---------------------------------------------------------------------------------------------
// Add, edit, save, cancel

TEST_P(ClientsForm, AddTwoRecordsWithOneAddThenDone)
{
    open();
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    EXPECT_EQ(shownButtons(bar()), ActionDone);
    EXPECT_EQ(bar().ModeLabel().Caption(), "Add mode");
    retype("ColName", "Dunn");
    retype("ColCity", "Oslo");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(list().ListIndex(), 3);
    EXPECT_EQ(list().List(3), row("Dunn", "Oslo"));

    retype("ColName", "Evans");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    EXPECT_EQ(rows().size(), 5u);
    EXPECT_EQ(list().List(list().ListIndex()), row("Evans", "Oslo"));
    expectNoBox();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL", "3|Clark|Bern|NULL",
                                                   "4|Dunn|Oslo|NULL", "5|Evans|Oslo|NULL"}));

    // An Add left without typing writes nothing.
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(stored().size(), 5u);
}

TEST_P(ClientsForm, EditSaveAndCancelWriteOnlyWhatWasSaved)
{
    open();
    list().userClick(1);
    EXPECT_EQ(shown("ColName"), "Brown");
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    EXPECT_EQ(bar().ModeLabel().Caption(), "Edit mode");
    retype("ColName", "Baker");
    EXPECT_EQ(shownButtons(bar()), ActionChanged);
    EXPECT_FALSE(list().Enabled()); // the list waits until the change is saved or cancelled
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(shownButtons(bar()), ActionDone);
    EXPECT_EQ(list().List(1), row("Baker", "Rome"));
    EXPECT_EQ(stored()[1], "2|Baker|Rome|NULL");

    // Still editing: a click moves to another record, whose change is then cancelled.
    list().userClick(0);
    retype("ColCity", "Paris");
    bar().EditBtn(ControlBar::BtnCancel).userClick();
    EXPECT_EQ(shown("ColCity"), "Oslo");
    EXPECT_EQ(shownButtons(bar()), ActionDone);
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(t().QVCurrentState(), StateBrowse);
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    EXPECT_EQ(list().ListIndex(), 0);
    expectNoBox();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Baker|Rome|NULL", "3|Clark|Bern|NULL"}));
}

TEST_P(ClientsForm, ASaveTheDatabaseRefusesIsShownOnceAndCanBeCancelled)
{
    clients = makeClientsTable(kThree);
    addBar();
    addTable("Table1", clients);
    addEdit("ColID", "Table1", "ID", 3);
    addEdit("ColName", "Table1", "Name", 10);
    start();

    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColID", "1"); // the key of Adams
    retype("ColName", "Zed");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].title, "Table1");
    EXPECT_NE(host.messageBoxes()[0].text.find("duplicate"), std::string::npos) << host.messageBoxes()[0].text;
    EXPECT_EQ(shownButtons(bar()), ActionChanged); // the change stays pending

    bar().EditBtn(ControlBar::BtnCancel).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Rome|NULL", "3|Clark|Bern|NULL"}));

    // The form goes on working over the same connection.
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColID", "7");
    retype("ColName", "Dunn");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(stored().back(), "7|Dunn|NULL|NULL");
}

// ---------------------------------------------------------------------------------------------
// Soft delete, recall, erase

TEST_P(ClientsForm, DeleteMarksRecallUnmarksAndEraseRemovesOnlyAfterYes)
{
    open();
    list().userClick(1);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    EXPECT_EQ(list().List(1), row("Brown", "Rome", true));
    EXPECT_EQ(shownButtons(bar()), ActionAdd | ActionEdit | ActionRecall | ActionErase);
    list().userClick(0);
    EXPECT_EQ(shownButtons(bar()), ActionAdd | ActionEdit | ActionDelete | ActionErase);
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();

    host.queueAnswer(mb::No);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 2 deleted records from Data Base?"});
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|*", "2|Brown|Rome|*", "3|Clark|Bern|NULL"}));

    bar().DeleteBtn(ControlBar::BtnRecall).userClick(); // Adams is current
    EXPECT_EQ(list().List(0), row("Adams", "Oslo"));
    EXPECT_EQ(stored()[0], "1|Adams|Oslo|NULL");

    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts().back(), "Do You want to remove all 1 deleted records from Data Base?");
    EXPECT_EQ(rows(), (std::vector<std::string>{row("Adams", "Oslo"), row("Clark", "Bern")}));
    EXPECT_EQ(shownButtons(bar()), kBrowse);
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "3|Clark|Bern|NULL"}));
}

TEST_P(ClientsForm, RecordsMarkedByAnotherProgramAreCountedAndErased)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome','x'", "'Clark','Bern',NULL", "'Dunn','Graz',NULL"});
    EXPECT_EQ(rows()[1], row("Brown", "Rome", true)); // any mark counts, not only "*"
    EXPECT_EQ(shownButtons(bar()), kBrowse | ActionErase);
    // Another user marks one more while the form is open: the question counts it.
    backend->exec("UPDATE \"" + clients + "\" SET \"DEL\" = '*' WHERE \"ID\" = 3");
    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"Do You want to remove all 3 deleted records from Data Base?"});
    EXPECT_EQ(rows(), std::vector<std::string>{row("Dunn", "Graz")});
    EXPECT_EQ(stored(), std::vector<std::string>{"4|Dunn|Graz|NULL"});
}

// ---------------------------------------------------------------------------------------------
// Orders: a new order keeps the current record.

TEST_P(ClientsForm, PickingAnOrderReopensInItAndKeepsTheRecord)
{
    open(kThree, true);
    ComboBox& combo = bar().SortCombo();
    ASSERT_EQ(combo.ListCount(), 3);
    EXPECT_EQ(combo.ListIndex(), 0);
    list().userClick(1); // Brown

    combo.userPick(2); // Newest
    EXPECT_EQ(rows(), (std::vector<std::string>{row("Clark", "Bern"), row("Brown", "Rome"), row("Adams", "Oslo")}));
    EXPECT_EQ(list().ListIndex(), 1);
    EXPECT_EQ(shown("ColName"), "Brown");
    EXPECT_TRUE(list().hasFocus());

    // The keyboard: arrows only move the selection, Enter reopens.
    combo.SetFocus();
    combo.userKey(key::Up);
    EXPECT_EQ(rows().front(), row("Clark", "Bern")); // still newest first
    combo.userKey(key::Return);
    EXPECT_EQ(rows(), (std::vector<std::string>{row("Clark", "Bern"), row("Adams", "Oslo"), row("Brown", "Rome")}));
    EXPECT_EQ(shown("ColName"), "Brown");
    EXPECT_EQ(list().ListIndex(), 2);

    // An edit made under an order is saved to the record it was made on.
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    EXPECT_FALSE(combo.Visible());
    retype("ColCity", "Athen");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_TRUE(combo.Visible());
    EXPECT_EQ(shown("ColName"), "Brown");
    expectNoBox();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|NULL", "2|Brown|Athen|NULL", "3|Clark|Bern|NULL"}));
}

TEST_P(ClientsForm, ANewOrderFindsTheRecordOutsideTheWindow)
{
    std::vector<std::string> values;
    for (int i = 0; i < 30; ++i)
        values.push_back("'" + clientName(i) + "','City" + std::to_string(i % 4) + "',NULL");
    open(values, true);
    list().userKey(key::Home);
    list().userKey(key::Down);
    list().userKey(key::Down); // Client02: first by name, far from the top newest first
    bar().SortCombo().userPick(2);
    EXPECT_EQ(shown("ColName"), "Client02");
    EXPECT_EQ(list().List(list().ListIndex()), row("Client02", "City2"));
    bar().SortCombo().userPick(1); // by city: City2 holds Client02, 06, 10 ...
    EXPECT_EQ(shown("ColName"), "Client02");
    list().userKey(key::Down);
    EXPECT_EQ(shown("ColName"), "Client06");
    list().userKey(key::Home);
    EXPECT_EQ(shown("ColName"), "Client00");
    list().userKey(key::End);
    EXPECT_EQ(shown("ColName"), "Client27");
    expectNoBox();
}

// ---------------------------------------------------------------------------------------------
// Closing the form

TEST_P(ClientsForm, CloseWaitsForAPendingEditThenOffersToEraseTwice)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL", "'Clark','Bern',NULL"});
    list().userClick(1);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");
    // With a change pending, Close is not offered: a click asks nothing and writes nothing.
    EXPECT_FALSE(bar().Quit().Enabled());
    bar().Quit().userClick();
    EXPECT_FALSE(b.form().unloaded());
    expectNoBox();
    EXPECT_EQ(stored()[1], "2|Brown|Rome|NULL");

    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_TRUE(bar().Quit().Enabled());
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::Yes);
    bar().Quit().userClick();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Do You want to remove all 1 deleted records from Data Base?",
                                                     "Do You realy want to remove all 1 deleted records from Data Base?"}));
    EXPECT_TRUE(b.form().unloaded());
    EXPECT_EQ(stored(), (std::vector<std::string>{"2|Brown|Lyon|NULL", "3|Clark|Bern|NULL"}));
}

TEST_P(ClientsForm, AFormUnloadedWithAPendingEditWritesNothingAndHoldsNoLock)
{
    open();
    list().userClick(0);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColCity", "Lyon");
    // The window is closed (not the bar's Close): the change was never saved.
    b.form().unload();
    EXPECT_TRUE(b.form().unloaded());
    expectNoBox();
    EXPECT_EQ(stored()[0], "1|Adams|Oslo|NULL");
    // Nothing of the form holds the record: another user changes it at once.
    backend->exec("UPDATE \"" + clients + "\" SET \"City\" = 'Kiel' WHERE \"ID\" = 1");
    EXPECT_EQ(stored()[0], "1|Adams|Kiel|NULL");
}

TEST_P(ClientsForm, CloseWithNoAnswersKeepsTheMarks)
{
    open({"'Adams','Oslo','*'", "'Brown','Rome',NULL"});
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::No);
    bar().Quit().userClick();
    EXPECT_EQ(boxTexts().size(), 2u);
    EXPECT_TRUE(b.form().unloaded());
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Adams|Oslo|*", "2|Brown|Rome|NULL"}));
}

// ---------------------------------------------------------------------------------------------
// Text beyond ASCII: read, typed, saved, ordered.

TEST_P(ClientsForm, TextBeyondAsciiIsShownTypedAndStoredWhole)
{
    open({"'Zoë','Zürich',NULL", "'Ångström','東京',NULL", "'Adams','Oslo',NULL"}, true);
    // By name, in code point order (the file's and the test server's C.UTF-8 order agree).
    // A fixed-pitch list: 東京 and the emoji take two cells a character.
    EXPECT_EQ(rows(), (std::vector<std::string>{row("Adams", "Oslo"), row("Zoë", "Zürich"), " Ångström   東京     "}));

    list().userClick(1);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "Łukasz 🙂");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    retype("ColName", "Σωκράτης");
    retype("ColCity", "Αθήνα");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectNoBox();
    EXPECT_EQ(stored(), (std::vector<std::string>{"1|Łukasz 🙂|Zürich|NULL", "2|Ångström|東京|NULL", "3|Adams|Oslo|NULL",
                                                   "4|Σωκράτης|Αθήνα|NULL"}));
    EXPECT_EQ(shown("ColName"), "Σωκράτης");

    // The new order reads them back from the database.
    bar().SortCombo().userPick(1); // by city
    EXPECT_EQ(rows(), (std::vector<std::string>{row("Adams", "Oslo"), " Łukasz 🙂  Zürich   ",
                                                 row("Σωκράτης", "Αθήνα"), " Ångström   東京     "}));
    EXPECT_EQ(shown("ColName"), "Σωκράτης");
    // A quote in a name is a name like any other.
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    retype("ColName", "O'Brien");
    bar().EditBtn(ControlBar::BtnSave).userClick();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    expectNoBox();
    EXPECT_EQ(stored()[3], "4|O'Brien|Αθήνα|NULL");
}

QV_INSTANTIATE_PER_BACKEND(ClientsForm);

} // namespace
