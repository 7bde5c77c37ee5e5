/*
 * Tests the column property page that the design frame opens for a selected column, driving it
 * through a headless host that records message boxes, beeps and yields. Each test places a column
 * bound to a table, opens the page, edits its boxes as a developer would, then checks the column's
 * properties, the page's state and the bound table's columns and rows. Applying runs in two parts:
 * the field's structure is brought into line with the name, type and length entered (after one
 * Yes/No question), and the column's own properties are written in a fixed order. Refusals, engine
 * errors, re-entry while a structure change runs and repeated errors are each covered.
 */
#include "design/ColumnPageFixture.h"

#include "quorvex/design/PageColumn.h"
#include "quorvex/design/PageColumnCode.h"
#include "quorvex/design/PageColumnSelect.h"
#include "quorvex/design/PageTree.h"

#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/SqliteDatabase.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Keys.h"

#include <gtest/gtest.h>

#include <functional>

namespace qvkm {
namespace {

using namespace designtest;

// Adds helpers that place a fresh ColumnEdit and open its PageColumn, keeping pointers to both for
// later checks.
class PageColumnTest : public ColumnPageTest {
protected:
    PageColumn& openOn(const std::string& dataField, const std::string& dataTable = "Table1")
    {
        // The counter is raised before use, so the first call places Col1 and a second call in the
        // same test places Col2 rather than reusing a name.
        col = &place<ColumnEdit>("Col" + std::to_string(++placed), dataTable, dataField);
        page = &open<PageColumn>();
        return *page;
    }
    // Enters the field as the developer would: the name typed, a type picked, a length typed.
    void enterField(const std::string& name, const std::string& type, const std::string& length)
    {
        // setText rather than userPick, so a name that is not in the list can be entered.
        page->cboName.setText(name);
        page->cboType.userPick(type);
        // The box is emptied first so that the typed keys make up the whole length and are not
        // added to the loaded one.
        page->txtLen.setText("");
        page->txtLen.userType(length);
    }

