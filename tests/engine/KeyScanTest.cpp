// The scan that reads a record set's keys: the order of a source without one, and whether it
// holds records marked deleted, answered while the keys are read or by one query, for every
// kind of source the Table opens.
#include "EngineFixture.h"

#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/SqliteDatabase.h"

#include <vector>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class MarkedRecords : public EngineTest, public ::testing::WithParamInterface<const char*> {};

// Rows 1..50 of Items; a test marks some. The sources: the table, sorted by an indexed field (the
// key scan runs on the index alone), sorted by an unindexed one, filtered, a snapshot of a join.
TEST_P(MarkedRecords, AreFoundWhateverTheSourceAndIndexes)
{
    for (const bool delIndex : {false, true}) {
        const std::string file = path(delIndex ? "indexed.db" : "plain.db");
        auto db = DBEngine::CreateDatabase(file);
        db->Execute("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Price DOUBLE, dEl VARCHAR(1))");
        db->Execute("CREATE INDEX ixName ON Items (Name)");
        db->Execute("CREATE TABLE Kinds (ID INTEGER PRIMARY KEY, Kind VARCHAR(10))");
        db->Execute("INSERT INTO Kinds VALUES (1, 'k')");
        if (delIndex)
            db->Execute("CREATE INDEX ixDel ON Items (DEL) WHERE DEL IS NOT NULL");
        for (int i = 1; i <= 50; ++i)
            db->Execute("INSERT INTO Items (ID, Name, Price) VALUES (" + std::to_string(i) + ", 'n" +
                        std::to_string(100 - i) + "', " + std::to_string(i % 7) + ")");
        const std::string source = GetParam();
        const std::string ctx = source + (delIndex ? " (DEL indexed)" : "");

        auto rs = db->OpenRecordset(source);
        EXPECT_FALSE(rs->AnyMarked()) << ctx << ": none marked";
        // Marked by another connection: seen at the next requery (a snapshot is never requeried).
        auto other = DBEngine::OpenDatabase(file);
        other->Execute("UPDATE Items SET DEL = '*' WHERE ID = 36"); // Price 1
        if (source.find("JOIN") == std::string::npos) {
            rs->Requery();
            EXPECT_TRUE(rs->AnyMarked()) << ctx << ": one marked";
        }
        EXPECT_TRUE(db->OpenRecordset(source)->AnyMarked()) << ctx;
        // An empty text is a mark too (the field is not null).
        other->Execute("UPDATE Items SET DEL = NULL");
        other->Execute("UPDATE Items SET DEL = '' WHERE ID = 8"); // Price 1
        EXPECT_TRUE(db->OpenRecordset(source)->AnyMarked()) << ctx << ": an empty mark";
        // A mark on a row the source leaves out does not count.
        other->Execute("UPDATE Items SET DEL = NULL");
        other->Execute("UPDATE Items SET DEL = '*' WHERE ID = 45"); // Price 3
        EXPECT_EQ(db->OpenRecordset(source)->AnyMarked(), source.find("Price = 1") == std::string::npos) << ctx;
        rs->Close();
        other->Close();
        db->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, MarkedRecords,
                         ::testing::Values("Items", "SELECT * FROM Items ORDER BY Name",
                                           "SELECT * FROM Items ORDER BY Price DESC, ID",
                                           "SELECT * FROM Items WHERE Price = 1 ORDER BY Name",
                                           "SELECT I.ID, I.Name, I.DEL FROM Items AS I INNER JOIN Kinds AS K ON K.ID = 1"));

TEST_F(EngineTest, ATableWithoutAnOrderComesInItsOwnOrderWhateverItsIndexes)
{
    auto db = DBEngine::CreateDatabase(path("order.db"));
    db->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(10))");
    db->Execute("CREATE INDEX ixName ON T (Name)"); // smaller than the table: SQLite's favourite scan
    db->Execute("INSERT INTO T VALUES (1, 'c'), (2, 'a'), (3, 'b'), (10, 'aa')");
    auto rs = db->OpenRecordset("T");
    std::vector<int> ids;
    for (; !rs->Eof(); rs->MoveNext())
        ids.push_back(rs->Fields("ID")->Value().toInt32());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 10}));
    rs->FindFirst("Name = 'b'");
    EXPECT_EQ(rs->AbsolutePosition(), 2);
}

