/*
 * Tests the design-time property pages of the select and code columns against a real SQLite file:
 * what the pages load, how their directory boxes answer the mouse and keyboard, and what Apply
 * writes to the column and to the table's structure. Each fixture's openOn places a new column on
 * Table1, writes its directory properties and only then opens the page, so the page loads them.
 * The tests then drive the page with simulated picks, clicks and typing. The headless host records
 * every message box, so tests count the boxes and read their text, style and help context.
 */
#include "design/ColumnPageFixture.h"

#include "quorvex/design/PageColumnCode.h"
#include "quorvex/design/PageColumnSelect.h"

#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnSelect.h"

#include <gtest/gtest.h>

namespace qvkm {
namespace {

using namespace designtest;

// Reads a directory property back as text, so it can be compared with a plain string.
std::string textOfVariant(const Variant& v) { return v.toString(); }

// The text Apply shows in every missing-dictionary case; the code page's test checks that a
// missing code field gives a different text.
const char* kDictionaryMessage = "You must specify dictionary properties, form will not work correctly!";

// Both directory properties are written as Variants; the code tests set the code field separately.
template <class C>
void setDirectory(C& c, const std::string& table, const std::string& field)
{
    c.setDirTable(Variant(table));
    c.setDirFldString(Variant(field));
}

// ---- PageColumnSelect -----------------------------------------------------------------------

class PageColumnSelectTest : public ColumnPageTest {
protected:
    PageColumnSelect& openOn(const std::string& dataField, const std::string& dirTable, const std::string& dirField)
    {
        // The counter gives each placed column a new name, Sel1, Sel2 and so on, so one test may
        // place several.
        col = &place<ColumnSelect>("Sel" + std::to_string(++placed), "Table1", dataField);
        setDirectory(*col, dirTable, dirField);
        // The directory is set before the page opens, so loading reads it.
        page = &open<PageColumnSelect>();
        return *page;
    }

