// A record set tells, without reading the record again, that it is still stored as read only
// while nothing at all was written to the database; and its write statements, prepared once
// per shape, write and check exactly what the fields assigned ask for.
#include "engine/EngineFixture.h"

#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

class StoredAsRead : public EngineTest {};

std::string name(Recordset& rs) { return rs.Fields("Name")->Value().toString(); }

TEST_F(StoredAsRead, OnlyWhileNobodyWroteAnything)
{
    auto db = clients();
    db->Execute("CREATE TABLE Other (X INTEGER)");
    auto rs = db->OpenRecordset("Clients");
    rs->Move(2);
    ASSERT_EQ(name(*rs), "O'Brien");
    EXPECT_TRUE(rs->StoredAsRead());
    EXPECT_TRUE(rs->StoredAsRead()); // asking reads nothing that changes the answer

    // Each writer, through its own connection or this one, makes the set read again; a read
    // afresh makes it sure again.
    auto other = DBEngine::OpenDatabase(path("clients.db"));
    const std::vector<std::pair<const char*, std::function<void()>>> writers = {
        {"another connection, this record", [&] { other->Execute("UPDATE Clients SET Name = 'Öhman' WHERE ID = 3"); }},
        {"another connection, another table", [&] { other->Execute("INSERT INTO Other VALUES (1)"); }},
        {"this connection", [&] { db->Execute("UPDATE Clients SET Name = 'Ōtsuka' WHERE ID = 3"); }},
        {"this connection, another record set", [&] {
             auto second = db->OpenRecordset("Clients");
             second->Move(3);
             second->Edit();
             second->Fields("Notes")->setValue(Variant("n"));
             second->Update();
         }},
        {"this connection, a temporary table", [&] {
             db->Execute("CREATE TEMP TABLE IF NOT EXISTS Scratch (X INTEGER)");
             db->Execute("INSERT INTO Scratch VALUES (1)");
         }},
    };
    for (const auto& [what, write] : writers) {
        rs->Resync();
        ASSERT_TRUE(rs->StoredAsRead()) << what;
        write();
        EXPECT_FALSE(rs->StoredAsRead()) << what;
        rs->Resync();
        EXPECT_TRUE(rs->StoredAsRead()) << what;
    }
    EXPECT_EQ(name(*rs), "Ōtsuka");

    // Not while a transaction is open (its writes are not counted until they are committed),
    // not during an edit, not after a move until the record is read.
    db->BeginTrans();
    EXPECT_FALSE(rs->StoredAsRead());
    db->Rollback();
    rs->Resync();
    rs->Edit();
    EXPECT_FALSE(rs->StoredAsRead());
    rs->CancelUpdate();
    rs->MoveNext();
    EXPECT_FALSE(rs->StoredAsRead());
    EXPECT_EQ(name(*rs), "Clark");
    EXPECT_TRUE(rs->StoredAsRead());
    // A record another connection deleted is not stored as read, whatever the set remembers.
    other->Execute("DELETE FROM Clients WHERE ID = 4");
    EXPECT_FALSE(rs->StoredAsRead());
    rs->Resync();
    EXPECT_TRUE(rs->RecordGone());
    EXPECT_FALSE(rs->StoredAsRead());
}

// The statements are kept by what they write: a write of other fields, an identity check and a
// values check each get their own, and every one still refuses to overwrite another user's
// change.
TEST_F(StoredAsRead, WriteStatementsKeptPerShapeWriteAndCheckWhatTheyShould)
{
    auto db = clients();
    auto other = DBEngine::OpenDatabase(path("clients.db"));
    auto rs = db->OpenRecordset("Clients");
    // Every row the query gives, fields joined by '|', rows by ',', an empty value as '-'.
    const auto stored = [&](const std::string& sql) {
        auto r = other->OpenRecordset(sql, dbOpenSnapshot);
        std::string all;
        for (; !r->Eof(); r->MoveNext()) {
            all += all.empty() ? "" : ",";
            for (int i = 0; i < r->Fields()->Count(); ++i) {
                const Variant v = r->Fields(i)->Value();
                all += (i ? "|" : "") + (v.isNull() ? std::string("-") : v.toString());
            }
        }
        return all;
    };
    for (int round = 0; round < 2; ++round) { // the second round runs the kept statements
        const std::string n = std::to_string(round);
        rs->MoveFirst();
        rs->Edit();
        rs->Fields("Name")->setValue(Variant("Ådams " + n));
        rs->Update();
        rs->Edit();
        rs->Fields("Notes")->setValue(Variant("note " + n));
        rs->Fields("Amount")->setValue(Variant(3.5 + round));
        rs->Update();
        EXPECT_EQ(stored("SELECT Name, Notes FROM Clients WHERE ID = 1"), "Ådams " + n + "|note " + n);
        EXPECT_EQ(rs->Fields("Amount")->Value().toDouble(), 3.5 + round);

        // Another user changes the record: the values check refuses, the identity check (a
        // mark) refuses too on a table keyed by its rowid, and nothing is written.
        rs->Resync();
        rs->Edit();
        other->Execute("UPDATE Clients SET Notes = 'theirs " + n + "' WHERE ID = 1");
        rs->Fields("Name")->setValue(Variant("mine"));
        EXPECT_EQ(errorOf([&] { rs->Update(); }), 3197);
        rs->CancelUpdate();
        rs->Edit();
        other->Execute("UPDATE Clients SET Notes = 'again " + n + "' WHERE ID = 1");
        rs->Fields("DEL")->setValue(Variant("*"));
        EXPECT_EQ(errorOf([&] { rs->Update(UpdateCheck::Identity); }), 3197);
        rs->CancelUpdate();
        EXPECT_EQ(stored("SELECT Name, Notes, DEL FROM Clients WHERE ID = 1"), "Ådams " + n + "|again " + n + "|-");
        rs->Resync();
        rs->Edit();
        rs->Fields("DEL")->setValue(Variant("*"));
        rs->Update(UpdateCheck::Identity);
        EXPECT_EQ(stored("SELECT DEL FROM Clients WHERE ID = 1"), "*");
        rs->Edit();
        rs->Fields("DEL")->setValue(Variant::null());
        rs->Update(UpdateCheck::Identity);

        // Adds of different fields; a delete refused after a change, then done.
        rs->AddNew();
        rs->Fields("Name")->setValue(Variant("New " + n));
        rs->Update();
        rs->AddNew();
        rs->Fields("Name")->setValue(Variant("Newer " + n));
        rs->Fields("Notes")->setValue(Variant("ü " + n));
        rs->Update();
        EXPECT_EQ(stored("SELECT Name, Notes FROM Clients WHERE Name IN ('New " + n + "', 'Newer " + n + "') ORDER BY ID"),
                  "New " + n + "|-,Newer " + n + "|ü " + n);
        rs->MoveLast();
        ASSERT_EQ(name(*rs), "Newer " + n);
        other->Execute("UPDATE Clients SET Notes = 'x' WHERE Name = 'Newer " + n + "'");
        EXPECT_NE(errorOf([&] { rs->Delete(); }), 0);
        rs->Resync();
        rs->Delete();
        EXPECT_EQ(stored("SELECT Name FROM Clients WHERE Name = 'Newer " + n + "'"), "");
    }
}

} // namespace
