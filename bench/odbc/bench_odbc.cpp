// The server backend's figures (./qv bench odbc): one generated table "Big" of N rows (1,000,000
// by default) on the PostgreSQL server QV_PG_CONNECT names (./qv bench odbc starts the
// throw-away one), and the same operations by
//   Table    a form's Table over the server table, driven through the headless host;
//   keyset   odbc::TableKeyset, the core a record set over the server stands on;
//   floor    the raw ODBC C API doing the least work for the same result: one keyset query
//            into a vector (block fetch), 25 rows read by key in one prepared statement.
// Each subject runs in processes of its own (peak memory is per process): one opens the table
// and reads its last 25 rows, one does the rest. Run it once, not in a loop: the machine is
// shared.
//   bench_odbc [--rows N]
#include "../Measure.h"
#include "quorvex/base/Error.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/controls/table/Table.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/odbc/OdbcConnection.h"
#include "quorvex/engine/odbc/TableKeyset.h"

#include <fmt/format.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace qvkm;

namespace {

constexpr int windowRows = 25;
using qvbench::Clock;
using qvbench::currentRssKb;
using qvbench::msSince;
using qvbench::peakRssKb;

// Returns an empty string when QV_PG_CONNECT is unset; main refuses to run in that case.
std::string connectString()
{
    const char* c = std::getenv("QV_PG_CONNECT");
    return c ? c : "";
}

// The record a find looks for: near the end of the table, by name (as bench_compare's).
std::string findName(long rows)
{
    // The generator names row i "Name" plus eight digits of (i * 7919) % rows, so this is the name
    // of row rows - 3. For 1,000,000 rows: 999,997 * 7919 % 1,000,000 = 976,243, and 100,976,243
    // without its first digit gives "Name00976243".
    return "Name" + std::to_string(100'000'000 + ((rows - 3) * 7919) % rows).substr(1);
}

// Results a worker sends back to the driver through a pipe: "op ms kb" lines.
struct Result {
    // -1 marks a figure that was not sent. kb stays -1 for timings that carry no memory figure.
    double ms = -1;
    long kb = -1;
};
using Results = std::map<std::string, Result>;

void send(int fd, const std::string& op, double ms, long kb = -1)
{
    // One line per operation, "op ms kb", which runPart parses with sscanf in the driver process.
    const std::string line = fmt::format("{} {:.3f} {}\n", op, ms, kb);
    (void)!::write(fd, line.data(), line.size());
}

// ---------------------------------------------------------------------------------------------
// The table

void generate(long rows)
{
    // The table is made once per row count: when Big already holds exactly rows rows it is reused,
    // and otherwise it is dropped and generated again.
    auto c = odbc::Connection::open(connectString());
    auto exists = c->statement();
    // The table is created with a quoted name, so its name is stored as "Big" and the
    // case-sensitive comparison with 'Big' finds it.
    exists->run("SELECT count(*) FROM information_schema.tables WHERE table_name = 'Big'");
    exists->fetch();
    if (exists->value(0).toInt64() > 0) {
        // Each count's cursor is closed before the connection runs its next statement.
        exists->closeCursor();
        auto n = c->statement();
        n->run("SELECT count(*) FROM \"Big\"");
        n->fetch();
        if (n->value(0).toInt64() == rows)
            return;
        n->closeCursor();
        c->execute("DROP TABLE \"Big\"");
    }
    std::fprintf(stderr, "generating Big (%ld rows) on the server ...\n", rows);
    const auto t0 = Clock::now();
    c->execute("CREATE TABLE \"Big\" (\"ID\" integer PRIMARY KEY, \"Name\" varchar(40), \"City\" varchar(30), "
               "\"Born\" timestamp, \"Amount\" double precision, \"Code\" integer, \"DEL\" varchar(1))");
    // The server makes the rows itself: one statement, no row crosses the connection.
    c->execute(fmt::format("INSERT INTO \"Big\" SELECT i, 'Name' || lpad(((i * 7919) % {0})::text, 8, '0'), "
                           "'Word' || lpad(((i * 31) % 100000)::text, 6, '0'), "
                           "make_timestamp(1950 + (i % 60)::int, 1 + (i % 12)::int, 1 + (i % 28)::int, 0, 0, 0), "
                           "i * 0.25, 1 + i % 5000, NULL FROM generate_series(1::bigint, {0}) AS i",
                           rows));
    // The index on Name serves the finds by name. ANALYZE gives the planner statistics for the
    // freshly filled table before any timed query.
    c->execute("CREATE INDEX \"BigName\" ON \"Big\" (\"Name\")");
    c->execute("ANALYZE \"Big\"");
    std::fprintf(stderr, "generated in %.1f s\n", msSince(t0) / 1000);
}

// ---------------------------------------------------------------------------------------------
// keyset: odbc::TableKeyset

// The find through the keyset's own search: the nearest matching row from the first one.
std::size_t keysetFind(odbc::TableKeyset& k, const std::string& name)
{
    // The criterion is written in the engine's bracketed form and translated for PostgreSQL. A
    // miss is returned as size_t(-1), which the caller's at >= size() test catches.
    const auto found = k.nearest(SqlDialect::expression("[Name] = '" + name + "'", SqlTarget::PostgreSql),
                                 std::nullopt, true);
    return found ? *found : std::size_t(-1);
}

void keysetOpen(int fd)
{
    // The memory figure is peak resident size minus the size before connecting, so it counts the
    // growth from opening and reading, not the process's start-up.
    const long before = currentRssKb();
    const auto t0 = Clock::now();
    auto c = odbc::Connection::open(connectString());
    auto k = odbc::TableKeyset::open(c, "Big");
    // Reads the last 25 rows by position. A size below 25 would underflow this unsigned
    // subtraction, but main requires at least 100 rows.
    const auto last = k->page(k->size() - windowRows, windowRows);
    if (last.size() != windowRows)
        std::fprintf(stderr, "keyset: the last page has %zu rows\n", last.size());
    send(fd, "open", msSince(t0), peakRssKb() - before);
}

void keysetRest(int fd, long rows)
{
    auto c = odbc::Connection::open(connectString());
    auto k = odbc::TableKeyset::open(c, "Big");
    auto t0 = Clock::now();
    std::size_t pos = 0, read = 0;
    // The first page is read before the loop, as an opened list shows it, and is not counted in
    // read.
    k->page(0, windowRows);
    for (int i = 0; i < 1000; ++i) {
        // The position advances a page at a time and restarts at 0 when the next page would reach
        // the end. For 1,000,000 rows the 1000 pages reach position 25,000 without wrapping, so
        // read should total 25,000.
        if (pos + windowRows >= k->size())
            pos = 0;
        pos += windowRows;
        read += k->page(pos, windowRows).size();
    }
    send(fd, "pages", msSince(t0));
    if (read != 1000u * windowRows)
        std::fprintf(stderr, "keyset: %zu rows paged\n", read);

    t0 = Clock::now();
    for (int i = 0; i < 10; ++i) {
        // Each find starts from the first page, as a user at the top would, then reads the page at
        // the found position.
        k->page(0, windowRows);
        const std::size_t at = keysetFind(*k, findName(rows));
        if (at >= k->size())
            std::fprintf(stderr, "keyset: the name was not found\n");
        else
            k->page(at, windowRows);
    }
    send(fd, "find", msSince(t0));
}

// ---------------------------------------------------------------------------------------------
// Table: a form with a command bar, the Table over Big on the server (25 rows shown) and four
// browsed ColumnEdits, driven through the headless host as a person would (as
// bench/peer/compare.cpp's "Quorvex headless" over a file).

struct TableForm {
    // Builds the form only. Showing and opening are left to open(), so tableOpen can time them
    // together while tableRest opens outside its timing.
    TableForm()
    {
        auto add = [&](std::unique_ptr<Control> c, const std::string& name, PropertyBag bag) -> Extender& {
            Extender& e = form.add(std::move(c), name);
            form.loadControl(e, &bag);
            return e;
        };
        add(std::make_unique<ControlBar>(), "Bar1", {});
        PropertyBag t;
        t.WriteProperty("ControlBar", std::string("Bar1"));
        t.WriteProperty("Connect", connectString());
        // DatabaseName is left empty and the record source is reached through Connect, the server
        // connection string.
        t.WriteProperty("DatabaseName", std::string());
        t.WriteProperty("RecordSource", std::string("Big"));
        Extender& te = add(std::make_unique<Table>(), "Table1", t);
        table = &dynamic_cast<Table&>(te.object());
        // The list is sized to exactly 25 rows at the fixed-pitch font, which the ListCount check
        // in open() relies on. It sits 1500 twips from the left.
        te.Move(1500, 0, 9000, windowRows * ListBox::rowHeightTwips(*Font::fixedPitch()) + table->V_List().borderTwips());
        int col = 0;
        for (const char* field : {"Name", "City", "Born", "Amount"}) {
            PropertyBag bag;
            bag.WriteProperty("DataTable", std::string("Table1"));
            bag.WriteProperty("DataField", std::string(field));
            bag.WriteProperty("Browsed", true);
            // Name is 12 wide in the browse and the other three are 10. The controls themselves
            // sit in a row 2200 twips apart, below the list.
            bag.WriteProperty("BrowseColWidth", col == 0 ? 12 : 10);
            Extender& e = add(std::make_unique<ColumnEdit>(), "Col" + std::to_string(col), bag);
            e.Move(1500 + col * 2200, 4200, 2100, 360);
            ++col;
        }
        form.setSize(12000, 7000);
    }
    void open()
    {
        form.show();
        // Advancing the headless host lets the Table open its record source after show. The check
        // then requires a full first window; the list is given focus last so that keys reach it.
        host.advance(100);
        if (table->V_List().ListCount() != windowRows)
            throw std::runtime_error("the Table did not open its record source");
        table->V_List().SetFocus();
    }
    void key(int code) { table->V_List().userKey(code); }
    // True on the last record, when the current position is RecordCount - 1 or beyond; PageDown
    // cannot move further from there.
    bool atEnd() const { return table->CurrentPosition() >= static_cast<long>(table->Recordset()->RecordCount()) - 1; }