    ColumnEdit* col = nullptr;
    PageColumn* page = nullptr;
    // Counts the columns placed by openOn, which keeps their names distinct.
    int placed = 0;
};

// ---- The frame offers the pages by column kind ----------------------------------------------

struct KindCase {
    const char* name;
    // Places a column of this kind on the shared builder and returns its extender.
    std::function<Extender&(test::FormBuilder&)> place;
    // Tells whether the frame's first page is the page type this kind must get.
    std::function<bool(PropertyPage&)> isPage;
};

// Each kind must get exactly two pages: its own page captioned "Selected Control", then the
// PageTree, with Apply disabled until an edit.
TEST(ColumnPages, TheFrameOffersEachKindItsPageThenTheWholeConstruction)
{
    HeadlessHost host;
    test::FormBuilder b;
    b.form().setUserMode(false);
    b.table("Table1", "");
    const auto column = [](PropertyPage& p) { return dynamic_cast<PageColumn*>(&p) != nullptr; };
    const auto select = [](PropertyPage& p) {
        // The PageColumnCode cast is excluded here so that the ColumnSelect case accepts only a
        // select page that is not the code page.
        return dynamic_cast<PageColumnSelect*>(&p) != nullptr && dynamic_cast<PageColumnCode*>(&p) == nullptr;
    };
    const auto code = [](PropertyPage& p) { return dynamic_cast<PageColumnCode*>(&p) != nullptr; };
    const std::vector<KindCase> cases{
        {"ColumnEdit", [](test::FormBuilder& f) -> Extender& { return f.column<ColumnEdit>("A", ""); }, column},
        {"ColumnNoEdit", [](test::FormBuilder& f) -> Extender& { return f.column<ColumnNoEdit>("B", ""); }, column},
        {"ColumnAutoID", [](test::FormBuilder& f) -> Extender& { return f.column<ColumnAutoID>("C", ""); }, column},
        {"ColumnSelect", [](test::FormBuilder& f) -> Extender& { return f.column<ColumnSelect>("D", ""); }, select},
        {"ColumnCode", [](test::FormBuilder& f) -> Extender& { return f.column<ColumnCode>("E", ""); }, code},
    };
    // All five columns are placed on one builder, each under its own name, and a new frame is
    // opened for each.
    for (const auto& c : cases) {
        auto frame = PageFrame::openFor(c.place(b));
        ASSERT_EQ(frame->pageCount(), 2) << c.name;
        EXPECT_TRUE(c.isPage(frame->page(0))) << c.name;
        EXPECT_EQ(frame->page(0).Caption(), "Selected Control") << c.name;
        EXPECT_NE(dynamic_cast<PageTree*>(&frame->page(1)), nullptr) << c.name;
        EXPECT_FALSE(frame->applyEnabled()) << c.name;
    }
}

// ---- Loading --------------------------------------------------------------------------------

TEST_F(PageColumnTest, LoadsTheColumnAndItsFieldFromTheTablesRecordSource)
{
    // Browsed, width and key flag are set before opening, so loading must carry them into the
    // boxes.
    col = &place<ColumnEdit>("Col1", "Table1", "Name");
    col->setBrowsed(true);
    col->setBrowseColWidth(12);
    col->setKeyColumn(true);
    PageColumn& p = open<PageColumn>();

    // The leading empty entry is the choice of no table.
    EXPECT_EQ(entries(p.cboTable), (Names{"", "Table1", "Table2"}));
    EXPECT_EQ(p.cboTable.Text(), "Table1");
    EXPECT_EQ(p.chkBrowsed.Value(), CheckBox::Checked);
    EXPECT_EQ(p.txtBrowseColWidth.Text(), "12");
    EXPECT_TRUE(p.txtBrowseColWidth.Enabled());
    EXPECT_TRUE(p.chkKeyColumn.Visible());
    EXPECT_EQ(p.chkKeyColumn.Value(), CheckBox::Checked);
    // The field list follows the columns of the linked record source in their table order.
    EXPECT_EQ(entries(p.cboName), (Names{"DEL", "Id", "Name", "Qty", "Price", "Note"}));
    EXPECT_EQ(p.cboName.Text(), "Name");
    EXPECT_TRUE(p.StructureEditable());
    EXPECT_TRUE(p.cboType.Visible());
    // The Name field's VARCHAR(30) is loaded as type Text with length 30.
    EXPECT_EQ(p.cboType.Text(), "Text");
    EXPECT_TRUE(p.txtLen.Visible());
    EXPECT_EQ(p.txtLen.Text(), "30");
    EXPECT_EQ(p.LinkedRecordSource(), "Clients");
    // Loading is no edit of the developer's: Apply is not offered until something changes.
    EXPECT_FALSE(p.Changed());
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(host.mousePointer(), pointer::Default);

    // Clearing Browsed disables the width box, and this first edit enables Apply.
    p.chkBrowsed.userClick();
    EXPECT_FALSE(p.txtBrowseColWidth.Enabled());
    EXPECT_TRUE(frame->applyEnabled());
}

// Only ColumnEdit shows the key column box, yet applying must work for all three kinds.
TEST_F(PageColumnTest, KeyColumnIsShownOnlyForTheColumnThatHasIt)
{
    const std::vector<std::pair<const char*, std::function<Extender&()>>> kinds{
        {"ColumnEdit", [&]() -> Extender& { return b.column<ColumnEdit>("E", "Table1"); }},
        {"ColumnNoEdit", [&]() -> Extender& { return b.column<ColumnNoEdit>("N", "Table1"); }},
        {"ColumnAutoID", [&]() -> Extender& { return b.column<ColumnAutoID>("A", "Table1"); }},
    };
    for (auto& [kind, make] : kinds) {
        // Each kind replaces columnExt before the page opens, and its DataField is read back
        // through it after Apply.
        columnExt = &make();
        PageColumn& p = open<PageColumn>();
        EXPECT_EQ(p.chkKeyColumn.Visible(), std::string(kind) == "ColumnEdit") << kind;
        // Applying works for every kind (no KeyColumn is written where there is none).
        p.cboName.userPick("Qty");
        frame->Apply();
        EXPECT_EQ(test::control<Column>(*columnExt).DataField(), "Qty") << kind;
        EXPECT_TRUE(host.messageBoxes().empty()) << kind;
    }
}

// With no table the page selects the empty entry, lists no fields and hides type and length.
TEST_F(PageColumnTest, AColumnWithoutTableGetsTheEmptyEntryAndNoStructure)
{
    PageColumn& p = openOn("Town", "");
    EXPECT_EQ(p.cboTable.ListIndex(), 0);
    EXPECT_EQ(p.cboName.ListCount(), 0);
    EXPECT_FALSE(p.StructureEditable());
    EXPECT_FALSE(p.cboType.Visible());
    EXPECT_FALSE(p.txtLen.Visible());
    // Taken before Apply to prove that the table's columns are not touched.
    const Columns before = columns();

    p.txtBrowseColWidth.setText("8");
    frame->Apply();
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(col->DataField(), "Town");
    // The width is still written although no structure can be edited.
    EXPECT_EQ(col->BrowseColWidth(), 8);
    EXPECT_TRUE(host.messageBoxes().empty());
}

// Picking the empty table drops the page's database, so a later rename writes only the column's
// DataField.
TEST_F(PageColumnTest, ChoosingNoTableForgetsTheDatabaseOfTheTableBefore)
{
    PageColumn& p = openOn("Name");
    ASSERT_TRUE(p.PageDatabase());
    p.cboTable.userPick("");
    EXPECT_FALSE(p.PageDatabase());
    EXPECT_FALSE(p.StructureEditable());
    EXPECT_FALSE(p.cboType.Visible());
    EXPECT_FALSE(p.txtLen.Visible());

    p.cboName.setText("Renamed");
    frame->Apply();
    EXPECT_EQ(columns()[2].first, "Name"); // the table of Table1 is left alone
    EXPECT_EQ(col->DataTable(), "");
    EXPECT_EQ(col->DataField(), "Renamed");
}

// Picking a field loads its type, showing the length box only for Text, and yields to the host
// while it loads.
TEST_F(PageColumnTest, PickingAFieldShowsItsTypeAndSize)
{
    PageColumn& p = openOn("Name");
    const int yields = host.doEventsCount();
    p.cboName.userPick("Qty");
    EXPECT_EQ(p.cboType.Text(), "Long");
    EXPECT_FALSE(p.txtLen.Visible());
    EXPECT_GT(host.doEventsCount(), yields);
    EXPECT_TRUE(p.Changed());

    p.cboType.userPick("Text");
    EXPECT_TRUE(p.txtLen.Visible());
    // After the switch to Text the length box shows "4" for Qty.
    EXPECT_EQ(p.txtLen.Text(), "4");
    // The numeric type code the page reports is compared directly: 10 for Text here, 12 for Memo
    // below.
    EXPECT_EQ(p.SelectedFieldType(), 10);

    p.cboName.userPick("Note");
    EXPECT_EQ(p.cboType.Text(), "Memo");
    EXPECT_EQ(p.SelectedFieldType(), 12);
    EXPECT_FALSE(p.txtLen.Visible());
}

// Of "1a2-" only the digits stay and each refused key beeps once, giving "12" and two beeps;
// Backspace deletes without a beep.
TEST_F(PageColumnTest, TheLengthBoxTakesDigitsAndControlKeysOnly)
{
    PageColumn& p = openOn("Name");
    p.txtLen.setText("");
    p.txtLen.userType("1a2-");
    EXPECT_EQ(p.txtLen.Text(), "12");
    EXPECT_EQ(host.beepCount(), 2);
    p.txtLen.userKey(key::Back);
    EXPECT_EQ(p.txtLen.Text(), "1");
    EXPECT_EQ(host.beepCount(), 2);
    EXPECT_TRUE(p.Changed());
}

// ---- Applying the field's structure ---------------------------------------------------------

struct StructureCase {
    const char* what;
    const char* dataField; // the column's field before
    const char* name;      // the name the developer leaves in the box
    bool pick;             // the name is picked from the list (else typed)
    const char* type;
    const char* length;
    // The whole column list of the table, as name and SQL type, in order, after Apply.
    Columns after;
    const char* select; // the rows that must be there afterwards
    // Expected rows of the select, with "<null>" where a value is null.
    Rows rows;
};

class ApplyStructureTest : public PageColumnTest, public ::testing::WithParamInterface<StructureCase> {};

TEST_P(ApplyStructureTest, BringsTheTableIntoLine)
{
    const StructureCase& c = GetParam();
    PageColumn& p = openOn(c.dataField);
    // A picked name goes through the list selection and loads that field; a typed name only sets
    // the text.
    if (c.pick)
        p.cboName.userPick(c.name);
    else
        p.cboName.setText(c.name);
    p.cboType.userPick(c.type);
    // The length is entered only when the type shows the box, that is for Text.
    if (p.txtLen.Visible()) {
        p.txtLen.setText("");
        p.txtLen.userType(c.length);
    }
    frame->Apply();

    // One question, saying what will change, answered Yes (its default button).
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxTexts().back();
    EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNo | mb::Question);
    EXPECT_EQ(columns(), c.after);
    EXPECT_EQ(rows(c.select), c.rows);
    EXPECT_EQ(col->DataField(), c.name);
    EXPECT_FALSE(frame->applyEnabled());
    // The file still holds only Clients and Towns, so the change leaves no extra table behind.
    EXPECT_EQ(Sql(file).tables(), (Names{"Clients", "Towns"}));
    // The page's record set is open on the changed table again and lists the field.
    ASSERT_TRUE(p.PageRecordset());
    // The reopened list has one entry per column of the changed table.
    EXPECT_EQ(entries(p.cboName).size(), c.after.size());
    EXPECT_EQ(p.cboName.Text(), c.name);
}

// Four cases: a typed new name appends a column with null in the existing rows; a typed name with
// the same type and size renames the column and keeps its data; a picked field given a new type
// rebuilds the table keeping every row's values; a picked field given a new size rebuilds it
// likewise.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyStructureTest,
    ::testing::Values(
        StructureCase{"NewFieldAppended",
                      "",
                      "Email",
                      false,
                      "Text",
                      "40",
                      {{"DEL", "VARCHAR(1)"},
                       {"Id", "INTEGER"},
                       {"Name", "VARCHAR(30)"},
                       {"Qty", "INTEGER"},
                       {"Price", "DECIMAL(19,4)"},
                       {"Note", "TEXT"},
                       {"Email", "VARCHAR(40)"}},
                      "SELECT Id, Name, Email FROM Clients ORDER BY Id",
                      {{"1", "Ann", "<null>"}, {"2", "Bob", "<null>"}}},
        StructureCase{"RenameInPlace",
                      "Name",
                      "FullName",
                      false,
                      "Text",
                      "30",
                      {{"DEL", "VARCHAR(1)"},
                       {"Id", "INTEGER"},
                       {"FullName", "VARCHAR(30)"},
                       {"Qty", "INTEGER"},
                       {"Price", "DECIMAL(19,4)"},
                       {"Note", "TEXT"}},
                      "SELECT Id, FullName FROM Clients ORDER BY Id",
                      {{"1", "Ann"}, {"2", "Bob"}}},
        StructureCase{"TypeChangeRebuildsWithTheFieldInPlace",
                      "Name",
                      "Qty",
                      true,
                      "Text",
                      "10",
                      {{"DEL", "VARCHAR(1)"},
                       {"Id", "INTEGER"},
                       {"Name", "VARCHAR(30)"},
                       {"Qty", "VARCHAR(10)"},
                       {"Price", "DECIMAL(19,4)"},
                       {"Note", "TEXT"}},
                      "SELECT DEL, Id, Name, Price, Note, Qty FROM Clients ORDER BY Id",
                      {{"<null>", "1", "Ann", "2.5", "first", "5"}, {"*", "2", "Bob", "3.25", "<null>", "7"}}},
        StructureCase{"SizeChangeRebuilds",
                      "Name",
                      "Name",
                      true,
                      "Text",
                      "50",
                      {{"DEL", "VARCHAR(1)"},
                       {"Id", "INTEGER"},
                       {"Name", "VARCHAR(50)"},
                       {"Qty", "INTEGER"},
                       {"Price", "DECIMAL(19,4)"},
                       {"Note", "TEXT"}},
                      "SELECT Id, Name FROM Clients ORDER BY Id",
                      {{"1", "Ann"}, {"2", "Bob"}}}),
    [](const ::testing::TestParamInfo<StructureCase>& i) { return std::string(i.param.what); });

