// The contract of Database and Recordset, run once per backend from one table of cases: a
// SQLite file and a PostgreSQL server through ODBC (QV_PG_CONNECT; skipped without one). The
// same desktop SQL, the same calls and the same error numbers on both; where a backend
// differs on purpose, the case says so (a table without a primary key).
#include "PgServer.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace qvkm;
using qvtest::errorOf;

namespace {

struct BackendCase {
    std::string name;
    bool server = false;
    // A table without a primary key: SQLite updates it through its rowids; a server has no
    // stable identity for its rows, so it is only browsed.
    bool keylessUpdatable = false;
    // A statement failing inside a transaction: SQLite undoes that statement alone; a server
    // connection leaves the transaction failed, and CommitTrans then undoes it all (3146)
    // instead of reporting a success.
    bool failedStatementEndsTransaction = false;
};

class RecordsetContract : public ::testing::TestWithParam<BackendCase> {
protected:
    void SetUp() override
    {
        if (GetParam().server) {
            QV_REQUIRE_PG_SERVER();
            drop = std::make_unique<qvtest::DropTables>(nullptr);
            table = drop->add(qvtest::uniqueName("Contract"));
            db = DBEngine::OpenDatabase("", false, false, qvtest::pgConnect());
            other = DBEngine::OpenDatabase("", false, false, qvtest::pgConnect());
        } else {
            const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            dir = std::filesystem::temp_directory_path() /
                  ("qvkm_contract_" + std::string(info->name()).substr(0, 40) + "_" + std::to_string(::getpid()));
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
            table = "Contract";
            const std::string file = (dir / "contract.db").string();
            db = DBEngine::CreateDatabase(file);
            other = DBEngine::OpenDatabase(file);
        }
        db->Execute("CREATE TABLE [" + table + "] (ID INTEGER PRIMARY KEY, Name VARCHAR(40) NOT NULL, "
                    "Amount FLOAT, DEL VARCHAR(1))");
        const char* names[] = {"Evans", "Adams", "Clark", "Brown", "Davis", "Cole"};
        for (int i = 0; i < 6; ++i)
            db->Execute("INSERT INTO [" + table + "] (ID, Name, Amount) VALUES (" + std::to_string(i + 1) + ", '" +
                        names[i] + "', " + std::to_string(i * 10) + ".5)");
    }
    void TearDown() override
    {
        for (auto* d : {&db, &other})
            if (*d)
                try {
                    (*d)->Close();
                } catch (...) {
                }
        drop.reset();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    std::string byName() const { return "SELECT * FROM [" + table + "] ORDER BY Name"; }
    std::string name(Recordset& rs) { return rs.Fields("Name")->Value().toString(); }
    // The name stored for id, read through the other connection.
    std::string storedName(int id)
    {
        auto rs = other->OpenRecordset("SELECT * FROM [" + table + "] WHERE ID = " + std::to_string(id));
        return rs->RecordCount() == 0 ? "<none>" : name(*rs);
    }

    std::filesystem::path dir;
    std::unique_ptr<qvtest::DropTables> drop;
    std::string table;
    std::shared_ptr<Database> db, other;
};

} // namespace

TEST_P(RecordsetContract, MovesPositionsAndBookmarks)
{
    auto rs = db->OpenRecordset(byName());
    EXPECT_TRUE(rs->Updatable());
    ASSERT_EQ(rs->RecordCount(), 6);
    EXPECT_EQ(name(*rs), "Adams");
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    rs->MoveNext();
    EXPECT_EQ(name(*rs), "Brown");
    const Variant mark = rs->Bookmark();
    rs->MoveLast();
    EXPECT_EQ(name(*rs), "Evans");
    EXPECT_EQ(rs->AbsolutePosition(), 5);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(errorOf([&] { (void)rs->Fields("Name")->Value(); }), err::NoCurrentRecord);
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), err::NoCurrentRecord);
    rs->setBookmark(mark);
    EXPECT_EQ(name(*rs), "Brown");
    rs->Move(-5);
    EXPECT_TRUE(rs->Bof());
    rs->setAbsolutePosition(3);
    EXPECT_EQ(name(*rs), "Cole");
    EXPECT_EQ(errorOf([&] { rs->setBookmark(Variant(99)); }), err::NotABookmark);
    EXPECT_EQ(errorOf([&] { rs->setAbsolutePosition(6); }), err::InvalidArgument);
    // Reading back and forth a page at a time gives the same records as moving one by one.
    std::vector<std::string> back;
    rs->MoveLast();
    while (!rs->Bof()) {
        back.push_back(name(*rs));
        rs->MovePrevious();
    }
    EXPECT_EQ(back, (std::vector<std::string>{"Evans", "Davis", "Cole", "Clark", "Brown", "Adams"}));
    EXPECT_EQ(rs->Fields("Amount")->Type(), dbDouble);
    EXPECT_EQ(rs->Fields("Name")->Type(), dbText);
    EXPECT_EQ(rs->Fields("Name")->Size(), 40);
    EXPECT_TRUE(rs->Fields("Name")->Required());
}

