/*
 * Copies a SQLite file's tables to an ODBC server, and rewrites form documents to point at that
 * server. load opens the file read-only through SqliteFile, lists its tables with tableNames and
 * reads each one's fields and key with describe. Then, inside one server transaction, it creates
 * each table with createSql and streams its rows through copyRows, where convert turns each SQLite
 * value into the server field's kind. serverType maps a declared SQLite type to server type text
 * and a Kind, with splitType supplying the arguments. Server identifiers go through q and SQLite
 * identifiers through sqliteQuote; writeForm touches neither database.
 */
#include "qvpgload/PgLoad.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/engine/SqlDialect.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace qvkm::pgload {

namespace {

// True when part occurs anywhere in s; serverType uses it for substring matches such as INT inside
// BIGINT.
bool has(const std::string& s, std::string_view part)
{
    return s.find(part) != std::string::npos;
}

// "NVARCHAR(160)" -> {"NVARCHAR", {160}}; "NUMERIC(10, 2)" -> {"NUMERIC", {10, 2}}.
std::pair<std::string, std::vector<long>> splitType(std::string_view declared)
{
    // Base name and arguments are uppercased and trimmed. An argument that std::stol cannot read
    // becomes -1, so "NUMERIC(10, x)" gives {10, -1}, and a type without parentheses gives an
    // empty list.
    const std::string upper = text::upper(text::trim(declared));
    const auto open = upper.find('(');
    std::string base = text::trim(upper.substr(0, open));
    std::vector<long> args;
    if (open != std::string::npos) {
        // Only the text between the first '(' and the next ')' is split on commas.
        std::stringstream in(upper.substr(open + 1, upper.find(')', open) - open - 1));
        std::string part;
        while (std::getline(in, part, ',')) {
            try {
                args.push_back(std::stol(text::trim(part)));
            } catch (...) {
                args.push_back(-1);
            }
        }
    }
    return {base, args};
}

// Every identifier sent to the server passes here: SqlDialect::checkName is consulted for the
// PostgreSql target, then SqlDialect::quoteIdentifier quotes it.
std::string q(const std::string& name)
{
    SqlDialect::checkName(name, SqlTarget::PostgreSql);
    return SqlDialect::quoteIdentifier(name);
}

struct Field {
    std::string name;
    std::string declared;
    ServerType type;
    bool notNull = false;
    int keySeq = 0; // 1.. for the primary key's fields
    bool identity = false;
};

// A SQLite table's name, its fields in declaration order, and the primary key's field names in key
// order.
struct Table {
    std::string name;
    std::vector<Field> fields;
    std::vector<std::string> key;
};

// Owns a read-only SQLite connection for one load; it cannot be copied because the destructor
// closes the handle.
class SqliteFile {
public:
    explicit SqliteFile(const std::string& path)
    {
        // sqlite3_open_v2 can hand back a handle even when it fails, and that handle holds the
        // error message. So the message is read first, then the handle is closed; a null handle
        // means allocation itself failed.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            raise(err::DatabaseNotFound, fmt::format("The database file '{}' cannot be opened ({}).", path, why));
        }
        // Waits up to 5000 ms for a lock held by another connection instead of failing at once.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~SqliteFile() { sqlite3_close(db_); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    // The returned statement belongs to the caller, who wraps it in a Stmt so that it is
    // finalized.
    sqlite3_stmt* prepare(const std::string& sql)
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            raise(err::EngineFailure, fmt::format("Reading the database file failed ({}).", sqlite3_errmsg(db_)));
        return s;
    }
    // Takes the result of the last sqlite3_step of a read loop: SQLITE_DONE means the rows ended
    // normally, and anything other than SQLITE_ROW is a failure.
    void check(int rc)
    {
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            raise(err::EngineFailure, fmt::format("Reading the database file failed ({}).", sqlite3_errmsg(db_)));
    }

private:
    sqlite3* db_ = nullptr;
};

// Finalizes its statement when it leaves scope, including when a raise unwinds through a read
// loop.
struct Stmt {
    sqlite3_stmt* s;
    ~Stmt() { sqlite3_finalize(s); }
};