    HeadlessHost host;
    Form form;
    Table* table = nullptr;
};

void tableOpen(int fd)
{
    const long before = currentRssKb();
    const auto t0 = Clock::now();
    TableForm f;
    f.open();
    // The End key moves to the last record, so "open" covers opening plus reaching the end of a
    // million-row source.
    f.key(key::End);
    send(fd, "open", msSince(t0), peakRssKb() - before);
}

void tableRest(int fd, long rows)
{
    TableForm f;
    f.open();
    auto t0 = Clock::now();
    f.key(key::Home);
    for (int i = 0; i < 1000; ++i) {
        // At the last record the loop goes Home before paging on. The restart is counted in the
        // timing, matching the keyset and floor loops that wrap to the start.
        if (f.atEnd())
            f.key(key::Home);
        f.key(key::PageDown);
    }
    send(fd, "pages", msSince(t0));
    const std::string criterion = "Name = '" + findName(rows) + "'";
    t0 = Clock::now();
    for (int i = 0; i < 10; ++i) {
        f.key(key::Home);
        // FindFirst takes the criterion in the recordset's own syntax; NoMatch reports a miss,
        // which is only logged.
        f.table->Recordset()->FindFirst(criterion);
        if (f.table->Recordset()->NoMatch())
            std::fprintf(stderr, "Table: the name was not found\n");
    }
    send(fd, "find", msSince(t0));
}

// ---------------------------------------------------------------------------------------------
// floor: the raw ODBC C API

struct Floor {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // Prepared once in the constructor with its 25 parameters bound to params, so rowsAt only
    // writes the keys into params and executes.
    SQLHSTMT page = SQL_NULL_HSTMT; // 25 rows by key, prepared once
    // Every key in ascending ID order, filled by keys(); positions into it are the row positions
    // that rowsAt and the finds use.
    std::vector<std::int64_t> keyset;
    std::int64_t params[windowRows] = {};

