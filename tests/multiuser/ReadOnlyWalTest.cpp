// A WAL database of one account read by another account that may not write it: in a folder only
// its owner may write, and in a shared sticky folder (as /tmp). The owner works with the sqlite3
// program and python3 (other tools) or with the engine (as the designer makes files); the reader
// opens the file through the engine as a form does. Each runs as an account of its own in a
// process of its own, so the tests need root (they skip themselves otherwise).
#include "support/SqliteFixture.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/DataControl.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Fields.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/SqliteDatabase.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Variant.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

using namespace qvkm;
using namespace qvkm::test;
namespace fs = std::filesystem;

namespace {

// Accounts by number: no entry in the account database is needed to run as one.
constexpr uid_t kOwner = 4242;  // makes and writes the database
constexpr uid_t kReader = 4343; // may read it, not write it

bool becomeAccount(uid_t uid)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

std::string readAll(int fd)
{
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

void writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// A program run as an account, with its standard output and error read together.
struct Outcome {
    int code = -1;
    std::string output;
};

Outcome runAs(uid_t uid, const std::vector<std::string>& argv)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (becomeAccount(uid))
            ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Outcome r;
    r.output = readAll(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Outcome ownerSql(const std::string& file, const std::string& sql)
{
    return runAs(kOwner, {"/usr/bin/sqlite3", "-bail", file, sql});
}

// A process of its own running `body` as an account. Its result is what body returned, or the
// error it raised ("error 3051: ..."). Inside body, pause() waits until the test calls resume().
class AsAccount {
public:
    AsAccount(uid_t uid, const std::function<std::string(AsAccount&)>& body)
    {
        if (::pipe(result_) != 0 || ::pipe(paused_) != 0 || ::pipe(resume_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(result_[0]);
            ::close(paused_[0]);
            ::close(resume_[1]);
            std::string out;
            if (!becomeAccount(uid)) {
                out = "cannot run as the account";
            } else {
                try {
                    out = body(*this);
                } catch (const Error& e) {
                    out = "error " + std::to_string(e.number()) + ": " + e.description();
                } catch (const std::exception& e) {
                    out = std::string("exception: ") + e.what();
                }
            }
            writeAll(result_[1], out);
            ::_exit(0);
        }
        ::close(result_[1]);
        ::close(paused_[1]);
        ::close(resume_[0]);
    }
    ~AsAccount() { (void)result(); }
    AsAccount(const AsAccount&) = delete;
    AsAccount& operator=(const AsAccount&) = delete;

    // In the account's process.
    void pause()
    {
        writeAll(paused_[1], "p");
        char c = 0;
        (void)::read(resume_[0], &c, 1);
    }
    // In the test: waits for pause(); false when the process ended instead.
    bool waitPaused()
    {
        char c = 0;
        return ::read(paused_[0], &c, 1) == 1;
    }
    void resume() { writeAll(resume_[1], "r"); }
    std::string result()
    {
        if (pid_ > 0) {
            ::close(resume_[1]);
            resultText_ = readAll(result_[0]);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            ::close(result_[0]);
            ::close(paused_[0]);
            pid_ = 0;
        }
        return resultText_;
    }

private:
    int result_[2] = {-1, -1}, paused_[2] = {-1, -1}, resume_[2] = {-1, -1};
    pid_t pid_ = -1;
    std::string resultText_;
};

// The names of the clients as a record set of the database reads them.
std::string names(Database& db)
{
    auto rs = db.OpenRecordset("SELECT Name FROM Clients ORDER BY ID");
    std::string out;
    for (; !rs->Eof(); rs->MoveNext())
        out += (out.empty() ? "" : ",") + rs->Fields()->Item(0)->Value().toString();
    rs->Close();
    return out;
}

// How the reader finds the file: its clients, whether it may write, whether it reads the file
// as it stood.
std::string readerOpens(const std::string& file)
{
    auto db = DBEngine::OpenDatabase(file); // as a form opens it: neither exclusive nor read-only
    const auto& c = *dynamic_cast<SqliteDatabase&>(*db).connection();
    std::string out = names(*db) + (db->Updatable() ? " writable" : " read-only");
    if (c.immutable())
        out += " as it stood";
    db->Close();
    return out;
}

// python3 as the owner holds the database open after writing a row that stays in the -wal
// (no checkpoint), until finish().
class OwnerHoldsItOpen {
public:
    explicit OwnerHoldsItOpen(const std::string& file)
    {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            const char* script = "import sqlite3, sys\n"
                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                 "c.execute('PRAGMA wal_autocheckpoint=0')\n"
                                 "c.execute(\"INSERT INTO Clients (Name) VALUES ('Held')\")\n"
                                 "print('ready', flush=True)\n"
                                 "sys.stdin.read()\n"
                                 "c.close()\n";
            if (becomeAccount(kOwner))
                ::execl("/usr/bin/python3", "python3", "-c", script, file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        // The line may come in more than one piece.
        std::string line;
        for (char ch = 0; line.size() < 6 && ::read(fromChild_, &ch, 1) == 1 && ch != '\n';)
            line += ch;
        ready_ = line == "ready";
    }
    ~OwnerHoldsItOpen() { finish(); }
    bool ready() const { return ready_; }
    void finish()
    {
        if (pid_ > 0) {
            ::close(toChild_);
            ::close(fromChild_);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = 0;
        }
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    bool ready_ = false;
};

// The entries of a folder with the account that owns each.
std::set<std::string> filesIn(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        out.insert(e.path().filename().string() + ":" + std::to_string(st.st_uid));
    }
    return out;
}

std::string owned(const std::string& name, uid_t uid) { return name + ":" + std::to_string(uid); }

enum class Folder { OwnerOnly, Sticky };

class ReadOnlyWal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run as two other accounts";
        if (::access("/usr/bin/sqlite3", X_OK) != 0 || ::access("/usr/bin/python3", X_OK) != 0)
            GTEST_SKIP() << "needs the sqlite3 program and python3";
        fs::permissions(dir.file(""), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    }
    // The shared folder: written by the owner alone, or by everyone with the sticky bit (only
    // a file's owner may delete or rename it there).
    void makeFolder(Folder kind, const std::string& name = "share")
    {
        folder = dir.file(name);
        fs::create_directory(folder);
        if (kind == Folder::OwnerOnly) {
            ASSERT_EQ(::chown(folder.c_str(), kOwner, kOwner), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        } else {
            ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        }
        file = folder + "/clients.db";
    }
    // The owner makes the WAL database: with the sqlite3 program, or with the engine as the
    // designer does.
    void ownerMakesDatabase(bool withEngine)
    {
        const char* schema = "CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(20));"
                             "INSERT INTO Clients (Name) VALUES ('Adams'), ('Brück'), ('Clark');";
        if (withEngine) {
            AsAccount owner(kOwner, [&](AsAccount&) {
                auto db = DBEngine::CreateDatabase(file, ";LANGID=0x0409;CP=1252;COUNTRY=0", 2);
                db->Execute("CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(20))");
                for (const char* n : {"Adams", "Brück", "Clark"})
                    db->Execute(std::string("INSERT INTO Clients (Name) VALUES ('") + n + "')");
                db->Close();
                return std::string("made");
            });
            ASSERT_EQ(owner.result(), "made");
        } else {
            const Outcome r = ownerSql(file, std::string("PRAGMA journal_mode=WAL;") + schema);
            ASSERT_EQ(r.code, 0) << r.output;
        }
        ASSERT_EQ(queryText(file, "PRAGMA journal_mode"), "wal");
        ASSERT_EQ(filesIn(folder), (std::set<std::string>{owned("clients.db", kOwner)}));
    }
    // The owner's next write, with the sqlite3 program: it must succeed.
    void expectOwnerWrites(const std::string& name, const std::string& count)
    {
        const Outcome r = ownerSql(file, "INSERT INTO Clients (Name) VALUES ('" + name + "'); SELECT count(*) FROM Clients;");
        EXPECT_EQ(r.code, 0) << r.output;
        EXPECT_EQ(r.output, count + "\n");
    }

    ScratchDir dir;
    std::string folder, file;
};

struct ReaderCase {
    const char* what;
    Folder folder;
    bool madeWithEngine;
    const char* folderName;
};

class ReaderAlone : public ReadOnlyWal, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderAlone, OpensTheFileForReadingAndLeavesNothingThatBlocksTheOwner)
{
    makeFolder(GetParam().folder, GetParam().folderName);
    ownerMakesDatabase(GetParam().madeWithEngine);
    AsAccount reader(kReader, [&](AsAccount&) { return readerOpens(file); });
    EXPECT_EQ(reader.result(), "Adams,Brück,Clark read-only as it stood");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{owned("clients.db", kOwner)}));
    expectOwnerWrites("Dahl", "4");
    // Afterwards, with no file of the owner's left beside it, the reader reads the change.
    AsAccount again(kReader, [&](AsAccount&) { return readerOpens(file); });
    EXPECT_EQ(again.result(), "Adams,Brück,Clark,Dahl read-only as it stood");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderAlone,
                         ::testing::Values(ReaderCase{"OwnerOnlyFolder", Folder::OwnerOnly, false, "share"},
                                           ReaderCase{"OwnerOnlyFolderDesignerMade", Folder::OwnerOnly, true, "share"},
                                           ReaderCase{"StickyFolder", Folder::Sticky, false, "share"},
                                           ReaderCase{"StickyFolderDesignerMade", Folder::Sticky, true, "share"},
                                           // Characters a file URI gives a meaning, and text beyond ASCII.
                                           ReaderCase{"FolderNamedWithUriCharacters", Folder::Sticky, false,
                                                      "Ablage ü #1 ?a=b %20"}),
                         [](const auto& info) { return std::string(info.param.what); });

class ReaderBesideTheOwner : public ReadOnlyWal, public ::testing::WithParamInterface<Folder> {};

// While the owner has the file open, its -wal holds changes the file lacks: the reader reads
// them through the owner's -wal and -shm, making no file of its own.
TEST_P(ReaderBesideTheOwner, ReadsTheOwnersUncheckpointedChanges)
{
    makeFolder(GetParam());
    ownerMakesDatabase(false);
    OwnerHoldsItOpen holder(file);
    ASSERT_TRUE(holder.ready());
    const std::set<std::string> ownersFiles{owned("clients.db", kOwner), owned("clients.db-shm", kOwner),
                                            owned("clients.db-wal", kOwner)};
    ASSERT_EQ(filesIn(folder), ownersFiles);
    AsAccount reader(kReader, [&](AsAccount&) { return readerOpens(file); });
    EXPECT_EQ(reader.result(), "Adams,Brück,Clark,Held read-only");
    EXPECT_EQ(filesIn(folder), ownersFiles);
    holder.finish();
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{owned("clients.db", kOwner)}));
    expectOwnerWrites("Dahl", "5");
}

