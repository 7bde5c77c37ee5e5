// ColumnEdit on a running form: saving, typing and its notices, the key column, the length
// limit, Enter, DataValue.
#include "columns/ColumnFixture.h"

#include "quorvex/host/Keys.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// Fixture that builds the People table and binds three ColumnEdit columns to it, placing the Code
// column first. The plain TextBox is placed last, so it follows the columns in tab order and is
// where Enter sends the focus.
class Edit : public ColumnFixture {
protected:
    // People(ID, Name Text(10), Age Long) with two rows; columns Code (key), Name, Age.
    void open(bool keyColumn = false)
    {
        sql("CREATE TABLE People (ID INTEGER PRIMARY KEY, Name VARCHAR(10), Age INTEGER, Code VARCHAR(5));"
            "INSERT INTO People VALUES (1, 'Ann', 30, 'A1');"
            "INSERT INTO People VALUES (2, 'Bartholomew1', 40, 'B2');");
        placeTable("People");
        PropertyBag key;
        key.WriteProperty("KeyColumn", keyColumn);
        // Only the Code column receives the KeyColumn bag; Name and Age are placed with default
        // properties.
        code = &addColumn<ColumnEdit>("ColCode", "Code", key);
        name = &addColumn<ColumnEdit>("ColName", "Name");
        age = &addColumn<ColumnEdit>("ColAge", "Age");
        b.place(std::make_unique<PlainControl<TextBox>>("TextBox"), "After", -1, {});
        start();
        ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    }
    // QVAction is called directly here, without the QVActionValid check that save() makes first.
    void editRecord(int id)
    {
        moveToId(id);
        table().QVAction(ActionEdit);
    }

    // These point into controls the FormBuilder owns, and they stay null until open() has run.
    ColumnEdit* code = nullptr;
    ColumnEdit* name = nullptr;
    ColumnEdit* age = nullptr;
};

