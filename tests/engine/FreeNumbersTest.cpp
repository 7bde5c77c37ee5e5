// The next free whole number of a field: the walk that stops at the first gap and remembers
// where it stood gives the same answer as reading every row, whatever the values and indexes,
// and stays right while other connections add and remove rows.
#include "EngineFixture.h"

#include "quorvex/engine/Database.h"
#include "quorvex/engine/FreeNumbers.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"

#include <sqlite3.h>

#include <cstring>

using namespace qvkm;
using namespace qvkm::test;

namespace {

struct FreeCase {
    const char* name;
    const char* type;   // declared type of T.ID
    const char* values; // SQL VALUES list, "" for none
    std::int64_t start;
    std::int64_t expected;
};

// Each case on a field without an index, with one, and with a unique one where the values allow.
class FreeNumber : public EngineTest, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(FreeNumber, TheWalkAgreesWithTheFullRead)
{
    const FreeCase& c = GetParam();
    for (const char* index : {"", "CREATE INDEX ix ON T (ID)", "CREATE UNIQUE INDEX ix ON T (ID)"}) {
        const std::string file = path(std::string("t") + std::to_string(std::strlen(index)) + ".db");
        auto db = DBEngine::CreateDatabase(file);
        db->Execute(std::string("CREATE TABLE T (ID ") + c.type + ", Other INTEGER)");
        if (*c.values)
            db->Execute(std::string("INSERT INTO T (ID) VALUES ") + c.values);
        try {
            if (*index)
                db->Execute(index);
        } catch (const Error&) {
            continue; // duplicates: no unique index
        }
        FreeNumbers walk;
        EXPECT_EQ(FreeNumbers::fullRead(*db, "T", "ID", c.start), c.expected) << index;
        EXPECT_EQ(walk.next(*db, "T", "ID", c.start), c.expected) << index;
        EXPECT_EQ(walk.next(*db, "T", "ID", c.start), c.expected) << index << " (remembered)";
        // A row count the caller holds: used while it holds, never when it does not.
        auto count = db->OpenRecordset("SELECT count(*) FROM T", dbOpenSnapshot);
        const std::int64_t rows = count->Fields(0)->Value().toInt64();
        count->Close();
        const FreeNumbers::KnownRows held{"t", rows, [] { return true; }};
        const FreeNumbers::KnownRows stale{"T", rows + 1, [] { return false; }};
        for (const auto* known : {&held, &stale}) {
            FreeNumbers counted;
            EXPECT_EQ(counted.next(*db, "T", "ID", c.start, known), c.expected)
                << index << (known == &held ? " (a count that holds)" : " (a stale count)");
        }
        db->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, FreeNumber,
    ::testing::Values(
        FreeCase{"Empty", "INTEGER", "", 0, 1}, FreeCase{"Gap", "INTEGER", "(1),(2),(4)", 0, 3},
        FreeCase{"NoGap", "INTEGER", "(3),(1),(2)", 0, 4}, FreeCase{"FreeStart", "INTEGER", "(5),(6)", 0, 1},
        FreeCase{"Duplicates", "INTEGER", "(2),(1),(2),(1)", 0, 3},
        FreeCase{"NullsFractionsZeroNegatives", "DOUBLE", "(NULL),(1.5),(0),(-1),(-2),(2.5)", 0, 1},
        FreeCase{"WholeRealsCountFractionsDoNot", "DOUBLE", "(1.0),(2),(NULL),(2.5),(3.5)", 0, 3},
        FreeCase{"IntegerAndRealOfOneNumber", "", "(1),(1.0),(2.0),(3)", 0, 4},
        FreeCase{"HugeRealsBlockNothing", "", "(9.5e18),(1),(1e300)", 0, 2},
        FreeCase{"NegativeStart", "INTEGER", "(-3),(-2),(0),(1)", -4, -1},
        FreeCase{"AboveAStart", "INTEGER", "(1),(2),(4),(5),(7)", 3, 6},
        FreeCase{"TextsOfDigitsCount", "", "('1'),('002'),(3),(' 4 ')", 0, 5},
        FreeCase{"OtherTextsAndBlobsBlockNothing", "", "('a'),(1),('x2'),(CAST('2' AS BLOB)),('2.0')", 0, 2},
        FreeCase{"TextColumn", "VARCHAR(10)", "('1'),('2'),('04'),('3')", 0, 5},
        FreeCase{"TextColumnWithAGap", "VARCHAR(10)", "('1'),('3')", 0, 2},
        // The table's own integer key (its rowid), answered from its row count when it has no gap.
        FreeCase{"KeyEmpty", "INTEGER PRIMARY KEY", "", 0, 1},
        FreeCase{"KeyNoGap", "INTEGER PRIMARY KEY", "(3),(1),(2)", 0, 4},
        FreeCase{"KeyGap", "INTEGER PRIMARY KEY", "(1),(2),(4)", 0, 3},
        FreeCase{"KeyFreeStart", "INTEGER PRIMARY KEY", "(2),(3)", 0, 1},
        FreeCase{"KeyNegativesAndZero", "INTEGER PRIMARY KEY", "(-5),(0),(1),(2)", 0, 3},
        FreeCase{"KeyAboveAStartNoGap", "INTEGER PRIMARY KEY", "(1),(4),(5)", 3, 6},
        FreeCase{"KeyAboveAStartWithGap", "INTEGER PRIMARY KEY", "(4),(6)", 3, 5},
        FreeCase{"KeyDescendingIsNoRowid", "INTEGER PRIMARY KEY DESC", "(1),(2),(2.5),(3)", 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

class Remembered : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        file = path("ids.db");
        auto made = DBEngine::CreateDatabase(file);
        made->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(10))");
        made->Close();
        rawSql(file, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                     "INSERT INTO T (ID) SELECT i FROM n WHERE i <> 700");
        db = DBEngine::OpenDatabase(file, false, true);
    }
    void TearDown() override
    {
        db->Close();
        EngineTest::TearDown();
    }
    std::int64_t exact() { return FreeNumbers::fullRead(*db, "T", "ID", 0); }

    std::string file;
    std::shared_ptr<Database> db;
    FreeNumbers numbers;
};

TEST_F(Remembered, ConsecutiveAddsStepOverWhatOtherConnectionsAdded)
{
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 700);
    rawSql(file, "INSERT INTO T (ID) VALUES (700)"); // the add that used it
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2001);
    rawSql(file, "INSERT INTO T (ID) VALUES (2001), (2002), (2004)"); // another user meanwhile
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2003);
    EXPECT_EQ(exact(), 2003);
    rawSql(file, "INSERT INTO T (ID) VALUES (2003)");
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2005);
    // A text key another program wrote is counted as the full read counts it.
    rawSql(file, "CREATE TABLE U (ID); INSERT INTO U VALUES (1), (2); ");
    EXPECT_EQ(numbers.next(*db, "U", "ID", 0), 3);
    rawSql(file, "INSERT INTO U VALUES ('003')");
    EXPECT_EQ(numbers.next(*db, "U", "ID", 0), 4);
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2005);
}