    Floor()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        // The ODBC 3 behaviour must be declared on the environment before a connection handle can
        // be allocated from it.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string connect = connectString().substr(5); // without "ODBC;"
        check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc);
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &page);
        // A single IN list of 25 placeholders reads a whole window in one round trip.
        std::string sql = "SELECT \"ID\", \"Name\", \"City\", \"Born\", \"Amount\", \"Code\", \"DEL\" FROM \"Big\" "
                          "WHERE \"ID\" IN (";
        for (int i = 0; i < windowRows; ++i)
            sql += i ? ", ?" : "?";
        sql += ")";
        check(SQLPrepare(page, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, page);
        // Each parameter is bound to its own element of params, so writing the array before
        // SQLExecute is all a new window needs.
        for (int i = 0; i < windowRows; ++i)
            SQLBindParameter(page, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                             &params[i], 0, nullptr);
    }
    ~Floor()
    {
        SQLFreeHandle(SQL_HANDLE_STMT, page);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Any failure prints the first diagnostic record (SQLSTATE and message) and ends the process
    // with status 3. In a worker this leaves no line for the operation, which then reads "n/a" in
    // the table.
    static void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h)
    {
        if (SQL_SUCCEEDED(rc))
            return;
        SQLCHAR state[6] = {}, msg[512] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
        std::fprintf(stderr, "floor: %s %s\n", reinterpret_cast<char*>(state), reinterpret_cast<char*>(msg));
        std::exit(3);
    }
    // The keys in order, fetched 1000 at a time into bound arrays.
    void keys()
    {
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
        // Block fetch: each SQLFetch fills up to 1000 keys into buf and sets fetched to how many
        // it delivered. The last block is usually partial, so only fetched keys are appended.
        constexpr SQLULEN block = 1000;
        std::vector<std::int64_t> buf(block);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        check(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT \"ID\" FROM \"Big\" ORDER BY \"ID\"")),
                            SQL_NTS),
              SQL_HANDLE_STMT, s);
        SQLBindCol(s, 1, SQL_C_SBIGINT, buf.data(), sizeof(std::int64_t), nullptr);
        keyset.clear();
        while (SQL_SUCCEEDED(SQLFetch(s)))
            keyset.insert(keyset.end(), buf.begin(), buf.begin() + static_cast<long>(fetched));
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        // Trims the vector's spare capacity, so the peak-memory figure reflects the keys
        // themselves rather than the growth slack.
        keyset.shrink_to_fit();
    }
    // Every field of the rows at positions [first, first + 25), as text.
    std::size_t rowsAt(std::size_t first)
    {
        for (int i = 0; i < windowRows; ++i)
            params[i] = first + i < keyset.size() ? keyset[first + i] : -1;
        check(SQLExecute(page), SQL_HANDLE_STMT, page);
        std::size_t n = 0;
        char buf[128];
        SQLLEN ind = 0;
        while (SQL_SUCCEEDED(SQLFetch(page))) {
            for (SQLUSMALLINT c = 1; c <= 7; ++c)
                SQLGetData(page, c, SQL_C_CHAR, buf, sizeof buf, &ind);
            ++n;
        }
        // The cursor must be closed before the prepared statement can be executed again.
        SQLCloseCursor(page);
        return n;
    }
};

