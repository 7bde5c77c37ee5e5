// ColumnCode over a copy of Chinook: MediaType decodes the codes of a Tracks-like table.
#include "columns/ColumnFixture.h"

#include "quorvex/host/Keys.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// Each test gets a fresh copy of the Chinook sample and a Songs table whose Media field holds
// three kinds of value: code 2, which MediaType has; code 9, which it lacks; and a null.
class Code : public ColumnFixture {
protected:
    void SetUp() override
    {
        ColumnFixture::SetUp();
        // The base SetUp runs first because it provides dir. db is switched to the sample copy
        // before Songs is created, so Songs and its directory table MediaType sit in one database.
        db = dir.copyOfSample("Chinook_Sqlite.sqlite");
        sql("CREATE TABLE Songs (ID INTEGER PRIMARY KEY, Media INTEGER);"
            "INSERT INTO Songs VALUES (1, 2), (2, 9), (3, NULL);");
    }
    // By default the codes come from MediaTypeId in MediaType, and the tests with their own Dir
    // table pass both names. The shown text is always Name. Width 12 cuts "Protected AAC audio
    // file" to "Protected AA" in the browse string.
    void open(const std::string& dirTable = "MediaType", const std::string& codeField = "MediaTypeId")
    {
        placeTable("Songs");
        PropertyBag bag;
        bag.WriteProperty("DirTable", dirTable);
        bag.WriteProperty("DirFldCode", codeField);
        bag.WriteProperty("DirFldString", "Name");
        bag.WriteProperty("Browsed", true);
        bag.WriteProperty("BrowseColWidth", std::int16_t{12});
        media = &addColumn<ColumnCode>("ColMedia", "Media", bag);
        // A plain TextBox after the column gives Enter on the combo a next control to move to,
        // which the arrow-key test checks.
        b.place(std::make_unique<PlainControl<TextBox>>("TextBox"), "After", -1, {});
        start();
    }
    // edit resets fieldChanged to 0 after the edit begins, so a test can tell whether a later pick
    // alone set it to 1.
    void edit(int id)
    {
        moveToId(id);
        table().QVAction(ActionEdit);
        table().fieldChanged = 0;
    }
    ComboBox& combo() { return media->SelectCodeCombo(); }
    std::string caption() { return media->SelectCodeLabel().Caption(); }
    std::string selected() { return combo().ListIndex() < 0 ? "<none>" : combo().Text(); }

    ColumnCode* media = nullptr;
};

// The combo lists MediaType's five rows sorted by text, with each row's code as its item data.
// Record 1 holds code 2, which is found and selected. Record 2 holds code 9, which is not found,
// so it shows "[unknown]", selects nothing and leaves DataValue empty. Record 3 is null, and its
// "[unknown]" is padded to 12.
TEST_F(Code, ShowsTheStringOfTheRecordsCodeOrUnknownAndSelectsItsEntry)
{
    open();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    ASSERT_EQ(combo().ListCount(), 5);
    EXPECT_EQ(combo().List(0), "AAC audio file") << "sorted by text";
    EXPECT_EQ(combo().ItemData(0), 5);
    moveToId(1);
    EXPECT_EQ(caption(), "Protected AAC audio file");
    EXPECT_EQ(selected(), "Protected AAC audio file");
    EXPECT_EQ(media->QVBrowseString(), "Protected AA");
    EXPECT_EQ(media->DataValue(), Variant(2));
    moveToId(2);
    EXPECT_EQ(caption(), "[unknown]");
    EXPECT_EQ(selected(), "<none>");
    EXPECT_TRUE(media->DataValue().isEmpty());
    moveToId(3);
    EXPECT_EQ(caption(), "[unknown]");
    EXPECT_EQ(media->QVBrowseString(), "[unknown]   ");
}

// Once a MediaType row with code 0 exists, record 3's null decodes to "None" and is padded to
// width 12 in the browse string.
TEST_F(Code, ANullCodeIsLookedUpAsCodeZero)
{
    sql("INSERT INTO MediaType VALUES (0, 'None');");
    open();
    moveToId(3);
    EXPECT_EQ(caption(), "None");
    EXPECT_EQ(media->QVBrowseString(), "None        ");
}