    ColumnSelect* col = nullptr;
    PageColumnSelect* page = nullptr;
    int placed = 0;
};

TEST_F(PageColumnSelectTest, LoadsTheDataFieldAndTheDictionary)
{
    // A table with AUTOINCREMENT brings SQLite's own table sqlite_sequence, which is not offered.
    Sql(file).exec("CREATE TABLE Seq (Id INTEGER PRIMARY KEY AUTOINCREMENT); INSERT INTO Seq DEFAULT VALUES;");
    PageColumnSelect& p = openOn("Name", "Towns", "Town");
    EXPECT_EQ(p.cboTable.Text(), "Table1");
    // Fields come in table order and tables below in creation order, with Seq last; neither list
    // is sorted.
    EXPECT_EQ(entries(p.cboName), (Names{"DEL", "Id", "Name", "Qty", "Price", "Note"}));
    EXPECT_EQ(p.cboName.Text(), "Name");
    // Tables of the linked Table's database only: no stored query, no system table.
    EXPECT_EQ(entries(p.cboRecordSource), (Names{"Clients", "Towns", "Seq"}));
    EXPECT_EQ(p.cboRecordSource.Text(), "Towns");
    EXPECT_EQ(p.lblRecordSource.Caption(), "Towns");
    EXPECT_EQ(entries(p.cboStrField), (Names{"Id", "Town"}));
    EXPECT_EQ(p.cboStrField.Text(), "Town");
    EXPECT_EQ(p.lblStrField.Caption(), "Town");
    ASSERT_TRUE(p.DictionaryRecordset());
    // Loading alone leaves Changed false; the picks in later tests set it.
    EXPECT_FALSE(p.Changed());
    EXPECT_TRUE(host.messageBoxes().empty());
    EXPECT_EQ(host.mousePointer(), pointer::Default);
    // The labels cover the combo boxes' text parts and leave their buttons free.
    for (auto [label, combo] : {std::pair{&p.lblRecordSource, &p.cboRecordSource}, {&p.lblStrField, &p.cboStrField}}) {
        EXPECT_EQ(label->BorderStyle(), 1);
        EXPECT_EQ(label->Left(), combo->Left());
        EXPECT_EQ(label->Top(), combo->Top());
        EXPECT_LT(label->Width(), combo->Width());
    }
}

TEST_F(PageColumnSelectTest, PickingTheDirectoryCopiesTheChoiceIntoTheLabels)
{
    PageColumnSelect& p = openOn("Name", "Towns", "Town");
    p.cboRecordSource.userPick("Clients");
    EXPECT_TRUE(p.Changed());
    EXPECT_EQ(p.lblRecordSource.Caption(), "Clients");
    // Changing the directory table reloads the field list from Clients and empties the field
    // label.
    EXPECT_EQ(entries(p.cboStrField), (Names{"DEL", "Id", "Name", "Qty", "Price", "Note"}));
    EXPECT_EQ(p.lblStrField.Caption(), "");
    p.cboStrField.userPick("Note");
    EXPECT_EQ(p.lblStrField.Caption(), "Note");

    frame->Apply();
    // The column now holds the picked table and field.
    EXPECT_EQ(textOfVariant(col->DirTable()), "Clients");
    EXPECT_EQ(textOfVariant(col->DirFldString()), "Note");
}

// One case of Apply giving the data field the dictionary field's type: after is the whole column
// list of Clients afterwards, and rows holds the data field's values in Id order.
struct DictionaryCase {
    const char* what;
    const char* dataField;
    const char* typed; // the data field's name as the developer leaves it
    Columns after;
    Rows rows;
};

class DictionaryTypeTest : public PageColumnSelectTest, public ::testing::WithParamInterface<DictionaryCase> {};

TEST_P(DictionaryTypeTest, TheDataFieldTakesTheDictionaryFieldsTypeAndSize)
{
    const DictionaryCase& c = GetParam();
    // The developer links the column to the dictionary field Town (it named Id before).
    PageColumnSelect& p = openOn(c.dataField, "Towns", "Id");
    p.chkBrowsed.userClick();
    // setText puts a name straight into the box, which may be a name Clients lacks, such as
    // TownName.
    p.cboName.setText(c.typed);
    p.cboStrField.userPick("Town");
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxTexts().back(); // the question, answered Yes
    EXPECT_EQ(host.messageBoxes()[0].style, mb::YesNo | mb::Question);
    // In LongBecomesText30, Qty goes from INTEGER to Town's VARCHAR(30) and keeps its values 5 and
    // 7 as text; in MissingFieldIsAppended, TownName is added last and is NULL in both rows.
    EXPECT_EQ(columns(), c.after);
    // The brackets quote the typed name in SQLite.
    EXPECT_EQ(rows(std::string("SELECT [") + c.typed + "] FROM Clients ORDER BY Id"), c.rows);
    EXPECT_EQ(col->DataField(), c.typed);
    EXPECT_EQ(textOfVariant(col->DirTable()), "Towns");
    EXPECT_EQ(textOfVariant(col->DirFldString()), "Town");
    // The page keeps working: a second apply finds the dictionary again and changes nothing.
    p.chkBrowsed.userClick();
    // ApplyFieldStructure returns false because nothing is left to change, and it shows no further
    // box.
    EXPECT_FALSE(p.ApplyFieldStructure());
    EXPECT_EQ(host.messageBoxes().size(), 1u);
}

// Each test instance is named after the case's what field.
INSTANTIATE_TEST_SUITE_P(Cases, DictionaryTypeTest,
                         ::testing::Values(DictionaryCase{"LongBecomesText30",
                                                          "Qty",
                                                          "Qty",
                                                          {{"DEL", "VARCHAR(1)"},
                                                           {"Id", "INTEGER"},
                                                           {"Name", "VARCHAR(30)"},
                                                           {"Qty", "VARCHAR(30)"},
                                                           {"Price", "DECIMAL(19,4)"},
                                                           {"Note", "TEXT"}},
                                                          {{"5"}, {"7"}}},
                                           DictionaryCase{"MissingFieldIsAppended",
                                                          "",
                                                          "TownName",
                                                          {{"DEL", "VARCHAR(1)"},
                                                           {"Id", "INTEGER"},
                                                           {"Name", "VARCHAR(30)"},
                                                           {"Qty", "INTEGER"},
                                                           {"Price", "DECIMAL(19,4)"},
                                                           {"Note", "TEXT"},
                                                           {"TownName", "VARCHAR(30)"}},
                                                          {{"<null>"}, {"<null>"}}}),
                         [](const ::testing::TestParamInfo<DictionaryCase>& i) { return std::string(i.param.what); });

struct MissingDictionaryCase {
    const char* what;
    const char* dirTable;
    const char* dirField;
    std::size_t loadBoxes; // boxes shown while loading (a directory table that cannot be opened)
};

class MissingDictionaryTest : public PageColumnSelectTest, public ::testing::WithParamInterface<MissingDictionaryCase> {
};

// In every case the dictionary cannot be used: Apply leaves the structure alone yet still writes
// the data field and both directory texts as given.
TEST_P(MissingDictionaryTest, ApplyAsksForTheDictionaryAndStillWritesTheProperties)
{
    const MissingDictionaryCase& c = GetParam();
    PageColumnSelect& p = openOn("Qty", c.dirTable, c.dirField);
    // Only DirectoryMissing shows a box while loading, an OK-only one about the table Nowhere.
    ASSERT_EQ(host.messageBoxes().size(), c.loadBoxes);
    if (c.loadBoxes) {
        EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly);
    }
    const Columns before = columns();
    p.cboName.setText("Name");
    frame->Apply();
    // Apply adds exactly one box, the critical dictionary message.
    ASSERT_EQ(host.messageBoxes().size(), c.loadBoxes + 1);
    EXPECT_EQ(host.messageBoxes().back().text, kDictionaryMessage);
    EXPECT_EQ(host.messageBoxes().back().style, mb::Critical);
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(col->DataField(), "Name");
    EXPECT_EQ(textOfVariant(col->DirTable()), c.dirTable);
    EXPECT_EQ(textOfVariant(col->DirFldString()), c.dirField);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingDictionaryTest,
                         ::testing::Values(MissingDictionaryCase{"NoDirectory", "", "", 0},
                                           MissingDictionaryCase{"NoValueField", "Towns", "", 0},
                                           MissingDictionaryCase{"ValueFieldNotInDirectory", "Towns", "Name", 0},
                                           MissingDictionaryCase{"DirectoryMissing", "Nowhere", "Town", 1}),
                         [](const ::testing::TestParamInfo<MissingDictionaryCase>& i) {
                             return std::string(i.param.what);
                         });

TEST_F(PageColumnSelectTest, EveryApplyStartsWithTheShownErrorForgotten)
{
    // Loading on the absent table Nowhere shows one box.
    openOn("Qty", "Nowhere", "Town");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    // Selecting the same column again reloads the page, but the error already shown is not
    // repeated.
    frame->setSelection({columnExt});
    EXPECT_EQ(host.messageBoxes().size(), 1u); // the same error: not shown again
    page->chkBrowsed.userClick();
    frame->Apply(); // the dictionary message
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    // After an apply, the loading error counts as new again and is shown in a third box with the
    // first box's text.
    frame->setSelection({columnExt});
    ASSERT_EQ(host.messageBoxes().size(), 3u); // shown again after the apply
    EXPECT_EQ(host.messageBoxes()[2].text, host.messageBoxes()[0].text);
}

TEST_F(PageColumnSelectTest, AMissingRecordSourceIsReportedOnceAndLeavesTheStructureAlone)
{
    // Rebinding before placing points Table1 at a source Orders that the file lacks.
    bind("Access", file, "Orders");
    PageColumnSelect& p = openOn("Qty", "Towns", "Town");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    // The box is told apart by its help context rather than its text.
    EXPECT_EQ(host.messageBoxes()[0].helpContext, 3040);
    // The directory tables are listed all the same, and the dictionary opens.
    EXPECT_EQ(entries(p.cboRecordSource), (Names{"Clients", "Towns"}));
    const Columns before = columns();
    p.cboStrField.userPick("Id");
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 2u) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(host.messageBoxes()[1].helpContext, 2025); // no table of that name to change
    // Neither the structure nor the data field changes, so Qty stays.
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(col->DataField(), "Qty");
}