TEST_P(RecordsetContract, FindsInRecordOrder)
{
    auto rs = db->OpenRecordset(byName());
    rs->FindFirst("Name LIKE 'C*'");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(name(*rs), "Clark");
    rs->FindNext("Name LIKE 'C*'");
    EXPECT_EQ(name(*rs), "Cole");
    rs->FindNext("Name LIKE 'C*'");
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(name(*rs), "Cole"); // stays
    rs->FindLast("Amount > 20");
    EXPECT_EQ(name(*rs), "Davis");
    rs->FindPrevious("Amount > 20");
    EXPECT_EQ(name(*rs), "Cole");
    rs->FindFirst("Name = 'Nobody'");
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(name(*rs), "Cole");
    EXPECT_EQ(errorOf([&] { rs->FindFirst("Nonesuch = 1"); }), err::UnknownNameInCriterion);
    EXPECT_EQ(errorOf([&] { rs->FindFirst("Name = 'x') OR (1=1"); }), err::CriterionSyntaxError);
}

// What a find must answer, worked out by walking the records: the nearest record meeting the
// criterion after (Next) or before (Previous) the current one, the first or the last.
struct FindCase {
    const char* criterion;
    std::function<bool(int id, const Variant& amount, const std::string& name)> meets;
};

TEST_P(RecordsetContract, FindsAnswerTheNearestRecordFromEveryPosition)
{
    // Ties and NULLs in the ordered field.
    db->Execute("UPDATE [" + table + "] SET Amount = NULL WHERE ID IN (2, 5)");
    db->Execute("UPDATE [" + table + "] SET Amount = 20.5 WHERE ID = 6");
    const std::vector<FindCase> cases = {
        {"Amount > 10", [](int, const Variant& a, const std::string&) { return !a.isNull() && a.toDouble() > 10; }},
        {"Amount Is Null", [](int, const Variant& a, const std::string&) { return a.isNull(); }},
        {"Name LIKE 'C*' OR ID = 1", [](int id, const Variant&, const std::string& n) { return n[0] == 'C' || id == 1; }},
        {"Amount = 20.5", [](int, const Variant& a, const std::string&) { return !a.isNull() && a.toDouble() == 20.5; }},
        {"Name = 'Nobody'", [](int, const Variant&, const std::string&) { return false; }},
    };
    for (const std::string& source :
         {table, byName(), "SELECT * FROM [" + table + "] ORDER BY Amount", "SELECT * FROM [" + table + "] ORDER BY Amount DESC, Name",
          "SELECT * FROM [" + table + "] WHERE ID <> 3 ORDER BY DEL, Amount"}) {
        SCOPED_TRACE(source);
        auto rs = db->OpenRecordset(source);
        struct Rec {
            int id;
            Variant amount;
            std::string name;
        };
        std::vector<Rec> recs;
        for (; !rs->Eof(); rs->MoveNext())
            recs.push_back({rs->Fields("ID")->Value().toInt32(), rs->Fields("Amount")->Value(), name(*rs)});
        const long n = static_cast<long>(recs.size());
        for (const FindCase& c : cases) {
            SCOPED_TRACE(c.criterion);
            const auto meets = [&](long i) { return c.meets(recs[i].id, recs[i].amount, recs[i].name); };
            // -1 for no match: the current record stays.
            const auto expectFound = [&](long want, long stayed) {
                EXPECT_EQ(rs->NoMatch(), want < 0);
                EXPECT_EQ(rs->AbsolutePosition(), want < 0 ? stayed : want);
            };
            long first = -1, last = -1;
            for (long i = 0; i < n; ++i)
                if (meets(i)) {
                    if (first < 0)
                        first = i;
                    last = i;
                }
            rs->MoveLast();
            rs->FindFirst(c.criterion);
            expectFound(first, n - 1);
            rs->MoveFirst();
            rs->FindLast(c.criterion);
            expectFound(last, 0);
            for (long at = 0; at < n; ++at) {
                SCOPED_TRACE(at);
                long next = -1, prev = -1;
                for (long i = at + 1; i < n && next < 0; ++i)
                    if (meets(i))
                        next = i;
                for (long i = at - 1; i >= 0 && prev < 0; --i)
                    if (meets(i))
                        prev = i;
                rs->setAbsolutePosition(at);
                rs->FindNext(c.criterion);
                expectFound(next, at);
                rs->setAbsolutePosition(at);
                rs->FindPrevious(c.criterion);
                expectFound(prev, at);
            }
        }
    }
}