// SQLite identifier quoting: the name goes in double quotes with each inner quote doubled, so a"b
// becomes "a""b".
std::string sqliteQuote(const std::string& name)
{
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

Table describe(SqliteFile& db, const std::string& name)
{
    Table t;
    t.name = name;
    Stmt info{db.prepare("PRAGMA table_info(" + sqliteQuote(name) + ")")};
    int rc;
    while ((rc = sqlite3_step(info.s)) == SQLITE_ROW) {
        Field f;
        f.name = reinterpret_cast<const char*>(sqlite3_column_text(info.s, 1));
        const auto* decl = sqlite3_column_text(info.s, 2);
        // A field declared without a type has a null declared type; it becomes "" and so maps to
        // text.
        f.declared = decl ? reinterpret_cast<const char*>(decl) : "";
        f.type = serverType(f.declared);
        f.notNull = sqlite3_column_int(info.s, 3) != 0;
        f.keySeq = sqlite3_column_int(info.s, 5);
        t.fields.push_back(std::move(f));
    }
    db.check(rc);
    // Key fields are sorted by keySeq, so a key declared as PRIMARY KEY (B, A) comes out as B, A
    // whatever the column order.
    std::vector<const Field*> key;
    for (const Field& f : t.fields)
        if (f.keySeq > 0)
            key.push_back(&f);
    std::sort(key.begin(), key.end(), [](const Field* a, const Field* b) { return a->keySeq < b->keySeq; });
    for (const Field* f : key)
        t.key.push_back(f->name);
    // SQLite numbers rows itself through a single INTEGER key; the server does the same for an
    // identity column.
    if (key.size() == 1 && text::upper(text::trim(key[0]->declared)) == "INTEGER")
        for (Field& f : t.fields)
            f.identity = f.keySeq == 1;
    return t;
}

// Lists the file's own tables and leaves out SQLite's internal sqlite_ ones. The underscore is
// escaped because it is a LIKE wildcard, and ORDER BY rowid keeps the order of the sqlite_master
// rows.
std::vector<std::string> tableNames(SqliteFile& db)
{
    std::vector<std::string> out;
    Stmt s{db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                      "ORDER BY rowid")};
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.s, 0)));
    db.check(rc);
    return out;
}

// Take an INTEGER key Id and a field Name declared NVARCHAR(160). This gives CREATE TABLE
// qualified (Id integer GENERATED BY DEFAULT AS IDENTITY NOT NULL, Name varchar(160), PRIMARY KEY
// (Id)), with names as q quotes them.
std::string createSql(const std::string& qualified, const Table& t)
{
    std::string sql = "CREATE TABLE " + qualified + " (";
    for (std::size_t i = 0; i < t.fields.size(); ++i) {
        const Field& f = t.fields[i];
        // BY DEFAULT, unlike ALWAYS, lets the INSERTs of copyRows supply the loaded key values
        // themselves.
        sql += (i ? ", " : "") + q(f.name) + " " + (f.identity ? "integer GENERATED BY DEFAULT AS IDENTITY" : f.type.sql);
        if (f.notNull || f.identity)
            sql += " NOT NULL";
    }
    if (!t.key.empty()) {
        sql += ", PRIMARY KEY (";
        for (std::size_t i = 0; i < t.key.size(); ++i)
            sql += (i ? ", " : "") + q(t.key[i]);
        sql += ")";
    }
    return sql + ")";
}