// ---- PageColumnCode -------------------------------------------------------------------------

// ---- Mouse and keyboard on the directory boxes, and the link chosen late ---------------------

// The covering picture and labels leave every drop-down button free; a click on a label opens
// the list of the box below it, and a name typed in a box shows in its label.
TEST_F(PageColumnSelectTest, TheDirectoryBoxesAnswerTheMouseAndTheKeyboard)
{
    PageColumnSelect& p = openOn("Name", "Towns", "Town");
    for (ComboBox* combo : {&p.cboRecordSource, &p.cboStrField}) {
        // The last 255 units of each box are taken as its drop-down button, and Picture1 must end
        // left of them.
        const int buttonLeft = combo->Left() + combo->Width() - 255;
        EXPECT_LE(p.Picture1.Left() + p.Picture1.Width(), buttonLeft) << combo->name();
    }
    for (auto [label, combo] : {std::pair{&p.lblRecordSource, &p.cboRecordSource}, {&p.lblStrField, &p.cboStrField}}) {
        // A label click must drop the list of the box below it; closing it keeps the next label's
        // check independent.
        label->userClick();
        EXPECT_TRUE(combo->DroppedDown()) << combo->name();
        combo->userCloseUp();
    }
    p.cboStrField.userPick("Id");
    EXPECT_EQ(p.lblStrField.Caption(), "Id");
    p.cboStrField.SetFocus();
    p.cboStrField.setText("");
    // The text is typed after being cleared, not picked, so the label must follow keystrokes as
    // well.
    p.cboStrField.userType("Town");
    EXPECT_EQ(p.lblStrField.Caption(), "Town");
    EXPECT_TRUE(p.Changed());
}