// Rows changed, deleted and added by another user after the open: a find answers by the
// record set's own positions (a row whose ordered field changed is found where it stands in
// the set), passes over deleted rows, and never lands on a row the set does not hold.
TEST_P(RecordsetContract, FindsWithRowsChangedUnderneath)
{
    for (const std::string& source : {table, byName()}) {
        SCOPED_TRACE(source);
        auto rs = db->OpenRecordset(source);
        const bool byKey = source == table; // ID order: Evans Adams Clark Brown Davis Cole
        other->Execute("UPDATE [" + table + "] SET Name = 'Aaron' WHERE ID = 6");           // Cole
        other->Execute("DELETE FROM [" + table + "] WHERE ID = 3");                        // Clark
        other->Execute("INSERT INTO [" + table + "] (ID, Name) VALUES (7, 'Aaron')");      // not in the set
        other->Execute("INSERT INTO [" + table + "] (ID, Name) VALUES (0, 'Cohen')");      // not in the set
        rs->FindFirst("Name LIKE 'C*'");
        EXPECT_TRUE(rs->NoMatch());
        rs->FindFirst("Name = 'Aaron'");
        ASSERT_FALSE(rs->NoMatch());
        EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 6);
        EXPECT_EQ(rs->AbsolutePosition(), byKey ? 5 : 3);
        rs->FindNext("Name = 'Aaron'");
        EXPECT_TRUE(rs->NoMatch());
        rs->FindPrevious("Name = 'Aaron'");
        EXPECT_TRUE(rs->NoMatch());
        rs->MoveLast();
        rs->FindPrevious("ID < 5");
        EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 4);
        // A record this set added itself is found, at the end where it stands.
        rs->AddNew();
        rs->Fields("ID")->setValue(Variant(9));
        rs->Fields("Name")->setValue(Variant("Cohen"));
        rs->Update();
        rs->FindLast("Name = 'Cohen'");
        ASSERT_FALSE(rs->NoMatch());
        EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 9);
        EXPECT_EQ(rs->AbsolutePosition(), 6);
        rs->Close();
        // Back as it was for the next source.
        other->Execute("DELETE FROM [" + table + "] WHERE ID IN (0, 7, 9)");
        other->Execute("UPDATE [" + table + "] SET Name = 'Cole' WHERE ID = 6");
        other->Execute("INSERT INTO [" + table + "] (ID, Name, Amount) VALUES (3, 'Clark', 20.5)");
    }
}