INSTANTIATE_TEST_SUITE_P(Folders, ReaderBesideTheOwner, ::testing::Values(Folder::OwnerOnly, Folder::Sticky),
                         [](const auto& info) { return info.param == Folder::Sticky ? "Sticky" : "OwnerOnly"; });

// The reader keeps the file open as it stood while the owner writes: once the owner's change
// reaches the file, the reader's statements stop (its cached pages and the file no longer
// agree), and a Refresh opens the file again and shows the change.
TEST_F(ReadOnlyWal, AReaderOfTheFileAsItStoodStopsWhenItChangesAndRefreshShowsTheChange)
{
    makeFolder(Folder::Sticky);
    ownerMakesDatabase(false);
    AsAccount reader(kReader, [&](AsAccount& self) {
        DataControl data;
        data.setDatabaseName(file);
        data.setRecordSource("SELECT Name FROM Clients ORDER BY ID");
        data.Refresh();
        const auto& c = *dynamic_cast<SqliteDatabase&>(*data.Database()).connection();
        std::string out = names(*data.Database()) + (c.immutable() ? " as it stood" : "");
        out += c.outdated() ? " outdated" : "";
        self.pause(); // the owner writes
        out += c.outdated() ? "; outdated" : "; not outdated";
        try {
            out += "; " + names(*data.Database());
        } catch (const Error& e) {
            out += "; error " + std::to_string(e.number());
        }
        data.Refresh();
        return out + "; " + names(*data.Database());
    });
    ASSERT_TRUE(reader.waitPaused());
    expectOwnerWrites("Dahl", "4");
    reader.resume();
    EXPECT_EQ(reader.result(), "Adams,Brück,Clark as it stood; outdated; error 3051; Adams,Brück,Clark,Dahl");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{owned("clients.db", kOwner)}));
}