// A developer who gave the directory first and links the Table afterwards keeps the directory;
// OK then finds the dictionary and gives the data field its type.
TEST_F(PageColumnSelectTest, LinkingTheTableLateKeepsTheDirectoryAndOpensIt)
{
    // An empty data table leaves the column without a Table, and City is a field that Clients
    // lacks.
    col = &place<ColumnSelect>("Sel1", "", "City");
    setDirectory(*col, "Towns", "Town");
    PageColumnSelect& p = open<PageColumnSelect>();
    // No Table yet: said clearly, and once; nothing of the directory is lost.
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text,
              "The directory table 'Towns' is looked up in the database of the linked Table: link the column "
              "with a Table first.");
    EXPECT_EQ(p.lblRecordSource.Caption(), "Towns");
    EXPECT_EQ(p.lblStrField.Caption(), "Town");

    // Linking Table1 now keeps the directory texts already given and opens the dictionary in that
    // Table's file.
    p.cboTable.userPick("Table1");
    EXPECT_EQ(p.cboRecordSource.Text(), "Towns");
    EXPECT_EQ(p.lblRecordSource.Caption(), "Towns");
    EXPECT_EQ(p.cboStrField.Text(), "Town");
    EXPECT_EQ(p.lblStrField.Caption(), "Town");
    ASSERT_TRUE(p.DictionaryRecordset());
    EXPECT_EQ(entries(p.cboStrField), (Names{"Id", "Town"}));

    // The two boxes are the earlier one from loading and Apply's question about adding City.
    host.queueAnswer(mb::Yes); // the new field City
    frame->Apply();
    EXPECT_EQ(host.messageBoxes().size(), 2u) << boxTexts().back();
    EXPECT_EQ(textOfVariant(col->DirTable()), "Towns");
    EXPECT_EQ(textOfVariant(col->DirFldString()), "Town");
    // City is appended with Town's type, VARCHAR(30).
    EXPECT_EQ(columns().back(), (std::pair<std::string, std::string>{"City", "VARCHAR(30)"}));

    // Unlinking keeps the texts too.
    p.cboTable.userPick("");
    EXPECT_EQ(p.lblRecordSource.Caption(), "Towns");
    EXPECT_EQ(p.cboStrField.Text(), "Town");
}