// A find far from its match: the search walks many thousands of records (ties in the order
// among them), and one that matches nothing reads to the end, both ways.
TEST_P(RecordsetContract, FindsAcrossManyRecords)
{
    const std::string digits = table + "_d";
    if (drop)
        drop->add(digits);
    db->Execute("CREATE TABLE [" + digits + "] (N INTEGER PRIMARY KEY)");
    for (int i = 0; i < 10; ++i)
        db->Execute("INSERT INTO [" + digits + "] (N) VALUES (" + std::to_string(i) + ")");
    // 20000 more records, all named 'Row' (ties), IDs 100..20099.
    EXPECT_EQ(db->Execute("INSERT INTO [" + table + "] (ID, Name) SELECT 100 + a.N * 10000 + b.N * 1000 + c.N * 100 "
                          "+ d.N * 10 + e.N, 'Row' FROM [" + digits + "] AS a, [" + digits + "] AS b, [" + digits +
                          "] AS c, [" + digits + "] AS d, [" + digits + "] AS e WHERE a.N < 2"),
              20000);
    db->Execute("UPDATE [" + table + "] SET Amount = 7 WHERE ID IN (150, 20050)");
    for (const std::string& source : {table, byName(), "SELECT * FROM [" + table + "] ORDER BY Name DESC"}) {
        SCOPED_TRACE(source);
        auto rs = db->OpenRecordset(source);
        ASSERT_EQ(rs->RecordCount(), 20006);
        const auto id = [&] { return rs->Fields("ID")->Value().toInt32(); };
        rs->FindFirst("Amount = 7");
        ASSERT_FALSE(rs->NoMatch());
        EXPECT_EQ(id(), 150); // ties in the order keep the key's order, descending or not
        rs->FindNext("Amount = 7");
        EXPECT_EQ(id(), 20050);
        rs->FindNext("Amount = 7");
        EXPECT_TRUE(rs->NoMatch());
        rs->FindLast("Name = 'Adams'");
        ASSERT_FALSE(rs->NoMatch());
        EXPECT_EQ(id(), 2);
        rs->FindNext("Name = 'Nobody'");
        EXPECT_TRUE(rs->NoMatch());
        EXPECT_EQ(id(), 2);
        rs->MoveLast();
        rs->FindPrevious("ID = 1");
        EXPECT_EQ(id(), 1);
        rs->MoveFirst();
        rs->FindLast("Name = 'Row' AND ID < 20000");
        EXPECT_EQ(id(), 19999);
        // The other user's deletion of the far match is seen.
        other->Execute("DELETE FROM [" + table + "] WHERE ID = 20050");
        rs->MoveFirst();
        rs->FindNext("Amount = 7");
        EXPECT_EQ(id(), 150);
        rs->FindNext("Amount = 7");
        EXPECT_TRUE(rs->NoMatch());
        other->Execute("INSERT INTO [" + table + "] (ID, Name, Amount) VALUES (20050, 'Row', 7)");
    }
}

TEST_P(RecordsetContract, EditAddAndDeleteAreStored)
{
    auto rs = db->OpenRecordset(byName());
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::NoEditInProgress);
    rs->Edit();
    rs->Fields("Name")->setValue(Variant("Abbot"));
    EXPECT_EQ(rs->TouchedFields(), std::vector<int>{1});
    rs->Update();
    EXPECT_EQ(name(*rs), "Abbot");
    EXPECT_EQ(storedName(2), "Abbot");

    rs->AddNew();
    rs->Fields("ID")->setValue(Variant(7));
    rs->Fields("Name")->setValue(Variant("Frank"));
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 7);
    EXPECT_EQ(name(*rs), "Abbot"); // the record current before AddNew
    rs->setBookmark(rs->LastModified());
    EXPECT_EQ(name(*rs), "Frank");
    EXPECT_EQ(storedName(7), "Frank");

    rs->AddNew();
    rs->Fields("Name")->setValue(Variant("Gone"));
    rs->CancelUpdate();
    EXPECT_EQ(rs->RecordCount(), 7);

    rs->MoveFirst();
    rs->Delete();
    EXPECT_TRUE(rs->RecordGone());
    EXPECT_EQ(errorOf([&] { (void)rs->Fields("Name")->Value(); }), err::RecordDeleted);
    EXPECT_EQ(storedName(2), "<none>");
    // A value that does not fit the field is refused before anything is written.
    rs->MoveLast();
    rs->Edit();
    EXPECT_EQ(errorOf([&] { rs->Fields("Name")->setValue(Variant(std::string(41, 'x'))); }), err::FieldTooSmall);
    EXPECT_EQ(errorOf([&] { rs->Fields("Amount")->setValue(Variant("abc")); }), err::ConversionError);
    rs->CancelUpdate();
    // A duplicate key is the engine's 3022 on both.
    rs->AddNew();
    rs->Fields("ID")->setValue(Variant(3));
    rs->Fields("Name")->setValue(Variant("Twin"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::DuplicateKey);
}

