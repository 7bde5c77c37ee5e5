// Two people as two qvrun processes on one database file, and qvrun against another program
// (this test, with a plain sqlite3 handle) that holds the write lock or changes a record.
#include "qvrun/QvrunFixture.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace qvkm::test;

namespace {

// The form binds Table1 to the Clients table of clients.db, the file SetUp makes in the same
// scratch folder as this form, and shows Name and City as browsed columns whose values the scripts
// set and the tests read back.
const char* kForm = R"J({
  "format": "qvkm-form", "version": 1, "caption": "Clients",
  "controls": [
    { "kind": "ControlBar", "name": "Bar1", "tabIndex": 0, "width": 1200, "height": 3975,
      "properties": { "CloseVisible": true } },
    { "kind": "Table", "name": "Table1", "tabIndex": 1, "left": 1500, "width": 6000, "height": 2000,
      "properties": { "ControlBar": "Bar1", "DatabaseName": "clients.db", "RecordSource": "Clients" } },
    { "kind": "ColumnEdit", "name": "ColName", "tabIndex": 2, "left": 1500, "top": 2400, "width": 3000,
      "properties": { "DataTable": "Table1", "DataField": "Name", "Browsed": true, "BrowseColWidth": 10 } },
    { "kind": "ColumnEdit", "name": "ColCity", "tabIndex": 3, "left": 1500, "top": 2800, "width": 3000,
      "properties": { "DataTable": "Table1", "DataField": "City", "Browsed": true, "BrowseColWidth": 8 } }
  ]
})J";

// A started qvrun; wait() collects its status and output.
class Process {
public:
    // Standard output and error go to tag.out and tag.err in the scratch folder, truncated on each
    // start, so processes that run at the same time need different tags. argv[0] is the program
    // path itself.
    Process(const ScratchDir& dir, const std::string& tag, const std::vector<std::string>& args,
            const std::string& program = QVRUN_PROGRAM)
        : out_(dir.file(tag + ".out")), err_(dir.file(tag + ".err"))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These opens happen in the child only, on descriptors 1 and 2; the test's own output is
        // untouched.
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        // The pointers point into `all`, which must live until posix_spawn has copied the
        // arguments.
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn does no PATH search, so program must be a path; when spawning fails pid_
        // stays 0 and wait() skips waitpid, only reading the output files.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Starts and waits in one step, used for programs other than the default, such as setpriv.
    static RunResult run(const std::string& program, const ScratchDir& dir, const std::string& tag,
                         const std::vector<std::string>& args)
    {
        Process p(dir, tag, args, program);
        return p.wait();
    }
    // Blocks until the child exits; a child ended by a signal gets code -1. Output is read only
    // after exit, so it is complete.
    RunResult wait()
    {
        RunResult r;
        int status = 0;
        if (pid_ && waitpid(pid_, &status, 0) == pid_)
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = readFile(out_);
        r.err = readFile(err_);
        return r;
    }

private:
    std::string out_, err_;
    pid_t pid_ = 0;
};

// Each test gets a fresh scratch folder with a three-row database and the form beside it.
class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dir.file("clients.db");
        // On the empty table the rows get IDs 1, 2 and 3, so list row 0 is Adams and row 1 is
        // Brown (ID 2), which the tests rely on.
        execSql(db, "CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(20), City VARCHAR(20), DEL VARCHAR(1));"
                    "INSERT INTO Clients (Name, City) VALUES ('Adams','Oslo'),('Brown','Rome'),('Clark','Bern');");
        form = dir.file("clients.json");
        writeFile(form, kForm);
    }
    // Writes the script to tag.qvs and returns the arguments that run it headless against the
    // form.
    std::vector<std::string> script(const std::string& tag, const std::string& text)
    {
        const std::string path = dir.file(tag + ".qvs");
        writeFile(path, text);
        return {"--headless", "--script", path, form};
    }
    // Opens its own handle for each call and closes it, so no lock is kept between queries.
    // Columns are joined by '|', with NULL as "NULL", e.g. "Adams|Ann".
    std::vector<std::string> rows(const std::string& sql)
    {
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr);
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
        sqlite3_close(h);
        return out;
    }

    ScratchDir dir;
    std::string db, form;
};