class PageColumnCodeTest : public ColumnPageTest {
protected:
    // The code field comes before the string field here; setDirectory writes the string field and
    // setDirFldCode writes the code field.
    PageColumnCode& openOn(const std::string& dataField, const std::string& dirTable, const std::string& codeField,
                           const std::string& stringField)
    {
        col = &place<ColumnCode>("Code" + std::to_string(++placed), "Table1", dataField);
        setDirectory(*col, dirTable, stringField);
        col->setDirFldCode(Variant(codeField));
        page = &open<PageColumnCode>();
        return *page;
    }

    ColumnCode* col = nullptr;
    PageColumnCode* page = nullptr;
    int placed = 0;
};

TEST_F(PageColumnCodeTest, OffersOnlyNumericFieldsAsCodes)
{
    // The count is read before opening, so only the yields made while loading are counted.
    const int yields = host.doEventsCount();
    PageColumnCode& p = openOn("Qty", "Towns", "Id", "Town");
    // Price is Currency, which is not offered; Name, Note and DEL are text.
    EXPECT_EQ(entries(p.cboName), (Names{"Id", "Qty"}));
    EXPECT_EQ(p.cboName.Text(), "Qty");
    EXPECT_EQ(entries(p.cboCodeField), (Names{"Id"}));
    EXPECT_EQ(entries(p.cboStrField), (Names{"Id", "Town"}));
    EXPECT_EQ(p.lblRecordSource.Caption(), "Towns");
    EXPECT_EQ(p.lblCodeField.Caption(), "Id");
    EXPECT_EQ(p.lblStrField.Caption(), "Town");
    EXPECT_EQ(p.lblBindField.Caption(), "Bind with Data Field (numeric only)");
    EXPECT_GE(host.doEventsCount() - yields, 5); // a yield after each setting while loading
    EXPECT_FALSE(p.Changed());
    EXPECT_TRUE(host.messageBoxes().empty());

    // Picking the same Id the page loaded still marks it changed.
    p.cboCodeField.userPick("Id");
    EXPECT_TRUE(p.Changed());
    // Switching the directory to Clients reloads the code list with Clients' numeric fields and
    // empties the code label, while the string list takes all six columns.
    p.cboRecordSource.userPick("Clients");
    EXPECT_EQ(entries(p.cboCodeField), (Names{"Id", "Qty"}));
    EXPECT_EQ(p.lblCodeField.Caption(), "");
    EXPECT_EQ(p.cboStrField.ListCount(), 6);
}

