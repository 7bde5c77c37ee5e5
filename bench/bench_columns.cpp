// The columns' own database work against the raw sqlite3 API doing the least work for the
// same result: the next free number (ColumnAutoID), loading a pick list (ColumnSelect) and
// decoding browse rows (ColumnCode). Databases are built once under /tmp/qvkm_bench_columns.
#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/controls/table/Table.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qvkm;

namespace {

// Every database this program builds lives here; main creates the folder before any benchmark
// runs, because opening a file in a missing folder fails.
const std::filesystem::path folder = "/tmp/qvkm_bench_columns";

// Runs one or more SQL statements and turns any failure into an exception carrying sqlite's
// message, or "?" when sqlite gives none; the message buffer is freed before throwing.
void exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(m);
    }
}

// Ids<n>: the numbers 1..n with one gap near the end (n - 10 is missing).
std::string idsDb(int n)
{
    // The file name carries n, so each size gets its own database and a file once built is reused
    // by later runs.
    const std::string path = (folder / fmt::format("ids{}.db", n)).string();
    if (std::filesystem::exists(path))
        return path;
    sqlite3* db = nullptr;
    // The table is filled under a temporary name and renamed only when complete, so an interrupted
    // build never leaves a half-filled file that the exists() check above would accept.
    sqlite3_open((path + ".tmp").c_str(), &db);
    exec(db, "CREATE TABLE Ids (ID INTEGER, Name VARCHAR(10));"
             "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
                 std::to_string(n) + ") INSERT INTO Ids SELECT i, 'x' FROM k WHERE i <> " + std::to_string(n - 10) + ";");
    sqlite3_close(db);
    std::filesystem::rename(path + ".tmp", path);
    return path;
}

// Dir: 10,000 distinct names (and 5,000 codes for the coded column), Rows: 25 rows of codes.
std::string dirDb()
{
    const std::string path = (folder / "dir.db").string();
    if (std::filesystem::exists(path))
        return path;
    sqlite3* db = nullptr;
    sqlite3_open((path + ".tmp").c_str(), &db);
    // The multiplier 7919 shares no factor with 10000 or 5000, so each table gets every residue
    // exactly once but in scrambled order, which makes the sort in the pick list do real work.
    exec(db, "CREATE TABLE Names (Name VARCHAR(20));"
             "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 10000) "
             "INSERT INTO Names SELECT printf('Name%05d', (i * 7919) % 10000) FROM k;"
             "CREATE TABLE Codes (Code INTEGER, Name VARCHAR(20));"
             "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 5000) "
             "INSERT INTO Codes SELECT i, printf('Code%05d', (i * 7919) % 5000) FROM k;"
             "CREATE TABLE Rows (ID INTEGER PRIMARY KEY, Code INTEGER, Name VARCHAR(20));"
             "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 25) "
             "INSERT INTO Rows SELECT i, i * 199, 'Name00001' FROM k;");
    sqlite3_close(db);
    std::filesystem::rename(path + ".tmp", path);
    return path;
}

void NextID_column(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string db = idsDb(n);
    // The expected result is n - 10, the gap left by idsDb; any other answer stops the benchmark
    // with an error instead of timing a wrong result.
    for (auto _ : state)
        if (ColumnAutoID::NextFreeID(db, "", "Ids", "ID", 0) != n - 10)
            state.SkipWithError("wrong number");
}

// The floor: one ordered read of the distinct whole positive values, stopping at the gap.
void NextID_raw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::string path = idsDb(n);
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT DISTINCT ID FROM Ids WHERE ID > 0 AND ID = ROUND(ID) ORDER BY ID", -1, &s, nullptr);
        long long next = 1;
        // The loop ends at the first value that is not the next expected number: with the gap at
        // 990 the row after 989 is 991, leaving next at 990.
        while (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) == next)
            ++next;
        sqlite3_finalize(s);
        sqlite3_close(db);
        if (next != n - 10)
            state.SkipWithError("wrong number");
    }
}

// A running form: ControlBar, a Table over Rows and one directory column.
struct DirForm {
    // The host, the form and the controls stay alive for the whole benchmark; table and column
    // point at extenders the form holds.
    HeadlessHost host;
    Form form;
    Extender* table = nullptr;
    Extender* column = nullptr;