// Both add records and edit a record of their own at the same time; every change arrives, and
// the file keeps the journal mode it had.
TEST_F(TwoProcesses, BothPeoplesAddsAndEditsArrive)
{
    // Each person first sets City of the row at `row` to their own name (row 0 gives Adams|Ann),
    // then adds 15 records.
    const auto work = [&](const std::string& who, int row) {
        std::string s = "key Table1.V_List Home\nclick Table1.V_List " + std::to_string(row) + "\nclick Bar1.EditBtn(0)\n"
                        "clear ColCity.FieldText\ntype ColCity.FieldText " + who + "\nclick Bar1.EditBtn(2)\n"
                        "click Bar1.EditBtn(4)\nclick Bar1.EditBtn(1)\n";
        // Names run who0 to who14, so each LIKE count below expects exactly 15.
        for (int i = 0; i < 15; ++i)
            s += "clear ColName.FieldText\ntype ColName.FieldText " + who + std::to_string(i) + "\nclick Bar1.EditBtn(2)\n";
        return s + "click Bar1.EditBtn(4)\n";
    };
    // Both processes start before either is waited for, so their scripts run against the file at
    // the same time.
    Process a(dir, "a", script("a", work("Ann", 0)));
    Process b(dir, "b", script("b", work("Bob", 1)));
    const RunResult ra = a.wait(), rb = b.wait();
    ASSERT_EQ(ra.code, 0) << ra.err << ra.out;
    ASSERT_EQ(rb.code, 0) << rb.err << rb.out;
    // LIKE 'Ann%' matches only the added names; the City edit leaves Name alone and Adams does not
    // match.
    EXPECT_EQ(rows("SELECT count(*) FROM Clients WHERE Name LIKE 'Ann%'")[0], "15");
    EXPECT_EQ(rows("SELECT count(*) FROM Clients WHERE Name LIKE 'Bob%'")[0], "15");
    EXPECT_EQ(rows("SELECT Name, City FROM Clients WHERE ID <= 3 ORDER BY ID"),
              (std::vector<std::string>{"Adams|Ann", "Brown|Bob", "Clark|Bern"}));
    // Both runs must leave the file in the journal mode it had when made, rollback with delete.
    EXPECT_EQ(rows("PRAGMA journal_mode")[0], "delete");
    EXPECT_EQ(rows("PRAGMA integrity_check")[0], "ok");
}