void floorOpen(int fd)
{
    const long before = currentRssKb();
    const auto t0 = Clock::now();
    Floor f;
    f.keys();
    // The keyset must be loaded before any rowsAt, since rowsAt reads keys by position.
    f.rowsAt(f.keyset.size() - windowRows);
    send(fd, "open", msSince(t0), peakRssKb() - before);
}

void floorRest(int fd, long rows)
{
    Floor f;
    f.keys();
    auto t0 = Clock::now();
    // The first window is read before the loop and counted in read. read is not checked
    // afterwards.
    std::size_t pos = 0, read = f.rowsAt(0);
    for (int i = 0; i < 1000; ++i) {
        if (pos + windowRows >= f.keyset.size())
            pos = 0;
        pos += windowRows;
        read += f.rowsAt(pos);
    }
    send(fd, "pages", msSince(t0));
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, f.dbc, &s);
    // The lowest ID with the name is found through the Name index. Its position then follows from
    // a binary search in the ascending keyset.
    const std::string sql = "SELECT \"ID\" FROM \"Big\" WHERE \"Name\" = ? ORDER BY \"ID\" LIMIT 1";
    Floor::check(SQLPrepare(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS), SQL_HANDLE_STMT, s);
    std::string name = findName(rows);
    SQLLEN nameLen = static_cast<SQLLEN>(name.size());
    // The name's length doubles as its indicator, so the driver reads exactly that many bytes
    // without needing a terminator.
    SQLBindParameter(s, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, name.data(), nameLen, &nameLen);
    t0 = Clock::now();
    for (int i = 0; i < 10; ++i) {
        f.rowsAt(0);
        Floor::check(SQLExecute(s), SQL_HANDLE_STMT, s);
        std::int64_t key = -1;
        // If there is no match, key stays -1, lower_bound gives position 0, and the window at the
        // start is read.
        if (SQL_SUCCEEDED(SQLFetch(s)))
            SQLGetData(s, 1, SQL_C_SBIGINT, &key, sizeof key, nullptr);
        SQLCloseCursor(s);
        const auto at = std::lower_bound(f.keyset.begin(), f.keyset.end(), key) - f.keyset.begin();
        f.rowsAt(static_cast<std::size_t>(at));
    }
    send(fd, "find", msSince(t0));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    (void)read;
}

