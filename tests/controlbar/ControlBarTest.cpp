// The command bar alone, over stand-in Tables that record what the bar asks of them.
#include "FakeTable.h"
#include "support/FormBuilder.h"

#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PlainControls.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qvkm;
using namespace qvkm::test;

namespace {

// The buttons with a bit, as (array name, index).
struct ButtonCase {
    // The control array, "EditBtn" or "DeleteBtn", that button() picks from.
    const char* array;
    int index;
    const char* caption;
    // The action bit the button answers to in the flags word given to QVSetButtons.
    std::int16_t bit;
    int top;
    const char* picture;
};

// Eight buttons: five EditBtn and three DeleteBtn. Add and Save share top 480, and Edit, Cancel
// and Done share top 1230.
const ButtonCase kButtons[] = {
    {"EditBtn", 0, "&Edit", ActionEdit, 1230, "edit.svg"},
    {"EditBtn", 1, "&Add", ActionAdd, 480, "add.svg"},
    {"EditBtn", 2, "&Save", ActionSave, 480, "save.svg"},
    {"EditBtn", 3, "&Cancel", ActionCancel, 1230, "cancel.svg"},
    {"EditBtn", 4, "&Done", ActionDone, 1230, "done.svg"},
    {"DeleteBtn", 0, "&Delete", ActionDelete, 1980, "delete.svg"},
    {"DeleteBtn", 1, "&Recall", ActionRecall, 1980, "recall.svg"},
    {"DeleteBtn", 2, "E&rase", ActionErase, 2730, "erase.svg"},
};

// Any array name other than "EditBtn" is looked up in DeleteBtn.
CommandButton& button(ControlBar& bar, const ButtonCase& c)
{
    return std::string(c.array) == "EditBtn" ? bar.EditBtn(c.index) : bar.DeleteBtn(c.index);
}

// The bits of the buttons shown.
int shownBits(ControlBar& bar)
{
    // The Close button and the sort list are not counted. For example, visible Edit and Delete
    // give ActionEdit | ActionDelete.
    int bits = 0;
    for (const auto& c : kButtons)
        if (button(bar, c).Visible())
            bits |= c.bit;
    return bits;
}

// Each test gets the next instance number after 5000 and a bar placed with CloseVisible set to
// true.
class ControlBarTest : public ::testing::Test {
protected:
    ControlBarTest()
    {
        static std::int64_t instance = 5000;
        host.setHInstance(++instance);
        PropertyBag bag;
        bag.WriteProperty("CloseVisible", true);
        barExt = &b.place(std::make_unique<ControlBar>(), "Bar1", -1, bag);
    }

    // Places a stand-in Table; call register() after show().
    FakeTable& addTable(const std::string& name)
    {
        // Each FakeTable appends to the shared log and holds the bar's extender. It is kept in
        // fakes until showAndRegister registers it.
        Extender& e = b.place(std::make_unique<FakeTable>(), name, -1, {});
        auto& t = control<FakeTable>(e);
        t.log = &log;
        t.bar = barExt;
        fakes.push_back(&t);
        return t;
    }
    // Tables are registered in the order they were added, and the log is cleared so that no test
    // sees the registration entries.
    void showAndRegister()
    {
        b.form().show();
        for (FakeTable* t : fakes)
            bar().QVRegTable(t->extender());
        log.clear();
    }
    ControlBar& bar() { return control<ControlBar>(*barExt); }
    // Callers must make sure at least one box was shown.
    const HeadlessHost::MessageBox& lastBox() { return host.messageBoxes().back(); }