// Sized by sqlite3_column_bytes, so embedded zero bytes are kept; a NULL gives an empty string.
std::string columnText(sqlite3_stmt* s, int i)
{
    const auto* p = sqlite3_column_text(s, i);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

// The value of column i of the current row, as the server's field of `kind` takes it; empty
// when it cannot be converted.
std::optional<Variant> convert(sqlite3_stmt* s, int i, Kind kind)
{
    // SQLite keeps a storage class per value, not per column, so one field can hold integers in
    // one row and text in another; each Kind below handles every storage class.
    const int storage = sqlite3_column_type(s, i);
    if (storage == SQLITE_NULL)
        return Variant::null();
    switch (kind) {
    case Kind::Boolean:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
            return Variant(sqlite3_column_double(s, i) != 0);
        // Text is accepted as TRUE/YES/1 or FALSE/NO/0 in any case and with surrounding spaces;
        // "Y" or "2" gives no value.
        if (const std::string t = text::upper(text::trim(columnText(s, i))); t == "TRUE" || t == "YES" || t == "1")
            return Variant(true);
        else if (t == "FALSE" || t == "NO" || t == "0")
            return Variant(false);
        return std::nullopt;
    case Kind::Integer:
        if (storage == SQLITE_INTEGER)
            return Variant(static_cast<std::int64_t>(sqlite3_column_int64(s, i)));
        if (storage == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(s, i);
            // A real is taken only when it has no fractional part and its size is below 9.2e18,
            // inside int64's range: 42.0 gives 42, 42.5 gives no value.
            if (d == std::floor(d) && std::fabs(d) < 9.2e18)
                return Variant(static_cast<std::int64_t>(d));
            return std::nullopt;
        }
        if (const auto n = numtext::parseInt64(text::trim(columnText(s, i))))
            return Variant(*n);
        return std::nullopt;
    case Kind::Double:
        if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
            return Variant(sqlite3_column_double(s, i));
        if (const auto d = numtext::parse(text::trim(columnText(s, i))))
            return Variant(*d);
        return std::nullopt;
    case Kind::Currency:
        // An integer is scaled by 10000 (7 becomes Currency{70000}). An Error raised while
        // building the Currency is caught, so the value counts as one that does not convert.
        try {
            if (storage == SQLITE_INTEGER)
                return Variant(Currency{sqlite3_column_int64(s, i) * 10000});
            if (storage == SQLITE_FLOAT)
                return Variant(Currency::fromDouble(sqlite3_column_double(s, i)));
            if (const auto d = numtext::parse(text::trim(columnText(s, i))))
                return Variant(Currency::fromDouble(*d));
        } catch (const Error&) {
        }
        return std::nullopt;
    case Kind::Numeric:
        // An integer stays int64 and a real stays double; neither is forced into the other's form.
        if (storage == SQLITE_INTEGER)
            return Variant(static_cast<std::int64_t>(sqlite3_column_int64(s, i)));
        if (storage == SQLITE_FLOAT)
            return Variant(sqlite3_column_double(s, i));
        if (const auto d = numtext::parse(text::trim(columnText(s, i))))
            return Variant(*d);
        return std::nullopt;
    case Kind::Timestamp:
    case Kind::Time:
        // A real is read as a Julian day and an integer as Unix seconds, the numeric date forms
        // SQLite's date functions use; text goes to Date::parse.
        if (storage == SQLITE_FLOAT)
            return Variant(Date::fromJulianDay(sqlite3_column_double(s, i)));
        if (storage == SQLITE_INTEGER)
            return Variant(Date::fromUnixTime(static_cast<double>(sqlite3_column_int64(s, i))));
        if (const auto d = Date::parse(text::trim(columnText(s, i))))
            return Variant(*d);
        return std::nullopt;
    case Kind::Bytes:
        // sqlite3_column_blob gives null for a zero-length blob, hence the empty fallback. A value
        // stored as text is passed on as its text bytes.
        if (storage == SQLITE_BLOB) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
            return Variant(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
        }
        return Variant(columnText(s, i));
    case Kind::Text:
        return Variant(columnText(s, i));
    }
    return std::nullopt;
}

// Reads every row, in key order when the table has a key, inserts the rows into qualified with
// multi-row INSERTs, and returns how many rows were read.
std::int64_t copyRows(SqliteFile& db, odbc::Connection& c, const std::string& qualified, const Table& t)
{
    std::string select;
    for (const Field& f : t.fields)
        select += (select.empty() ? "" : ", ") + sqliteQuote(f.name);
    std::string order;
    for (const auto& k : t.key)
        order += (order.empty() ? "" : ", ") + sqliteQuote(k);
    Stmt read{db.prepare(fmt::format("SELECT {} FROM {}{}", select, sqliteQuote(t.name),
                                     order.empty() ? std::string() : " ORDER BY " + order))};

    // Many rows to a statement: one round trip to the server per batch, not per row.
    const std::size_t n = t.fields.size();
    // With 7 fields, 20000 / 7 = 2857, clamped to 500; with 100 fields it is 200; with 30000
    // fields it is 1. A statement therefore carries at most about 20000 parameters, unless one row
    // alone has more.
    const std::size_t perBatch = std::clamp<std::size_t>(20000 / std::max<std::size_t>(n, 1), 1, 500);
    std::string columns, one;
    for (std::size_t i = 0; i < n; ++i) {
        columns += (i ? ", " : "") + q(t.fields[i].name);
        one += i ? ", ?" : "(?";
    }
    one += ")";
    // Builds INSERT ... VALUES (?, ?), (?, ?) with one group of placeholders per row.
    auto insertSql = [&](std::size_t rows) {
        std::string sql = "INSERT INTO " + qualified + " (" + columns + ") VALUES ";
        for (std::size_t r = 0; r < rows; ++r)
            sql += (r ? ", " : "") + one;
        return sql;
    };
    auto full = c.statement();
    // Full batches reuse this one prepared statement; only the last, shorter batch needs SQL text
    // of its own.
    full->prepare(insertSql(perBatch));
    std::vector<Variant> values;
    // One flag per parameter, parallel to values, set for bytea fields.
    std::vector<bool> binary;
    std::int64_t total = 0;
    std::size_t inBatch = 0;
    // Sends the buffered rows and empties the buffers. A count below perBatch happens only for the
    // final partial batch, which runs as a fresh statement sized to inBatch.
    auto flush = [&] {
        if (inBatch == 0)
            return;
        if (inBatch == perBatch) {
            full->execute(values, binary);
        } else {
            auto rest = c.statement();
            rest->run(insertSql(inBatch), values, binary);
        }
        values.clear();
        binary.clear();
        inBatch = 0;
    };
    int rc;
    while ((rc = sqlite3_step(read.s)) == SQLITE_ROW) {
        ++total;
        for (std::size_t i = 0; i < n; ++i) {
            const Field& f = t.fields[i];
            auto v = convert(read.s, static_cast<int>(i), f.type.kind);
            // A value that does not convert stops the copy with a ConversionError naming the row,
            // table, field and text; the raise leaves load before tx.commit().
            if (!v)
                raise(err::ConversionError,
                      fmt::format("Row {} of the table '{}' holds '{}' in the field '{}', which is no value of its "
                                  "type {} on the server; nothing was loaded.",
                                  total, t.name, columnText(read.s, static_cast<int>(i)), f.name, f.type.sql));
            values.push_back(std::move(*v));
            binary.push_back(f.type.kind == Kind::Bytes);
        }
        // Each batch goes out as soon as it fills, so at most perBatch rows are buffered.
        if (++inBatch == perBatch)
            flush();
    }
    db.check(rc);
    // Sends what is left; does nothing when the row count is zero or a multiple of perBatch.
    flush();
    return total;
}

} // namespace

