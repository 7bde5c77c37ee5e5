// Text from documents, pages and users reaches SQL as criteria, filters and statements: what
// could close the parentheses it is put in, or end the statement early, is refused before
// anything runs, and the searches that use criteria always end.
#include "EngineFixture.h"

#include "quorvex/engine/SqlDialect.h"

using namespace qvkm;
using qvkm::test::EngineTest;
using qvkm::test::errorOf;

namespace {

using HostileText = EngineTest;

long count(Database& db, const std::string& sql)
{
    auto rs = db.OpenRecordset(sql, dbOpenSnapshot);
    return rs->Fields(0)->Value().toInt32();
}

TEST_F(HostileText, CriteriaThatAreNotOneBalancedExpressionAreRefused)
{
    auto db = clients();
    auto byKey = db->OpenRecordset("SELECT * FROM Clients");
    auto byName = db->OpenRecordset("SELECT * FROM Clients ORDER BY Name");
    const std::string refused[] = {
        "1=1) OR (1=1",          // closes the parentheses it is put in
        "ID=5) OR (ID>0",
        "(ID=1",                 // leaves one open
        "ID=1)",
        "ID=1; DELETE FROM Clients",
        std::string("ID=1\0) OR (1=1", 15),
        "ID = ?",                // SQLite parameters are ours to place
        "ID = :x OR ID = @y",
        "ID=1 /* never closed",
    };
    for (auto* rs : {byKey.get(), byName.get()}) {
        for (const auto& c : refused) {
            rs->MoveFirst();
            EXPECT_EQ(errorOf([&] { rs->FindNext(c); }), 3077) << c;
            EXPECT_EQ(rs->AbsolutePosition(), 0) << c;
        }
    }
    // Parentheses, semicolons and comment marks inside names, texts and comments are no fault.
    for (const char* fine : {"Name <> ')' OR Name = '('", "[Name] <> ';' AND ID > 0 /* ) */", "ID > 0 -- )"}) {
        byKey->MoveFirst();
        EXPECT_EQ(errorOf([&] { byKey->FindNext(fine); }), 0) << fine;
        EXPECT_FALSE(byKey->NoMatch()) << fine;
        EXPECT_EQ(byKey->AbsolutePosition(), 1) << fine;
    }
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM Clients"), 5);
}

TEST_F(HostileText, FindNextAndFindPreviousAlwaysMoveAndEnd)
{
    auto db = clients();
    for (const char* source : {"SELECT * FROM Clients", "SELECT * FROM Clients ORDER BY Name DESC"}) {
        auto rs = db->OpenRecordset(source);
        rs->MoveFirst();
        std::vector<long> seen;
        for (rs->FindFirst("ID > 0"); !rs->NoMatch() && seen.size() < 10; rs->FindNext("ID > 0"))
            seen.push_back(rs->AbsolutePosition());
        EXPECT_EQ(seen, (std::vector<long>{0, 1, 2, 3, 4})) << source;
        std::vector<long> back;
        for (rs->FindLast("ID > 0"); !rs->NoMatch() && back.size() < 10; rs->FindPrevious("ID > 0"))
            back.push_back(rs->AbsolutePosition());
        EXPECT_EQ(back, (std::vector<long>{4, 3, 2, 1, 0})) << source;
    }
}

TEST_F(HostileText, ANulInAStatementIsRefusedAndNothingRuns)
{
    auto db = clients();
    // SQLite would stop reading at the NUL and run the first half.
    EXPECT_EQ(errorOf([&] { db->Execute(std::string("DELETE FROM Clients WHERE ID=1\0 AND ID=2", 41)); }), 3075);
    EXPECT_EQ(errorOf([&] { (void)db->OpenRecordset(std::string("SELECT * FROM Clients\0 WHERE ID=1", 33)); }),
              3075);
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM Clients"), 5);
    EXPECT_EQ(errorOf([] { SqlDialect::checkExpression(std::string("a\0b", 3)); }), 3077);
}

TEST_F(HostileText, ARecordSourceNameMustBeOneValidName)
{
    auto db = clients();
    for (const char* bad : {"Clients]--", "Clients] WHERE ID < 10 --", "[Clients", "Cli.ents"})
        EXPECT_EQ(errorOf([&] { (void)db->OpenRecordset(bad); }), 3125) << bad;
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM Clients"), 5);
}

} // namespace