// ---------------------------------------------------------------------------------------------
// Driver

// Runs one part in a child process of its own and collects what it sends.
Results runPart(void (*part)(int, long), long rows)
{
    // The pipe carries the child's result lines back to the driver. If it cannot be made, the part
    // is skipped and its cells read "n/a".
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        int status = 0;
        try {
            // Each part runs in a fresh process, so its peak memory is measured alone. Failures
            // are reported on stderr and turn into exit status 1.
            part(fds[1], rows);
        } catch (const Error& e) {
            std::fprintf(stderr, "%s (%d)\n", e.description().c_str(), e.number());
            status = 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = 1;
        }
        ::close(fds[1]);
        std::fflush(stderr);
        // _exit skips the atexit handlers and static destructors inherited from the driver. stderr
        // is flushed by hand just before it.
        _exit(status);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // The child is reaped once all its output has been read. Its exit status is not used; a failed
    // part shows only as missing figures.
    waitpid(pid, &status, 0);
    Results out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        char op[64];
        double ms = 0;
        long kb = -1;
        // Lines with an operation and a time are kept and kb is optional. A repeated operation
        // overwrites the earlier line.
        if (std::sscanf(text.substr(at, end - at).c_str(), "%63s %lf %ld", op, &ms, &kb) >= 2)
            out[op] = Result{ms, kb};
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Times at 10,000 ms or more show in seconds, and at 100 ms or more in whole milliseconds: 12,345
// gives "12.3 s", 250 gives "250 ms" and 42.5 gives "42.50 ms". Memory shows in MB, so 51,200 kB
// gives "50.0 MB".
std::string cell(const std::optional<Result>& r, bool memory)
{
    if (!r)
        return "n/a";
    if (memory)
        return r->kb < 0 ? "n/a" : fmt::format("{:.1f} MB", r->kb / 1024.0);
    if (r->ms == -2)
        return "n/a";
    if (r->ms < 0)
        return "failed";
    return r->ms >= 10000 ? fmt::format("{:.1f} s", r->ms / 1000) : r->ms >= 100 ? fmt::format("{:.0f} ms", r->ms)
                                                                                    : fmt::format("{:.2f} ms", r->ms);
}

std::string ratio(const std::optional<Result>& a, const std::optional<Result>& b, bool memory)
{
    // The ratio is blank when either side is missing or either value is not positive. For example,
    // 500 ms against 125 ms gives "4.00x".
    if (!a || !b)
        return "";
    const double x = memory ? a->kb : a->ms, y = memory ? b->kb : b->ms;
    return x > 0 && y > 0 ? fmt::format("{:.2f}x", x / y) : "";
}

// These adapters give the open parts runPart's signature; the open parts ignore the row count.
void keysetOpenPart(int fd, long) { keysetOpen(fd); }
void floorOpenPart(int fd, long) { floorOpen(fd); }
void tableOpenPart(int fd, long) { tableOpen(fd); }

} // namespace