// The order of the checks settles overlaps. BYTE, TINYINT, SMALLINT and INT2 are caught before the
// general INT test. INT is tested before the text and real tests, so "FLOATING POINT" becomes
// integer because it contains INT, as under SQLite's affinity rules. A missing argument reads as
// -1.
ServerType serverType(std::string_view declared)
{
    const auto [base, args] = splitType(declared);
    const auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : -1; };
    if (base == "BOOLEAN" || base == "BOOL" || base == "BIT" || base == "YESNO" || base == "LOGICAL")
        return {"boolean", Kind::Boolean};
    if (base == "DATETIME" || base == "TIMESTAMP" || base == "DATE" || base == "SMALLDATETIME")
        return {"timestamp", Kind::Timestamp};
    if (base == "TIME")
        return {"time", Kind::Time};
    if (base == "CURRENCY" || base == "MONEY")
        return {"numeric(19,4)", Kind::Currency};
    if (base == "SINGLE")
        return {"real", Kind::Double};
    if (base == "BYTE" || base == "TINYINT" || base == "SMALLINT" || base == "INT2")
        return {"smallint", Kind::Integer};
    if (has(base, "INT"))
        return {base == "BIGINT" || base == "INT8" || base == "UNSIGNED BIG INT" ? "bigint" : "integer", Kind::Integer};
    if (has(base, "CHAR") || has(base, "CLOB") || has(base, "TEXT") || base == "MEMO" || base == "STRING") {
        // Only a CHAR type with a length from 1 to 10485760 becomes varchar(n); "CHAR" alone,
        // "TEXT(50)" or a larger length give text.
        if (has(base, "CHAR") && arg(0) > 0 && arg(0) <= 10485760)
            return {fmt::format("varchar({})", arg(0)), Kind::Text};
        return {"text", Kind::Text};
    }
    if (has(base, "BLOB") || has(base, "BINARY") || base == "OLEOBJECT" || base == "BYTEA" || base == "IMAGE")
        return {"bytea", Kind::Bytes};
    if (has(base, "REAL") || has(base, "FLOA") || has(base, "DOUB"))
        return {"double precision", Kind::Double};
    if (base == "NUMERIC" || base == "DECIMAL") {
        const long p = arg(0), s = arg(1);
        // NUMERIC(10,2) gives numeric(10,2) read as Currency (scale 1..4, precision up to 19), and
        // DECIMAL(12,0) gives numeric(12,0) read as Integer (scale 0, precision up to 18).
        // NUMERIC(30,6) stays Numeric. NUMERIC without arguments fails the range test and becomes
        // plain numeric.
        if (p >= 1 && p <= 1000 && s >= 0 && s <= p) {
            const std::string sql = fmt::format("numeric({},{})", p, s);
            if (s >= 1 && s <= 4 && p <= 19)
                return {sql, Kind::Currency};
            return {sql, s == 0 && p <= 18 ? Kind::Integer : Kind::Numeric};
        }
        return {"numeric", Kind::Numeric};
    }
    // Unknown and empty declared types end here as text.
    return {"text", Kind::Text};
}

