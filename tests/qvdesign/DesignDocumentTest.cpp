// The designer's rules on a form at design time: placing with fresh names, removing, tab
// order, copy and paste with control arrays, names and arrays refused, sizes the controls
// keep, and which changes mark the document and tell its observers.
#include "DesignFixture.h"
#include "support/SqliteFixture.h"

#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/TextBox.h"
#include "quorvex/controls/table/Table.h"

#include <functional>

using namespace qvkm;
using namespace qvkm::test;
using qvdesign::DesignDocument;

namespace {

// The extender's object is cast to the expected control type; a reference dynamic_cast throws
// std::bad_cast on another type, which fails the test.
template <class C>
C& ctl(Extender& e)
{
    return dynamic_cast<C&>(e.object());
}

// ---------------------------------------------------------------------------------------------
// Placing

struct PlaceCase {
    const char* kind;
    // What the control shows by itself at design time.
    std::function<std::string(Extender&)> shown;
    std::string expected;
};
// Lets gtest print a case by its kind instead of dumping the function object's bytes.
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.kind; }

class Placing : public DesignFixture, public ::testing::WithParamInterface<PlaceCase> {};

// The same kind is placed twice, so the names must count up from 1 and the tab indexes follow the
// order of placing.
TEST_P(Placing, GivesTheKindsFreshNameItsDesignLookAndNoFocus)
{
    const auto& c = GetParam();
    Extender& first = doc.place(c.kind, 240, 360);
    Extender& second = doc.place(c.kind, 1200, 2400);
    EXPECT_EQ(first.Name(), std::string(c.kind) + "1");
    EXPECT_EQ(second.Name(), std::string(c.kind) + "2");
    EXPECT_FALSE(first.isArrayMember());
    EXPECT_EQ(first.object().kind(), c.kind);
    EXPECT_EQ(first.Left(), 240);
    EXPECT_EQ(first.Top(), 360);
    EXPECT_EQ(tabIndexes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(c.shown(first), c.expected);
    // Design time: the form is not run, nothing holds the focus, nothing was said to anyone.
    EXPECT_FALSE(doc.form().userMode());
    EXPECT_FALSE(doc.form().isActive());
    EXPECT_EQ(doc.form().focusedWidget(), nullptr);
    EXPECT_TRUE(host.messageBoxes().empty());
}

// Gives "opened" if the table has a recordset, has been refreshed or has an enabled list;
// otherwise its list rows joined with "|".
std::string tableRows(Extender& e)
{
    Table& t = ctl<Table>(e);
    // Nothing is opened at design time: the list holds the numbered design rows.
    if (t.Recordset() || t.RefreshDone() || t.V_List().Enabled())
        return "opened";
    std::string rows;
    for (int i = 0; i < t.V_List().ListCount(); ++i)
        rows += (i ? "|" : "") + t.V_List().List(i);
    return rows;
}

// For instance "1200x3975 unlinked close": the size, whether any table is linked, and whether the
// close button shows.
std::string barState(Extender& e)
{
    ControlBar& b = ctl<ControlBar>(e);
    return std::to_string(e.Width()) + "x" + std::to_string(e.Height()) +
           (b.Tables().empty() ? " unlinked" : " linked") + (b.CloseVisible() ? " close" : "");
}

// The expected texts are what each kind shows at design time; the ControlBar ends at its own 1200
// x 3975 even though it is placed with no size given.
INSTANTIATE_TEST_SUITE_P(
    EveryPaletteKind, Placing,
    ::testing::Values(
        PlaceCase{"Table", tableRows,
                  "String  1 of  8 visible|String  2|String  3|String  4|String  5|String  6|String  7|String  8"},
        PlaceCase{"ControlBar", barState, "1200x3975 unlinked close"},
        PlaceCase{"ColumnEdit", [](Extender& e) { return ctl<ColumnEdit>(e).FieldText().Text(); }, "Editable"},
        PlaceCase{"ColumnNoEdit", [](Extender& e) { return ctl<ColumnNoEdit>(e).FieldLabel().Caption(); },
                  "Non Editable"},
        PlaceCase{"ColumnAutoID", [](Extender& e) { return ctl<ColumnAutoID>(e).FieldAutoID().Caption(); }, "Auto ID"},
        PlaceCase{"ColumnSelect",
                  [](Extender& e) {
                      return ctl<ColumnSelect>(e).SelectLabel().Caption() + "/" +
                             ctl<ColumnSelect>(e).SelectCombo().Text();
                  },
                  "Selectable/SelectCombo"},
        PlaceCase{"ColumnCode", [](Extender& e) { return ctl<ColumnCode>(e).SelectCodeLabel().Caption(); }, "Coded"},
        PlaceCase{"Label", [](Extender& e) { return ctl<PlainControl<Label>>(e).widget().Caption(); }, "Label1"},
        PlaceCase{"CommandButton", [](Extender& e) { return ctl<PlainControl<CommandButton>>(e).widget().Caption(); },
                  "CommandButton1"},
        PlaceCase{"TextBox", [](Extender& e) { return ctl<PlainControl<TextBox>>(e).widget().Text(); }, "TextBox1"},
        PlaceCase{"CheckBox", [](Extender& e) { return ctl<PlainControl<CheckBox>>(e).widget().Caption(); },
                  "CheckBox1"}),
    [](const auto& info) { return std::string(info.param.kind); });

// Same count as the factory and every entry known to it, so neither list holds a kind the other
// lacks; Table comes first.
TEST_F(DesignFixture, ThePaletteOffersEveryKindTheFactoryMakes)
{
    const auto& kinds = DesignDocument::paletteKinds();
    EXPECT_EQ(kinds.size(), factory.kinds().size());
    for (const auto& k : kinds)
        EXPECT_TRUE(factory.knows(k)) << k;
    EXPECT_EQ(kinds.front(), "Table");
}

// Trace: Table1 to Table3 are placed, a Label is renamed TABLE4, and Table2 is removed. The next
// Table takes the free 2; the one after skips 4 because TABLE4 holds it in another letter case, so
// it becomes Table5.
TEST_F(DesignFixture, AFreshNameIsTheLowestNumberNoControlHasInAnyLetterCase)
{
    doc.place("Table", 0, 0);
    Extender& t2 = doc.place("Table", 0, 0);
    doc.place("Table", 0, 0);
    doc.rename(doc.place("Label", 0, 0), "TABLE4");
    doc.remove(t2);
    EXPECT_EQ(doc.place("Table", 0, 0).Name(), "Table2");
    EXPECT_EQ(doc.place("Table", 0, 0).Name(), "Table5");
}

TEST_F(DesignFixture, AnUnknownKindIsRefusedWith5AndPlacesNothing)
{
    try {
        // "Tabel" is not a kind the factory knows; the error must come before anything is added or
        // marked dirty.
        doc.place("Tabel", 0, 0);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(doc.form().count(), 0);
    EXPECT_FALSE(doc.dirty());
}

TEST_F(DesignFixture, AGivenSizeIsTakenAndRaisedToOneGridStep)
{
    // The width of 2000 is kept, and the height of 10 is raised to one grid step.
    Extender& label = doc.place("Label", 0, 0, 2000, 10);
    EXPECT_EQ(label.Width(), 2000);
    EXPECT_EQ(label.Height(), DesignDocument::kGrid);
}

// ---------------------------------------------------------------------------------------------
// Removing and tab order

TEST_F(DesignFixture, TabOrderMovesRenumbersAndClosesTheGapOnRemove)
{
    Extender& a = doc.place("Label", 0, 0);
    Extender& b = doc.place("Label", 0, 0);
    doc.place("Label", 0, 0);
    Extender& d = doc.place("Label", 0, 0);
    EXPECT_EQ(tabIndexes(), (std::vector<int>{0, 1, 2, 3}));

    // Trace: d moves to 0 and the others shift up to {1,2,3,0}; a asked for 99 is clamped to the
    // last index, 3, giving {3,1,2,0}; b asked for -5 is clamped to 0, giving {3,0,2,1}.
    doc.setTabIndex(d, 0);
    EXPECT_EQ(tabIndexes(), (std::vector<int>{1, 2, 3, 0}));
    doc.setTabIndex(a, 99); // clamped: last
    EXPECT_EQ(tabIndexes(), (std::vector<int>{3, 1, 2, 0}));
    doc.setTabIndex(b, -5); // clamped: first
    EXPECT_EQ(tabIndexes(), (std::vector<int>{3, 0, 2, 1}));

    // Removing b, which held 0, moves every higher index down by one: {3,2,1} becomes {2,1,0}.
    doc.remove(b);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Label1", "Label3", "Label4"}));
    EXPECT_EQ(tabIndexes(), (std::vector<int>{2, 1, 0}));
    doc.place("Label", 0, 0); // a new control comes last
    EXPECT_EQ(tabIndexes(), (std::vector<int>{2, 1, 0, 3}));
}

// ---------------------------------------------------------------------------------------------
// Copy and paste

TEST_F(DesignFixture, PastedCopiesTakeFreshNamesOrTheNextIndexOfTheirArrayAndMoveOffTheOriginals)
{
    Extender& col = doc.place("ColumnEdit", 240, 240);
    auto sheet = doc.sheet(col);
    sheet.setText("DataField", "Name");
    sheet.setText("KeyColumn", "True");
    Extender& bar = doc.place("Label", 240, 720);
    doc.rename(bar, "Bar");
    // A label renamed Bar with index 0 is the array member Bar(0), so its copy must join that
    // array instead of taking a fresh name.
    doc.setIndex(bar, 0);

    doc.copy({&bar, &col}); // copied in container order whatever the selection's order
    ASSERT_TRUE(doc.canPaste());
    resetNotices();
    // The copies are appended: the ColumnEdit takes the fresh name ColumnEdit2 and the Bar member
    // takes the next free index, 1. The whole paste gives one change notice and one structure
    // notice.
    const auto first = doc.paste();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(titles(), (std::vector<std::string>{"ColumnEdit1", "Bar(0)", "ColumnEdit2", "Bar(1)"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(structureChanges, 1);
    // The property bags came along as saved; the label keeps the caption it had.
    EXPECT_EQ(ctl<ColumnEdit>(*first[0]).DataField(), "Name");
    EXPECT_TRUE(ctl<ColumnEdit>(*first[0]).KeyColumn());
    // The caption was set when the label was placed as Label1, and renaming it to Bar left the
    // caption alone, so the copy carries Label1.
    EXPECT_EQ(ctl<PlainControl<Label>>(*first[1]).widget().Caption(), "Label1");
    // Both places were taken: the copies moved together by one grid step.
    EXPECT_EQ(first[0]->Left(), 240 + DesignDocument::kGrid);
    EXPECT_EQ(first[1]->Top(), 720 + DesignDocument::kGrid);
    EXPECT_EQ(tabIndexes(), (std::vector<int>{0, 1, 2, 3}));

    const auto second = doc.paste();
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"ColumnEdit1", "Bar(0)", "ColumnEdit2", "Bar(1)", "ColumnEdit3", "Bar(2)"}));
    EXPECT_EQ(second[0]->Left(), 240 + 2 * DesignDocument::kGrid);
}

TEST_F(DesignFixture, AnArrayNameTakenByAnotherKindSendsThePastedMemberToAFreshName)
{
    Extender& label = doc.place("Label", 0, 0);
    doc.rename(label, "Bar");
    doc.setIndex(label, 0);
    doc.copy({&label});
    // The only member of Bar is removed and a CommandButton takes the name, so the clipboard's
    // Label cannot join a Bar array of its own kind.
    doc.remove(label);
    doc.rename(doc.place("CommandButton", 0, 0), "Bar");

    const auto pasted = doc.paste();
    ASSERT_EQ(pasted.size(), 1u);
    // The pasted label falls back to a fresh name of its kind and comes in as a lone control.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Bar", "Label1"}));
    EXPECT_EQ(pasted[0]->object().kind(), "Label");
}

TEST_F(DesignFixture, CopyingNothingKeepsTheClipboard)
{
    EXPECT_FALSE(doc.canPaste());
    EXPECT_TRUE(doc.paste().empty());
    Extender& label = doc.place("Label", 0, 0);
    doc.copy({&label});
    // An empty selection leaves the earlier copy on the clipboard.
    doc.copy({});
    EXPECT_TRUE(doc.canPaste());
}

// ---------------------------------------------------------------------------------------------
// Names and arrays

struct NameCase {
    const char* name;
    std::function<void(DesignDocument&, Form&)> op;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class NameRefusals : public DesignFixture, public ::testing::WithParamInterface<NameCase> {};

// Table1; Bar(0) and Bar(1), labels; Solo, a label; Btn(0), a command button; Lbl(5), a label.
TEST_P(NameRefusals, AreError380WithAReasonAndChangeNothing)
{
    doc.place("Table", 0, 0);
    for (int i = 0; i < 2; ++i) {
        Extender& e = doc.place("Label", 0, 0);
        // The index is set before the name, because renaming a lone control to an array's name is
        // itself refused (see LoneControlToAnArrayName below).
        doc.setIndex(e, i); // a member first, then the array's name
        doc.rename(e, "Bar");
    }
    doc.rename(doc.place("Label", 0, 0), "Solo");
    Extender& btn = doc.place("CommandButton", 0, 0);
    doc.setIndex(btn, 0);
    doc.rename(btn, "Btn");
    Extender& lbl = doc.place("Label", 0, 0);
    doc.setIndex(lbl, 5);
    doc.rename(lbl, "Lbl");
    const auto before = titles();
    resetNotices();

    // Each operation must throw 380 with a description other than the standard text for 380, and
    // must leave the titles unchanged with no change notice.
    try {
        GetParam().op(doc, doc.form());
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 380);
        EXPECT_NE(e.description(), Error::standardText(380)) << "no reason given";
    }
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(changes, 0);
}

// An index of -1 looks up a control outside any array.
Extender& named(Form& f, const std::string& name, int index = -1) { return *f.find(name, index); }

// FortyOneCharacters is "T" and 40 x; IndexPast16Bits uses 32768, one more than the largest signed
// 16-bit value. The letter-case cases show that names clash without regard to case.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameRefusals,
    ::testing::Values(
        NameCase{"Empty", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), ""); }},
        NameCase{"DigitFirst", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "1Table"); }},
        NameCase{"UnderscoreFirst", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "_Table"); }},
        NameCase{"Blank", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "My Table"); }},
        NameCase{"Accented", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "Tablé"); }},
        NameCase{"FortyOneCharacters",
                 [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "T" + std::string(40, 'x')); }},
        NameCase{"TakenInOtherLetterCase", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "SOLO"); }},
        NameCase{"LoneControlToAnArrayName", [](DesignDocument& d, Form& f) { d.rename(named(f, "Table1"), "Bar"); }},
        NameCase{"ArrayMemberToALoneName", [](DesignDocument& d, Form& f) { d.rename(named(f, "Bar", 1), "Solo"); }},
        NameCase{"ArrayOfAnotherKind", [](DesignDocument& d, Form& f) { d.rename(named(f, "Btn", 0), "Bar"); }},
        NameCase{"ArrayNameInOtherLetterCase", [](DesignDocument& d, Form& f) { d.rename(named(f, "Lbl", 5), "bar"); }},
        NameCase{"IndexTaken", [](DesignDocument& d, Form& f) { d.setIndex(named(f, "Bar", 1), 0); }},
        NameCase{"LeavingAnArrayThatKeepsMembers",
                 [](DesignDocument& d, Form& f) { d.setIndex(named(f, "Bar", 1), -1); }},
        NameCase{"IndexPast16Bits", [](DesignDocument& d, Form& f) { d.setIndex(named(f, "Bar", 1), 32768); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignFixture, ArraysAreJoinedAndLeftByNameAndIndex)
{
    Extender& a = doc.place("Label", 0, 0);
    Extender& b = doc.place("Label", 0, 0);
    doc.rename(a, "Bar");
    doc.setIndex(a, 0);
    doc.setIndex(b, 3);
    // b already has index 3, so renaming it to Bar makes it a member of the existing array.
    doc.rename(b, "Bar"); // joins as Bar(3)
    EXPECT_EQ(titles(), (std::vector<std::string>{"Bar(0)", "Bar(3)"}));
    doc.rename(b, "Other");
    doc.setIndex(b, -1);
    // Leaving is allowed here because a is the array's last member; LeavingAnArrayThatKeepsMembers
    // shows the same step refused while others remain.
    doc.setIndex(a, -1); // the last member leaves: a lone control again
    EXPECT_EQ(titles(), (std::vector<std::string>{"Bar", "Other"}));
    doc.rename(a, "bar"); // its own name in another letter case
    EXPECT_EQ(a.Name(), "bar");
}

// ---------------------------------------------------------------------------------------------
// Geometry

TEST_F(DesignFixture, ControlsThatKeepTheirOwnSizeEndAtIt)
{
    // The ControlBar keeps its own 1200 x 3975 whatever size is asked.
    Extender& bar = doc.place("ControlBar", 0, 0, 3000, 300);
    EXPECT_EQ(bar.Width(), 1200);
    EXPECT_EQ(bar.Height(), 3975);
    resetNotices();
    doc.resize(bar, 5000, 6000);
    EXPECT_EQ(bar.Width(), 1200);
    EXPECT_EQ(bar.Height(), 3975);
    // A resize that ends at the same size sends no change notice.
    EXPECT_EQ(changes, 0); // it ended where it was: nothing changed
    // setBounds still moves the bar while its size snaps back, and the move alone gives one change
    // notice.
    doc.setBounds(bar, 600, 480, 10, 10);
    EXPECT_EQ(bar.Left(), 600);
    EXPECT_EQ(bar.Top(), 480);
    EXPECT_EQ(bar.Height(), 3975);
    EXPECT_EQ(changes, 1);

    // The Table takes whole rows of its list, and its design rows follow the new height.
    Extender& table = doc.place("Table", 0, 0);
    const int rowsBefore = ctl<Table>(table).V_List().ListCount();
    doc.resize(table, 4000, 3000);
    Table& t = ctl<Table>(table);
    const int rows = t.V_List().ListCount();
    EXPECT_GT(rows, rowsBefore);
    // The table's height ends at its list's height, so it shows whole rows; the first design row
    // states the new row count.
    EXPECT_EQ(table.Height(), t.V_List().Height());
    EXPECT_EQ(t.V_List().List(0), "String  1 of " + Variant(rows).toStr() + " visible");
    EXPECT_EQ(table.Width(), 4000);
}

// ---------------------------------------------------------------------------------------------
// Dirty flag and notices

struct ChangeCase {
    const char* name;
    std::function<void(DesignDocument&, Form&)> op;
    // Whether the operation also sends a structure notice in addition to the change notice.
    bool structural;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class Changes : public DesignFixture, public ::testing::WithParamInterface<ChangeCase> {
protected:
    // Item 0 is a ControlBar, item 1 a Table and item 2 a Label at 1500, 3000. The label is copied
    // so Paste has something to insert, the document is saved so it starts clean, and the notice
    // counts are reset.
    void SetUp() override
    {
        doc.place("ControlBar", 0, 0);
        doc.place("Table", 1500, 0);
        doc.place("Label", 1500, 3000);
        doc.copy({&doc.form().item(2)});
        doc.saveAs(dir.file("form.json"));
        resetNotices();
    }
    ScratchDir dir;
};

// Every operation must mark the document and send exactly one change notice; structure notices
// come only from the operations flagged structural.
TEST_P(Changes, MarkTheDocumentAndTellTheObserversOnce)
{
    ASSERT_FALSE(doc.dirty());
    GetParam().op(doc, doc.form());
    EXPECT_TRUE(doc.dirty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(structureChanges, GetParam().structural ? 1 : 0);
}

// Placing, removing, pasting and anything that changes a name or an index are structural;
// position, size, tab order and other properties are not.
INSTANTIATE_TEST_SUITE_P(
    Operations, Changes,
    ::testing::Values(
        ChangeCase{"Place", [](DesignDocument& d, Form&) { d.place("CheckBox", 0, 0); }, true},
        ChangeCase{"Remove", [](DesignDocument& d, Form& f) { d.remove(f.item(2)); }, true},
        ChangeCase{"Paste", [](DesignDocument& d, Form&) { d.paste(); }, true},
        ChangeCase{"Rename", [](DesignDocument& d, Form& f) { d.rename(f.item(2), "Title"); }, true},
        ChangeCase{"SetIndex", [](DesignDocument& d, Form& f) { d.setIndex(f.item(2), 0); }, true},
        ChangeCase{"NameThroughTheSheet",
                   [](DesignDocument& d, Form& f) { d.sheet(f.item(2)).setText("Name", "Title"); }, true},
        ChangeCase{"Move", [](DesignDocument& d, Form& f) { d.move(f.item(2), 0, 0); }, false},
        ChangeCase{"Resize", [](DesignDocument& d, Form& f) { d.resize(f.item(2), 3000, 600); }, false},
        ChangeCase{"SetBounds", [](DesignDocument& d, Form& f) { d.setBounds(f.item(2), 0, 0, 3000, 600); }, false},
        ChangeCase{"SetTabIndex", [](DesignDocument& d, Form& f) { d.setTabIndex(f.item(2), 0); }, false},
        ChangeCase{"CaptionThroughTheSheet",
                   [](DesignDocument& d, Form& f) { d.sheet(f.item(2)).setText("Caption", "Name:"); }, false},
        ChangeCase{"ReportedWriteThroughTheSheet", // PropertyChanged and the sheet's own mark: told once
                   [](DesignDocument& d, Form& f) { d.sheet(f.item(1)).setText("RecordSource", "Clients"); }, false},
        ChangeCase{"TableControlBarThroughTheSheet",
                   [](DesignDocument& d, Form& f) { d.sheet(f.item(1)).setText("ControlBar", "ControlBar1"); }, false},
        ChangeCase{"AccessorWriteOfAPropertyPage",
                   [](DesignDocument&, Form& f) { ctl<Table>(f.item(1)).setRecordSource("Clients"); }, false},
        ChangeCase{"FormCaption", [](DesignDocument& d, Form&) { d.setCaption("Clients"); }, false},
        ChangeCase{"FormSize", [](DesignDocument& d, Form&) { d.setFormSize(12000, 8000); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Reuses the SetUp and the case type of Changes; the structural flag is not read here.
class NoChanges : public Changes {};

TEST_P(NoChanges, LeaveTheDocumentCleanAndSayNothing)
{
    GetParam().op(doc, doc.form());
    EXPECT_FALSE(doc.dirty());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(structureChanges, 0);
}

// Each case writes what the document already holds: the label's place and name, its lone index and
// its third tab position, the form's caption, a size the bar snaps back from, and a copy that
// leaves the form untouched.
INSTANTIATE_TEST_SUITE_P(
    Operations, NoChanges,
    ::testing::Values(
        ChangeCase{"MoveToWhereItIs", [](DesignDocument& d, Form& f) { d.move(f.item(2), 1500, 3000); }, false},
        ChangeCase{"ResizeABarThatSnapsBack", [](DesignDocument& d, Form& f) { d.resize(f.item(0), 9000, 9000); },
                   false},
        ChangeCase{"RenameToItsName", [](DesignDocument& d, Form& f) { d.rename(f.item(2), "Label1"); }, false},
        ChangeCase{"SetIndexItHas", [](DesignDocument& d, Form& f) { d.setIndex(f.item(2), -1); }, false},
        ChangeCase{"SetTabIndexItHas", [](DesignDocument& d, Form& f) { d.setTabIndex(f.item(2), 2); }, false},
        ChangeCase{"LeftThroughTheSheetUnchanged",
                   [](DesignDocument& d, Form& f) { d.sheet(f.item(2)).setText("Left", "1500"); }, false},
        ChangeCase{"Copy", [](DesignDocument& d, Form& f) { d.copy({&f.item(1)}); }, false},
        ChangeCase{"FormCaptionItHas", [](DesignDocument& d, Form&) { d.setCaption("Form1"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesignFixture, SavingANewDocumentNeedsAFileFirst)
{
    doc.place("Label", 0, 0);
    // A document never saved has no path, so save() must throw 75 and keep the document dirty.
    try {
        doc.save();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 75);
    }
    EXPECT_TRUE(doc.dirty());
    EXPECT_TRUE(doc.path().empty());
}

} // namespace