// Only Browsed changes, so ApplyFieldStructure returns false at once and Apply writes the flag
// without any question.
TEST_F(PageColumnTest, AnUnchangedFieldLeavesTheTableAlone)
{
    PageColumn& p = openOn("Name");
    p.chkBrowsed.userClick();
    EXPECT_FALSE(p.ApplyFieldStructure());
    frame->Apply();
    EXPECT_EQ(columns()[2], (std::pair<std::string, std::string>{"Name", "VARCHAR(30)"}));
    EXPECT_TRUE(col->Browsed());
    EXPECT_TRUE(host.messageBoxes().empty());
}

struct RefusedCase {
    const char* what;
    const char* name;
    const char* length;
    const char* message;
};

class RefusedFieldTest : public PageColumnTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused field shows one Critical box with an empty title and leaves the table as it was, yet
// the DataField is still written and Apply is disabled afterwards.
TEST_P(RefusedFieldTest, ShowsWhyAndStillWritesDataField)
{
    const RefusedCase& c = GetParam();
    openOn("");
    const Columns before = columns();
    // Since the length box is emptied before typing, the EmptyLength case leaves it blank and is
    // refused like a zero.
    enterField(c.name, "Text", c.length);
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, c.message);
    EXPECT_EQ(host.messageBoxes()[0].style, mb::Critical);
    EXPECT_EQ(host.messageBoxes()[0].title, "");
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(col->DataField(), c.name);
    EXPECT_FALSE(frame->applyEnabled());
}