// Everything is read from the SQLite file before the transaction begins, so an unknown table or an
// unreadable structure raises before the server is touched.
std::vector<Loaded> load(const std::string& sqliteFile, const std::shared_ptr<odbc::Connection>& target,
                         const Options& options)
{
    SqliteFile db(sqliteFile);
    std::vector<std::string> names = tableNames(db);
    // Named tables are checked against the file first; they then replace the list and are copied
    // in the order given.
    if (!options.tables.empty()) {
        for (const auto& wanted : options.tables)
            if (std::find(names.begin(), names.end(), wanted) == names.end())
                raise(err::RecordSourceNotFound,
                      fmt::format("The database file '{}' has no table named '{}'.", sqliteFile, wanted));
        names = options.tables;
    }
    std::vector<Table> tables;
    for (const auto& name : names)
        tables.push_back(describe(db, name));

    std::vector<Loaded> out;
    odbc::Transaction tx(*target);
    // With a schema, each table is written as schema.table, both parts through q.
    const std::string prefix = options.schema.empty() ? std::string() : q(options.schema) + ".";
    for (const Table& t : tables) {
        const std::string qualified = prefix + q(t.name);
        // CASCADE also drops server objects that depend on the old table.
        if (options.replace)
            target->execute("DROP TABLE IF EXISTS " + qualified + " CASCADE");
        target->execute(createSql(qualified, t));
        const std::int64_t rows = copyRows(db, *target, qualified, t);
        // With false as its third argument, setval makes the next generated value exactly max + 1:
        // after keys up to 412 the next row gets 413, and an empty table starts at 1.
        for (const Field& f : t.fields)
            if (f.identity)
                // The next number the server gives follows the highest loaded.
                target->execute(fmt::format("SELECT setval(pg_get_serial_sequence(?, ?), "
                                            "COALESCE((SELECT max({}) FROM {}), 0) + 1, false)",
                                            q(f.name), qualified),
                                {Variant(qualified), Variant(f.name)});
        // progress runs after each table is copied but before the commit, so the counts it reports
        // are not committed yet.
        out.push_back({t.name, rows});
        if (options.progress)
            options.progress(t.name, rows);
    }
    // The only commit: every table is created and filled before it.
    tx.commit();
    return out;
}

// Reads the form with ordered_json so that keys keep their order in the copy, and writes the copy
// with two-space indentation.
void writeForm(const std::string& formIn, const std::string& formOut, const std::string& connect)
{
    std::ifstream in(formIn, std::ios::binary);
    if (!in)
        raise(err::FileNotFound, fmt::format("The form document '{}' cannot be read.", formIn));
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(in);
    } catch (const std::exception& e) {
        raise(err::InvalidArgument, fmt::format("The form document '{}' is no JSON document ({}).", formIn, e.what()));
    }
    int tables = 0;
    if (doc.contains("controls") && doc["controls"].is_array())
        for (auto& c : doc["controls"]) {
            // Non-object entries and controls of any other kind are copied unchanged.
            if (!c.is_object() || c.value("kind", "") != "Table")
                continue;
            auto& props = c["properties"];
            // A missing or non-object properties entry is replaced by an empty object before the
            // two keys are set.
            if (!props.is_object())
                props = nlohmann::ordered_json::object();
            props.erase("DatabaseName");
            props["Connect"] = connect;
            ++tables;
        }
    // The error comes before formOut is opened, so that file is neither created nor truncated.
    if (tables == 0)
        raise(err::InvalidArgument, fmt::format("The form document '{}' has no Table to connect.", formIn));
    std::ofstream out(formOut, std::ios::binary | std::ios::trunc);
    out << doc.dump(2) << '\n';
    // The stream state is checked only after writing, so a failed open and a failed write both
    // raise PathFileAccess.
    if (!out)
        raise(err::PathFileAccess, fmt::format("The form document '{}' cannot be written.", formOut));
}

} // namespace qvkm::pgload
