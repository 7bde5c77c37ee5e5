// A column finds its field once per opened record set: a source reopened after another tool
// rebuilt the table (fields in another order, a field renamed) is bound afresh, so the column
// never shows, browses or writes the field that used to stand at its place.
#include "columns/ColumnFixture.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class Binding : public ColumnFixture {
protected:
    void open()
    {
        sql("CREATE TABLE People (ID INTEGER PRIMARY KEY, Name VARCHAR(20), City VARCHAR(20), DEL VARCHAR(1));"
            "INSERT INTO People VALUES (1, 'Ann', 'Kraków', NULL);"
            "INSERT INTO People VALUES (2, 'Bob', '札幌', NULL);");
        placeTable("People");
        PropertyBag browsed;
        browsed.WriteProperty("Browsed", true);
        browsed.WriteProperty("BrowseColWidth", std::int16_t{8});
        city = &addColumn<ColumnEdit>("ColCity", "City", browsed);
        start();
        ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    }
    std::string row() { return table().V_List().List(table().V_List().ListIndex()); }

    ColumnEdit* city = nullptr;
};

TEST_F(Binding, AReopenedSourceWithItsFieldsReorderedIsBoundAfresh)
{
    open();
    EXPECT_EQ(city->FieldText().Text(), "札幌");
    EXPECT_EQ(row(), " 札幌     ");

    sql("CREATE TABLE P2 (City VARCHAR(20), DEL VARCHAR(1), Name VARCHAR(20), ID INTEGER PRIMARY KEY);"
        "INSERT INTO P2 (City, DEL, Name, ID) SELECT City, DEL, Name, ID FROM People;"
        "UPDATE P2 SET City = 'Łódź' WHERE ID = 2;"
        "DROP TABLE People; ALTER TABLE P2 RENAME TO People;");
    table().Refresh();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(city->FieldText().Text(), "Łódź");
    EXPECT_EQ(city->DataValue().toString(), "Łódź");
    EXPECT_EQ(row(), " Łódź     ");

    // A write goes to City where it stands now, and the mark to DEL.
    table().QVAction(ActionEdit);
    city->FieldText().setText("Gdańsk");
    save();
    table().QVAction(ActionDone);
    EXPECT_EQ(scalar("SELECT City || '|' || Name FROM People WHERE ID = 2"), "Gdańsk|Bob");
    if (table().QVActionValid(ActionDelete))
        table().QVAction(ActionDelete);
    EXPECT_EQ(scalar("SELECT DEL FROM People WHERE ID = 2"), "*");
    EXPECT_EQ(scalar("SELECT Name FROM People WHERE ID = 2"), "Bob");
    EXPECT_EQ(row(), "*Gdańsk   ");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

TEST_F(Binding, AFieldRenamedBeforeTheReopenIsNotFound)
{
    open();
    sql("ALTER TABLE People RENAME COLUMN City TO Town;");
    EXPECT_NE(errorOf([&] { table().Refresh(); }), 0);
    EXPECT_NE(boxes().find("Data Field 'City' not found"), std::string::npos) << boxes();
}

} // namespace