    HeadlessHost host;
    FormBuilder b;
    Extender* barExt = nullptr;
    std::vector<FakeTable*> fakes;
    // Entries read like "T1 activate", "T2 valid 2", "T1 action 512" or "T1 order 3", with the
    // number passed to the table. The table that was active before receives action 512 when
    // another table becomes active.
    std::vector<std::string> log;
};

// ---------------------------------------------------------------------------------------------
// Widgets, layout and persistence

TEST_F(ControlBarTest, ButtonsCarryTheirCaptionsPicturesAndPlaces)
{
    // All eight buttons share Left 240 and the size 690 × 750, and each picture file must exist
    // under the icons directory. editBit and deleteBit must map each index to the same bit as the
    // table.
    const std::filesystem::path icons = std::filesystem::path(QVKM_RESOURCES_DIR) / "icons";
    for (const auto& c : kButtons) {
        SCOPED_TRACE(std::string(c.array) + "(" + std::to_string(c.index) + ")");
        CommandButton& btn = button(bar(), c);
        EXPECT_EQ(btn.name(), c.array);
        EXPECT_EQ(btn.index(), c.index);
        EXPECT_EQ(btn.Caption(), c.caption);
        EXPECT_EQ(btn.Style(), CommandButton::Graphical);
        EXPECT_EQ(btn.Picture(), c.picture);
        EXPECT_TRUE(std::filesystem::exists(icons / c.picture));
        EXPECT_EQ(btn.Left(), 240);
        EXPECT_EQ(btn.Top(), c.top);
        EXPECT_EQ(btn.Width(), 690);
        EXPECT_EQ(btn.Height(), 750);
        const std::int16_t bit = std::string(c.array) == "EditBtn" ? ControlBar::editBit(c.index)
                                                                   : ControlBar::deleteBit(c.index);
        EXPECT_EQ(bit, c.bit);
    }
    EXPECT_EQ(bar().Quit().Caption(), "C&lose");
    EXPECT_EQ(bar().Quit().Style(), CommandButton::Standard);
    EXPECT_EQ(bar().Quit().Top(), 3600);
    EXPECT_EQ(bar().SortCombo().Style(), ComboBox::DropDownList);
    EXPECT_EQ(bar().SortCombo().Font()->name, "Courier New");
    EXPECT_EQ(bar().ModeLabel().Font()->name, "Arial");
    EXPECT_TRUE(bar().ModeLabel().Font()->bold);
    EXPECT_EQ(bar().ModeLabel().BackStyle(), 0);
}

TEST_F(ControlBarTest, ANewBarHidesAddRecallAndDoneAndShowsItsModeCaption)
{
    // A bar loaded with no bag (InitProperties) hides Add, Recall and Done and shows its "Mode"
    // caption.
    Form form;
    Extender& e = form.add(std::make_unique<ControlBar>(), "Bar");
    form.loadControl(e, nullptr);
    auto& nb = control<ControlBar>(e);
    EXPECT_EQ(shownBits(nb), ActionEdit | ActionSave | ActionCancel | ActionDelete | ActionErase);
    EXPECT_TRUE(nb.CloseVisible());
    EXPECT_EQ(nb.ModeLabel().Caption(), "Mode");
}

TEST_F(ControlBarTest, TheBarSnapsBackToTheSizeOfItsContent)
{
    // The size is fixed at 1200 × 3975, and writes to Width and Height snap back to it.
    EXPECT_EQ(barExt->Width(), 1200);
    EXPECT_EQ(barExt->Height(), 3975);
    barExt->setWidth(3000);
    barExt->setHeight(600);
    EXPECT_EQ(barExt->Width(), 1200);
    EXPECT_EQ(barExt->Height(), 3975);
}

struct PersistCase {
    const char* name;
    bool fresh;       // InitProperties instead of a restore from `stored`
    PropertyBag stored;
    bool closeVisible; // after loading
    // The VerticalOrientation expected after loading.
    bool vertical;
    PropertyBag saved; // what WriteProperties stores
};

// Entries are written in the given order, and Persistence compares them position by position, so
// the order matters.
PropertyBag bagOf(std::initializer_list<std::pair<const char*, Variant>> entries)
{
    PropertyBag bag;
    for (const auto& [k, v] : entries)
        bag.WriteProperty(k, v);
    return bag;
}

class Persistence : public ::testing::TestWithParam<PersistCase> {};

// saved is compared with the case's bag key by key and value by value, in order.
TEST_P(Persistence, DefaultsDifferWhenNewAndWhenRead)
{
    const auto& c = GetParam();
    HeadlessHost host;
    Form form;
    Extender& e = form.add(std::make_unique<ControlBar>(), "Bar");
    PropertyBag stored = c.stored;
    form.loadControl(e, c.fresh ? nullptr : &stored);
    auto& bar = control<ControlBar>(e);
    EXPECT_EQ(bar.CloseVisible(), c.closeVisible);
    EXPECT_EQ(bar.Quit().Visible(), c.closeVisible);
    EXPECT_EQ(bar.VerticalOrientation(), c.vertical);
    PropertyBag saved;
    bar.WriteProperties(saved);
    ASSERT_EQ(saved.entries().size(), c.saved.entries().size());
    for (std::size_t i = 0; i < saved.entries().size(); ++i) {
        EXPECT_EQ(saved.entries()[i].first, c.saved.entries()[i].first);
        EXPECT_TRUE(saved.entries()[i].second == c.saved.entries()[i].second);
    }
}

// New: CloseVisible true and vertical, with only CloseVisible saved. RestoredEmpty: CloseVisible
// false but still vertical, with nothing saved. RestoredBoth: both keys come back out in the same
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, Persistence,
    ::testing::Values(
        PersistCase{"New", true, {}, true, true, bagOf({{"CloseVisible", true}})},
        PersistCase{"RestoredEmpty", false, {}, false, true, {}},
        PersistCase{"RestoredBoth", false, bagOf({{"VerticalOrientation", false}, {"CloseVisible", true}}), true,
                    false, bagOf({{"VerticalOrientation", false}, {"CloseVisible", true}})}),
    [](const auto& info) { return std::string(info.param.name); });

