// Two users of one database at the engine level: the other user is a second connection of this
// process or a plain sqlite3 handle (another program). Every case checks the stored rows.
#include "support/SqliteFixture.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/base/Error.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace qvkm;
using namespace qvkm::test;

namespace {

int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

std::vector<std::string> rowsOf(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::vector<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* t = sqlite3_column_text(st, i);
            row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "NULL");
        }
        out.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// The other user: a second engine connection, or another program writing with plain SQL.
enum class Other { Connection, Program };

class MultiUserEngine : public ::testing::TestWithParam<Other> {
protected:
    void SetUp() override
    {
        file = dir.file("shared.db");
        execSql(file, "CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name TEXT, City TEXT, DEL TEXT);"
                      "CREATE TABLE Codes (Code TEXT PRIMARY KEY, Label TEXT, DEL TEXT);"
                      "CREATE TABLE Loose (Name TEXT, City TEXT);"
                      "INSERT INTO Clients (Name, City) VALUES ('Adams','Oslo'),('Brown','Rome'),('Clark','Bern');"
                      "INSERT INTO Codes VALUES ('A','Alpha',NULL),('B','Beta',NULL);"
                      "INSERT INTO Loose VALUES ('Adams','Oslo'),('Brown','Rome');");
        mine = DBEngine::OpenDatabase(file);
        if (GetParam() == Other::Connection)
            theirs = DBEngine::OpenDatabase(file);
    }
    // The other user runs an action statement.
    void other(const std::string& sql)
    {
        if (theirs) {
            std::size_t from = 0;
            for (std::size_t at; (at = sql.find("; ", from)) != std::string::npos; from = at + 2)
                theirs->Execute(sql.substr(from, at - from));
            theirs->Execute(sql.substr(from));
        }
        else
            execSql(file, sql);
    }
    std::vector<std::string> rows(const std::string& sql) { return rowsOf(file, sql); }

    ScratchDir dir;
    std::string file;
    std::shared_ptr<Database> mine, theirs;
};

TEST_P(MultiUserEngine, AnEditIsCheckedAgainstTheRecordAsReadNotAReadAtSave)
{
    auto rs = mine->OpenRecordset("Clients");
    rs->MoveFirst();
    EXPECT_EQ(rs->Fields("City")->Value().toString(), "Oslo"); // what the person saw
    other("UPDATE Clients SET City = 'Paris' WHERE ID = 1");

    rs->Edit();
    rs->Fields("Name")->setValue(Variant("Mine"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::WriteConflict);
    EXPECT_EQ(rs->EditMode(), dbEditInProgress); // the typing is kept
    EXPECT_EQ(rs->TouchedFields(), std::vector<int>{1});
    const RecordVersion seen = rs->Version();
    rs->CancelUpdate();
    EXPECT_EQ(rs->ChangedFields(seen), std::vector<std::string>{"City"});
    EXPECT_EQ(rows("SELECT Name, City FROM Clients WHERE ID = 1"), std::vector<std::string>{"Adams|Paris"});

    // A point read shows the record as stored now; an edit from it goes through.
    rs->Resync();
    EXPECT_EQ(rs->Fields("City")->Value().toString(), "Paris");
    rs->Edit();
    rs->Fields("Name")->setValue(Variant("Mine"));
    rs->Update();
    EXPECT_EQ(rows("SELECT Name, City FROM Clients WHERE ID = 1"), std::vector<std::string>{"Mine|Paris"});
}

// After a write the record reads as stored (with what a trigger changed after the write), and
// every later read shows what another user changed meanwhile; an added record too.
TEST_P(MultiUserEngine, TheRowAsWrittenIsShownOnceThenAnotherUsersChangeShows)
{
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "with a trigger" : "plain table");
        if (trigger)
            execSql(file, "CREATE TRIGGER Stamp AFTER UPDATE OF Name ON Clients BEGIN "
                          "UPDATE Clients SET City = 'Stamped' WHERE ID = NEW.ID; END;");
        auto rs = mine->OpenRecordset("Clients");
        rs->MoveFirst();
        rs->Edit();
        rs->Fields("Name")->setValue(Variant(trigger ? "Zoë" : "Åsa"));
        rs->Update();
        rs->Resync();
        EXPECT_EQ(rs->Fields("Name")->Value().toString(), trigger ? "Zoë" : "Åsa");
        EXPECT_EQ(rs->Fields("City")->Value().toString(), trigger ? "Stamped" : "Oslo");

        other("UPDATE Clients SET City = 'Lyon' WHERE ID = 1");
        rs->Resync();
        EXPECT_EQ(rs->Fields("City")->Value().toString(), "Lyon");

        // An added record moved onto is the row as inserted; a move away and back reads again.
        rs->AddNew();
        rs->Fields("Name")->setValue(Variant("New"));
        rs->Update();
        rs->MoveLast();
        rs->Resync();
        EXPECT_EQ(rs->Fields("Name")->Value().toString(), "New");
        other("UPDATE Clients SET Name = 'Renamed' WHERE Name = 'New'");
        rs->MovePrevious();
        rs->MoveNext();
        rs->Resync();
        EXPECT_EQ(rs->Fields("Name")->Value().toString(), "Renamed");
        rs->Close();
        other("DELETE FROM Clients WHERE Name = 'Renamed'; UPDATE Clients SET City = 'Oslo' WHERE ID = 1");
    }
}