TEST_F(EngineTest, AnyMarkedWithoutADelFieldIsTheErrorOfAFindNamingIt)
{
    auto db = DBEngine::CreateDatabase(path("nodel.db"));
    db->Execute("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    auto rs = db->OpenRecordset("T");
    EXPECT_EQ(errorOf([&] { rs->AnyMarked(); }), err::UnknownNameInCriterion);
    EXPECT_EQ(errorOf([&] { rs->FindFirst("NOT DEL IS NULL"); }), err::UnknownNameInCriterion);
}

} // namespace

namespace {

std::int64_t cacheSize(Database& db)
{
    auto& c = *dynamic_cast<SqliteDatabase&>(db).connection();
    Statement& s = c.cached("PRAGMA main.cache_size");
    const std::int64_t size = s.step() ? s.columnInt64(0) : 0;
    s.reset();
    return size;
}

} // namespace

// What the key scan counts on the way (the marked records; the table's rows when the source is
// all of one table) holds while the stamp stays the same; any write since, by another connection
// or by this one, moves the stamp, and inside a transaction there is none. The scan leaves the
// connection's page cache the size it had.
TEST_F(EngineTest, TheKeyScanCountsMarksAndRowsValidWhileTheStampHolds)
{
    const std::string file = path("counts.db");
    auto db = DBEngine::CreateDatabase(file);
    db->Execute("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name VARCHAR(20), DEL VARCHAR(1))");
    for (int i = 1; i <= 40; ++i)
        db->Execute("INSERT INTO Items (ID, Name, DEL) VALUES (" + std::to_string(i) + ", 'n', " +
                    (i % 5 == 0 ? "'*'" : "NULL") + ")");
    dynamic_cast<SqliteDatabase&>(*db).connection()->exec("PRAGMA cache_size = -3000");

    auto rs = db->OpenRecordset("Items");
    EXPECT_EQ(cacheSize(*db), -3000);
    const auto marks = rs->marksAtOpen();
    const auto rows = rs->tableRowsAtOpen();
    ASSERT_TRUE(marks && rows);
    EXPECT_EQ(marks->count, 8);
    EXPECT_EQ(rows->table, "Items");
    EXPECT_EQ(rows->rows, 40);
    EXPECT_EQ(rs->writeStamp(), marks->stamp);
    EXPECT_EQ(rs->writeStamp(), rows->stamp);

    auto other = DBEngine::OpenDatabase(file);
    other->Execute("UPDATE Items SET DEL = '*' WHERE ID = 1");
    EXPECT_NE(rs->writeStamp(), marks->stamp) << "another connection's commit";
    rs->Requery();
    ASSERT_TRUE(rs->marksAtOpen());
    EXPECT_EQ(rs->marksAtOpen()->count, 9);
    const WriteStamp now = *rs->writeStamp();
    db->Execute("UPDATE Items SET Name = 'm' WHERE ID = 2");
    EXPECT_NE(rs->writeStamp(), now) << "this connection's write";
    EXPECT_EQ(rs->writeStamp(false)->writes, now.writes + 1);

    db->BeginTrans();
    EXPECT_FALSE(rs->writeStamp()) << "inside a transaction";
    db->Rollback();

    // Only a source of every row of one table gives its row count.
    auto some = db->OpenRecordset("SELECT * FROM Items WHERE ID > 3");
    EXPECT_FALSE(some->tableRowsAtOpen());
    ASSERT_TRUE(some->marksAtOpen());
    EXPECT_EQ(some->marksAtOpen()->count, 8); // not row 1
    EXPECT_EQ(cacheSize(*db), -3000);
    some->Close();
    rs->Close();
    other->Close();
    db->Close();
}