// An empty text field stores NULL for both the text field and the number field, while a single
// space is stored as a space. ActionDone between the two rounds returns the table to browsing, so
// that editRecord can enter Edit again.
TEST_F(Edit, SavingAnEmptyTextStoresNullAndABlankStoresABlank)
{
    open();
    editRecord(1);
    name->FieldText().setText("");
    age->FieldText().setText("");
    save();
    EXPECT_EQ(scalar("SELECT Name IS NULL FROM People WHERE ID = 1"), "1");
    EXPECT_EQ(scalar("SELECT Age IS NULL FROM People WHERE ID = 1"), "1");

    table().QVAction(ActionDone);
    editRecord(1);
    name->FieldText().setText(" ");
    age->FieldText().setText("41");
    save();
    EXPECT_EQ(scalar("SELECT '[' || Name || ']' FROM People WHERE ID = 1"), "[ ]");
    // typeof(Age) || Age yields "integer41", which shows that the typed text was converted to the
    // field's integer type rather than stored as text.
    EXPECT_EQ(scalar("SELECT typeof(Age) || Age FROM People WHERE ID = 1"), "integer41");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

// Resetting fieldChanged after entering Edit means that only notices caused by typing are counted.
// Typing in a second field leaves the count at 1, because one notice per record is sent.
TEST_F(Edit, TypingNotifiesTheTableOnlyOnTheFirstChange)
{
    open();
    editRecord(1);
    EXPECT_EQ(name->FieldText().Text(), "Ann");
    table().fieldChanged = 0;
    name->FieldText().SetFocus();
    EXPECT_EQ(table().ActiveField(), 1) << "the focus made the column current";
    name->FieldText().userType("ie");
    EXPECT_EQ(name->FieldText().Text(), "ieAnn") << "the caret starts at the beginning";
    EXPECT_EQ(table().fieldChanged, 1);
    EXPECT_TRUE(table().QVCheckFieldValid());
    age->FieldText().SetFocus();
    // The caret starts at 0 here as well, so typing "1" in front of "30" stores 130.
    age->FieldText().userType("1");
    EXPECT_EQ(table().fieldChanged, 1);
    save();
    EXPECT_EQ(scalar("SELECT Name || '/' || Age FROM People WHERE ID = 1"), "ieAnn/130");
}

// Moving from row 1 to row 2 makes the table refill its columns. That text change comes from the
// table's own pass, so no user change is pending.
TEST_F(Edit, ChangesMadeByTheTablesOwnPassesAreNoUserChanges)
{
    open();
    moveToId(1);
    moveToId(2);
    table().QVAction(ActionEdit);
    EXPECT_EQ(name->FieldText().Text(), "Bartholomew1");
    EXPECT_FALSE(table().QVCheckFieldValid()) << "the notices of refresh passes are ignored";
}

// MaxLength 10 is taken from VARCHAR(10). A value that is already stored is not cut: it is shown
// with all 12 characters.
TEST_F(Edit, ATextFieldLimitsTypingToItsSizeButShowsALongerStoredValueWhole)
{
    open();
    EXPECT_EQ(name->FieldText().MaxLength(), 10);
    EXPECT_EQ(age->FieldText().MaxLength(), 0) << "no limit for a number field";
    moveToId(2);
    EXPECT_EQ(name->FieldText().Text(), "Bartholomew1");
    moveToId(1);
    table().QVAction(ActionEdit);
    name->FieldText().SetFocus();
    // "1234567890" is inserted at caret 0 in front of "Ann". Only 7 of its characters fit before
    // the total reaches 10, which gives "1234567Ann".
    name->FieldText().userType("1234567890");
    EXPECT_EQ(name->FieldText().Text(), "1234567Ann");
}

// With KeyColumn set to true, Code is visible and enabled only in Add mode. It stays hidden both
// while browsing and in Edit mode, while the other columns stay visible.
TEST_F(Edit, AKeyColumnIsShownOnlyWhileARecordIsAdded)
{
    open(true);
    EXPECT_FALSE(code->extender().Visible()) << "hidden from loading";
    table().QVAction(ActionAdd);
    EXPECT_TRUE(code->extender().Visible());
    EXPECT_TRUE(code->extender().Enabled());
    table().QVAction(ActionDone);
    EXPECT_FALSE(code->extender().Visible());
    table().QVAction(ActionEdit);
    EXPECT_FALSE(code->extender().Visible());
    EXPECT_TRUE(name->extender().Visible());
}

// While browsing, the extender is disabled but the inner text box stays enabled. Entering Edit
// puts the caret at 0, which the typing tests rely on. QVEnable(StateInactive) disables the text
// box itself.
TEST_F(Edit, FollowsTheTablesState)
{
    open();
    EXPECT_FALSE(name->extender().Enabled()) << "browsing";
    EXPECT_TRUE(name->FieldText().Enabled()) << "the value reads normally";
    table().QVAction(ActionEdit);
    EXPECT_TRUE(name->extender().Enabled());
    EXPECT_EQ(name->FieldText().SelStart(), 0);
    name->QVEnable(StateInactive);
    EXPECT_FALSE(name->FieldText().Enabled());
}

// Shift+Enter leaves both the focus and the text unchanged. A plain Return moves the focus without
// altering the value "30".
TEST_F(Edit, EnterMovesTheFocusOnAndShiftEnterDoesNothing)
{
    open();
    editRecord(1);
    age->FieldText().SetFocus();
    age->FieldText().userKey(key::Return, key::ShiftMask);
    EXPECT_TRUE(age->FieldText().hasFocus());
    EXPECT_EQ(age->FieldText().Text(), "30");
    age->FieldText().userKey(key::Return);
    EXPECT_FALSE(age->FieldText().hasFocus());
    EXPECT_EQ(b.form().focusedWidget()->name(), "TextBox") << "the next control in tab order";
    EXPECT_EQ(age->FieldText().Text(), "30");
}

// Outside Add and Edit, setDataValue raises ConfigurationError, shows the box and starts exactly
// one program with "COLUMN_DATAVALUE" as its second argument. The stored value "Ann" is left as it
// is.
TEST_F(Edit, DataValueIsWrittenOnlyInAddOrEdit)
{
    open();
    moveToId(1);
    EXPECT_EQ(errorOf([&] { name->setDataValue("Zoe"); }), err::ConfigurationError);
    EXPECT_EQ(host.messageBoxes().at(0).text,
              "DataValue can be assigned in Add or Edit mode only\n\nClick 'OK' for more instructions");
    ASSERT_EQ(host.programsStarted().size(), 1u);
    EXPECT_EQ(host.programsStarted()[0].args.at(1), "COLUMN_DATAVALUE");
    EXPECT_EQ(name->DataValue().toString(), "Ann");

    // In Edit mode, a null DataValue shows as empty text, makes Name the active field and sends
    // the first change notice. Setting Age afterwards sends no second notice, and the save stores
    // NULL and 52.
    table().QVAction(ActionEdit);
    table().fieldChanged = 0;
    name->setDataValue(Variant::null());
    EXPECT_EQ(name->DataValue().toString(), "");
    EXPECT_EQ(table().ActiveField(), 1) << "the column became current first";
    EXPECT_EQ(table().fieldChanged, 1);
    age->setDataValue(52);
    save();
    EXPECT_EQ(scalar("SELECT ifnull(Name, 'null') || '/' || Age FROM People WHERE ID = 1"), "null/52");
}

// A value the field refuses keeps the whole record from being written: one box, the typing
// kept, the change pending.
TEST_F(Edit, ARefusedValueWritesNothingOfTheRecord)
{
    open();
    editRecord(1);
    age->FieldText().setText("abc"); // not a number: the engine refuses it
    name->FieldText().setText("Anna");
    EXPECT_THROW(save(), Error); // raised to the bar, after the box
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxes();
    EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly | mb::Critical);
    EXPECT_NE(host.messageBoxes()[0].text.find("'Age'"), std::string::npos) << boxes();
    // Name must not be written on its own when Age fails; the record is written as a whole or not
    // at all.
    EXPECT_EQ(scalar("SELECT Name || '/' || Age FROM People WHERE ID = 1"), "Ann/30") << "nothing written";
    EXPECT_EQ(age->FieldText().Text(), "abc");
    EXPECT_EQ(name->FieldText().Text(), "Anna");
    // Correcting Age alone is enough: the pending "Anna" is still in its text box and is saved
    // with it. The box count stays at 1.
    age->FieldText().setText("31");
    save();
    EXPECT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(scalar("SELECT Name || '/' || Age FROM People WHERE ID = 1"), "Anna/31");
}

} // namespace