// The owner's -shm cannot be read by the reader (mode 600) while the -wal holds changes: the file
// as it stands lacks them, so it is not read at all, and the reason is given.
TEST_F(ReadOnlyWal, AWalTheReaderCannotReadIsRefusedWithTheReason)
{
    makeFolder(Folder::OwnerOnly);
    ownerMakesDatabase(false);
    OwnerHoldsItOpen holder(file);
    ASSERT_TRUE(holder.ready());
    ASSERT_EQ(::chmod((file + "-shm").c_str(), 0600), 0);
    AsAccount reader(kReader, [&](AsAccount&) { return readerOpens(file); });
    const std::string got = reader.result();
    EXPECT_EQ(got.rfind("error 3051: The database '" + file + "' has changes in its '-wal' file", 0), 0u) << got;
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{owned("clients.db", kOwner), owned("clients.db-shm", kOwner),
                                                       owned("clients.db-wal", kOwner)}));
    holder.finish();
    AsAccount later(kReader, [&](AsAccount&) { return readerOpens(file); });
    EXPECT_EQ(later.result(), "Adams,Brück,Clark,Held read-only as it stood");
}

// A reader who may write the file and its folder (here its owner, asking for read-only) opens it
// as before: the files SQLite makes beside it are then as the owner's own.
TEST_F(ReadOnlyWal, TheOwnerAskingForReadOnlyReadsWithTheUsualFiles)
{
    makeFolder(Folder::OwnerOnly);
    ownerMakesDatabase(false);
    AsAccount owner(kOwner, [&](AsAccount&) {
        auto db = DBEngine::OpenDatabase(file, false, true);
        const auto& c = *dynamic_cast<SqliteDatabase&>(*db).connection();
        std::string out = names(*db) + (db->Updatable() ? " writable" : " read-only") + (c.immutable() ? " as it stood" : "");
        db->Close();
        return out;
    });
    EXPECT_EQ(owner.result(), "Adams,Brück,Clark read-only");
    for (const auto& f : filesIn(folder))
        EXPECT_EQ(f.substr(f.find(':') + 1), std::to_string(kOwner)) << f;
    expectOwnerWrites("Dahl", "4");
}

} // namespace