TEST_F(Remembered, NumbersFreedInThisProcessAreUsedAgainAtOnce)
{
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 700);
    rawSql(file, "INSERT INTO T (ID) VALUES (700)");
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2001);
    auto writer = DBEngine::OpenDatabase(file);
    writer->Execute("DELETE FROM T WHERE ID = 15");
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 15);
    rawSql(file, "INSERT INTO T (ID) VALUES (15)");
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2001);

    // An edit that changes a key frees the old one; one that changes other fields does not.
    auto rs = writer->OpenRecordset("SELECT * FROM T WHERE ID = 30");
    rs->Edit();
    rs->Fields("ID")->setValue(Variant(5000));
    rs->Update();
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 30);
    rs->Close();
    writer->Close();
}

TEST_F(Remembered, AKeyWithoutGapsIsCountedAndOthersAddsAreSteppedOver)
{
    rawSql(file, "INSERT INTO T (ID) VALUES (700)");
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2001); // no gap: from the row count
    rawSql(file, "INSERT INTO T (ID) VALUES (2001), (2002)"); // another program, meanwhile
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2003);
    rawSql(file, "DELETE FROM T WHERE ID = 5; INSERT INTO T (ID) VALUES (2003)");
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2004);
    numbers.forget(); // reopened: the count no longer matches, the walk finds the gap
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 5);
    EXPECT_EQ(exact(), 5);
    // The same table under another spelling of its name, bracketed.
    FreeNumbers other;
    rawSql(file, "INSERT INTO T (ID) VALUES (5)");
    EXPECT_EQ(other.next(*db, "[t]", "id", 0), 2004);
}