TEST_P(RecordsetContract, TwoConnectionsEditingOneRecord)
{
    auto mine = db->OpenRecordset(byName());
    ASSERT_EQ(name(*mine), "Adams");
    auto theirs = other->OpenRecordset(byName());
    theirs->Edit();
    theirs->Fields("Amount")->setValue(Variant(99.0));
    theirs->Update();

    mine->Edit();
    mine->Fields("Name")->setValue(Variant("Mine"));
    EXPECT_EQ(errorOf([&] { mine->Update(); }), err::WriteConflict);
    EXPECT_EQ(mine->EditMode(), dbEditInProgress); // the edit stays open
    mine->CancelUpdate();
    EXPECT_EQ(storedName(2), "Adams"); // nothing overwritten
    EXPECT_EQ(mine->ChangedFields(mine->Version()), std::vector<std::string>{"Amount"});

    // Read again, the record can be changed; the other user's value stays.
    mine->Resync();
    EXPECT_EQ(mine->Fields("Amount")->Value().toDouble(), 99.0);
    mine->Edit();
    mine->Fields("Name")->setValue(Variant("Mine"));
    mine->Update();
    theirs->Requery();
    theirs->FindFirst("ID = 2");
    EXPECT_EQ(name(*theirs), "Mine");
    EXPECT_EQ(theirs->Fields("Amount")->Value().toDouble(), 99.0);
}

TEST_P(RecordsetContract, ARecordDeletedUnderneath)
{
    auto rs = db->OpenRecordset(byName());
    rs->MoveNext(); // Brown, ID 4
    EXPECT_EQ(name(*rs), "Brown");
    rs->Edit();
    other->Execute("DELETE FROM [" + table + "] WHERE ID = 4");
    rs->Fields("Name")->setValue(Variant("Back"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::RecordDeleted);
    rs->CancelUpdate();
    EXPECT_EQ(storedName(4), "<none>");
    EXPECT_EQ(errorOf([&] { rs->Delete(); }), err::RecordDeleted);
    rs->Resync();
    EXPECT_TRUE(rs->RecordGone());
    // Positions stay until Requery; then the row leaves and rows added by others join.
    EXPECT_EQ(rs->RecordCount(), 6);
    other->Execute("INSERT INTO [" + table + "] (ID, Name) VALUES (8, 'Hill')");
    rs->Requery();
    EXPECT_EQ(rs->RecordCount(), 6);
    rs->FindFirst("Name = 'Hill'");
    EXPECT_FALSE(rs->NoMatch());
}

TEST_P(RecordsetContract, TextBeyondAscii)
{
    const std::string text = "Zoë Ørsted – 日本語 😀 'q'";
    auto rs = db->OpenRecordset(byName());
    rs->AddNew();
    rs->Fields("ID")->setValue(Variant(9));
    rs->Fields("Name")->setValue(Variant(text));
    rs->Update();
    EXPECT_EQ(storedName(9), text);
    auto again = other->OpenRecordset(byName());
    again->FindFirst("Name = '" + std::string("Zoë Ørsted – 日本語 😀 ''q''") + "'");
    ASSERT_FALSE(again->NoMatch());
    EXPECT_EQ(name(*again), text);
    again->FindFirst("Name LIKE '*日本*'");
    EXPECT_FALSE(again->NoMatch());
}

TEST_P(RecordsetContract, FilterCloneAndMarks)
{
    auto rs = db->OpenRecordset(byName());
    EXPECT_FALSE(rs->AnyMarked());
    rs->setFilter("Amount >= 30");
    auto some = rs->OpenRecordset();
    EXPECT_EQ(some->RecordCount(), 3);
    EXPECT_EQ(name(*some), "Brown");
    some->Edit();
    some->Fields("DEL")->setValue(Variant("*"));
    some->Update();
    auto fresh = db->OpenRecordset(byName());
    EXPECT_TRUE(fresh->AnyMarked());

    auto twin = rs->Clone();
    EXPECT_TRUE(twin->Bof() || twin->AbsolutePosition() == -1);
    twin->MoveLast();
    EXPECT_EQ(name(*twin), "Evans");
    rs->setBookmark(twin->Bookmark());
    EXPECT_EQ(name(*rs), "Evans");

    rs->setFilter("");
    auto snap = rs->OpenRecordset(dbOpenSnapshot);
    EXPECT_FALSE(snap->Updatable());
    EXPECT_EQ(snap->RecordCount(), 6);
    snap->FindFirst("Name = 'Davis'");
    EXPECT_EQ(snap->AbsolutePosition(), 4);
    EXPECT_EQ(errorOf([&] { snap->Edit(); }), err::ReadOnlyDatabase);
    EXPECT_NE(errorOf([&] { (void)db->OpenRecordset("SELECT * FROM [" + table + "] WHERE Nonesuch = 1"); }), 0);
}

// The erase's two steps: the rows a delete would remove and the rows it removed are told by
// their keys alike, so that another set of the same number is told apart; a row another table
// refers to through a declared key is not removed, and neither is any other.
TEST_P(RecordsetContract, TheErasedRowsAreToldByTheirKeys)
{
    db->Execute("UPDATE [" + table + "] SET DEL = '*' WHERE ID IN (2, 4)");
    const std::string erase = "DELETE * FROM [" + table + "] WHERE (Amount > 5) AND DEL IS NOT NULL";
    const KeyDigest asked = db->RowsToErase(erase);
    EXPECT_EQ(asked.count, 2);
    other->Execute("UPDATE [" + table + "] SET DEL = NULL WHERE ID = 2");
    other->Execute("UPDATE [" + table + "] SET DEL = '*' WHERE ID = 5");
    const KeyDigest now = db->RowsToErase(erase);
    EXPECT_EQ(now.count, 2);
    EXPECT_NE(now, asked);

    const std::string refs = table + "_refs";
    if (drop)
        drop->add(refs);
    db->Execute("CREATE TABLE [" + refs + "] (ID INTEGER PRIMARY KEY, Item INTEGER REFERENCES [" + table + "] (ID))");
    db->Execute("INSERT INTO [" + refs + "] (ID, Item) VALUES (1, 5)");
    db->BeginTrans();
    const int refused = errorOf([&] { (void)db->EraseRows(erase); });
    db->Rollback();
    EXPECT_EQ(refused, err::RelatedRecordsExist);
    EXPECT_EQ(storedName(4), "Brown");
    EXPECT_EQ(storedName(5), "Davis");

    db->Execute("DELETE FROM [" + refs + "]");
    db->BeginTrans();
    const KeyDigest removed = db->EraseRows(erase);
    db->CommitTrans();
    EXPECT_EQ(removed, now);
    EXPECT_EQ(db->RecordsAffected(), 2);
    EXPECT_EQ(storedName(4), "<none>");
    EXPECT_EQ(storedName(5), "<none>");
    EXPECT_EQ(storedName(2), "Adams");
    db->Execute("DROP TABLE [" + refs + "]"); // before the table it refers to
}

TEST_P(RecordsetContract, SourcesThatCannotBeUpdatedAreSnapshots)
{
    const std::string keyless = table + "_nokey";
    if (drop)
        drop->add(keyless);
    db->Execute("CREATE TABLE [" + keyless + "] (Code VARCHAR(5), Label VARCHAR(20))");
    db->Execute("INSERT INTO [" + keyless + "] (Code, Label) VALUES ('b', 'Bee')");
    db->Execute("INSERT INTO [" + keyless + "] (Code, Label) VALUES ('a', 'Ay')");
    auto rs = db->OpenRecordset(keyless);
    EXPECT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Updatable(), GetParam().keylessUpdatable);
    if (!GetParam().keylessUpdatable) {
        EXPECT_EQ(errorOf([&] { rs->Edit(); }), err::ReadOnlyDatabase);
    }

    auto agg = db->OpenRecordset("SELECT DEL, COUNT(*) AS N FROM [" + table + "] GROUP BY DEL");
    EXPECT_FALSE(agg->Updatable());
    EXPECT_EQ(agg->RecordCount(), 1);
    EXPECT_EQ(agg->Fields("N")->Value().toInt32(), 6);
    EXPECT_EQ(errorOf([&] { agg->AddNew(); }), err::ReadOnlyDatabase);

    auto sorted = db->OpenRecordset("SELECT Label FROM [" + keyless + "] ORDER BY Code", dbOpenSnapshot);
    EXPECT_EQ(sorted->Fields("Label")->Value().toString(), "Ay");
    sorted->MoveNext();
    EXPECT_EQ(sorted->Fields("Label")->Value().toString(), "Bee");
}

