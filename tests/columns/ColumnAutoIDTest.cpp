// ColumnAutoID: the next free number, computed once per added record through a second
// connection, for tables of any size.
#include "columns/ColumnFixture.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"

#include <functional>
#include <limits>
#include <vector>

using namespace qvkm;
using namespace qvkm::test;

namespace {

struct FromCase {
    const char* source;
    const char* expected;
};

class FromSource : public ::testing::TestWithParam<FromCase> {};

TEST_P(FromSource, TakesTheTablePartOfARecordSource)
{
    EXPECT_EQ(ColumnAutoID::GetFromSource(GetParam().source), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FromSource,
    ::testing::Values(FromCase{" Clients ", "CLIENTS"},
                      FromCase{"select * from Clients where City = 'Rome' order by Name", "CLIENTS"},
                      FromCase{"SELECT * FROM Clients ORDER BY Name GROUP BY x", "CLIENTS ORDER BY NAME"},
                      FromCase{"SELECT City FROM Clients GROUP BY City HAVING Count(*) > 1", "CLIENTS"},
                      FromCase{"SELECT * FROM A INNER JOIN B ON A.ID = B.ID WHERE A.X = 1", "A INNER JOIN B ON A.ID = B.ID"},
                      FromCase{"SELECT *\nFROM Clients", "SELECT *\nFROM CLIENTS"},
                      // A name that SQL would read as a table and an alias stays one name.
                      FromCase{"Kunden Liste", "[KUNDEN LISTE]"}, FromCase{" [Kunden Liste] ", "[KUNDEN LISTE]"},
                      FromCase{"Kunden-Liste", "[KUNDEN-LISTE]"}, FromCase{"Bücher", "BüCHER"},
                      FromCase{"SELECT * FROM [Kunden Liste] WHERE A = 1", "[KUNDEN LISTE]"}));

struct NextCase {
    const char* name;
    const char* values; // SQL VALUES list for T(ID), "" for none
    int expected;
};

class NextID : public ColumnFixture, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextID, IsTheLowestFreePositiveWholeNumber)
{
    sql("CREATE TABLE T (ID DOUBLE, Other INTEGER);");
    if (*GetParam().values)
        sql(std::string("INSERT INTO T (ID) VALUES ") + GetParam().values + ";");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "Access", "T", "ID", 0), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NextID,
    ::testing::Values(NextCase{"Empty", "", 1}, NextCase{"Gap", "(1),(2),(4)", 3}, NextCase{"NoGap", "(1),(2),(3)", 4},
                      NextCase{"FreeStart", "(5),(6)", 1}, NextCase{"Duplicates", "(2),(1),(2),(1)", 3},
                      NextCase{"NullFractionZeroNegativeBlockNothing", "(NULL),(1.5),(0),(-1),(2.5)", 1},
                      NextCase{"WholeRealsCount", "(1.0),(2),(NULL),(3.5)", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColumnFixture, NextIDCountsRowsAWhereOfTheRecordSourceLeavesOut)
{
    sql("CREATE TABLE T (ID INTEGER, City VARCHAR(10));"
        "INSERT INTO T VALUES (1, 'Rome'), (2, 'Oslo'), (4, 'Rome');");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", "SELECT * FROM T WHERE City = 'Rome' ORDER BY ID", "ID", 0), 3);
}

TEST_F(ColumnFixture, NextIDNumbersTablesBeyond32767RowsAndCountsIn32Bits)
{
    sql("CREATE TABLE T (ID INTEGER);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
        "INSERT INTO T SELECT i FROM n WHERE i <> 33000;");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", "T", "ID", 0), 33000);
    sql("INSERT INTO T VALUES (33000);");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", "T", "ID", 0), 40001);

    // A number beyond the 32-bit range is an overflow, never a wrapped number.
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    sql("INSERT INTO T VALUES (" + std::to_string(max) + ");");
    EXPECT_EQ(errorOf([&] { ColumnAutoID::NextFreeID(db, "", "T", "ID", max - 1); }), err::Overflow);
}

// Names beyond ASCII: the record source's table part is upper-cased (ASCII letters only, as
// SQLite matches names), and the keys that refer to the table are found all the same.
TEST_F(ColumnFixture, NextIDStepsOverNumbersRowsOfOtherTablesReferTo)
{
    sql("CREATE TABLE \"Žánr\" (\"ŽánrId\" INTEGER PRIMARY KEY, \"Název\" VARCHAR(20));"
        "CREATE TABLE \"Skladba\" (ID INTEGER PRIMARY KEY, \"Žánr\" INTEGER REFERENCES \"Žánr\" (\"ŽánrId\"));"
        "INSERT INTO \"Žánr\" VALUES (2, 'Polka'), (4, 'Fado');"
        "INSERT INTO \"Skladba\" (\"Žánr\") VALUES (1), (1), (3), (NULL);");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", "SELECT * FROM Žánr WHERE \"Název\" <> 'x' ORDER BY \"Název\"", "ŽánrId", 0),
              5);
    sql("DELETE FROM \"Skladba\" WHERE \"Žánr\" = 1;");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", "Žánr", "ŽánrId", 0), 1);
}