// C has no declared type, so SQLite keeps '7' as text, 2.5 and 3.5 as reals and 'abc' as text. The
// expected map shows '7' read as 7, 2.5 rounded to 2 and 3.5 to 4. The rows with 'abc', a null
// code or a null string add no entry.
TEST_F(Code, DirectoryCodesAreReadAsNumbersRoundedHalfToEven)
{
    sql("CREATE TABLE Dir (C, Name VARCHAR(20));"
        "INSERT INTO Dir VALUES ('7', 'Seven'), (2.5, 'TwoHalf'), (3.5, 'ThreeHalf'), ('abc', 'Bad'), (1, NULL),"
        " (NULL, 'NoCode'), (2, 'Second two');");
    open("Dir", "C");
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    std::map<std::string, int> codes;
    for (int i = 0; i < combo().ListCount(); ++i)
        codes[combo().List(i)] = combo().ItemData(i);
    EXPECT_EQ(codes, (std::map<std::string, int>{{"Seven", 7}, {"TwoHalf", 2}, {"ThreeHalf", 4}, {"Second two", 2}}));
    // Code 2 has two strings: decoding takes the first in sorted order.
    EXPECT_EQ(media->CodeToString(2, false), "Second two");
    EXPECT_EQ(media->CodeToString(" 7 apples", false), "Seven") << "the number the text begins with";
    EXPECT_EQ(media->CodeToString(7.5, false), "[unknown]") << "a fraction matches nothing";
}

// Decoding goes through a map from code to entry; it must answer as a search of the list from
// the top does, also after the list changed.
TEST_F(Code, DecodingFollowsTheListAsItChanges)
{
    open();
    EXPECT_EQ(media->CodeToString(2, false), "Protected AAC audio file");
    EXPECT_EQ(media->CodeToString(42, false), "[unknown]");
    media->AddCodeItem(42, "zz Forty-two");
    EXPECT_EQ(media->CodeToString(42, false), "zz Forty-two") << "an entry added later";
    media->AddCodeItem(2, "A second two"); // sorts first: the first entry in list order wins
    EXPECT_EQ(media->CodeToString(2, false), "A second two");
    // Removing entry 0 takes out "A second two", so code 2 decodes again to the MediaType entry.
    combo().RemoveItem(0);
    EXPECT_EQ(media->CodeToString(2, false), "Protected AAC audio file") << "an entry removed";
    combo().setItemData(combo().ListCount() - 1, 43); // the same length, another code
    EXPECT_EQ(media->CodeToString(42, false), "[unknown]");
    EXPECT_EQ(media->CodeToString(43, false), "zz Forty-two");
    // 2147483648 is one past the largest 32-bit int, so no item data can hold it.
    EXPECT_EQ(media->CodeToString(2147483648.0, false), "[unknown]") << "beyond the item data's range";
    EXPECT_EQ(media->CodeToString("-0", false), media->CodeToString(0, false));
    combo().Clear();
    EXPECT_EQ(media->CodeToString(1, false), "[unknown]");
}

// 3000000000 cannot be held as 32-bit item data. Loading shows exactly one box, titled with the
// column name, and leaves Overflow as the last error. The "Huge" row is left out of the list.
TEST_F(Code, ACodeBeyond32BitsIsReportedAndAddsNoEntry)
{
    sql("CREATE TABLE Dir (C, Name VARCHAR(20)); INSERT INTO Dir VALUES (1, 'One'), (3000000000, 'Huge');");
    open("Dir", "C");
    ASSERT_EQ(host.messageBoxes().size(), 1u) << boxes();
    EXPECT_EQ(host.messageBoxes()[0].title, "ColMedia");
    EXPECT_EQ(media->LastErrorNumber(), err::Overflow);
    for (int i = 0; i < combo().ListCount(); ++i)
        EXPECT_NE(combo().List(i), "Huge");
}