// A SELECT of one table that renames and computes fields is updated through its table: a
// renamed field writes its column, a computed one cannot be written, and the record set
// finds, filters and checks other users' changes as over the table itself.
TEST_P(RecordsetContract, RenamedAndComputedFieldsWriteThroughTheTable)
{
    const std::string source =
        "SELECT ID, Name AS Title, Amount * 2 AS Dbl, DEL FROM [" + table + "] WHERE Amount > 5 ORDER BY Name";
    auto rs = db->OpenRecordset(source);
    ASSERT_TRUE(rs->Updatable());
    ASSERT_EQ(rs->RecordCount(), 5); // Evans (0.5) is left out
    EXPECT_EQ(rs->Fields()->Count(), 4);
    EXPECT_EQ(rs->Fields("Title")->Value().toString(), "Adams");
    EXPECT_EQ(rs->Fields("Dbl")->Value().toDouble(), 21.0);
    EXPECT_EQ(errorOf([&] { (void)rs->Fields("Name"); }), err::ItemNotFound);

    rs->Edit();
    EXPECT_EQ(errorOf([&] { rs->Fields("Dbl")->setValue(Variant(1.0)); }), err::FieldNotUpdatable);
    rs->Fields("Title")->setValue(Variant("Abbot"));
    rs->Update();
    EXPECT_EQ(storedName(2), "Abbot");
    EXPECT_EQ(rs->Fields("Title")->Value().toString(), "Abbot");

    rs->AddNew();
    rs->Fields("ID")->setValue(Variant(7));
    rs->Fields("Title")->setValue(Variant("Frank"));
    rs->Update();
    EXPECT_EQ(storedName(7), "Frank");

    rs->FindFirst("Title = 'Davis'");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("ID")->Value().toInt32(), 5);
    rs->FindFirst("Dbl > 80 AND Title LIKE 'D*'");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Fields("Dbl")->Value().toDouble(), 81.0);
    // A criterion names the record set's fields, not the columns behind them.
    EXPECT_EQ(errorOf([&] { rs->FindFirst("Name = 'Davis'"); }), err::UnknownNameInCriterion);
    rs->setFilter("Amount > 0");
    EXPECT_EQ(errorOf([&] { (void)rs->OpenRecordset(); }), err::UnknownNameInCriterion);
    rs->setFilter("Dbl < 50");
    auto some = rs->OpenRecordset();
    EXPECT_EQ(some->RecordCount(), 2); // Adams (Abbot) 21, Clark 41
    EXPECT_TRUE(some->Updatable());
    EXPECT_FALSE(rs->AnyMarked());

    // Another user's change to a computed field's column is a conflict: nothing is written.
    rs->FindFirst("ID = 4");
    rs->Edit();
    other->Execute("UPDATE [" + table + "] SET Amount = 1000 WHERE ID = 4");
    rs->Fields("Title")->setValue(Variant("Mine"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::WriteConflict);
    rs->CancelUpdate();
    EXPECT_EQ(storedName(4), "Brown");
    rs->Resync();
    EXPECT_EQ(rs->Fields("Dbl")->Value().toDouble(), 2000.0);
    rs->Delete();
    EXPECT_EQ(storedName(4), "<none>");

    // A list that would hide another column behind a field's name is only browsed.
    auto hidden = db->OpenRecordset("SELECT Name AS Amount, ID FROM [" + table + "]");
    EXPECT_FALSE(hidden->Updatable());
    EXPECT_EQ(hidden->RecordCount(), 6);
}

