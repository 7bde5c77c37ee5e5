// The Table browsing a record source of 1,000 and of 1,000,000 rows with four browsed columns
// and a 25-row list, each operation side by side with the raw sqlite3 floor that reads the same
// rows (see README.md).
#include "Ratios.h"

#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/controls/table/Table.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using namespace qvkm;

namespace {

constexpr int windowRows = 25;

// The database file comes from QVKM_BENCH_TABLE_DB when that is set. Otherwise it is a fixed file
// under /tmp, which ensureDatabase builds once and every later run reuses.
std::string dbPath()
{
    const char* p = std::getenv("QVKM_BENCH_TABLE_DB");
    return p ? p : "/tmp/qvkm_bench_table.db";
}

// Both tables live in the one file. A size of a million or more browses Big and anything smaller
// browses Small, so the registered arguments 1,000 and 1,000,000 pick Small and Big.
std::string tableFor(long rows) { return rows >= 1'000'000 ? "Big" : "Small"; }

// Runs statements that return no rows. On failure it frees SQLite's message and throws it, or "?"
// when SQLite gave none, so a broken build or query ends the run before anything is timed.
void exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(m);
    }
}

// Creates the database once; later runs reuse the file. 1 % of the rows carry a mark.
void ensureDatabase()
{
    const std::string path = dbPath();
    // Existence is the only test: a file that is already there is used as it stands, whatever it
    // holds.
    if (std::filesystem::exists(path))
        return;
    // The file is built under a ".building" name and renamed only when complete, so a build that
    // is cut short never leaves a file at the final path for the existence test to accept. A
    // leftover from such a build is removed first.
    const std::string tmp = path + ".building";
    std::filesystem::remove(tmp);
    sqlite3* db = nullptr;
    sqlite3_open(tmp.c_str(), &db);
    // The file is written once and only read or briefly updated afterwards, so journaling is
    // switched off to speed up the bulk insert.
    exec(db, "PRAGMA journal_mode=OFF");
    // Each table is filled by one statement: the recursive CTE counts i from 1 to the row count
    // and every field is computed from i. For i = 100: City is City100, Born is 1990-05-17 (1950 +
    // 40, month 1 + 4, day 1 + 16), Amount is 25.0 and DEL is '*', since 100 is a multiple of 100.
    for (const auto& [name, rows] : {std::pair<const char*, int>{"Big", 1'000'000}, {"Small", 1'000}}) {
        exec(db, std::string("CREATE TABLE ") + name +
                     " (ID INTEGER PRIMARY KEY, Name VARCHAR(40), City VARCHAR(30), Born DATETIME, Amount DOUBLE, DEL VARCHAR(1));"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(rows) + ") INSERT INTO " + name +
                     " SELECT i, printf('Name%07d', (i * 7919) % 1000000), printf('City%03d', i % 500),"
                     " printf('%04d-%02d-%02d', 1950 + i % 60, 1 + i % 12, 1 + i % 28), i * 0.25,"
                     " CASE WHEN i % 100 = 0 THEN '*' END FROM n;");
    }
    // The handle is closed before the rename, so the finished file is complete on disk when it
    // appears under its final name.
    sqlite3_close(db);
    std::filesystem::rename(tmp, path);
}

// A form with a command bar, a Table over one of the tables and four browsed ColumnEdits,
// opened as a person would see it.
struct Rig {
    Rig(long rows, bool withOrders)
    {
        // Adds a control under a name and loads its properties from the bag, as a form loads saved
        // properties. The bag is taken by value so that callers can pass {} or a local bag.
        auto add = [&](std::unique_ptr<Control> c, const std::string& name, PropertyBag bag) -> Extender& {
            Extender& e = form.add(std::move(c), name);
            form.loadControl(e, &bag);
            return e;
        };
        // The command bar is added first because the Table's ControlBar property refers to it by
        // the name "Bar1".
        add(std::make_unique<ControlBar>(), "Bar1", {});
        PropertyBag t;
        t.WriteProperty("ControlBar", "Bar1");
        t.WriteProperty("DatabaseName", dbPath());
        t.WriteProperty("RecordSource", tableFor(rows));
        Extender& te = add(std::make_unique<Table>(), "Table1", t);
        // The reference dynamic_cast throws std::bad_cast rather than yielding null if the added
        // object is not a Table.
        table = &dynamic_cast<Table&>(te.object());
        // The height is 25 rows at the fixed-pitch font's row height plus the list's border, so
        // the list shows exactly windowRows rows. The ListCount check below depends on this
        // sizing.
        te.Move(0, 0, 9000, windowRows * ListBox::rowHeightTwips(*Font::fixedPitch()) + table->V_List().borderTwips());
        int col = 0;
        // The column widths in the browse are 12, 8, 10 and 10. Col0 to Col3 are named in the
        // order the fields are listed.
        for (const auto& [field, width] : {std::pair<const char*, int>{"Name", 12}, {"City", 8}, {"Born", 10}, {"Amount", 10}}) {
            PropertyBag c;
            c.WriteProperty("DataTable", "Table1");
            c.WriteProperty("DataField", field);
            c.WriteProperty("Browsed", true);
            c.WriteProperty("BrowseColWidth", width);
            add(std::make_unique<ColumnEdit>(), "Col" + std::to_string(col++), c);
        }
        form.show();
        // Advancing the headless host lets the Table open its record source after show. The check
        // that follows then requires a full first window of 25 rows.
        host.advance(100);
        if (table->V_List().ListCount() != windowRows)
            throw std::runtime_error("the Table did not open its record source");
        // The orders are added only after the opening succeeds. Only the separate form built with
        // withOrders gets them, so the plain forms keep the record source's own order.
        if (withOrders) {
            table->AddOrder("By city", "[City], [Name]");
            table->AddOrder("By name", "[Name]");
        }
    }
    HeadlessHost host;
    Form form;
    Table* table = nullptr;
};

// One form per size, in the record source's own order; another one that declares two orders.
Rig& rig(long rows, bool withOrders = false)
{
    // One Rig per (size, orders) key is built on first use and kept for the whole process. Only
    // the first benchmark of a size pays for opening, and each benchmark starts from wherever the
    // previous one left that form.
    static std::map<std::pair<long, bool>, std::unique_ptr<Rig>> rigs;
    auto& r = rigs[{rows, withOrders}];
    if (!r)
        r = std::make_unique<Rig>(rows, withOrders);
    return *r;
}

// The raw floor: one prepared statement per shape, reused.
struct Raw {
    Raw()
    {
        // Opened read-write because DeleteRecall_raw updates rows. The file already exists by
        // then, since main builds it before any benchmark runs.
        sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Raw() { sqlite3_close(db); }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        // Statements are cached by their SQL text, so each distinct text is prepared once and
        // later calls only reset it. If preparing fails, the message is thrown and the entry stays
        // null, so the next call tries again.
        auto& s = cache[sql];
        if (!s && sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(s);
        return s;
    }
    // The rows of a window: every field of 25 consecutive rows.
    void window(const std::string& table, long firstRowid)
    {
        // The window reads rowids from firstRowid onward in rowid order, with every field. On
        // Small, firstRowid 976 reads rowids 976 to 1000.
        sqlite3_stmt* s = prepare("SELECT ID, Name, City, Born, Amount, DEL FROM " + table + " WHERE rowid >= ? ORDER BY rowid LIMIT 25");
        sqlite3_bind_int64(s, 1, firstRowid);
        // Each column is fetched as text and passed to DoNotOptimize, so the per-field conversion
        // is really done and counted.
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < 6; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
    }
    // Steps the statement to its end and returns how many rows had a non-zero first column.
    // Callers use it both to walk a result and to run an UPDATE ... RETURNING to completion.
    long scan(const std::string& sql)
    {
        sqlite3_stmt* s = prepare(sql);
        long n = 0;
        while (sqlite3_step(s) == SQLITE_ROW)
            n += sqlite3_column_int64(s, 0) != 0;
        return n;
    }
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*> cache;
};

Raw& raw()
{
    // A single connection is opened on first use. That happens only after main has built the
    // database, because benchmark bodies run after ensureDatabase.
    static Raw r;
    return r;
}

void Refresh_table(benchmark::State& state)
{
    Rig& r = rig(state.range(0));
    for (auto _ : state)
        r.table->Refresh();
}

void Refresh_raw(benchmark::State& state)
{
    // The raw floor of a refresh reads every rowid, probes once for any marked row, then reads the
    // last window. For 1,000 rows that window is rowids 976 to 1000.
    const std::string t = tableFor(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw().scan("SELECT rowid FROM " + t));
        benchmark::DoNotOptimize(raw().scan("SELECT 1 FROM " + t + " WHERE DEL IS NOT NULL LIMIT 1"));
        raw().window(t, state.range(0) - windowRows + 1);
    }
}

// Down on the last row scrolls the window by one record (a refill of the 25 rows shown).
void DownOnLastRow_table(benchmark::State& state)
{
    Rig& r = rig(state.range(0));
    ListBox& list = r.table->V_List();
    // Positions the list before timing. The same two keys are used again whenever the records run
    // out.
    list.userKey(key::Home);
    list.userKey(key::PageDown);
    for (auto _ : state) {
        // Once the current record is the last one (position rows - 1), Down has nowhere to go. The
        // list is set back to its starting place with the timer paused, so only the Down keys are
        // measured.
        if (r.table->CurrentPosition() >= state.range(0) - 1) {
            state.PauseTiming();
            list.userKey(key::Home);
            list.userKey(key::PageDown);
            state.ResumeTiming();
        }
        list.userKey(key::Down);
    }
}

void DownOnLastRow_raw(benchmark::State& state)
{
    const std::string t = tableFor(state.range(0));
    long first = 1;
    for (auto _ : state) {
        raw().window(t, first);
        // For 1,000 rows, first runs 1, 2, ..., 975 and then wraps to 975 % 975 + 1 = 1. Every
        // 25-row window therefore lies inside the table.
        first = first % (state.range(0) - windowRows) + 1;
    }
}

// Page Down and Page Up: each a jump of a window with a refill.
void PageDownUp_table(benchmark::State& state)
{
    Rig& r = rig(state.range(0));
    ListBox& list = r.table->V_List();
    // Starts from the first record; each iteration then moves one page down and back, ending where
    // it began.
    list.userKey(key::Home);
    for (auto _ : state) {
        list.userKey(key::PageDown);
        list.userKey(key::PageUp);
    }
}

void PageDownUp_raw(benchmark::State& state)
{
    const std::string t = tableFor(state.range(0));
    for (auto _ : state) {
        // The floor reads the second window (rowids 26 to 50) and then the first, the two windows
        // the Table alternates between.
        raw().window(t, windowRows + 1);
        raw().window(t, 1);
    }
}

void EndHome_table(benchmark::State& state)
{
    Rig& r = rig(state.range(0));
    ListBox& list = r.table->V_List();
    for (auto _ : state) {
        list.userKey(key::End);
        list.userKey(key::Home);
    }
}

void EndHome_raw(benchmark::State& state)
{
    const std::string t = tableFor(state.range(0));
    for (auto _ : state) {
        // Last window then first: for 1,000,000 rows, rowids 999,976 to 1,000,000 and then 1 to
        // 25.
        raw().window(t, state.range(0) - windowRows + 1);
        raw().window(t, 1);
    }
}

// Another order: the record source is reopened sorted and the current record found again.
void ChangeOrder_table(benchmark::State& state)
{
    Rig& r = rig(state.range(0), true);
    // order starts at 1 and flips before each call, so the calls go 2, 1, 2, ... and every call
    // changes the order.
    std::int16_t order = 1;
    for (auto _ : state) {
        order = order == 1 ? 2 : 1;
        r.table->QVSetOrder(order);
    }
}

void ChangeOrder_raw(benchmark::State& state)
{
    const std::string t = tableFor(state.range(0));
    int i = 0;
    for (auto _ : state) {
        // i counts from 1, so odd iterations sort by City and Name and even ones by Name alone,
        // alternating like the Table's two orders.
        const std::string by = ++i % 2 ? "City, Name" : "Name";
        benchmark::DoNotOptimize(raw().scan("SELECT rowid FROM " + t + " ORDER BY " + by));
        // A probe by key and field values stands in for finding the current record again, then a
        // window is read from rowid 500.
        benchmark::DoNotOptimize(raw().scan("SELECT rowid FROM " + t + " WHERE ID = 500 AND Name = 'Name3959500' AND City = 'City000'"));
        raw().window(t, 500);
    }
}

// Delete then Recall of the current record; the first Delete after an opening counts the marked
// records exactly, so every iteration reopens first (outside the timing).
void DeleteRecall_table(benchmark::State& state)
{
    Rig& r = rig(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Reopening and moving to the first record happen with the timer paused, so each timed
        // Delete is the first one after an opening.
        r.table->Refresh();
        r.table->V_List().userKey(key::Home);
        state.ResumeTiming();
        r.table->QVAction(ActionDelete);
        r.table->QVAction(ActionRecall);
    }
}

void DeleteRecall_raw(benchmark::State& state)
{
    const std::string t = tableFor(state.range(0));
    for (auto _ : state) {
        // The floor counts the marked rows, then marks rowid 1 and clears the mark again.
        // RETURNING gives each UPDATE a result row, so scan steps it to completion.
        benchmark::DoNotOptimize(raw().scan("SELECT count(*) FROM " + t + " WHERE DEL IS NOT NULL"));
        raw().scan("UPDATE " + t + " SET DEL = '*' WHERE rowid = 1 RETURNING 1");
        raw().scan("UPDATE " + t + " SET DEL = NULL WHERE rowid = 1 RETURNING 1");
    }
}

} // namespace

// Each subject is registered at both sizes. Whole-table operations report milliseconds and the
// window moves report microseconds, which keeps the figures readable.
BENCHMARK(Refresh_table)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(Refresh_raw)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DownOnLastRow_table)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(DownOnLastRow_raw)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageDownUp_table)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PageDownUp_raw)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EndHome_table)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(EndHome_raw)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangeOrder_table)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(ChangeOrder_raw)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteRecall_table)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(DeleteRecall_raw)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The database must exist before any benchmark body runs, since the rigs and the raw
    // connection open it.
    ensureDatabase();
    return qvkm::bench::runWithRatios(argc, argv, "table");
}