    template <class C>
    DirForm(std::unique_ptr<C> column, PropertyBag columnBag)
    {
        // The Table's bag names "Bar1" and the column's bag names "Table1", so each control is
        // added and loaded after the one it names.
        Extender& bar = form.add(std::make_unique<ControlBar>(), "Bar1");
        form.loadControl(bar, nullptr);
        PropertyBag tb;
        tb.WriteProperty("ControlBar", "Bar1");
        tb.WriteProperty("DatabaseName", dirDb());
        tb.WriteProperty("RecordSource", "Rows");
        table = &form.add(std::make_unique<Table>(), "Table1");
        form.loadControl(*table, &tb);
        columnBag.WriteProperty("DataTable", "Table1");
        // this-> is needed because the constructor parameter of the same name hides the member.
        this->column = &form.add(std::move(column), "Col1");
        form.loadControl(*this->column, &columnBag);
        form.show();
        // The Table is refreshed once so the column starts from a loaded recordset before anything
        // is timed.
        dynamic_cast<Table&>(table->object()).Refresh();
    }
};

void SelectList_column(benchmark::State& state)
{
    PropertyBag bag;
    bag.WriteProperty("DataField", "Name");
    bag.WriteProperty("DirTable", "Names");
    bag.WriteProperty("DirFldString", "Name");
    DirForm f(std::make_unique<ColumnSelect>(), bag);
    auto& col = dynamic_cast<ColumnSelect&>(f.column->object());
    for (auto _ : state)
        col.QVInit();
    // Names holds 10,000 distinct values, so a full list has exactly 10,000 entries.
    if (col.SelectCombo().ListCount() != 10000)
        state.SkipWithError("wrong list");
}

// The floor: the distinct names read and sorted.
void SelectList_raw(benchmark::State& state)
{
    const std::string path = dirDb();
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT DISTINCT Name FROM Names", -1, &s, nullptr);
        std::vector<std::string> names;
        while (sqlite3_step(s) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        // Sorting is part of the floor because the column's list is compared against a sorted
        // result.
        std::sort(names.begin(), names.end());
        sqlite3_finalize(s);
        sqlite3_close(db);
        benchmark::DoNotOptimize(names);
    }
}

void Decode25_column(benchmark::State& state)
{
    PropertyBag bag;
    bag.WriteProperty("DataField", "Code");
    bag.WriteProperty("DirTable", "Codes");
    bag.WriteProperty("DirFldCode", "Code");
    bag.WriteProperty("DirFldString", "Name");
    bag.WriteProperty("Browsed", true);
    bag.WriteProperty("BrowseColWidth", std::int16_t{10});
    DirForm f(std::make_unique<ColumnCode>(), bag);
    auto& col = dynamic_cast<ColumnCode&>(f.column->object());
    auto rs = dynamic_cast<Table&>(f.table->object()).Recordset();
    for (auto _ : state) {
        rs->MoveFirst();
        // Each pass walks all 25 rows of Rows from the first and builds the browse text of the
        // current row.
        for (int i = 0; i < 25; ++i, rs->MoveNext())
            benchmark::DoNotOptimize(col.QVBrowseString());
    }
}

// The floor: the 25 rows decoded by a join in one query.
void Decode25_raw(benchmark::State& state)
{
    const std::string path = dirDb();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    // LEFT JOIN with ifnull gives "[unknown]" for a code missing from Codes; the statement is
    // prepared once outside the loop, so only stepping is timed.
    sqlite3_prepare_v2(db, "SELECT ifnull(c.Name, '[unknown]') FROM Rows r LEFT JOIN Codes c ON c.Code = r.Code ORDER BY r.ID",
                       -1, &s, nullptr);
    for (auto _ : state) {
        std::vector<std::string> rows;
        while (sqlite3_step(s) == SQLITE_ROW)
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        // Resetting lets the same prepared statement run again in the next iteration.
        sqlite3_reset(s);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

} // namespace

// Three table sizes show how the next-free search grows with the number of stored IDs.
BENCHMARK(NextID_column)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(NextID_raw)->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectList_column)->Unit(benchmark::kMillisecond);
BENCHMARK(SelectList_raw)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode25_column)->Unit(benchmark::kMicrosecond);
BENCHMARK(Decode25_raw)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Creates the folder idsDb and dirDb write into before the first benchmark builds its
    // database.
    std::filesystem::create_directories(folder);
    return qvkm::bench::runWithRatios(argc, argv, "column");
}