// Both writes reach the observer in order, and turning VerticalOrientation off leaves DeleteBtn(2)
// where it was.
TEST_F(ControlBarTest, PropertyWritesReportTheirChangeAndVerticalOrientationMovesNothing)
{
    std::vector<std::string> changed;
    b.form().setPropertyChangedObserver([&](Extender&, const std::string& p) { changed.push_back(p); });
    const int top = bar().DeleteBtn(2).Top();
    const int left = bar().DeleteBtn(2).Left();
    bar().setVerticalOrientation(false);
    bar().setCloseVisible(false);
    EXPECT_FALSE(bar().VerticalOrientation());
    EXPECT_FALSE(bar().Quit().Visible());
    EXPECT_EQ(bar().DeleteBtn(2).Top(), top);
    EXPECT_EQ(bar().DeleteBtn(2).Left(), left);
    EXPECT_EQ(changed, (std::vector<std::string>{"VerticalOrientation", "CloseVisible"}));
}

// The help file is the application path followed by "/QVKM.HLP".
TEST_F(ControlBarTest, CreatingTheBarSetsTheHelpFile)
{
    host.setAppPath("/opt/app");
    Form form;
    Extender& e = form.add(std::make_unique<ControlBar>(), "Bar");
    form.loadControl(e, nullptr);
    EXPECT_EQ(host.helpFile(), "/opt/app/QVKM.HLP");
}

// ---------------------------------------------------------------------------------------------
// Buttons and dispatch

struct FlagsCase {
    const char* name;
    std::int16_t flags;
};

class SetButtons : public ControlBarTest, public ::testing::WithParamInterface<FlagsCase> {};

// The complement within the low 8 bits is set first, so every button has to change state. The
// shown bits must then equal flags exactly, while Close and the mode label stay visible.
TEST_P(SetButtons, ShowExactlyTheButtonsOfTheWordAndLeaveTheRest)
{
    const std::int16_t flags = GetParam().flags;
    bar().QVSetButtons(static_cast<std::int16_t>(~flags & 0xFF)); // the opposite first
    bar().QVSetButtons(flags);
    EXPECT_EQ(shownBits(bar()), flags);
    EXPECT_TRUE(bar().Quit().Visible());
    EXPECT_TRUE(bar().ModeLabel().Visible());
}