// The other program changes City of the record the person shows and holds its lock while the
// person saves: the person waits (the busy box, default Retry), then gets the conflict box
// (default OK: reload with the typing), saves again, and both changes are stored.
TEST_F(TwoProcesses, AChangeMadeWhileThePersonEditsIsNeitherLostNorOverwritten)
{
    // BEGIN IMMEDIATE takes the write lock and the change to Brown's City stays uncommitted; in
    // this journal mode others may still read, so the person reads Rome.
    sqlite3* other = nullptr;
    sqlite3_open(db.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE Clients SET City = 'Paris' WHERE ID = 2", nullptr, nullptr, nullptr);
    Process a(dir, "a", script("a", "click Table1.V_List 1\nclick Bar1.EditBtn(0)\nclear ColName.FieldText\n"
                                    "type ColName.FieldText Bruce\nclick Bar1.EditBtn(2)\n"
                                    "show ColCity.FieldText\nclick Bar1.EditBtn(2)\nclick Bar1.EditBtn(4)\n"));
    // The wait rests on timing: three seconds for qvrun to reach the save and meet the busy box,
    // which the script leaves unanswered so its default Retry applies.
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the person has read Brown, Rome and waits
    // Committing frees the lock; the retry then finds City changed, the conflict box reloads Paris
    // with the typed name, and the second save stores both.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    const RunResult r = a.wait();
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // inOrder checks that the busy box, then the conflict box naming City, then the reloaded Paris
    // appear in this order.
    EXPECT_TRUE(inOrder(r.out, {"The database is busy", "since you read it (City)",
                                "show ColCity.FieldText TextBox text=\"Paris\""}));
    // Name comes from the person and City from the other program, so neither change is lost.
    EXPECT_EQ(rows("SELECT Name, City FROM Clients WHERE ID = 2"), std::vector<std::string>{"Bruce|Paris"});
}

TEST_F(TwoProcesses, CancelWhileAnotherProgramHoldsTheLockWritesNothing)
{
    sqlite3* other = nullptr;
    sqlite3_open(db.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_exec(other, "UPDATE Clients SET Name = 'Held' WHERE ID = 3", nullptr, nullptr, nullptr);
    // answer Cancel comes before the save click, so it answers the busy box that save raises.
    Process a(dir, "a", script("a", "click Table1.V_List 0\nclick Bar1.EditBtn(0)\nclear ColName.FieldText\n"
                                    "type ColName.FieldText Abbot\nanswer Cancel\nclick Bar1.EditBtn(2)\n"
                                    "click Bar1.EditBtn(3)\nclick Bar1.EditBtn(4)\n"));
    // The result is collected before ROLLBACK, so the lock is held for the whole run.
    const RunResult r = a.wait();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_TRUE(inOrder(r.out, {"buttons=Retry,Cancel text=\"The database is busy"}));
    EXPECT_NE(r.out.find("this change for now.\" answer=Cancel"), std::string::npos) << r.out;
    // After the rollback the original names must remain, so Cancel wrote nothing, not even Adams
    // to Abbot.
    EXPECT_EQ(rows("SELECT Name FROM Clients ORDER BY ID"), (std::vector<std::string>{"Adams", "Brown", "Clark"}));
}

// A person without write access to the file and its folder (another account's files): the
// form opens read-only, browses, and the bar shows no command that writes.
TEST_F(TwoProcesses, AFileThePersonMayNotWriteOpensReadOnlyWithNoWritingCommands)
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run qvrun as another account";
    const std::string path = dir.file("ro.qvs");
    writeFile(path, "click Table1.V_List 1\nshow ColName.FieldText\nshow Bar1\n");
    namespace fs = std::filesystem;
    // Files become readable by all and writable by nobody; the folder stays writable only by its
    // owner, so account 65534 can create nothing beside the file.
    for (const auto& f : {fs::path(db), fs::path(form), fs::path(path)})
        fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(fs::path(db).parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                    fs::perms::others_read | fs::perms::others_exec);
    const std::string program = QVRUN_PROGRAM;
    // setpriv sets real and effective user and group to 65534 and drops extra groups before it
    // runs qvrun.
    const RunResult r = Process::run("/usr/bin/setpriv", dir, "ro2",
                                     {"--reuid=65534", "--regid=65534", "--clear-groups", program, "--headless",
                                      "--script", path, form});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_TRUE(inOrder(r.out, {"show ColName.FieldText TextBox text=\"Brown\""})) << r.out;
    // No "box " in the output means no message box came up on opening read-only.
    EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
    // None of the commands that write may be shown as visible.
    for (const char* caption : {"&Add", "&Edit", "&Delete"})
        EXPECT_EQ(r.out.find(std::string("caption=\"") + caption + "\" visible=True"), std::string::npos) << caption << r.out;
    // Read here as root, the journal mode shows the read-only run left the file as it was.
    EXPECT_EQ(rows("PRAGMA journal_mode")[0], "delete");
}

// A designer's WAL file of another account in a shared sticky folder (as /tmp): the person
// browses it read-only and leaves no -wal or -shm of their own beside it, so the owner's next
// write (here with the sqlite3 program) goes through.
TEST_F(TwoProcesses, AWalFileOfAnotherAccountInAStickyFolderBrowsesAndLeavesNothing)
{
    if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 || ::access("/usr/bin/sqlite3", X_OK) != 0)
        GTEST_SKIP() << "needs root, setpriv and the sqlite3 program to run as two other accounts";
    namespace fs = std::filesystem;
    const std::string shared = dir.file("shared");
    fs::create_directory(shared);
    // Everyone may create files in the folder, but with the sticky bit only a file's owner may
    // delete or rename it.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string walDb = shared + "/clients.db", walForm = shared + "/clients.json";
    fs::copy_file(db, walDb);
    // The file is put in WAL mode as root, then given to account 4242 with mode 0644, so account
    // 4343 may read but not write it.
    execSql(walDb, "PRAGMA journal_mode=WAL");
    ASSERT_EQ(::chown(walDb.c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(walDb.c_str(), 0644), 0);
    writeFile(walForm, kForm);
    const std::string path = dir.file("wal.qvs");
    writeFile(path, "click Table1.V_List 1\nshow ColName.FieldText\nshow Bar1\n");
    const std::string program = QVRUN_PROGRAM;
    const RunResult r = Process::run("/usr/bin/setpriv", dir, "reader",
                                     {"--reuid=4343", "--regid=4343", "--clear-groups", program, "--headless",
                                      "--script", path, walForm});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_TRUE(inOrder(r.out, {"show ColName.FieldText TextBox text=\"Brown\""})) << r.out;
    EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("caption=\"&Edit\" visible=True"), std::string::npos) << r.out;
    // A -wal or -shm left by account 4343 would show up here, and in the sticky folder the owner
    // could not remove it.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(shared))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"clients.db", "clients.json"}));

    // The owner writes with the sqlite3 program; exit code 0 shows nothing beside the file blocked
    // the write.
    const RunResult owner = Process::run("/usr/bin/setpriv", dir, "owner",
                                         {"--reuid=4242", "--regid=4242", "--clear-groups", "/usr/bin/sqlite3", walDb,
                                          "UPDATE Clients SET City = 'Lyon' WHERE ID = 2"});
    EXPECT_EQ(owner.code, 0) << owner.err << owner.out;
    // Reading back as root confirms the owner's change reached the file.
    EXPECT_EQ(queryText(walDb, "SELECT City FROM Clients WHERE ID = 2"), "Lyon");
}

} // namespace