// After Clear, half-to-even rounding turns 2.5 into 2, 3.5 into 4 and -2.5 into -2. 2147483648
// fails with Overflow and adds no fourth entry.
TEST_F(Code, AddCodeItemRoundsHalfToEven)
{
    open();
    combo().Clear();
    media->AddCodeItem(2.5, "a");
    media->AddCodeItem(3.5, "b");
    media->AddCodeItem(-2.5, "c");
    EXPECT_EQ(combo().ItemData(0), 2);
    EXPECT_EQ(combo().ItemData(1), 4);
    EXPECT_EQ(combo().ItemData(2), -2);
    EXPECT_EQ(errorOf([&] { media->AddCodeItem(2147483648.0, "d"); }), err::Overflow);
    EXPECT_EQ(combo().ListCount(), 3);
}

// Record 2 holds the unknown code 9. Saving without a pick keeps 9. A user pick of "MPEG audio
// file" sets fieldChanged to 1 and saves that entry's code, 1.
TEST_F(Code, APickIsStoredAsItsCodeAndNoSelectionWritesNothing)
{
    open();
    edit(2);
    save();
    EXPECT_EQ(scalar("SELECT Media FROM Songs WHERE ID = 2"), "9") << "an unknown code stays unless the user picks";
    combo().userPick("MPEG audio file");
    EXPECT_EQ(caption(), "MPEG audio file");
    EXPECT_EQ(table().fieldChanged, 1);
    save();
    EXPECT_EQ(scalar("SELECT Media FROM Songs WHERE ID = 2"), "1");
}

// Focus drops the list down. Each Down moves the selection and updates the caption at once, so
// fieldChanged is already 1 before Enter. Enter moves focus to the TextBox and leaves Tag empty.
// The code saved is the one selected when Enter was pressed.
TEST_F(Code, ArrowKeysChangeTheValueAtEachStepAndEnterMovesOn)
{
    open();
    edit(1);
    combo().SetFocus();
    EXPECT_TRUE(combo().DroppedDown());
    b.form().userKey(key::Down);
    const std::string first = caption();
    EXPECT_NE(first, "Protected AAC audio file");
    EXPECT_EQ(first, selected());
    b.form().userKey(key::Down);
    EXPECT_NE(caption(), first);
    EXPECT_EQ(table().fieldChanged, 1);
    const int code = combo().ItemData(combo().ListIndex());
    b.form().userKey(key::Return);
    EXPECT_EQ(b.form().focusedWidget()->name(), "TextBox");
    EXPECT_EQ(combo().Tag(), "");
    save();
    EXPECT_EQ(scalar("SELECT Media FROM Songs WHERE ID = 1"), std::to_string(code));
}

// After ActionAdd, clearing the column empties both caption and selection. The new record 4 must
// save a null Media rather than code 2 from record 1, which was current before the add.
TEST_F(Code, AClearedColumnSavesNoEarlierRecordsCode)
{
    open();
    moveToId(1);
    ASSERT_EQ(selected(), "Protected AAC audio file");
    table().QVAction(ActionAdd);
    asTablePass([&] { media->QVClear(); });
    EXPECT_EQ(caption(), "");
    EXPECT_EQ(selected(), "<none>");
    save();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(scalar("SELECT count(*) || '/' || ifnull(Media, 'null') FROM Songs WHERE ID = 4"), "1/null");
}

// DirFldCode is never written, and the source is opened by hand instead of through start, so the
// failing QVInit can be caught. It ends in ConfigurationError, and the first started program gets
// ERROR_DIR_CODE as its second argument.
TEST_F(Code, AnEmptyCodeFieldNameEndsInErrorDirCode)
{
    placeTable("Songs");
    PropertyBag bag;
    bag.WriteProperty("DirTable", "MediaType");
    bag.WriteProperty("DirFldString", "Name");
    auto& col = addColumn<ColumnCode>("ColMedia", "Media", bag);
    b.form().show();
    table().T_Data().setRecordSource("Songs");
    table().T_Data().Refresh();
    EXPECT_EQ(errorOf([&] { col.QVInit(); }), err::ConfigurationError);
    EXPECT_EQ(host.programsStarted().at(0).args.at(1), "ERROR_DIR_CODE");
}

} // namespace