INSTANTIATE_TEST_SUITE_P(Words, SetButtons,
                         ::testing::Values(FlagsCase{"None", 0}, FlagsCase{"DoneAlone", ActionDone},
                                           FlagsCase{"Changed", ActionChanged},
                                           FlagsCase{"BrowseMarked", ActionAdd | ActionEdit | ActionRecall | ActionErase},
                                           FlagsCase{"BrowseUnmarked", ActionAdd | ActionEdit | ActionDelete}),
                         [](const auto& info) { return std::string(info.param.name); });

// The table is registered but never activated. Clicking all eight buttons and Close logs nothing,
// changes nothing and keeps the form loaded.
TEST_F(ControlBarTest, WithoutAnActiveTableEveryButtonDoesNothing)
{
    FakeTable& t = addTable("T1");
    showAndRegister();
    bar().QVSetButtons(0xFF);
    const int before = shownBits(bar());
    for (const auto& c : kButtons)
        button(bar(), c).userClick();
    bar().Quit().userClick();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(shownBits(bar()), before);
    EXPECT_FALSE(b.form().unloaded());
    EXPECT_TRUE(host.messageBoxes().empty());
    (void)t;
}

// T1 has no orders, so the sort list stays hidden. T2's orderIndex 2 becomes ListIndex 1, because
// the table counts from 1 and the list from 0. ActiveTable 1 is T2's place in registration order.
TEST_F(ControlBarTest, ActivationDeactivatesThePreviousTableAndShowsTheNewOnesOrdersAndButtons)
{
    FakeTable& t1 = addTable("T1");
    FakeTable& t2 = addTable("T2");
    t1.flags = ActionAdd;
    t2.flags = ActionAdd | ActionEdit | ActionDelete;
    t2.orders = {"By name", "By city", "By id"};
    t2.orderIndex = 2;
    showAndRegister();
    t1.QVActivate();
    EXPECT_FALSE(bar().SortCombo().Visible());
    EXPECT_EQ(shownBits(bar()), ActionAdd);
    t2.QVActivate();
    EXPECT_EQ(log, (std::vector<std::string>{"T1 activate", "T2 activate", "T1 action 512"}));
    EXPECT_EQ(bar().ActiveTable(), 1);
    EXPECT_EQ(shownBits(bar()), ActionAdd | ActionEdit | ActionDelete);
    EXPECT_TRUE(bar().SortCombo().Visible());
    EXPECT_EQ(bar().SortCombo().ListCount(), 3);
    EXPECT_EQ(bar().SortCombo().ListIndex(), 1);
    EXPECT_EQ(bar().SortIndex(), 1);
    EXPECT_TRUE(bar().SortArmed());
    EXPECT_FALSE(bar().SortCombo().hasFocus()); // filling the list moves no focus

    // The active Table activating again changes nothing.
    log.clear();
    // Activating the active table again sends no 512 to itself.
    t2.QVActivate();
    EXPECT_EQ(log, std::vector<std::string>{"T2 activate"});
}

// The failing step is T1's action 512. The box shows the description followed by "17 ", with the
// bar's name as title.
TEST_F(ControlBarTest, AFailedActivationStepIsShownWithCode17)
{
    FakeTable& t1 = addTable("T1");
    FakeTable& t2 = addTable("T2");
    showAndRegister();
    t1.QVActivate();
    t1.failAction = Error(3021, "No current record.");
    t2.QVActivate();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "No current record.17 ");
    EXPECT_EQ(lastBox().title, "Bar1");
    EXPECT_EQ(lastBox().style, mb::OKOnly | mb::Critical);
}