TEST_F(PageColumnCodeTest, TheCodedFieldTakesTheCodeFieldsType)
{
    // The developer picks the code field: the coded field takes its type.
    PageColumnCode& p = openOn("Name", "Towns", "", "Town");
    p.chkBrowsed.userClick();
    p.cboCodeField.userPick("Id");
    frame->Apply();
    // The single box is the question naming the old and the new type: Name goes from Text(30) to
    // Long.
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxTexts().back();
    EXPECT_EQ(host.messageBoxes()[0].text, "Field Name of table Clients: Text(30) -> Long; the table will be rebuilt "
                                           "keeping its keys, indexes, triggers and views.\n\nChange the database "
                                           "structure now?");
    // The rebuilt Name is declared INTEGER, and every other declared type is kept.
    EXPECT_EQ(columns(), (Columns{{"DEL", "VARCHAR(1)"},
                                  {"Id", "INTEGER"},
                                  {"Name", "INTEGER"},
                                  {"Qty", "INTEGER"},
                                  {"Price", "DECIMAL(19,4)"},
                                  {"Note", "TEXT"}}));
    // The rebuild keeps the rows: Ann and Bob are still read back from the now INTEGER column.
    EXPECT_EQ(rows("SELECT Id, Name FROM Clients ORDER BY Id"), (Rows{{"1", "Ann"}, {"2", "Bob"}}));
    EXPECT_EQ(textOfVariant(col->DirFldCode()), "Id");
    EXPECT_TRUE(col->Browsed());
    // The coded field is numeric now and is offered.
    EXPECT_EQ(entries(p.cboName), (Names{"Id", "Name", "Qty"}));
}

TEST_F(PageColumnCodeTest, AMissingCodeFieldIsShownAndThePropertiesAreStillWritten)
{
    // The code field is left empty, so Apply has no code field to find.
    PageColumnCode& p = openOn("Qty", "Towns", "", "Town");
    const Columns before = columns();
    p.cboName.setText("Name");
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].style, mb::Critical);
    // The box is critical, but it is not the shared dictionary message.
    EXPECT_NE(host.messageBoxes()[0].text, kDictionaryMessage);
    EXPECT_EQ(columns(), before);
    EXPECT_EQ(col->DataField(), "Name");
    EXPECT_EQ(textOfVariant(col->DirTable()), "Towns");
    EXPECT_EQ(textOfVariant(col->DirFldCode()), "");
    EXPECT_EQ(textOfVariant(col->DirFldString()), "Town");
}

TEST_F(PageColumnCodeTest, AWidthThatIsNoNumberStopsTheApply)
{
    PageColumnCode& p = openOn("Qty", "Towns", "Id", "Town");
    // A width that is not a number stops Apply before anything is written: the data field and
    // directory stay as loaded, and Apply stays enabled.
    p.txtBrowseColWidth.setText("wide");
    p.cboName.setText("Id");
    p.cboRecordSource.userPick("Clients");
    frame->Apply();
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].style, mb::Critical);
    EXPECT_EQ(col->DataField(), "Qty");
    EXPECT_EQ(textOfVariant(col->DirTable()), "Towns");
    EXPECT_TRUE(frame->applyEnabled());
}

TEST_F(PageColumnCodeTest, LinkingTheTableLateKeepsBothDirectoryFields)
{
    col = &place<ColumnCode>("Code1", "", "Qty");
    setDirectory(*col, "Towns", "Town");
    col->setDirFldCode(Variant("Id"));
    page = &open<PageColumnCode>();
    PageColumnCode& p = *page;
    // Picture1 must leave the code box's button free, as on the select page.
    EXPECT_LE(p.Picture1.Left() + p.Picture1.Width(), p.cboCodeField.Left() + p.cboCodeField.Width() - 255);
    p.lblCodeField.userClick();
    EXPECT_TRUE(p.cboCodeField.DroppedDown());
    p.cboCodeField.userCloseUp();
    p.cboTable.userPick("Table1");
    EXPECT_EQ(p.cboRecordSource.Text(), "Towns");
    EXPECT_EQ(p.lblCodeField.Caption(), "Id");
    EXPECT_EQ(p.cboStrField.Text(), "Town");
    EXPECT_EQ(entries(p.cboCodeField), (Names{"Id"}));
    frame->Apply();
    EXPECT_EQ(textOfVariant(col->DirFldCode()), "Id");
    EXPECT_EQ(textOfVariant(col->DirFldString()), "Town");
}

} // namespace
} // namespace qvkm
