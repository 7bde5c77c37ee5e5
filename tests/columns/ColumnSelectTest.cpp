// ColumnSelect over a copy of Chinook: the pick list of Genre names, its loading rules, and
// picking by mouse and keys.
#include "columns/ColumnFixture.h"

#include "quorvex/host/Keys.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// SetUp adds Songs to the Chinook copy, where Genre has 25 named rows. Song 2 holds 'Polka' and
// song 3 holds NULL; the tests use these for a value outside the list and for an empty caption.
class Select : public ColumnFixture {
protected:
    void SetUp() override
    {
        ColumnFixture::SetUp();
        db = dir.copyOfSample("Chinook_Sqlite.sqlite");
        sql("CREATE TABLE Songs (ID INTEGER PRIMARY KEY, Title VARCHAR(20), Genre VARCHAR(120));"
            "INSERT INTO Songs VALUES (1, 'One', 'Jazz'), (2, 'Two', 'Polka'), (3, 'Three', NULL);");
    }
    // DirDataBase is written to the bag, but as one test shows, the list is still read from the
    // table's own database.
    void open(const Variant& dirTable = "Genre", const Variant& dirField = "Name", const Variant& dirDb = "")
    {
        placeTable("Songs");
        PropertyBag bag;
        bag.WriteProperty("DirDataBase", dirDb);
        bag.WriteProperty("DirTable", dirTable);
        bag.WriteProperty("DirFldString", dirField);
        title = &addColumn<ColumnEdit>("ColTitle", "Title");
        genre = &addColumn<ColumnSelect>("ColGenre", "Genre", bag);
        b.place(std::make_unique<PlainControl<TextBox>>("TextBox"), "After", -1, {});
        start();
    }
    // The notice counter is reset after entering Edit, so that each test counts only the changes
    // it makes itself.
    void edit(int id)
    {
        moveToId(id);
        table().QVAction(ActionEdit);
        table().fieldChanged = 0;
    }
    std::vector<std::string> entries()
    {
        std::vector<std::string> e;
        for (int i = 0; i < combo().ListCount(); ++i)
            e.push_back(combo().List(i));
        return e;
    }
    ComboBox& combo() { return genre->SelectCombo(); }
    std::string caption() { return genre->SelectLabel().Caption(); }

    ColumnEdit* title = nullptr;
    ColumnSelect* genre = nullptr;
};

// Of the three added rows, the NULL is dropped, the second 'Rock' is merged with the first, and
// 'Bebop' is new: 25 + 1 = 26. Sorting puts 'Bebop' third.
TEST_F(Select, ListsEachDistinctNonNullValueOnceInSortedOrder)
{
    sql("INSERT INTO Genre VALUES (100, NULL), (101, 'Rock'), (102, 'Bebop');");
    open();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    const auto e = entries();
    ASSERT_EQ(e.size(), 26u);
    EXPECT_EQ(e.front(), "Alternative");
    EXPECT_EQ(e[2], "Bebop");
    EXPECT_EQ(e.back(), "World");
    EXPECT_EQ(std::count(e.begin(), e.end(), "Rock"), 1);
}

// The rows come from the database in no particular order and are put in the list's own
// order: ASCII letters folded, then the bytes, so that text beyond ASCII follows it, and case
// variants and numbers keep their places.
TEST_F(Select, DirectoryRowsStoredInAnyOrderAreListedInTheListsOwnOrder)
{
    // The 12 inserted values include the number 42, one NULL and a duplicate 'zebra', so 10
    // entries remain. 'Apple' comes before 'apple' because the folded texts are equal and the byte
    // 'A' is lower.
    sql("CREATE TABLE Shades (Name VARCHAR(40));"
        "INSERT INTO Shades VALUES ('Zulu'), ('\xC3\xA9" "clair'), ('apple'), (42), ('zebra'), ('\xC3\x89mile'),"
        " ('Apple'), (NULL), ('\xC3\x84pfel'), ('banana'), ('zebra'), ('B\xC3\xA9" "b\xC3\xA9');");
    open("Shades", "Name");
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(entries(), (std::vector<std::string>{"42", "Apple", "apple", "banana", "B\xC3\xA9" "b\xC3\xA9", "zebra",
                                                   "Zulu", "\xC3\x84pfel", "\xC3\x89mile", "\xC3\xA9" "clair"}));
    // An entry the form's code adds afterwards joins the same order.
    combo().AddItem("Banana split");
    // The added item goes to index 4, after "banana" and before the next entry that starts with B.
    EXPECT_EQ(combo().List(4), "Banana split");
}