// The first notice comes from the inactive T1 and the second arrives during a background pass;
// both are ignored. Only the third sets the buttons.
TEST_F(ControlBarTest, RepositionNoticesCountOnlyFromTheActiveTableOutsideBackgroundPasses)
{
    FakeTable& t1 = addTable("T1");
    FakeTable& t2 = addTable("T2");
    showAndRegister();
    t2.QVActivate();
    bar().QVTableReposition(t1.extender(), ActionAdd);
    EXPECT_EQ(shownBits(bar()), 0);
    bar().QVBackgroundProcess(true);
    bar().QVTableReposition(t2.extender(), ActionAdd);
    EXPECT_EQ(shownBits(bar()), 0);
    bar().QVBackgroundProcess(false);
    bar().QVTableReposition(t2.extender(), ActionAdd | ActionEdit);
    EXPECT_EQ(shownBits(bar()), ActionAdd | ActionEdit);
    EXPECT_TRUE(host.messageBoxes().empty());
}

// Edit asks only the active table for validity, then sends action 2 to every table in registration
// order. Only Done is shown, Close is disabled and the sort list is hidden. Done (32) undoes all
// of this, and the focus goes to the active table's list each time.
TEST_F(ControlBarTest, EditThenDoneDispatchToEveryTableAndSwitchTheBar)
{
    FakeTable& t1 = addTable("T1");
    FakeTable& t2 = addTable("T2");
    t2.orders = {"By name"};
    t2.orderIndex = 1;
    t2.flags = ActionAdd | ActionEdit | ActionDelete;
    showAndRegister();
    t2.QVActivate();
    log.clear();

    bar().EditBtn(ControlBar::BtnEdit).userClick();
    EXPECT_EQ(log, (std::vector<std::string>{"T2 valid 2", "T1 action 2", "T2 action 2"}));
    EXPECT_FALSE(bar().BrowseMode());
    EXPECT_EQ(shownBits(bar()), ActionDone);
    EXPECT_EQ(bar().ModeLabel().Caption(), "Edit mode");
    EXPECT_FALSE(bar().Quit().Enabled());
    EXPECT_FALSE(bar().SortCombo().Visible());
    EXPECT_TRUE(t2.list().hasFocus());

    log.clear();
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_EQ(log, (std::vector<std::string>{"T2 valid 32", "T1 action 32", "T2 action 32"}));
    EXPECT_TRUE(bar().BrowseMode());
    EXPECT_EQ(bar().ModeLabel().Caption(), "");
    EXPECT_TRUE(bar().Quit().Enabled());
    EXPECT_TRUE(bar().SortCombo().Visible());
    EXPECT_TRUE(t2.list().hasFocus());
    (void)t1;
}

// A False16 answer is followed only by the query; mode, buttons, caption and Close stay unchanged.
TEST_F(ControlBarTest, ARefusedCommandChangesNothing)
{
    FakeTable& t = addTable("T1");
    t.flags = ActionAdd | ActionEdit;
    showAndRegister();
    t.QVActivate();
    t.valid[ActionAdd] = False16;
    log.clear();
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    EXPECT_EQ(log, std::vector<std::string>{"T1 valid 1"});
    EXPECT_TRUE(bar().BrowseMode());
    EXPECT_EQ(shownBits(bar()), ActionAdd | ActionEdit);
    EXPECT_EQ(bar().ModeLabel().Caption(), "");
    EXPECT_TRUE(bar().Quit().Enabled());
}

// During a background pass, Edit, Delete and Close are all ignored: nothing is logged and the form
// stays loaded.
TEST_F(ControlBarTest, ACommandDuringABackgroundPassDoesNothing)
{
    FakeTable& t = addTable("T1");
    t.flags = ActionAdd | ActionEdit | ActionDelete;
    showAndRegister();
    t.QVActivate();
    log.clear();
    bar().QVBackgroundProcess(true);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    bar().DeleteBtn(ControlBar::BtnDelete).userClick();
    bar().Quit().userClick();
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(b.form().unloaded());
    EXPECT_EQ(bar().ModeLabel().Caption(), "");
}