TEST_F(ColumnFixture, NextIDNeverRunsAFieldNameAsSql)
{
    sql("CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (1);");
    EXPECT_EQ(errorOf([&] { ColumnAutoID::NextFreeID(db, "", "T", "ID] FROM T; DROP TABLE T; --", 0); }), 3125);
    EXPECT_EQ(scalar("SELECT count(*) FROM T"), "1");
}

class AutoID : public ColumnFixture {
protected:
    void open(const std::string& recordSource = "Items", bool unique = false)
    {
        sql(std::string("CREATE TABLE Items (ID INTEGER") + (unique ? " UNIQUE" : "") +
            ", Name VARCHAR(10));"
            "INSERT INTO Items VALUES (1, 'a'), (2, 'b'), (4, 'c');");
        placeTable(recordSource);
        id = &addColumn<ColumnAutoID>("ColID", "ID");
        name = &addColumn<ColumnEdit>("ColName", "Name");
        start();
        ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    }
    ColumnAutoID* id = nullptr;
    ColumnEdit* name = nullptr;
};

TEST_F(AutoID, DataValueComputesOncePerAddedRecord)
{
    open();
    moveToId(4);
    EXPECT_EQ(id->DataValue().toString(), "4") << "browsing: the caption, nothing computed";
    EXPECT_FALSE(id->Assigned());
    table().QVAction(ActionAdd);
    asTablePass([&] { id->QVClear(); });
    table().fieldChanged = 0;
    EXPECT_EQ(id->DataValue().toString(), "3");
    EXPECT_TRUE(id->Assigned());
    EXPECT_EQ(table().fieldChanged, 1) << "a computed number marks the record as changed";
    sql("INSERT INTO Items VALUES (3, 'other user');");
    EXPECT_EQ(id->DataValue().toString(), "3") << "computed once";
    id->QVClear();
    EXPECT_EQ(id->DataValue().toString(), "5") << "computed again after a clear";
    id->setDataValue(99);
    EXPECT_EQ(id->DataValue().toString(), "5") << "written at run time: ignored";
}