TEST_F(Select, DirectoryRowsMarkedDeletedAreNotListedButAStoredQueryIsListedWhole)
{
    // Rows with Del = '*' (Rock and Jazz) are left out: 25 − 2 = 23. The view selects the same Del
    // column, yet both rows are listed, so the filter applies to tables only.
    sql("ALTER TABLE Genre ADD COLUMN Del VARCHAR(1); UPDATE Genre SET Del = '*' WHERE Name IN ('Rock', 'Jazz');"
        "CREATE VIEW GenreView AS SELECT * FROM Genre;");
    open();
    auto e = entries();
    EXPECT_EQ(e.size(), 23u);
    EXPECT_EQ(std::count(e.begin(), e.end(), "Rock"), 0);

    // Changing DirTable alone does not reload the list; QVInit rebuilds it.
    genre->setDirTable("GenreView");
    genre->QVInit();
    e = entries();
    EXPECT_EQ(e.size(), 25u) << "a stored query has no DEL field to look at";
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

TEST_F(Select, TheListAlwaysComesFromTheTablesDatabase)
{
    // DirDataBase names another file, yet all 25 Genre rows are listed.
    open("Genre", "Name", dir.file("elsewhere.db"));
    EXPECT_EQ(entries().size(), 25u);
}

// One bad directory setting for a case: the name of the case, the DirTable value and the
// DirFldString value.
struct DirErrorCase {
    const char* name;
    Variant table;
    Variant field;
};

class SelectDirErrors : public Select, public ::testing::WithParamInterface<DirErrorCase> {};

// start() is not used here: the record source is set and refreshed on T_Data directly, then QVInit
// is called on its own. Every case must raise ConfigurationError, show the box prefixed with the
// column name and start ERROR_DIR_CODE. The column must still be Bound, and Genre must keep its 25
// rows.
TEST_P(SelectDirErrors, EndInErrorDirCode)
{
    placeTable("Songs");
    PropertyBag bag;
    bag.WriteProperty("DirTable", GetParam().table);
    bag.WriteProperty("DirFldString", GetParam().field);
    auto& col = addColumn<ColumnSelect>("ColGenre", "Genre", bag);
    b.form().show();
    table().T_Data().setRecordSource("Songs");
    table().T_Data().Refresh();
    EXPECT_EQ(errorOf([&] { col.QVInit(); }), err::ConfigurationError);
    EXPECT_EQ(lastBox(), "ColGenre: Error binding with the Directory table\n\nClick 'OK' for more instructions");
    EXPECT_EQ(host.programsStarted().at(0).args.at(1), "ERROR_DIR_CODE");
    EXPECT_TRUE(col.Bound());
    EXPECT_EQ(scalar("SELECT count(*) FROM Genre"), "25");
}

// Cases: both values empty, a missing table, a missing field, a non-text table value, a NULL
// field, and a table name containing "]; DROP TABLE", which must run no statement.
INSTANTIATE_TEST_SUITE_P(Cases, SelectDirErrors,
                         ::testing::Values(DirErrorCase{"Empty", "", ""}, DirErrorCase{"MissingTable", "Genres", "Name"},
                                           DirErrorCase{"MissingField", "Genre", "Title"},
                                           DirErrorCase{"NotText", 5, "Name"}, DirErrorCase{"Null", "Genre", Variant::null()},
                                           DirErrorCase{"NameThatBreaksOut", "Genre]; DROP TABLE Genre; --", "Name"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A mouse pick updates the caption at once. Two picks send one notice, and only the last pick is
// saved.
TEST_F(Select, AMousePickTakesEffectAtOnceAndIsSaved)
{
    open();
    edit(1);
    EXPECT_EQ(caption(), "Jazz");
    EXPECT_EQ(combo().Text(), "Jazz") << "mirrored while the combo box is not in use";
    combo().userPick("Blues");
    EXPECT_EQ(caption(), "Blues");
    EXPECT_EQ(table().fieldChanged, 1);
    combo().userPick("Latin");
    EXPECT_EQ(table().fieldChanged, 1);
    save();
    EXPECT_EQ(scalar("SELECT Genre FROM Songs WHERE ID = 1"), "Latin");
}

// Down keys change the combo text but not the caption; Tab leaves and drops that choice with no
// notice. In the second round, Down then Return commits the highlighted item, sends one notice and
// moves the focus on.
TEST_F(Select, KeysChooseOnlyWithEnterAndLeavingDiscardsTheChoice)
{
    open();
    edit(1);
    combo().SetFocus();
    EXPECT_TRUE(combo().DroppedDown()) << "entering the column opens the list";
    EXPECT_EQ(table().ActiveField(), 1);
    b.form().userKey(key::Down);
    b.form().userKey(key::Down);
    EXPECT_NE(combo().Text(), "Jazz");
    EXPECT_EQ(caption(), "Jazz") << "moving through the list changes nothing yet";
    b.form().userKey(key::Tab);
    EXPECT_EQ(caption(), "Jazz");
    EXPECT_EQ(table().fieldChanged, 0);

    combo().SetFocus();
    b.form().userKey(key::Down);
    const std::string chosen = combo().Text();
    b.form().userKey(key::Return);
    EXPECT_EQ(caption(), chosen);
    EXPECT_EQ(table().fieldChanged, 1);
    EXPECT_EQ(b.form().focusedWidget()->name(), "TextBox") << "Enter moved the focus on";
}

// Return with the combo text still equal to the caption sends no notice and only moves the focus.
TEST_F(Select, EnterWithTheCaptionsTextOnlyMovesOn)
{
    open();
    edit(1);
    combo().SetFocus();
    b.form().userKey(key::Return);
    EXPECT_EQ(table().fieldChanged, 0);
    EXPECT_FALSE(combo().hasFocus());
}

// userEdit types "Zydeco", which is not in the list, with the caret at 6; Return takes it as the
// value.
TEST_F(Select, ATypedValueOutsideTheListIsTakenWithEnter)
{
    open();
    edit(1);
    combo().SetFocus();
    combo().userEdit("Zydeco", 6);
    b.form().userKey(key::Return);
    EXPECT_EQ(caption(), "Zydeco");
    save();
    EXPECT_EQ(scalar("SELECT Genre FROM Songs WHERE ID = 1"), "Zydeco");
}

// 'Polka', which is not in the list, is shown and saved back unchanged. Song 3's NULL shows as an
// empty caption and is stored as NULL again, not as empty text. Title gets a DataValue so that the
// record has a change to save.
TEST_F(Select, AValueNotInTheListIsShownAndSavedBackAndAnEmptyCaptionSavesNull)
{
    open();
    edit(2);
    EXPECT_EQ(caption(), "Polka");
    save();
    EXPECT_EQ(scalar("SELECT Genre FROM Songs WHERE ID = 2"), "Polka");
    table().QVAction(ActionDone);
    moveToId(3);
    EXPECT_EQ(caption(), "");
    table().QVAction(ActionEdit);
    title->setDataValue("Drei");
    save();
    EXPECT_EQ(scalar("SELECT Title || '/' || ifnull(Genre, 'null') FROM Songs WHERE ID = 3"), "Drei/null");
}

// A DataValue write while browsing leaves the caption at "Jazz".
TEST_F(Select, DataValueIsTheCaptionAndCannotBeWrittenAtRunTime)
{
    open();
    moveToId(1);
    genre->setDataValue("Rock");
    EXPECT_EQ(genre->DataValue().toString(), "Jazz");
}

// The combo box takes the extender's width of 3000. The picture panel is 3000 − (17 + 2) × 15 =
// 2715 wide and as tall as the combo box. A larger font makes the combo box taller, and the
// column's height follows it.
TEST_F(Select, ThePanelCoversTheTextFieldAndLeavesTheButton)
{
    open();
    genre->extender().setWidth(3000);
    EXPECT_EQ(combo().Width(), 3000);
    EXPECT_EQ(genre->Height(), combo().Height());
    EXPECT_EQ(genre->SelectPicture().Width(), 3000 - (17 + 2) * 15);
    EXPECT_EQ(genre->SelectPicture().Height(), combo().Height());
    EXPECT_FALSE(genre->SelectPicture().Enabled());
    const int before = combo().Height();
    genre->setFont(std::make_shared<qvkm::Font>("Courier New", 20));
    EXPECT_GT(combo().Height(), before) << "a font write redoes the layout";
    EXPECT_EQ(genre->Height(), combo().Height());
    EXPECT_EQ(genre->SelectLabel().Font(), combo().Font());
}

// The combo box and the extender are enabled only in Edit mode, and Done disables both again.
TEST_F(Select, FollowsTheTablesState)
{
    open();
    EXPECT_FALSE(combo().Enabled());
    table().QVAction(ActionEdit);
    EXPECT_TRUE(combo().Enabled());
    EXPECT_TRUE(genre->extender().Enabled());
    table().QVAction(ActionDone);
    EXPECT_FALSE(combo().Enabled());
    EXPECT_FALSE(genre->extender().Enabled());
}

} // namespace