// setValue(true) makes the bar focus Save before asking validity (64). Cancel (128) likewise
// returns to showing only Done.
TEST_F(ControlBarTest, SaveTakesTheFocusFirstAndCancelGoesBackToDone)
{
    FakeTable& t = addTable("T1");
    showAndRegister();
    t.QVActivate();
    bar().QVSetButtons(ActionChanged);
    std::vector<std::string> seen;
    bar().EditBtn(ControlBar::BtnSave).onGotFocus = [&] { seen.push_back("save focused"); };
    log.clear();
    bar().EditBtn(ControlBar::BtnSave).setValue(true); // its access key: no focus move by itself
    EXPECT_EQ(seen, std::vector<std::string>{"save focused"});
    EXPECT_EQ(log, (std::vector<std::string>{"T1 valid 64", "T1 action 64"}));
    EXPECT_EQ(shownBits(bar()), ActionDone);
    EXPECT_TRUE(t.list().hasFocus());

    bar().QVSetButtons(ActionChanged);
    log.clear();
    bar().EditBtn(ControlBar::BtnCancel).userClick();
    EXPECT_EQ(log, (std::vector<std::string>{"T1 valid 128", "T1 action 128"}));
    EXPECT_EQ(shownBits(bar()), ActionDone);
}

// The count 3 returned by the validity query goes into the question. No logs only the query; Yes
// adds one more box and runs action 16.
TEST_F(ControlBarTest, EraseAsksOnceWithTheCountAndNoLeavesTheRecords)
{
    FakeTable& t = addTable("T1");
    t.flags = ActionAdd | ActionErase;
    showAndRegister();
    t.QVActivate();
    t.valid[ActionErase] = 3;
    log.clear();
    host.queueAnswer(mb::No);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "Do You want to remove all 3 deleted records from Data Base?");
    EXPECT_EQ(lastBox().style, mb::YesNo | mb::Question);
    EXPECT_EQ(lastBox().title, "");
    EXPECT_EQ(log, std::vector<std::string>{"T1 valid 16"});

    host.queueAnswer(mb::Yes);
    bar().DeleteBtn(ControlBar::BtnErase).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(log.back(), "T1 action 16");
}

// Close first asks the active T3 (valid 0), then activates each table in turn, which sends 512 to
// the one before. A table with a count above 0 gets two questions: T1 answers Yes then No and is
// not erased, T2 answers Yes twice and runs 16, and T3 with count 0 is not asked. Then the form
// unloads.
TEST_F(ControlBarTest, CloseSweepsEveryTableWithBothQuestionsAndUnloads)
{
    FakeTable& t1 = addTable("T1");
    FakeTable& t2 = addTable("T2");
    FakeTable& t3 = addTable("T3");
    showAndRegister();
    t3.QVActivate();
    t1.valid[ActionErase] = 2;
    t2.valid[ActionErase] = 1;
    t3.valid[ActionErase] = 0;
    log.clear();
    host.queueAnswer(mb::Yes); // T1, first
    host.queueAnswer(mb::No);  // T1, second
    host.queueAnswer(mb::Yes); // T2, first
    host.queueAnswer(mb::Yes); // T2, second
    bar().Quit().userClick();

    std::vector<std::string> texts;
    for (const auto& box : host.messageBoxes())
        texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Do You want to remove all 2 deleted records from Data Base?",
                         "Do You realy want to remove all 2 deleted records from Data Base?",
                         "Do You want to remove all 1 deleted records from Data Base?",
                         "Do You realy want to remove all 1 deleted records from Data Base?"}));
    EXPECT_EQ(log, (std::vector<std::string>{"T3 valid 0", "T1 activate", "T3 action 512", "T1 valid 16",
                                             "T2 activate", "T1 action 512", "T2 valid 16", "T2 action 16",
                                             "T3 activate", "T2 action 512", "T3 valid 16"}));
    EXPECT_TRUE(b.form().unloaded());
}

// When the Quit query returns False16, no table is swept, nothing is asked and the form stays
// loaded.
TEST_F(ControlBarTest, AFormThatRefusesToCloseStaysOpenAndIsAskedNothing)
{
    FakeTable& t = addTable("T1");
    showAndRegister();
    t.QVActivate();
    t.valid[ActionQuit] = False16;
    t.valid[ActionErase] = 4;
    bar().Quit().userClick();
    EXPECT_FALSE(b.form().unloaded());
    EXPECT_TRUE(host.messageBoxes().empty());
}

