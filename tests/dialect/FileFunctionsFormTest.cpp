// A form over a SQLite file whose record source, order, find and filter use the desktop
// functions, as a form written for a server does.
#include "table/TableFixture.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class FileFunctionsForm : public TableFixture {};

TEST_F(FileFunctionsForm, ATableBrowsesFindsAndFiltersWithLeftNzAndMid)
{
    makeClients(30);
    // Cities missing on every fifth client; two names beyond ASCII.
    execSql(db, "UPDATE Clients SET City = NULL WHERE ID % 5 = 0;"
                "UPDATE Clients SET Name = 'Ölçü Straße' WHERE ID = 8;"
                "UPDATE Clients SET Name = '日本語の名前' WHERE ID = 9;");
    b.bar("Bar0");
    open("SELECT * FROM Clients WHERE Left([Name], 4) = 'Name' And Nz([City], 'none') <> 'City3'", 10, false);
    table().AddOrder("By number", "Mid([Name], 5) DESC");
    b.form().show();
    host.advance(100);
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    // 30 clients less the two renamed, less City3 (3, 17, 24; 10 has no city). The form opens
    // on the last record of the order: the lowest number.
    EXPECT_EQ(rs().RecordCount(), 25);
    EXPECT_EQ(list().List(0), " Name0013   ");
    EXPECT_EQ(selectedRow(), " Name0001   ");

    // A find with a function of a Null field and of the characters of a text.
    rs().FindFirst("Nz([City], '') = '' And Right([Name], 1) = '5'");
    EXPECT_FALSE(rs().NoMatch());
    EXPECT_EQ(rowsCurrentId(), 25);
    EXPECT_EQ(name->shown, "Name0025");
    rs().FindFirst("UCase([Name]) = 'NAME0003'");
    EXPECT_TRUE(rs().NoMatch()); // City3 is not in the record source
    EXPECT_EQ(rowsCurrentId(), 25);

    // A filter over the form's record set, counting characters beyond ASCII.
    execSql(db, "UPDATE Clients SET Name = 'Name_Ölçü' WHERE ID = 12;");
    rs().setFilter("Len([Name]) = 9 And Mid([Name], 6, 2) = 'Öl'");
    auto filtered = rs().OpenRecordset();
    ASSERT_FALSE(filtered->Eof());
    EXPECT_EQ(filtered->Fields("ID")->Value().toInt32(), 12);
    filtered->MoveNext();
    EXPECT_TRUE(filtered->Eof());
}

} // namespace
