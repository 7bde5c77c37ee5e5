// A whole form with all five kinds of column adds a record the way a person does it.
#include "columns/ColumnFixture.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// The sample copy provides the Genre and MediaType directory tables. Items.ID is only UNIQUE, not
// a primary key, and the rows have IDs 1 and 3. The ColumnAutoID column therefore supplies the
// saved ID, which comes out as 2.
TEST_F(ColumnFixture, AFormWithEveryKindOfColumnAddsARecord)
{
    db = dir.copyOfSample("Chinook_Sqlite.sqlite");
    sql("CREATE TABLE Items (ID INTEGER UNIQUE, Name VARCHAR(20), Genre VARCHAR(120), Media INTEGER, Note VARCHAR(20));"
        "INSERT INTO Items VALUES (1, 'first', 'Rock', 1, NULL), (3, 'third', 'Jazz', 2, NULL);");
    placeTable("Items");
    PropertyBag sel;
    sel.WriteProperty("DirTable", "Genre");
    sel.WriteProperty("DirFldString", "Name");
    PropertyBag code;
    code.WriteProperty("DirTable", "MediaType");
    code.WriteProperty("DirFldCode", "MediaTypeId");
    code.WriteProperty("DirFldString", "Name");
    auto& id = addColumn<ColumnAutoID>("ColID", "ID");
    auto& name = addColumn<ColumnEdit>("ColName", "Name");
    auto& genre = addColumn<ColumnSelect>("ColGenre", "Genre", sel);
    auto& media = addColumn<ColumnCode>("ColMedia", "Media", code);
    auto& note = addColumn<ColumnNoEdit>("ColNote", "Note");
    start();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();

    table().QVAction(ActionAdd);
    name.FieldText().SetFocus();
    // The field is cleared before typing so that the stored Name is just "second", with nothing
    // left in front of or behind it.
    name.FieldText().setText("");
    name.FieldText().userType("second");
    genre.SelectCombo().userPick("Blues");
    // ColumnCode shows the directory name but stores its code: picking "AAC audio file" stores 5
    // in Media, while its label shows the name.
    media.SelectCodeCombo().userPick("AAC audio file");
    note.setDataValue("added by code");
    save();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(scalar("SELECT ID || '|' || Name || '|' || Genre || '|' || Media || '|' || Note FROM Items WHERE Name = 'second'"),
              "2|second|Blues|5|added by code");
    EXPECT_EQ(id.FieldAutoID().Caption(), "2");
    EXPECT_EQ(media.SelectCodeLabel().Caption(), "AAC audio file");
}

} // namespace