// A failed erase while closing shows only the description, with no code suffix, and the form still
// unloads.
TEST_F(ControlBarTest, AnEraseFailingWhileClosingIsShownAndTheFormStillCloses)
{
    FakeTable& t = addTable("T1");
    showAndRegister();
    t.QVActivate();
    t.valid[ActionErase] = 1;
    t.failAction = Error(3197, "The record was changed by another user.");
    host.queueAnswer(mb::Yes);
    host.queueAnswer(mb::Yes);
    bar().Quit().userClick();
    EXPECT_EQ(lastBox().text, "The record was changed by another user.");
    EXPECT_EQ(lastBox().title, "Bar1");
    EXPECT_TRUE(b.form().unloaded());
}

// An error not yet reported is shown once by the bar; one marked with markReported is not shown
// again.
TEST_F(ControlBarTest, ACommandErrorIsShownOnceWithItsDescriptionAndEndsTheHandler)
{
    FakeTable& t = addTable("T1");
    t.flags = ActionAdd;
    showAndRegister();
    t.QVActivate();

    // Not shown by the Table: the bar shows it; the mode does not change.
    t.failAction = Error(3022, "Duplicate key.");
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "Duplicate key.");
    EXPECT_EQ(lastBox().title, "Bar1");
    EXPECT_EQ(lastBox().style, mb::OKOnly | mb::Critical);
    EXPECT_EQ(bar().ModeLabel().Caption(), "");

    // Shown by the Table already: nothing more.
    Error shown(3022, "Duplicate key.");
    shown.markReported();
    t.failAction = shown;
    bar().QVSetButtons(ActionChanged);
    bar().EditBtn(ControlBar::BtnSave).userClick();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(shownBits(bar()), ActionChanged); // Save and Cancel stay for another try
}

// Executed returns true for ActionDeactivate after an OKOnly design error box.
TEST_F(ControlBarTest, AnUnknownActionIsADesignErrorAndCountsAsDone)
{
    FakeTable& t = addTable("T1");
    showAndRegister();
    t.QVActivate();
    EXPECT_TRUE(bar().Executed(ActionDeactivate));
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "Design error. Subroutine 'Executed'");
    EXPECT_EQ(lastBox().style, mb::OKOnly);
}

// The first Edit click hits a hidden button and does nothing. In Edit mode, a reposition notice
// and an activation each show a design error, yet they still set the buttons and make T2 active.
TEST_F(ControlBarTest, NoticesInAddOrEditModeAreDesignErrorsThatGoOn)
{
    FakeTable& t1 = addTable("T1");
    FakeTable& t2 = addTable("T2");
    showAndRegister();
    t1.QVActivate();
    bar().EditBtn(ControlBar::BtnEdit).userClick(); // hidden: nothing
    bar().QVSetButtons(ActionEdit);
    bar().EditBtn(ControlBar::BtnEdit).userClick();
    ASSERT_FALSE(bar().BrowseMode());
    bar().QVTableReposition(t1.extender(), ActionAdd);
    EXPECT_EQ(lastBox().text, "Design error. Subroutine 'QVTableReposition'");
    EXPECT_EQ(shownBits(bar()), ActionAdd);
    t2.QVActivate();
    EXPECT_EQ(lastBox().text, "Design error. Subroutine 'QVTableActivated'");
    EXPECT_EQ(bar().ActiveTable(), 1);
}

// ---------------------------------------------------------------------------------------------
// Sort list

class SortList : public ControlBarTest {
protected:
    // Next is placed before the table, after the bar. T1's orderIndex 1 puts the list at index 0.
    void SetUp() override
    {
        // A plain control after the bar in tab order: where Tab from the sort list goes.
        next = &b.place(std::make_unique<PlainControl<CommandButton>>("CommandButton"), "Next", -1, {});
        t = &addTable("T1");
        t->orders = {"By name", "By city", "By id"};
        t->orderIndex = 1;
        t->flags = ActionAdd;
        showAndRegister();
        t->QVActivate();
        log.clear();
    }
    CommandButton& nextButton() { return control<PlainControl<CommandButton>>(*next).widget(); }