// An empty or zero length gives the same message; a bracketed name is refused by the name check.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFieldTest,
    ::testing::Values(RefusedCase{"EmptyName", "", "10", "You must input Field Name, form will not work correctly!"},
                      RefusedCase{"EmptyLength", "Email", "", "Impossible to create field, length = 0"},
                      RefusedCase{"ZeroLength", "Email", "0", "Impossible to create field, length = 0"},
                      RefusedCase{"NameTheEngineCannotHold", "E[mail]", "10", "Field name is invalid."}),
    [](const ::testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.what); });

TEST_F(PageColumnTest, AStructureChangeIsNotEnteredAgainWhileItRuns)
{
    openOn("");
    // A zero length makes the first call raise its refusal box, and the handler below calls
    // ApplyFieldStructure again from inside that box.
    enterField("Email", "Text", "0");
    std::vector<bool> inner;
    bool delivered = false;
    host.onMessageBox = [&](const HeadlessHost::MessageBox&) {
        // The flag limits the inner call to the first box, so the handler cannot recurse without
        // end.
        if (delivered)
            return;
        delivered = true;
        inner.push_back(page->ApplyFieldStructure()); // another Apply delivered by the open box
    };
    // The inner call returns false and raises no second box while the outer call runs.
    EXPECT_FALSE(page->ApplyFieldStructure());
    EXPECT_EQ(inner, std::vector<bool>{false});
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    host.onMessageBox = nullptr;
    // The guard is released on the way out.
    page->txtLen.setText("12");
    EXPECT_TRUE(page->ApplyFieldStructure());
    EXPECT_EQ(columns().back(), (std::pair<std::string, std::string>{"Email", "VARCHAR(12)"}));
}