TEST_F(AutoID, SavingAnAddedRecordStoresTheNumber)
{
    open();
    table().QVAction(ActionAdd);
    name->setDataValue("new");
    save();
    EXPECT_EQ(scalar("SELECT ID FROM Items WHERE Name = 'new'"), "3");
    EXPECT_FALSE(id->Assigned());
    EXPECT_EQ(id->FieldAutoID().Caption(), "3");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

// A record source that is a table name with a blank or a sign in it, as written in the
// Table's RecordSource: the number is computed from that table and saved without a box.
TEST_F(ColumnFixture, AddingOverATableNamedWithABlankStoresTheNextNumber)
{
    for (const std::string table : {"Kunden Liste", "Bücher-Liste"}) {
        SCOPED_TRACE(table);
        sql("CREATE TABLE \"" + table + "\" (ID INTEGER, Name VARCHAR(10));"
            "INSERT INTO \"" + table + "\" VALUES (1, 'a'), (2, 'b'), (4, 'c');");
    }
    // A table named like the name's first word would be read in its place.
    sql("CREATE TABLE Kunden (ID INTEGER); INSERT INTO Kunden VALUES (1), (2), (3), (4), (5);");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", "Kunden Liste", "ID", 0), 3);
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", "Bücher-Liste", "ID", 0), 3);
    placeTable("Kunden Liste");
    addColumn<ColumnAutoID>("ColID", "ID");
    auto& name = addColumn<ColumnEdit>("ColName", "Name");
    start();
    table().QVAction(ActionAdd);
    name.setDataValue("new");
    save();
    EXPECT_EQ(scalar("SELECT ID FROM \"Kunden Liste\" WHERE Name = 'new'"), "3");
    EXPECT_EQ(scalar("SELECT count(*) FROM Kunden"), "5");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

TEST_F(AutoID, ASaveCollidingWithANumberTakenMeanwhileFailsAndWritesNothing)
{
    open("Items", true);
    table().QVAction(ActionAdd);
    name->setDataValue("mine");
    EXPECT_EQ(id->DataValue().toString(), "3");
    sql("INSERT INTO Items VALUES (3, 'theirs');"); // another user takes the number
    EXPECT_EQ(errorOf([&] { save(); }), 3022);
    EXPECT_NE(lastBox().find("duplicate"), std::string::npos) << boxes();
    EXPECT_EQ(scalar("SELECT count(*) FROM Items WHERE ID = 3"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM Items WHERE Name = 'mine'"), "0");
}

// Adds one record through the form as a person does and returns the number it received.
class AutoIDAdds : public AutoID {
protected:
    std::string addOne(const std::string& text)
    {
        table().QVAction(ActionAdd);
        name->setDataValue(text);
        save();
        table().QVAction(ActionDone);
        return scalar("SELECT ID FROM Items WHERE Name = '" + text + "'");
    }
};

TEST_F(AutoIDAdds, ConsecutiveAddsTakeTheNextFreeNumbersWhateverOthersDo)
{
    open();
    EXPECT_EQ(addOne("p"), "3");
    EXPECT_EQ(addOne("q"), "5");
    sql("INSERT INTO Items VALUES (6, 'other user'), (8, 'other user');");
    EXPECT_EQ(addOne("r"), "7") << "numbers another connection took are stepped over";
    EXPECT_EQ(addOne("s"), "9");
    // A number freed in this process is used again at once.
    auto other = DBEngine::OpenDatabase(db);
    other->Execute("DELETE FROM Items WHERE ID = 2");
    other->Close();
    EXPECT_EQ(addOne("t"), "2");
    // One freed by another program: the search goes on from where it stood until the records
    // are opened again, then the number is used again.
    sql("DELETE FROM Items WHERE ID = 1;");
    EXPECT_EQ(addOne("u"), "10");
    table().Refresh();
    EXPECT_EQ(addOne("w"), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM Items"), "10");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

// A key that is its table's rowid: the first number after an opening comes from the row count
// the Table took when it opened, while nobody has written since; whatever was written since
// (another program, the form's own code on the Table's connection) is counted again.
TEST_F(AutoIDAdds, TheFirstNumberAfterAnOpeningSeesWhatWasWrittenSince)
{
    sql("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name VARCHAR(10));"
        "INSERT INTO Items VALUES (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd');");
    placeTable("Items");
    id = &addColumn<ColumnAutoID>("ColID", "ID");
    name = &addColumn<ColumnEdit>("ColName", "Name");
    start();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    struct Since {
        const char* what;
        std::function<void()> act;
        const char* expected;
    };
    const std::vector<Since> cases = {
        {"nothing", [] {}, "5"},
        {"another program frees a number", [&] { sql("DELETE FROM Items WHERE ID = 2;"); }, "2"},
        {"the form's code frees one", [&] { table().Database()->Execute("DELETE FROM Items WHERE ID = 3"); }, "3"},
        {"another program adds beyond a gap", [&] { sql("INSERT INTO Items VALUES (7, 'x');"); }, "6"},
        {"another program frees one and adds one",
         [&] { sql("DELETE FROM Items WHERE ID = 1; INSERT INTO Items VALUES (8, 'y');"); }, "1"},
    };
    int n = 0;
    for (const Since& c : cases) {
        SCOPED_TRACE(c.what);
        table().Refresh();
        c.act();
        EXPECT_EQ(addOne("n" + std::to_string(++n)), c.expected);
    }
    EXPECT_EQ(scalar("SELECT group_concat(ID) FROM (SELECT ID FROM Items ORDER BY ID)"), "1,2,3,4,5,6,7,8");
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
}

TEST_F(AutoID, AFailedComputationIsReportedAndGivesZero)
{
    open("SELECT *\nFROM Items"); // a FROM after a line break is not recognised
    table().QVAction(ActionAdd);
    EXPECT_EQ(id->DataValue().toString(), "0");
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].title, "ColID");
    EXPECT_TRUE(id->Assigned());
}

} // namespace
