// The engine against the raw sqlite3 API on a 1,000,000-row table (see README.md).
#include "quorvex/engine/DBEngine.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

using namespace qvkm;

namespace {

// Big and Small share one layout; Small shows the cost of a move or read where the table size
// hardly matters.
constexpr int bigRows = 1'000'000;
constexpr int smallRows = 1'000;

std::string dbPath()
{
    // QVKM_BENCH_DB, when set, chooses another database file; otherwise the fixed file in /tmp is
    // built once and reused.
    const char* p = std::getenv("QVKM_BENCH_DB");
    return p ? p : "/tmp/qvkm_bench_1m.db";
}

// 7919 shares no factor with 1,000,000, so the names of rows 1..1,000,000 are all different, but
// not in ID order.
std::string nameOf(int i) { return fmt::format("Name{:07d}", (static_cast<long long>(i) * 7919) % bigRows); }
std::string cityOf(int i) { return fmt::format("City{:03d}", i % 500); }
// Years run 1950..2009, months 1..12 and days only 1..28, so every generated date is valid in any
// month.
std::string bornOf(int i) { return fmt::format("{:04d}-{:02d}-{:02d}", 1950 + i % 60, 1 + i % 12, 1 + i % 28); }

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(m);
    }
}

// Every 100th row gets "*" in DEL and the rest NULL, so Big has 10,000 marked rows, the count the
// filter benchmarks find.
void fill(sqlite3* db, const char* table, int rows)
{
    exec(db, fmt::format("CREATE TABLE {} (ID INTEGER PRIMARY KEY, Name VARCHAR(40), City VARCHAR(30), "
                         "Born DATETIME, Amount DOUBLE, DEL VARCHAR(1))",
                         table)
                 .c_str());
    sqlite3_stmt* s = nullptr;
    // One statement is prepared and rebound per row, each row stepped and then reset for the next.
    sqlite3_prepare_v2(db, fmt::format("INSERT INTO {} VALUES (?,?,?,?,?,?)", table).c_str(), -1, &s, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const std::string n = nameOf(i), c = cityOf(i), b = bornOf(i);
        sqlite3_bind_int(s, 1, i);
        // SQLITE_TRANSIENT makes sqlite copy the text, since the strings are destroyed at the end
        // of each pass; the literal "*" below lives for the whole program, so SQLITE_STATIC is
        // enough.
        sqlite3_bind_text(s, 2, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, c.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, b.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 5, i * 0.25);
        if (i % 100 == 0)
            sqlite3_bind_text(s, 6, "*", -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(s, 6);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

// Creates the database once; later runs reuse the file.
void ensureDatabase()
{
    const std::string path = dbPath();
    if (std::filesystem::exists(path))
        return;
    const std::string tmp = path + ".building";
    // A leftover from an interrupted build is removed so filling starts from an empty file.
    std::filesystem::remove(tmp);
    sqlite3* db = nullptr;
    sqlite3_open(tmp.c_str(), &db);
    // No journal and a single transaction keep building a million rows fast; the file is renamed
    // into place only after COMMIT, so a partial build is never reused.
    exec(db, "PRAGMA journal_mode=OFF");
    exec(db, "BEGIN");
    fill(db, "Big", bigRows);
    fill(db, "Small", smallRows);
    exec(db, "COMMIT");
    sqlite3_close(db);
    std::filesystem::rename(tmp, path);
}

struct Raw {
    sqlite3* db = nullptr;
    // Opens without SQLITE_OPEN_CREATE, so the file must already exist; main calls ensureDatabase
    // before any benchmark.
    Raw() { sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr); }
    ~Raw() { sqlite3_close(db); }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* s = nullptr;
        // A preparation failure becomes an exception carrying sqlite's message.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        return s;
    }
};

// Any count other than bigRows selects Small.
const char* tableFor(int rows) { return rows == bigRows ? "Big" : "Small"; }

// ---- open + MoveLast ----

void OpenMoveLast_engine(benchmark::State& st)
{
    auto db = DBEngine::OpenDatabase(dbPath());
    double bytes = 0;
    for (auto _ : st) {
        auto rs = db->OpenRecordset("Big");
        rs->MoveLast();
        benchmark::DoNotOptimize(rs->Fields(0)->Value());
        // Bytes per row is the keyset's size divided by the row count, taken from the last
        // iteration and reported as a counter.
        bytes = static_cast<double>(rs->keysetBytes()) / static_cast<double>(rs->RecordCount());
    }
    st.counters["bytes_per_row"] = bytes;
}

void OpenMoveLast_raw(benchmark::State& st)
{
    Raw raw;
    for (auto _ : st) {
        // The floor reads every rowid to reach the last one, then fetches that row by its key.
        sqlite3_stmt* keys = raw.prepare("SELECT rowid FROM Big");
        sqlite3_int64 last = 0;
        while (sqlite3_step(keys) == SQLITE_ROW)
            last = sqlite3_column_int64(keys, 0);
        sqlite3_finalize(keys);
        sqlite3_stmt* row = raw.prepare("SELECT * FROM Big WHERE rowid = ?");
        sqlite3_bind_int64(row, 1, last);
        sqlite3_step(row);
        benchmark::DoNotOptimize(sqlite3_column_int64(row, 0));
        sqlite3_finalize(row);
    }
}

// ---- relative moves ----

void MoveRelative_engine(benchmark::State& st)
{
    const int rows = static_cast<int>(st.range(0));
    auto db = DBEngine::OpenDatabase(dbPath());
    auto rs = db->OpenRecordset(tableFor(rows));
    // The recordset starts in the middle; the steps +1, -1, +40, -40 bring it back each round, so
    // every iteration makes the same four moves.
    rs->setAbsolutePosition(rows / 2);
    auto name = rs->Fields("Name");
    for (auto _ : st) {
        for (long step : {1L, -1L, 40L, -40L}) {
            rs->Move(step);
            benchmark::DoNotOptimize(name->Value());
        }
    }
}

void MoveRelative_raw(benchmark::State& st)
{
    const int rows = static_cast<int>(st.range(0));
    Raw raw;
    sqlite3_stmt* s = raw.prepare(fmt::format("SELECT Name FROM {} WHERE rowid = ?", tableFor(rows)));
    // IDs start at 1, so the engine's position rows/2 matches rowid rows/2 + 1; for 1,000 rows the
    // keys read are 502, 501, 541, 501.
    const int mid = rows / 2 + 1;
    for (auto _ : st) {
        for (int key : {mid + 1, mid, mid + 40, mid}) {
            sqlite3_bind_int64(s, 1, key);
            sqlite3_step(s);
            benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(s);
}

// ---- 40 consecutive rows ----

void Read40_engine(benchmark::State& st)
{
    const int rows = static_cast<int>(st.range(0));
    auto db = DBEngine::OpenDatabase(dbPath());
    auto rs = db->OpenRecordset(tableFor(rows));
    auto fields = rs->Fields();
    for (auto _ : st) {
        rs->setAbsolutePosition(rows / 2);
        for (int r = 0; r < 40; ++r) {
            // Every field of each of the 40 rows is read, as a browse grid showing them would.
            for (int f = 0; f < fields->Count(); ++f)
                benchmark::DoNotOptimize(fields->Item(f)->Value());
            rs->MoveNext();
        }
    }
}

void Read40_raw(benchmark::State& st)
{
    const int rows = static_cast<int>(st.range(0));
    Raw raw;
    // One query returns the 40 rows from the middle in key order; the six columns read match the
    // table's six.
    sqlite3_stmt* s = raw.prepare(fmt::format("SELECT * FROM {} WHERE rowid >= ? ORDER BY rowid LIMIT 40", tableFor(rows)));
    for (auto _ : st) {
        sqlite3_bind_int64(s, 1, rows / 2 + 1);
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int f = 0; f < 6; ++f)
                benchmark::DoNotOptimize(sqlite3_column_text(s, f));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

// ---- FindFirst ----

constexpr int target = bigRows - 10;

std::string criterion(bool withKey)
{
    // For the target this builds Name from (999990 × 7919) mod 1,000,000, City490, the date
    // #7/27/1980# in month/day/year order and Amount 249997.5; the keyed form adds [ID]= 999990
    // first.
    return fmt::format("{}[Name]='{}' AND [City]='{}' AND [Born]=#{}/{}/{}# AND [Amount]= {} AND [DEL] IS NULL",
                       withKey ? fmt::format("[ID]= {} AND ", target) : "", nameOf(target), cityOf(target),
                       1 + target % 12, 1 + target % 28, 1950 + target % 60, target * 0.25);
}

void findEngine(benchmark::State& st, bool withKey)
{
    auto db = DBEngine::OpenDatabase(dbPath());
    auto rs = db->OpenRecordset("Big");
    const std::string c = criterion(withKey);
    for (auto _ : st) {
        rs->FindFirst(c);
        // A find that matches nothing stops the benchmark with an error.
        if (rs->NoMatch())
            st.SkipWithError("no match");
    }
}

void findRaw(benchmark::State& st, bool withKey)
{
    Raw raw;
    // The keyed form adds ID = ?1, so sqlite can find the row by its primary key; the scan form
    // must test the other columns on each row.
    sqlite3_stmt* s = raw.prepare(std::string("SELECT rowid FROM Big WHERE ") + (withKey ? "ID = ?1 AND " : "")
                                  + "Name = ?2 AND City = ?3 AND Born = ?4 AND Amount = ?5 AND DEL IS NULL");
    for (auto _ : st) {
        if (withKey)
            sqlite3_bind_int(s, 1, target);
        const std::string n = nameOf(target), c = cityOf(target), b = bornOf(target);
        sqlite3_bind_text(s, 2, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, c.c_str(), -1, SQLITE_TRANSIENT);
        // Born is stored as text such as 1980-07-27, so the raw query compares the same text the
        // engine's date literal stands for.
        sqlite3_bind_text(s, 4, b.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(s, 5, target * 0.25);
        if (sqlite3_step(s) != SQLITE_ROW)
            st.SkipWithError("no match");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

void FindFirstKeyed_engine(benchmark::State& st) { findEngine(st, true); }
void FindFirstKeyed_raw(benchmark::State& st) { findRaw(st, true); }
void FindFirstScan_engine(benchmark::State& st) { findEngine(st, false); }
void FindFirstScan_raw(benchmark::State& st) { findRaw(st, false); }

// ---- Filter + snapshot count ----

void FilterSnapshotCount_engine(benchmark::State& st)
{
    auto db = DBEngine::OpenDatabase(dbPath());
    auto rs = db->OpenRecordset("Big");
    for (auto _ : st) {
        // The filter is set and a snapshot opened in every pass, so each iteration pays for
        // selecting the 10,000 marked rows.
        rs->setFilter("DEL IS NOT NULL");
        auto snap = rs->OpenRecordset(dbOpenSnapshot);
        // MoveLast runs only when the snapshot has rows; RecordCount is then read after moving to
        // the end.
        if (!snap->Eof())
            snap->MoveLast();
        benchmark::DoNotOptimize(snap->RecordCount());
        snap->Close();
    }
}

void FilterSnapshotCount_raw(benchmark::State& st)
{
    Raw raw;
    // The floor lets sqlite count the marked rows without returning them.
    sqlite3_stmt* s = raw.prepare("SELECT count(*) FROM Big WHERE DEL IS NOT NULL");
    for (auto _ : st) {
        sqlite3_step(s);
        benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

} // namespace

BENCHMARK(OpenMoveLast_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenMoveLast_raw)->Unit(benchmark::kMillisecond);
// Each move and read is measured on both the 1,000-row and the 1,000,000-row table.
BENCHMARK(MoveRelative_engine)->Arg(smallRows)->Arg(bigRows);
BENCHMARK(MoveRelative_raw)->Arg(smallRows)->Arg(bigRows);
BENCHMARK(Read40_engine)->Arg(smallRows)->Arg(bigRows);
BENCHMARK(Read40_raw)->Arg(smallRows)->Arg(bigRows);
BENCHMARK(FindFirstKeyed_engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindFirstKeyed_raw)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindFirstScan_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(FindFirstScan_raw)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterSnapshotCount_engine)->Unit(benchmark::kMillisecond);
BENCHMARK(FilterSnapshotCount_raw)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The database is built before the benchmarks start, so building it is never part of any timed
    // run.
    ensureDatabase();
    return qvkm::bench::runWithRatios(argc, argv, "engine");
}