TEST_F(PageColumnTest, AnEngineErrorIsShownWithItsNumber)
{
    // A length beyond the 16-bit size argument: the conversion error, and nothing changes.
    PageColumn& p = openOn("Name");
    const Columns before = columns();
    enterField("Name", "Text", "40000");
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    // The box joins the error's text and its number after "Code", in OKOnly style rather than the
    // Critical style of a refusal.
    EXPECT_EQ(host.messageBoxes()[0].text, "Overflow Code  6");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly);
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(col->DataField(), "Name");
    // The page still works on its record set.
    p.cboName.userPick("Qty");
    EXPECT_EQ(p.cboType.Text(), "Long");

    // A new field typed without choosing a type: the engine's own text, not a generic one.
    host.clearMessageBoxes();
    openOn("");
    // No type is chosen, so the engine's own message for type 0 is what the box must show.
    ASSERT_EQ(page->cboType.ListIndex(), -1);
    page->cboName.setText("Email");
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "0 is not a field type code. Code  3259");
    EXPECT_EQ(columns(), before);
}

// ---- Formats and names ----------------------------------------------------------------------

class DbaseNamesTest : public PageColumnTest {
protected:
    // Installs an opener that opens each database file as SQLite under the given connect string,
    // then binds Table1 with the "dBASE IV;" connect to Clients, so the page applies that format's
    // naming rule.
    DbaseNamesTest()
    {
        // The dBASE format has no backend yet: a SQLite file stands in, under the dBASE connect
        // string, so that the page applies that format's naming rule.
        ColumnPage::setDatabaseOpener([](const std::string& name, const std::string& connect) {
            return std::make_shared<SqliteDatabase>(SqliteConnection::open(name, false, false), name, connect);
        });
        bind("dBASE IV;", file, "Clients");
    }
    // Resets the opener so that later tests do not inherit it.
    ~DbaseNamesTest() override { ColumnPage::setDatabaseOpener(nullptr); }
};

