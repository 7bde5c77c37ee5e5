// The columns over keys and codes as other tools store them: the next free number over keys
// held as integers, reals or texts, and a code list that keeps its good rows when one is bad.
#include "columns/ColumnFixture.h"

#include <map>

using namespace qvkm;
using namespace qvkm::test;

namespace {

struct KeyCase {
    const char* name;
    const char* declared; // the key's declared type
    const char* values;   // SQL VALUES list for T(ID)
    const char* source;   // the record source
    int expected;
};

class NextNumber : public ColumnFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(NextNumber, CountsEveryKeyThatIsAWholeNumberHoweverStored)
{
    const KeyCase& c = GetParam();
    sql(std::string("CREATE TABLE T (ID ") + c.declared + ", Name VARCHAR(10));");
    sql(std::string("INSERT INTO T (ID) VALUES ") + c.values + ";");
    EXPECT_EQ(ColumnAutoID::NextFreeID(db, "", c.source, "ID", 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NextNumber,
    ::testing::Values(
        KeyCase{"Integers", "INTEGER", "(1),(2),(4)", "T", 3},
        KeyCase{"TextKeys", "VARCHAR(10)", "('1'),('2'),('4')", "T", 3},
        KeyCase{"TextKeysInOrder", "TEXT", "('2'),('1'),('10'),('3')", "SELECT * FROM T ORDER BY ID", 4},
        KeyCase{"DigitsWithZerosAndBlanks", "TEXT", "('01'),(' 2 '),('3.0'),('x'),('4a'),('')", "T", 3},
        KeyCase{"MixedClasses", "", "(1),('2'),(3.0),(4.5),(x'05'),(NULL)", "T", 4},
        KeyCase{"WholeReals", "DOUBLE", "(1.0),(2.0),(3.25)", "T", 3},
        KeyCase{"BeyondThirtyTwoBits", "INTEGER", "(1),(9999999999),('99999999999999999999')", "T", 2},
        KeyCase{"TrailingSemicolon", "TEXT", "('1'),('2')", "SELECT * FROM T;", 3},
        KeyCase{"SemicolonAfterWhere", "INTEGER", "(1),(3)", "SELECT * FROM T WHERE ID > 2 ;", 2},
        KeyCase{"NameWithSemicolon", "INTEGER", "(1)", "T ; ", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColumnFixture, AutoNumberOverNorthwindTextKeysAddsARecordThatSaves)
{
    db = dir.copyOfSample("northwind.db");
    // Keys as many tools write them: text that is a number.
    sql("INSERT INTO Territories VALUES ('1', 'One', 1), ('2', 'Two', 1);");
    placeTable("SELECT * FROM Territories;");
    auto& id = addColumn<ColumnAutoID>("ColID", "TerritoryID");
    auto& name = addColumn<ColumnEdit>("ColName", "TerritoryDescription");
    auto& region = addColumn<ColumnEdit>("ColRegion", "RegionID");
    start();
    ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
    table().QVAction(ActionAdd);
    EXPECT_EQ(id.DataValue().toString(), "3");
    name.setDataValue("Three");
    region.setDataValue("2");
    save();
    EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    EXPECT_EQ(scalar("SELECT TerritoryDescription || '|' || RegionID FROM Territories WHERE TerritoryID = '3'"), "Three|2");
}

struct DirCase {
    const char* name;
    const char* rows; // SQL VALUES list for Dir(C, Name)
    std::map<std::string, int> listed;
    int reported; // error number of the one report, 0 for none
};

class CodeList : public ColumnFixture, public ::testing::WithParamInterface<DirCase> {};

TEST_P(CodeList, KeepsEveryGoodRowAndReportsABadOneOnce)
{
    const DirCase& c = GetParam();
    sql("CREATE TABLE Songs (ID INTEGER PRIMARY KEY, Media INTEGER); INSERT INTO Songs VALUES (1, 1);");
    sql(std::string("CREATE TABLE Dir (C, Name VARCHAR(20)); INSERT INTO Dir VALUES ") + c.rows + ";");
    placeTable("Songs");
    PropertyBag bag;
    bag.WriteProperty("DirTable", "Dir");
    bag.WriteProperty("DirFldCode", "C");
    bag.WriteProperty("DirFldString", "Name");
    auto& code = addColumn<ColumnCode>("ColMedia", "Media", bag);
    start();
    std::map<std::string, int> listed;
    for (int i = 0; i < code.SelectCodeCombo().ListCount(); ++i)
        listed[code.SelectCodeCombo().List(i)] = code.SelectCodeCombo().ItemData(i);
    EXPECT_EQ(listed, c.listed);
    if (c.reported) {
        ASSERT_EQ(host.messageBoxes().size(), 1u) << boxes();
        EXPECT_EQ(code.LastErrorNumber(), c.reported);
    } else {
        EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
    }
    EXPECT_EQ(code.SelectCodeLabel().Caption(), listed.count("One") ? "One" : "[unknown]");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CodeList,
    ::testing::Values(
        DirCase{"EveryStorageClass", "(1, 'One'), ('2', 'Two'), (3.0, 'Three'), (x'04', 'Blob'), ('abc', 'Bad'), (NULL, 'Null')",
                {{"One", 1}, {"Two", 2}, {"Three", 3}}, 0},
        // Sorted by text, the bad row comes first: it must not stop the rest.
        DirCase{"ACodeBeyond32Bits", "(1, 'One'), (3000000000, 'Huge'), (2, 'Two')", {{"One", 1}, {"Two", 2}}, err::Overflow},
        DirCase{"TwoBadCodes", "(9999999999, 'Alpha'), (1, 'One'), (-3000000000, 'Beta')", {{"One", 1}}, err::Overflow}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