int main(int argc, char** argv)
{
    long rows = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        // Only --rows is accepted, and any other argument prints the usage. atol makes a
        // non-number 0, which the minimum check below rejects.
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            rows = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_odbc [--rows N]\n");
            return 2;
        }
    }
    if (rows < 100) {
        std::fprintf(stderr, "bench_odbc: --rows needs at least 100\n");
        return 2;
    }
    if (connectString().empty()) {
        std::fprintf(stderr, "bench_odbc: QV_PG_CONNECT is not set; run it through ./qv bench odbc, which starts the "
                             "throw-away PostgreSQL server\n");
        return 2;
    }
    std::string server;
    try {
        // The table is generated, and the server's name read, in the driver before any fork, so
        // every worker finds Big already in place.
        generate(rows);
        auto c = odbc::Connection::open(connectString());
        server = c->dbmsName() + " " + c->dbmsVersion();
    } catch (const Error& e) {
        std::fprintf(stderr, "bench_odbc: %s (%d)\n", e.description().c_str(), e.number());
        return 1;
    }

    // Each part in a process of its own, one after another.
    const Results keysetOpenR = runPart(keysetOpenPart, rows);
    const Results keysetRestR = runPart(keysetRest, rows);
    const Results floorOpenR = runPart(floorOpenPart, rows);
    const Results floorRestR = runPart(floorRest, rows);
    // Through the Table: a form over Big on the server, driven through the headless host.
    const Results tableOpenR = runPart(tableOpenPart, rows);
    const Results tableRestR = runPart(tableRest, rows);

    // An operation is looked up first in the open part's results and then in the rest part's.
    // "open" comes from the open process, while "pages" and "find" come from the rest.
    const auto get = [](const Results& a, const Results& b, const char* op) -> std::optional<Result> {
        for (const Results* r : {&a, &b})
            if (auto it = r->find(op); it != r->end())
                return it->second;
        return std::nullopt;
    };
    utsname u{};
    uname(&u);
    std::printf("Machine: %ld cores, %s %s; server: %s on 127.0.0.1 (psqlODBC)\n\n", sysconf(_SC_NPROCESSORS_ONLN),
                u.sysname, u.release, server.c_str());
    std::printf("%ld rows\n\n", rows);
    std::printf("| operation | through the Table | odbc::TableKeyset | raw ODBC floor | Table/floor | keyset/floor |\n");
    std::printf("|---|---|---|---|---|---|\n");
    struct Line {
        const char* op;
        const char* label;
        bool memory;
    };
    // The memory line reuses the "open" result, taking its kb instead of its time.
    for (const Line& l : {Line{"open", "open + last record", false}, Line{"open", "  peak memory growth", true},
                          Line{"pages", "1000 x page of 25 rows", false},
                          Line{"find", "10 x find (a name near the end)", false}}) {
        const auto table = get(tableOpenR, tableRestR, l.op);
        const auto keyset = get(keysetOpenR, keysetRestR, l.op);
        const auto floor = get(floorOpenR, floorRestR, l.op);
        std::printf("| %s | %s | %s | %s | %s | %s |\n", l.label, cell(table, l.memory).c_str(),
                    cell(keyset, l.memory).c_str(), cell(floor, l.memory).c_str(), ratio(table, floor, l.memory).c_str(),
                    ratio(keyset, floor, l.memory).c_str());
    }
    return 0;
}