// Eleven characters are accepted; twelve characters, or a space, give the invalid-name box and add
// no column.
TEST_F(DbaseNamesTest, NamesFollowTheFormatsRule)
{
    const std::vector<std::pair<const char*, bool>> names{
        {"ElevenChars", true}, {"TwelveCharss", false}, {"Two words", false}};
    for (auto& [name, valid] : names) {
        host.clearMessageBoxes();
        PageColumn& p = openOn("");
        ASSERT_EQ(p.PageDatabase()->Connect(), "dBASE IV;");
        // Long needs no length, so the empty length is not refused.
        enterField(name, "Long", "");
        frame->Apply();
        EXPECT_EQ(col->DataField(), name);
        // The added column is looked for under the trimmed name.
        const bool added = columns().back().first == text::trim(name);
        if (valid) {
            ASSERT_EQ(host.messageBoxes().size(), 1u) << name; // the question, answered Yes
            EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNo | mb::Question) << name;
            EXPECT_TRUE(added) << name;
        } else {
            EXPECT_EQ(boxTexts(), (Names{"Field name is invalid."})) << name;
            EXPECT_FALSE(added) << name;
        }
    }
}

// ---- Errors shown once ----------------------------------------------------------------------

TEST_F(PageColumnTest, TheSameErrorIsShownOnlyTheFirstTime)
{
    // Binds the table to record source Orders, which the file does not hold, so loading shows the
    // error with its help context.
    bind("Access", file, "Orders");
    PageColumn& p = openOn("Name");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text,
              "While Recordsource 'Orders' not found QVKM unble to reflect changes in Type and Size of the Field to "
              "database structure.");
    EXPECT_EQ(host.messageBoxes()[0].helpContext, 3040);
    EXPECT_FALSE(p.StructureEditable());
    EXPECT_FALSE(p.cboType.Visible());
    const int shown = p.LastShownError();
    EXPECT_NE(shown, 0);

    // Loading again, and choosing the table again, meet the same error: no second box.
    frame->setSelection({columnExt});
    p.cboTable.userPick("Table1");
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(p.LastShownError(), shown);

    // Another error is shown, and then the first one again.
    bind("Access", dir.file("missing.db"), "Clients");
    p.cboTable.userPick("Table1");
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(host.messageBoxes()[1].style, mb::Critical);
    bind("Access", file, "Orders");
    p.cboTable.userPick("Table1");
    // The Orders error is no longer the last one shown, so its box appears again.
    EXPECT_EQ(host.messageBoxes().size(), 3u);

    // Applying with the record source missing changes no structure.
    p.cboName.setText("Other");
    frame->Apply();
    EXPECT_EQ(host.messageBoxes().size(), 3u);
    EXPECT_EQ(col->DataField(), "Other");
}

// ---- Applying the properties ----------------------------------------------------------------

TEST_F(PageColumnTest, ApplyWritesThePropertiesInOrderAndStopsAtAFailure)
{
    PageColumn& p = openOn("Name");
    p.cboTable.userPick("Table2");
    p.chkKeyColumn.userClick();
    p.txtBrowseColWidth.setText("wide");
    p.cboName.setText("Other");
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].style, mb::Critical);
    EXPECT_EQ(col->DataTable(), "Table2");
    EXPECT_TRUE(col->KeyColumn());
    // The width is left at 0 and DataField is never reached.
    EXPECT_EQ(col->BrowseColWidth(), 0);
    EXPECT_EQ(col->DataField(), "Name"); // not reached
    EXPECT_TRUE(frame->applyEnabled());  // the edit is kept for another try

    // OK with a valid width writes the remaining properties and closes the frame.
    p.txtBrowseColWidth.setText("15");
    frame->OK();
    EXPECT_EQ(col->BrowseColWidth(), 15);
    EXPECT_EQ(col->DataField(), "Other");
    EXPECT_FALSE(frame->isOpen());
}

} // namespace
} // namespace qvkm