// The count a caller holds is asked about after the key's bounds were read, so that both
// describe the same rows; a count for another table is not used.
TEST_F(Remembered, AHeldCountIsUsedOnlyWhileItHoldsAndOnlyForItsTable)
{
    rawSql(file, "INSERT INTO T (ID) VALUES (700)");
    int asked = 0;
    FreeNumbers::KnownRows known{"T", 2000, [&] {
                                     ++asked;
                                     return true;
                                 }};
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0, &known), 2001);
    EXPECT_EQ(asked, 1);
    numbers.forget();
    rawSql(file, "DELETE FROM T WHERE ID = 5");
    known.stillHolds = [&] { return false; }; // another program wrote since it was counted
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0, &known), 5);
    numbers.forget();
    FreeNumbers::KnownRows otherTable{"U", 1999, [&] {
                                          ++asked;
                                          return true;
                                      }};
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0, &otherTable), 5);
    EXPECT_EQ(asked, 1);
}

TEST_F(Remembered, NumbersAnotherProgramFreedAreSeenAfterForget)
{
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 700);
    rawSql(file, "INSERT INTO T (ID) VALUES (700); DELETE FROM T WHERE ID = 20;");
    // Until forgotten the walk goes on from where it stood: a free number, not the lowest.
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 2001);
    numbers.forget();
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 20);
    EXPECT_EQ(exact(), 20);
}

// Numbers that rows still refer to through a key the file declares on the field are not free,
// whether their record exists or not (another program erased it without regard to the key).
struct ReferredCase {
    const char* name;
    const char* table;     // CREATE TABLE T (...)
    const char* values;    // INSERT INTO T VALUES ...
    const char* referrers; // tables that refer (their field X is indexed in a second run)
    const char* rows;      // what they hold
    std::int64_t expected;
};

class ReferredNumber : public EngineTest, public ::testing::WithParamInterface<ReferredCase> {};