// A * beside a named or computed item stands for every column of the table: the record set
// has them all, followed by the others, as a read-only copy.
TEST_P(RecordsetContract, StarBesideOtherItemsKeepsEveryField)
{
    struct Case {
        std::string source;
        std::vector<std::string> names;
    };
    const std::string t = "[" + table + "]";
    const Case cases[] = {
        {"SELECT *, 1 AS one FROM " + t, {"ID", "Name", "Amount", "DEL", "one"}},
        {"SELECT Amount * 2 AS Dbl, * FROM " + t + " WHERE ID > 1 ORDER BY Name",
         {"Dbl", "ID", "Name", "Amount", "DEL"}},
        {"SELECT " + t + ".*, Name AS Title FROM " + t, {"ID", "Name", "Amount", "DEL", "Title"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto rs = db->OpenRecordset(c.source);
        // Compared without case: a server folds unquoted names to its own.
        std::vector<std::string> names, expected;
        for (int i = 0; i < rs->Fields()->Count(); ++i)
            names.push_back(text::upper(rs->Fields(i)->Name()));
        for (const std::string& n : c.names)
            expected.push_back(text::upper(n));
        EXPECT_EQ(names, expected);
        EXPECT_FALSE(rs->Updatable());
        EXPECT_EQ(errorOf([&] { rs->Edit(); }), err::ReadOnlyDatabase);
    }
    auto rs = db->OpenRecordset(cases[1].source);
    rs->MoveLast();
    EXPECT_EQ(rs->RecordCount(), 5);
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("Name")->Value().toString(), "Adams");
    EXPECT_EQ(rs->Fields("Dbl")->Value().toDouble(), 21.0);
}

TEST_P(RecordsetContract, ExecuteAndTransactions)
{
    EXPECT_EQ(db->Execute("UPDATE [" + table + "] SET Amount = Amount + 1 WHERE Name LIKE 'C*'"), 2);
    EXPECT_EQ(db->RecordsAffected(), 2);
    EXPECT_EQ(errorOf([&] { db->Execute("SELECT * FROM [" + table + "]"); }), err::SelectNotExecutable);
    EXPECT_EQ(errorOf([&] { db->CommitTrans(); }), err::NoTransaction);

    db->BeginTrans();
    db->Execute("DELETE FROM [" + table + "] WHERE ID = 1");
    db->BeginTrans();
    db->Execute("DELETE FROM [" + table + "] WHERE ID = 2");
    db->Rollback(); // the inner one only
    db->CommitTrans();
    EXPECT_EQ(storedName(1), "<none>");
    EXPECT_EQ(storedName(2), "Adams");

    db->BeginTrans();
    db->Execute("DELETE FROM [" + table + "]");
    db->Rollback();
    EXPECT_EQ(db->OpenRecordset(table)->RecordCount(), 5);

    // A failed statement in a nested transaction is undone with it; the outer one goes on.
    db->BeginTrans();
    db->Execute("UPDATE [" + table + "] SET Name = 'Outer' WHERE ID = 4");
    db->BeginTrans();
    EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO [" + table + "] (ID, Name) VALUES (3, 'Dup')"); }),
              err::DuplicateKey);
    db->Rollback();
    db->CommitTrans();
    EXPECT_EQ(storedName(4), "Outer");

    db->BeginTrans();
    db->Execute("UPDATE [" + table + "] SET Name = 'Tx' WHERE ID = 3");
    EXPECT_EQ(errorOf([&] { db->Execute("INSERT INTO [" + table + "] (ID, Name) VALUES (3, 'Dup')"); }),
              err::DuplicateKey);
    if (GetParam().failedStatementEndsTransaction) {
        EXPECT_EQ(errorOf([&] { db->CommitTrans(); }), err::OdbcCallFailed);
        EXPECT_EQ(storedName(3), "Clark");
    } else {
        db->CommitTrans();
        EXPECT_EQ(storedName(3), "Tx");
    }
    EXPECT_EQ(db->TransactionDepth(), 0);

    auto rows = db->OpenForwardOnly("SELECT Name FROM [" + table + "] WHERE Amount > 40 ORDER BY Name");
    std::vector<std::string> names;
    while (rows->next())
        names.push_back(rows->value(0).toString());
    rows->close();
    EXPECT_EQ(names, (std::vector<std::string>{"Cole", "Davis"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetContract,
                         ::testing::Values(BackendCase{"SQLite", false, true, false},
                                           BackendCase{"PostgreSQL", true, false, true}),
                         [](const ::testing::TestParamInfo<BackendCase>& i) { return i.param.name; });

// The Table's DatabaseName names the data source when its Connect does not; the safety rules
// of the connect string hold through DBEngine; a read-only database refuses changes.
TEST(OdbcBackendTest, DatabaseNameNamesTheDataSourceWhenTheConnectDoesNot)
{
    QV_REQUIRE_PG_SERVER();
    const std::string connect = qvtest::pgConnect();
    std::string dsn, rest = "ODBC;";
    for (const auto& [key, value] : odbc::connectParts(connect.substr(5))) {
        if (key == "DSN")
            dsn = value;
        else
            rest += key + "=" + value + ";";
    }
    ASSERT_FALSE(dsn.empty());
    auto db = DBEngine::OpenDatabase(dsn, false, true, rest);
    EXPECT_EQ(db->Name(), dsn);
    EXPECT_EQ(db->dialect(), SqlTarget::PostgreSql);
    EXPECT_FALSE(db->Updatable());
    EXPECT_EQ(errorOf([&] { db->Execute("DELETE FROM [qv_nothing]"); }), err::ReadOnlyDatabase);
    db->Close();
    EXPECT_EQ(errorOf([&] { (void)db->OpenRecordset("qv_nothing"); }), err::ObjectClosed);
    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, false, "ODBC;DRIVER=/tmp/x.so;"); }), err::InvalidArgument);
    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("a;DRIVER=x", false, false, "ODBC;UID=u;"); }),
              err::InvalidArgument);
    EXPECT_EQ(errorOf([&] { DBEngine::OpenDatabase("", false, false, "odbc;DSN=qv_no_such_source;"); }),
              err::DatabaseNotFound);
}