    Extender* next = nullptr;
    FakeTable* t = nullptr;
};

// Picking index 2 sends order 3, because the list counts from 0 and the table from 1. The focus
// then moves to Next.
TEST_F(SortList, AMousePickAppliesTheOrderAtOnceAndMovesOn)
{
    ComboBox& combo = bar().SortCombo();
    EXPECT_EQ(combo.ListIndex(), 0);
    combo.userPick(2);
    EXPECT_EQ(log, std::vector<std::string>{"T1 order 3"});
    EXPECT_TRUE(nextButton().hasFocus());
    EXPECT_EQ(bar().SortIndex(), 2);
    EXPECT_TRUE(host.messageBoxes().empty());
}

// While the focus stays in the list, Down keys log nothing; Return sends order 3 for index 2 and
// moves on.
TEST_F(SortList, ArrowKeysOnlyMoveTheSelectionAndEnterApplies)
{
    ComboBox& combo = bar().SortCombo();
    combo.SetFocus();
    combo.userKey(key::Down);
    combo.userKey(key::Down);
    EXPECT_EQ(combo.ListIndex(), 2);
    EXPECT_TRUE(combo.hasFocus());
    EXPECT_TRUE(log.empty());
    combo.userKey(key::Return);
    EXPECT_EQ(log, std::vector<std::string>{"T1 order 3"});
    EXPECT_TRUE(nextButton().hasFocus());
}

// Entering and leaving without moving sends nothing; after one Down, leaving sends order 2.
TEST_F(SortList, LeavingTheListAppliesAMovedSelectionAndNothingElse)
{
    ComboBox& combo = bar().SortCombo();
    combo.SetFocus();
    nextButton().SetFocus();
    EXPECT_TRUE(log.empty());
    combo.SetFocus();
    combo.userKey(key::Down);
    nextButton().SetFocus();
    EXPECT_EQ(log, std::vector<std::string>{"T1 order 2"});
}

// The failed order 2 shows its description followed by "16 ". Entering and leaving again sends no
// second order and shows no second box.
TEST_F(SortList, AnOrderThatFailsIsShownWithCode16AndNotRetried)
{
    t->failSetOrder = Error(3061, "Too few parameters.");
    ComboBox& combo = bar().SortCombo();
    combo.userPick(1);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(lastBox().text, "Too few parameters.16 ");
    EXPECT_EQ(lastBox().title, "Bar1");
    combo.SetFocus();
    nextButton().SetFocus();
    EXPECT_EQ(log, std::vector<std::string>{"T1 order 2"});
    EXPECT_EQ(host.messageBoxes().size(), 1u);
}

// SortIndex still follows the pick even though no order reaches the table.
TEST_F(SortList, DuringABackgroundPassTheOrderIsNotPassedOn)
{
    bar().QVBackgroundProcess(true);
    bar().SortCombo().userPick(2);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(bar().SortIndex(), 2);
}

// In Add mode the mode label takes the list's place, at the same Left and Top. Done brings the
// list back and clears the caption.
TEST_F(SortList, AddAndEditShowTheModeInPlaceOfTheListAndDoneBringsItBack)
{
    bar().QVSetButtons(ActionAdd);
    bar().EditBtn(ControlBar::BtnAdd).userClick();
    EXPECT_FALSE(bar().SortCombo().Visible());
    EXPECT_EQ(bar().ModeLabel().Caption(), "Add mode");
    EXPECT_EQ(bar().ModeLabel().Left(), bar().SortCombo().Left());
    EXPECT_EQ(bar().ModeLabel().Top(), bar().SortCombo().Top());
    bar().QVSetButtons(ActionDone);
    bar().EditBtn(ControlBar::BtnDone).userClick();
    EXPECT_TRUE(bar().SortCombo().Visible());
    EXPECT_EQ(bar().ModeLabel().Caption(), "");
}

} // namespace
