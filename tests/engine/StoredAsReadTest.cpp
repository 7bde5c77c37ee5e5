// A record set tells, without reading the record again, that it is still stored as read only
// while nothing at all was written to the database; and its write statements, prepared once
// per shape, write and check exactly what the fields assigned ask for.
#include "engine/EngineFixture.h"
#include "support/SqliteFixture.h"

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

namespace {

class OwnWrite : public EngineTest {};

// Every field of the current record as the record set holds it, without reading.
SqlRow heldRow(Recordset& rs)
{
    SqlRow row;
    for (int i = 0; i < rs.Fields()->Count(); ++i)
        row.push_back(rs.storedFieldValue(i));
    return row;
}

// The first record of source as a new connection reads it.
SqlRow storedRow(const std::string& file, const std::string& source = "T")
{
    auto rs = DBEngine::OpenDatabase(file)->OpenRecordset(source);
    return heldRow(*rs);
}

// After a write the record set shows the row as stored: the values it wrote when the database
// stores them exactly as written, or the row read back when something may change it (a
// trigger, a generated field, a conflict clause, a collation or a typeless field that may store
// a value otherwise than bound, a file that stores text as UTF-16).
TEST_F(OwnWrite, TheRowShownAfterAWriteIsTheRowStored)
{
    const std::string table = "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Amount DOUBLE, N INTEGER, ";
    const std::string row = "INSERT INTO T (Name, Amount, N, Notes, DEL) VALUES ('Adams', 1.5, 7, 'note', NULL);";
    struct Case {
        const char* what;
        std::string setup;
        const char* field;
        Variant value;
        std::optional<bool> known; // nullopt: either, as long as the row shown is the row stored
        const char* underneath = nullptr; // another user's SQL after the record was read
        UpdateCheck check = UpdateCheck::Values;
        const char* source = "T";
    };
    const std::vector<Case> cases = {
        {"text", table + "Notes TEXT, DEL VARCHAR(1));" + row, "Name", Variant("Ådams ✓ 東京"), true},
        {"a double", table + "Notes TEXT, DEL VARCHAR(1));" + row, "Amount", Variant(2.75), true},
        {"an integer", table + "Notes TEXT, DEL VARCHAR(1));" + row, "N", Variant(42), true},
        {"text into an integer field", table + "Notes TEXT, DEL VARCHAR(1));" + row, "N", Variant("12"), std::nullopt},
        {"an empty field", table + "Notes TEXT, DEL VARCHAR(1));" + row, "Notes", Variant::null(), true},
        {"a mark", table + "Notes TEXT, DEL VARCHAR(1));" + row, "DEL", Variant("*"), true, nullptr,
         UpdateCheck::Identity},
        // Keyed by a primary key of its own, a mark checks only the key: it lands over another
        // user's change of another field, which the row shown must then hold.
        {"a mark after another user's change",
         "CREATE TABLE T (Code VARCHAR(10) PRIMARY KEY, Name VARCHAR(20), Notes TEXT, DEL VARCHAR(1));"
         "INSERT INTO T VALUES ('A1', 'Adams', 'note', NULL);",
         "DEL", Variant("*"), false, "UPDATE T SET Notes = 'theirs ü'", UpdateCheck::Identity},
        {"a mark of a record keyed by its own key",
         "CREATE TABLE T (Code VARCHAR(10) PRIMARY KEY, Name VARCHAR(20), Notes TEXT, DEL VARCHAR(1));"
         "INSERT INTO T VALUES ('A1', 'Adams', 'note', NULL);",
         "DEL", Variant("*"), true, nullptr, UpdateCheck::Identity},
        {"a trigger", table + "Notes TEXT, DEL VARCHAR(1));" + row +
                          "CREATE TRIGGER Stamp AFTER UPDATE OF Name ON T BEGIN "
                          "UPDATE T SET Notes = 'by trigger ' || new.Name WHERE ID = new.ID; END;",
         "Name", Variant("Brown"), false},
        {"a temporary trigger of another program", table + "Notes TEXT, DEL VARCHAR(1));" + row, "Name",
         Variant("Brown"), true},
        {"a generated field", table + "Notes TEXT, DEL VARCHAR(1), Up TEXT GENERATED ALWAYS AS (upper(Name)));" + row,
         "Name", Variant("brown"), false},
        {"a default for NULL", table + "Notes TEXT NOT NULL ON CONFLICT REPLACE DEFAULT 'none', DEL VARCHAR(1));" + row,
         "Notes", Variant::null(), false},
        {"a field compared without case", table + "Notes TEXT COLLATE NOCASE, DEL VARCHAR(1));" + row, "Name",
         Variant("Brown"), false},
        {"a typeless field", table + "Notes TEXT, DEL VARCHAR(1), X);" + row + "UPDATE T SET X = 5;", "Name",
         Variant("Brown"), false},
        {"renamed fields", table + "Notes TEXT, DEL VARCHAR(1));" + row, "Who", Variant("Brown"), true, nullptr,
         UpdateCheck::Values, "SELECT ID, Name AS Who, Notes AS Memo FROM T"},
        {"a computed field", table + "Notes TEXT, DEL VARCHAR(1));" + row, "Name", Variant("brown"), false, nullptr,
         UpdateCheck::Values, "SELECT ID, Name, upper(Name) AS Up FROM T"},
        {"a UTF-16 file", "PRAGMA encoding = 'UTF-16le';" + table + "Notes TEXT, DEL VARCHAR(1));" + row, "Name",
         Variant("Ådams ✓"), false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = path("own" + std::to_string(++n) + ".db");
        execSql(file, c.setup);
        auto db = DBEngine::OpenDatabase(file);
        auto rs = db->OpenRecordset(c.source);
        (void)rs->Version();
        if (c.underneath)
            execSql(file, c.underneath);
        // A temporary trigger lives on the other program's connection only: it never fires
        // for this one.
        if (std::string(c.what).find("temporary") != std::string::npos)
            execSql(file, "CREATE TEMP TRIGGER Temp AFTER UPDATE ON T BEGIN SELECT 1; END;");
        rs->Edit();
        rs->Fields(c.field)->setValue(c.value);
        rs->Update(c.check);
        const bool known = rs->HoldsOwnWrite();
        if (c.known) {
            EXPECT_EQ(known, *c.known) << c.what;
        }
        EXPECT_FALSE(rs->HoldsOwnWrite()) << c.what << ": answered once";
        if (!known)
            rs->Resync();
        EXPECT_EQ(heldRow(*rs), storedRow(file, c.source)) << c.what;
        // The row held is the base of the next write: no false conflict, and it lands.
        rs->Edit();
        rs->Fields(rs->Fields(1)->Name())->setValue(Variant("Next ü"));
        EXPECT_EQ(errorOf([&] { rs->Update(); }), 0) << c.what;
        if (!rs->HoldsOwnWrite())
            rs->Resync();
        EXPECT_EQ(heldRow(*rs), storedRow(file, c.source)) << c.what;
    }
}

// A trigger another program creates after the record set wrote once changes the next write's
// row: the record set notices the change of the schema and reads the row back.
TEST_F(OwnWrite, ATriggerCreatedUnderneathIsNoticed)
{
    const std::string file = path("t.db");
    execSql(file, "CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Notes TEXT);"
                  "INSERT INTO T (Name, Notes) VALUES ('Adams', 'a'), ('Brown', 'b');");
    auto db = DBEngine::OpenDatabase(file);
    auto rs = db->OpenRecordset("T");
    rs->Edit();
    rs->Fields("Name")->setValue(Variant("Ådams"));
    rs->Update();
    ASSERT_TRUE(rs->HoldsOwnWrite());
    // Created while this connection reads on (its next point read sees the new schema first).
    execSql(file, "CREATE TRIGGER Stamp AFTER UPDATE ON T BEGIN "
                  "UPDATE T SET Notes = 'by trigger' WHERE ID = new.ID; END;");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields("Name")->Value().toString(), "Brown");
    rs->MoveFirst();
    for (const char* name : {"Åbel", "Åke"}) { // the write after the change, and the one after
        rs->Edit();
        rs->Fields("Name")->setValue(Variant(name));
        rs->Update();
        EXPECT_FALSE(rs->HoldsOwnWrite()) << name;
        rs->Resync();
        EXPECT_EQ(rs->Fields("Notes")->Value().toString(), "by trigger") << name;
        EXPECT_EQ(heldRow(*rs), storedRow(file)) << name;
        execSql(file, "UPDATE T SET Notes = 'reset'");
        rs->Resync();
    }
    // Dropped again: the row written is known once more.
    execSql(file, "DROP TRIGGER Stamp");
    for (int i = 0; i < 2; ++i) {
        rs->Edit();
        rs->Fields("Name")->setValue(Variant("Cy " + std::to_string(i)));
        rs->Update();
        EXPECT_EQ(rs->HoldsOwnWrite(), i == 1) << i; // the first write learns the schema anew
        EXPECT_EQ(heldRow(*rs), storedRow(file)) << i;
    }
}

} // namespace
