// Several processes edit, add, delete, mark and erase random records of one table at the same
// time, each through its own engine connection, the way Tables on several desktops do. Each
// logs what it believes it wrote. At the end every write is accounted for: its value is still
// stored, or a later write was based on it (its writer saw it), or a delete or an erase removed
// it after seeing it; and no value was the base of two writes (that would be a lost update).
// A write refused as a conflict was reported to its writer and is not counted as written.
//
//   bench_soak [processes=4] [seconds=20] [rows=200] [folder=/tmp]
//
// Not a unit test: it runs for a while and prints what it did.
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/base/Error.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qvkm;

namespace {

struct Counts {
    long edits = 0, adds = 0, marks = 0, deletes = 0, erases = 0, erasedRows = 0;
    long conflicts = 0, gone = 0, busy = 0, requeries = 0;
};

std::string tokenOf(Recordset& rs) { return rs.Fields("Tok")->Value().toString(); }

// One user's session; every write that succeeded is logged, one line each:
//   W <token> <base token>   an edit that replaced base by token
//   A <token>                an added record
//   D <base token>           a delete of the record holding base
//   E <token>                a record erased (its token, read inside the erasing transaction)
//   C                        a write refused as a conflict (reported to the writer)
int runWorker(const std::string& file, int id, int seconds, const std::string& logFile)
{
    std::ofstream log(logFile);
    std::mt19937 rnd(static_cast<unsigned>(id * 7919 + ::getpid()));
    Counts n;
    auto db = DBEngine::OpenDatabase(file);
    auto rs = db->OpenRecordset("Items");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long serial = 0;
    // A person pressing Retry while the database is busy, a few times.
    const auto retrying = [&](auto&& write) {
        for (int attempt = 0;; ++attempt) {
            try {
                write();
                return true;
            } catch (const Error& e) {
                if (e.number() != err::DataLocked || attempt == 20)
                    throw;
                ++n.busy;
            }
        }
    };
    while (std::chrono::steady_clock::now() < end) {
        const int op = static_cast<int>(rnd() % 100);
        try {
            if (op < 5) { // Refresh
                rs->Requery();
                ++n.requeries;
                continue;
            }
            if (op < 25) { // Add
                const std::string tok = "p" + std::to_string(id) + "-" + std::to_string(++serial);
                retrying([&] {
                    rs->AddNew();
                    rs->Fields("Tok")->setValue(Variant(tok));
                    rs->Fields("Val")->setValue(Variant(static_cast<std::int64_t>(rnd() % 1000)));
                    rs->Update();
                });
                log << "A " << tok << "\n";
                ++n.adds;
                continue;
            }
            if (op < 28) { // Erase the marked records, the count taken inside the transaction
                retrying([&] {
                    db->BeginTrans();
                    try {
                        auto marked = db->OpenRecordset("SELECT Tok FROM Items WHERE DEL IS NOT NULL", dbOpenSnapshot);
                        std::vector<std::string> toks;
                        while (!marked->Eof()) {
                            toks.push_back(tokenOf(*marked));
                            marked->MoveNext();
                        }
                        marked->Close();
                        const long erased = db->Execute("DELETE FROM Items WHERE DEL IS NOT NULL");
                        if (erased != static_cast<long>(toks.size()))
                            throw std::runtime_error("erase count differs from the count read");
                        db->CommitTrans();
                        for (const auto& t : toks)
                            log << "E " << t << "\n";
                        n.erasedRows += erased;
                    } catch (...) {
                        if (db->TransactionDepth() > 0)
                            db->Rollback();
                        throw;
                    }
                });
                ++n.erases;
                continue;
            }
            if (rs->RecordCount() == 0)
                continue;
            rs->setAbsolutePosition(static_cast<long>(rnd() % static_cast<unsigned>(rs->RecordCount())));
            rs->Resync(); // moving onto a record reads it as stored now
            if (rs->RecordGone()) {
                ++n.gone;
                continue;
            }
            const RecordVersion shown = rs->Version();
            const std::string base = tokenOf(*rs);
            // The person reads the record for a moment before acting.
            if (rnd() % 4 == 0)
                ::usleep(static_cast<useconds_t>(rnd() % 3000));
            if (op < 75) { // Edit
                const std::string tok = "p" + std::to_string(id) + "-" + std::to_string(++serial);
                retrying([&] {
                    rs->Edit(shown);
                    rs->Fields("Tok")->setValue(Variant(tok));
                    rs->Fields("Prev")->setValue(Variant(base));
                    rs->Fields("Val")->setValue(Variant(static_cast<std::int64_t>(rnd() % 1000)));
                    rs->Update();
                });
                log << "W " << tok << " " << base << "\n";
                ++n.edits;
            } else if (op < 92) { // Delete (mark) or Recall
                const bool mark = rs->Fields("DEL")->Value().isNull();
                retrying([&] {
                    rs->Edit(shown);
                    rs->Fields("DEL")->setValue(mark ? Variant("*") : Variant::null());
                    rs->Update(UpdateCheck::Identity);
                });
                ++n.marks;
            } else { // Delete for good
                retrying([&] { rs->Delete(); });
                log << "D " << base << "\n";
                ++n.deletes;
            }
        } catch (const Error& e) {
            if (rs->EditMode() != dbEditNone)
                rs->CancelUpdate();
            if (e.number() == err::WriteConflict || e.number() == err::RecordDeleted) {
                log << "C\n";
                ++n.conflicts;
            } else if (e.number() == err::DataLocked) {
                ++n.busy;
            } else {
                std::cerr << "worker " << id << ": error " << e.number() << ": " << e.description() << "\n";
                return 1;
            }
        } catch (const std::exception& e) {
            std::cerr << "worker " << id << ": " << e.what() << "\n";
            return 1;
        }
    }
    log << "# edits " << n.edits << " adds " << n.adds << " marks " << n.marks << " deletes " << n.deletes
        << " erases " << n.erases << " erased " << n.erasedRows << " conflicts " << n.conflicts << " gone "
        << n.gone << " busy " << n.busy << " requeries " << n.requeries << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Options of the benchmark runner (./qv bench passes them to every program) are not ours.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            args.emplace_back(argv[i]);
    const int processes = args.size() > 0 ? std::max(1, std::atoi(args[0].c_str())) : 4;
    const int seconds = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 20;
    const int rows = args.size() > 2 ? std::max(1, std::atoi(args[2].c_str())) : 200;
    const std::filesystem::path folder =
        std::filesystem::path(args.size() > 3 ? args[3] : "/tmp") / ("qvkm_soak_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "soak.db").string();
    {
        auto db = DBEngine::CreateDatabase(file);
        db->Execute("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Tok TEXT, Prev TEXT, Val INTEGER, DEL TEXT)");
        db->BeginTrans();
        for (int i = 0; i < rows; ++i)
            db->Execute("INSERT INTO Items (Tok, Val) VALUES ('seed-" + std::to_string(i) + "', 0)");
        db->CommitTrans();
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < processes; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(runWorker(file, i, seconds, (folder / ("log-" + std::to_string(i))).string()));
        pids.push_back(pid);
    }
    int failedWorkers = 0;
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failedWorkers;
    }

    // What the logs say was written, and what consumed each value.
    std::set<std::string> written;
    std::map<std::string, int> consumed; // value -> writes, deletes and erases based on it
    long conflicts = 0;
    for (int i = 0; i < processes; ++i) {
        std::ifstream in(folder / ("log-" + std::to_string(i)));
        for (std::string line; std::getline(in, line);) {
            std::istringstream s(line);
            std::string kind, a, b;
            s >> kind >> a >> b;
            if (kind == "W") {
                written.insert(a);
                ++consumed[b];
            } else if (kind == "A") {
                written.insert(a);
            } else if (kind == "D" || kind == "E") {
                ++consumed[a];
            } else if (kind == "C") {
                ++conflicts;
            } else if (kind == "#") {
                std::cout << "worker " << i << ":" << line.substr(1) << "\n";
            }
        }
    }
    std::set<std::string> stored;
    std::string integrity;
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT Tok FROM Items", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            stored.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
        if (sqlite3_step(st) == SQLITE_ROW)
            integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    long lost = 0, twice = 0;
    for (const auto& t : written)
        if (!stored.count(t) && !consumed.count(t))
            ++lost;
    for (const auto& [t, k] : consumed)
        if (k > 1 || (k > 0 && stored.count(t)))
            ++twice; // a value overwritten by two writers, or deleted and still there
    std::cout << "processes " << processes << ", seconds " << seconds << ", seed rows " << rows << "\n"
              << "writes logged " << written.size() << ", conflicts reported " << conflicts << ", rows at the end "
              << stored.size() << "\n"
              << "lost " << lost << ", based twice " << twice << ", integrity_check " << integrity
              << ", failed workers " << failedWorkers << "\n";
    std::filesystem::remove_all(folder);
    return lost == 0 && twice == 0 && integrity == "ok" && failedWorkers == 0 ? 0 : 1;
}