TEST_P(ReferredNumber, IsNeverGivenToANewRecord)
{
    const ReferredCase& c = GetParam();
    for (const bool indexed : {false, true}) {
        const std::string file = path(indexed ? "indexed.db" : "plain.db");
        auto made = DBEngine::CreateDatabase(file);
        made->Close();
        rawSql(file, std::string("CREATE TABLE T (") + c.table + "); INSERT INTO T VALUES " + c.values + "; " +
                         c.referrers + "; " + c.rows);
        if (indexed)
            rawSql(file, "CREATE INDEX rx ON R (X)");
        auto db = DBEngine::OpenDatabase(file, false, true);
        FreeNumbers walk;
        EXPECT_EQ(FreeNumbers::fullRead(*db, "T", "ID", 0), c.expected) << indexed;
        EXPECT_EQ(walk.next(*db, "T", "ID", 0), c.expected) << indexed;
        EXPECT_EQ(walk.next(*db, "T", "ID", 0), c.expected) << indexed << " (remembered)";
        FreeNumbers upper;
        EXPECT_EQ(upper.next(*db, "[t]", "id", 0), c.expected) << indexed << " (named in another case)";
        db->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReferredNumber,
    ::testing::Values(
        ReferredCase{"ErasedBelowTheRest", "ID INTEGER PRIMARY KEY, N TEXT", "(2, 'b'), (3, 'c')",
                     "CREATE TABLE R (X INTEGER REFERENCES T (ID))", "INSERT INTO R VALUES (1), (1), (3)", 4},
        ReferredCase{"ARunOfErasedNumbers", "ID INTEGER PRIMARY KEY, N TEXT", "(1, 'a'), (2, 'b'), (5, 'e')",
                     "CREATE TABLE R (X INTEGER REFERENCES T)", "INSERT INTO R VALUES (3), (4), (6), (8)", 7},
        ReferredCase{"AllStillThere", "ID INTEGER PRIMARY KEY, N TEXT", "(1, 'a'), (2, 'b')",
                     "CREATE TABLE R (X INTEGER REFERENCES T (ID))", "INSERT INTO R VALUES (1), (2), (NULL)", 3},
        ReferredCase{"AGapNoRowRefersTo", "ID INTEGER PRIMARY KEY, N TEXT", "(1, 'a'), (3, 'c')",
                     "CREATE TABLE R (X INTEGER REFERENCES T (ID))", "INSERT INTO R VALUES (1), (4)", 2},
        ReferredCase{"TwoReferringTables", "ID INTEGER NOT NULL UNIQUE, N TEXT", "(1, 'a')",
                     "CREATE TABLE R (X INTEGER REFERENCES T (ID)); CREATE TABLE S (Y INTEGER REFERENCES \"t\" (\"id\"))",
                     "INSERT INTO R VALUES (2), (4); INSERT INTO S VALUES (3), (5)", 6},
        ReferredCase{"AnotherFieldReferredBlocksNothing", "ID INTEGER, N TEXT UNIQUE", "(1, '2')",
                     "CREATE TABLE R (X TEXT REFERENCES T (N))", "INSERT INTO R VALUES ('2'), ('3')", 2},
        ReferredCase{"ItsOwnTable", "ID INTEGER PRIMARY KEY, Up INTEGER REFERENCES T (ID)", "(1, 2), (3, NULL)",
                     "CREATE TABLE R (X INTEGER)", "", 4},
        ReferredCase{"PartOfATwoFieldKey", "ID INTEGER, K TEXT, PRIMARY KEY (ID, K)", "(1, 'a')",
                     "CREATE TABLE R (X INTEGER, Z TEXT, FOREIGN KEY (X, Z) REFERENCES T (ID, K))",
                     "INSERT INTO R VALUES (2, 'b')", 3},
        ReferredCase{"KeysStoredAsText", "ID VARCHAR(5), N TEXT", "('1', 'a'), ('02', 'b')",
                     "CREATE TABLE R (X INTEGER REFERENCES T (ID))", "INSERT INTO R VALUES (3)", 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys are read with the field's other facts: a key declared later is seen once the memory
// is dropped (the records opened again), and a referring table dropped meanwhile fails nothing.
TEST_F(EngineTest, KeysDeclaredOrDroppedLaterAreSeenOnceTheRecordsAreOpenedAgain)
{
    const std::string file = path("later.db");
    auto made = DBEngine::CreateDatabase(file);
    made->Close();
    rawSql(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY); INSERT INTO T VALUES (2);");
    auto db = DBEngine::OpenDatabase(file, false, true);
    FreeNumbers numbers;
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 1);
    rawSql(file, "CREATE TABLE R (X INTEGER REFERENCES T (ID)); INSERT INTO R VALUES (1);");
    numbers.forget();
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 3);
    rawSql(file, "DROP TABLE R");
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 3) << "remembered: the walk goes on from 3";
    numbers.forget();
    EXPECT_EQ(numbers.next(*db, "T", "ID", 0), 1);
    db->Close();
}

} // namespace