TEST_P(MultiUserEngine, AVersionTakenEarlierIsTheBaseEvenAfterTheRowWasReadAgain)
{
    auto rs = mine->OpenRecordset("Clients");
    rs->MoveFirst();
    const RecordVersion shown = rs->Version();
    other("UPDATE Clients SET City = 'Paris' WHERE ID = 1");
    rs->Resync(); // something read the row again after it was shown
    rs->Edit(shown);
    rs->Fields("Name")->setValue(Variant("Mine"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::WriteConflict);
    rs->CancelUpdate();
    rs->MoveNext();
    EXPECT_EQ(errorOf([&] { rs->Edit(shown); }), err::RecordDeleted); // not this record's version
    EXPECT_EQ(rows("SELECT Name FROM Clients WHERE ID = 1"), std::vector<std::string>{"Adams"});
}

// Another user deletes the last record and adds one; SQLite gives the new one the freed rowid.
TEST_P(MultiUserEngine, ARowidTakenByAnotherRecordIsNeverWritten)
{
    struct Case {
        const char* source;
        const char* deleteAndAdd;
        const char* field;
        int updateError; // a table without a usable key cannot tell a replaced record from a changed one
        int deleteError;
        const char* check;
        std::vector<std::string> stored;
    };
    const std::vector<Case> cases{
        {"Clients", "DELETE FROM Clients WHERE ID = 3; INSERT INTO Clients (Name, City) VALUES ('Davis','Kyiv')",
         "Name", err::WriteConflict, err::WriteConflict, "SELECT ID, Name, City FROM Clients WHERE ID = 3",
         {"3|Davis|Kyiv"}},
        {"Codes", "DELETE FROM Codes WHERE Code = 'B'; INSERT INTO Codes VALUES ('Z','Zeta',NULL)", "Label",
         err::RecordDeleted, err::RecordDeleted, "SELECT rowid, Code, Label FROM Codes ORDER BY rowid",
         {"1|A|Alpha", "2|Z|Zeta"}},
        {"Loose", "DELETE FROM Loose WHERE rowid = 2; INSERT INTO Loose VALUES ('Evans','Lima')", "Name",
         err::WriteConflict, err::WriteConflict, "SELECT rowid, Name, City FROM Loose ORDER BY rowid",
         {"1|Adams|Oslo", "2|Evans|Lima"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        auto rs = mine->OpenRecordset(c.source);
        rs->MoveLast();
        (void)rs->Fields(0)->Value();
        other(c.deleteAndAdd);
        rs->Edit();
        rs->Fields(c.field)->setValue(Variant("Mine"));
        EXPECT_EQ(errorOf([&] { rs->Update(); }), c.updateError);
        rs->CancelUpdate();
        EXPECT_EQ(errorOf([&] { rs->Delete(); }), c.deleteError);
        if (std::string(c.source) != "Loose") {
            rs->Edit();
            rs->Fields("DEL")->setValue(Variant("*"));
            EXPECT_EQ(errorOf([&] { rs->Update(UpdateCheck::Identity); }), c.deleteError);
            rs->CancelUpdate();
        }
        EXPECT_EQ(rows(c.check), c.stored);
    }
}

TEST_P(MultiUserEngine, AMarkChecksOnlyIdentitySoAnotherUsersChangeStays)
{
    auto rs = mine->OpenRecordset("Codes");
    rs->MoveFirst();
    const RecordVersion shown = rs->Version();
    other("UPDATE Codes SET Label = 'Theirs' WHERE Code = 'A'");
    rs->Edit(shown);
    rs->Fields("DEL")->setValue(Variant("*"));
    rs->Update(UpdateCheck::Identity); // the key still matches: the mark lands, Label is not written
    EXPECT_EQ(rows("SELECT Code, Label, DEL FROM Codes WHERE Code = 'A'"), std::vector<std::string>{"A|Theirs|*"});
    EXPECT_EQ(rs->KeyFields(), std::vector<std::string>{"Code"});
}

TEST_P(MultiUserEngine, ARowDeletedElsewhereReadsAsGoneUntilRequery)
{
    auto rs = mine->OpenRecordset("Clients");
    other("DELETE FROM Clients WHERE ID = 2; INSERT INTO Clients (Name) VALUES ('Evans')");
    rs->MoveFirst();
    rs->MoveNext();
    EXPECT_TRUE(rs->RecordGone());
    EXPECT_EQ(errorOf([&] { rs->Fields("Name")->Value(); }), err::RecordDeleted);
    EXPECT_EQ(errorOf([&] { rs->Delete(); }), err::RecordDeleted);
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->Requery(); // the deleted row leaves, the added one joins
    EXPECT_EQ(rs->RecordCount(), 3);
    rs->MoveLast();
    EXPECT_EQ(rs->Fields("Name")->Value().toString(), "Evans");
}

INSTANTIATE_TEST_SUITE_P(OtherUser, MultiUserEngine, ::testing::Values(Other::Connection, Other::Program),
                         [](const auto& info) { return info.param == Other::Connection ? "Connection" : "Program"; });

// ---- the file itself -----------------------------------------------------------------------

std::string journalMode(const std::string& file) { return rowsOf(file, "PRAGMA journal_mode").at(0); }

TEST(DatabaseFile, OpeningKeepsTheJournalModeAndCreatingUsesWal)
{
    ScratchDir dir;
    for (const char* mode : {"delete", "wal"}) { // the modes a file keeps
        SCOPED_TRACE(mode);
        const std::string file = dir.file(std::string(mode) + ".db");
        execSql(file, std::string("PRAGMA journal_mode=") + mode + "; CREATE TABLE T (A TEXT); INSERT INTO T VALUES ('x')");
        {
            auto db = DBEngine::OpenDatabase(file);
            db->Execute("UPDATE T SET A = 'y'");
        }
        EXPECT_EQ(journalMode(file), mode);
        EXPECT_EQ(rowsOf(file, "SELECT A FROM T"), std::vector<std::string>{"y"});
    }
    const std::string made = dir.file("made.db");
    DBEngine::CreateDatabase(made);
    EXPECT_EQ(journalMode(made), "wal");
}

TEST(DatabaseFile, AWriterHoldingTheLockMakesAWriteFailBusySoonNotHang)
{
    ScratchDir dir;
    const std::string file = dir.file("busy.db");
    execSql(file, "CREATE TABLE T (A TEXT); INSERT INTO T VALUES ('x')");
    sqlite3* holder = nullptr;
    sqlite3_open(file.c_str(), &holder);
    sqlite3_exec(holder, "BEGIN IMMEDIATE; UPDATE T SET A = 'theirs'", nullptr, nullptr, nullptr);
    auto db = DBEngine::OpenDatabase(file);
    auto rs = db->OpenRecordset("T");
    rs->MoveFirst();
    rs->Edit();
    rs->Fields("A")->setValue(Variant("mine"));
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::DataLocked);
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Their change reached the file while this edit waited: the retry is a conflict, not an overwrite.
    EXPECT_EQ(errorOf([&] { rs->Update(); }), err::WriteConflict);
    EXPECT_EQ(rowsOf(file, "SELECT A FROM T"), std::vector<std::string>{"theirs"});
}

} // namespace
