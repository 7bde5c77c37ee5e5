/*
 * Implements the catalog over one shared ODBC connection. It reads through the driver's catalog
 * result sets (tables, columns, primary keys) for the schema read once and cached, and writes
 * single statements built from quoted names and serverType's spellings. Each call that reaches the
 * server goes through connection() first, so it may reconnect a lost connection before it runs.
 * entries() is the base of every name lookup and is read afresh on each call; only the schema is
 * cached. changeColumn runs its rename and type change through atomically, so they succeed or fail
 * together.
 */
#include "quorvex/engine/odbc/OdbcCatalog.h"

#include "quorvex/engine/odbc/OdbcConnection.h"
#include "quorvex/engine/odbc/OdbcStatement.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <iterator>

namespace qvkm::odbc {

namespace {

// Every table, column and index name that goes into SQL text below passes through this, never raw.
std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

// Text and Memo: the target types for which changeColumn writes no USING clause and lets the
// server convert by assignment.
bool isTextType(int type) { return type == dbText || type == dbMemo; }
// The numeric desktop codes, for which changeColumn maps Yes/No to and from -1/0 instead of a
// plain cast.
bool isNumberType(int type)
{
    return type == dbByte || type == dbInteger || type == dbLong || type == dbCurrency || type == dbSingle ||
           type == dbDouble;
}

} // namespace

// Uses a fresh environment of its own, freed by the shared_ptr deleter on every return path; if
// that handle cannot be made, the list is empty. The first call fetches with SQL_FETCH_FIRST and
// each later one with SQL_FETCH_NEXT. The loop ends at the first call that does not succeed, which
// includes SQL_NO_DATA after the last entry.
std::vector<DataSource> dataSources()
{
    std::vector<DataSource> out;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return out;
    std::shared_ptr<void> freeEnv(env, [](void* h) { SQLFreeHandle(SQL_HANDLE_ENV, h); });
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        // The narrow call: unixODBC hands out odbc.ini's bytes (UTF-8) as they are, where the
        // wide one would widen them byte by byte.
        SQLCHAR name[SQL_MAX_DSN_LENGTH * 4 + 1] = {};
        SQLCHAR description[1024] = {};
        SQLSMALLINT nameLen = 0, descriptionLen = 0;
        const SQLRETURN rc = SQLDataSources(env, direction, name, static_cast<SQLSMALLINT>(sizeof name), &nameLen,
                                            description, static_cast<SQLSMALLINT>(sizeof description), &descriptionLen);
        if (!SQL_SUCCEEDED(rc))
            break;
        // The returned lengths are not used; text up to the first NUL is copied, so a name cut at
        // the buffer's end comes out cut.
        out.push_back({reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description)});
        direction = SQL_FETCH_NEXT;
    }
    return out;
}

// A null connection is refused here, so every later member can use conn_ without a check.
OdbcCatalog::OdbcCatalog(std::shared_ptr<Connection> c) : conn_(std::move(c))
{
    if (!conn_)
        raise(err::ObjectNotSet, "No connection was given.");
}

// checkUsable raises on a closed connection and reconnects a lost one, so callers get a live
// connection or an exception.
Connection& OdbcCatalog::connection() const
{
    conn_->checkUsable();
    return *conn_;
}

SqlTarget OdbcCatalog::target() const
{
    // Every server is written to in the quoted-name dialect; PostgreSQL is the one proven.
    return SqlTarget::PostgreSql;
}

// Example: (dbText, 30) gives VARCHAR(30), while (dbText, 0) or a negative size gives
// FieldType::defaultTextSize. Byte and Integer both become SMALLINT, which is why a Byte reads
// back as Integer. The size matters for no other code.
std::string OdbcCatalog::serverType(int type, int size)
{
    switch (type) {
    case dbBoolean: return "BOOLEAN";
    case dbByte: return "SMALLINT";
    case dbInteger: return "SMALLINT";
    case dbLong: return "INTEGER";
    case dbCurrency: return "NUMERIC(19,4)";
    case dbSingle: return "REAL";
    case dbDouble: return "DOUBLE PRECISION";
    case dbDate: return "TIMESTAMP";
    case dbText: return fmt::format("VARCHAR({})", size > 0 ? size : FieldType::defaultTextSize);
    case dbLongBinary: return "BYTEA";
    case dbMemo: return "TEXT";
    default: raise(err::InvalidFieldType, fmt::format("{} is not a field type code.", type));
    }
}

// Read once per catalog and cached even when it stays empty: on a server other than PostgreSQL, or
// when current_schema() gives NULL, schema_ stays "" and is not asked for again.
const std::string& OdbcCatalog::schema()
{
    if (!schemaRead_) {
        if (connection().server() == ServerKind::PostgreSql) {
            auto s = conn_->statement();
            s->run("SELECT current_schema()");
            if (s->fetch()) {
                const Variant v = s->value(0);
                if (!v.isNull())
                    schema_ = v.toString();
            }
            s->closeCursor();
        }
        schemaRead_ = true;
    }
    return schema_;
}

// The third result column is taken as the name and the fourth as the type. Only the type VIEW, in
// any case, marks a view; every other type the driver lists counts as a table.
std::vector<OdbcCatalog::Entry> OdbcCatalog::entries()
{
    const std::string& sch = schema();
    auto s = connection().statement();
    s->tables(sch);
    std::vector<Entry> out;
    while (s->fetch()) {
        Entry e;
        e.name = s->value(2).toString();
        e.view = text::equalsNoCase(s->value(3).toString(), "VIEW");
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> OdbcCatalog::relationNames()
{
    std::vector<std::string> out;
    for (auto& e : entries())
        out.push_back(std::move(e.name));
    return out;
}

std::vector<std::string> OdbcCatalog::tableNames()
{
    std::vector<std::string> out;
    for (auto& e : entries())
        if (!e.view)
            out.push_back(std::move(e.name));
    return out;
}

// Exact matches are searched first over the whole list, and a case-insensitive match only when
// none exists; views are skipped both times. Example: with tables "Orders" and "orders", asking
// for "orders" gives the exact one. Asking for "ORDERS" gives whichever comes first in driver
// order. *stored gets the server's spelling.
bool OdbcCatalog::tableExists(const std::string& name, std::string* stored)
{
    const auto all = entries();
    const Entry* found = nullptr;
    for (const auto& e : all)
        if (!e.view && e.name == name)
            found = &e;
    for (const auto& e : all)
        if (!found && !e.view && text::equalsNoCase(e.name, name))
            found = &e;
    if (found && stored)
        *stored = found->name;
    return found != nullptr;
}

// Unlike tableExists, this counts views too and ignores case throughout: with a view "Sales", the
// name "SALES" is taken.
bool OdbcCatalog::nameTaken(const std::string& name)
{
    for (const auto& e : entries())
        if (text::equalsNoCase(e.name, name))
            return true;
    return false;
}

// Reads the driver's columns result by position: name, SQL type, type name, size, digits and
// nullability. A NULL size or digit count reads as 0.
std::vector<CatalogColumn> OdbcCatalog::columns(const std::string& table)
{
    auto s = connection().statement();
    s->columnsOf(schema(), table);
    std::vector<CatalogColumn> out;
    while (s->fetch()) {
        // Read in column order: a driver may hand out each column once, left to right.
        CatalogColumn c;
        c.name = s->value(3).toString();
        const auto sqlType = static_cast<short>(s->value(4).toInt32());
        const std::string typeName = s->value(5).toString();
        const Variant size = s->value(6);
        const Variant digits = s->value(8);
        const Variant nullable = s->value(10);
        const auto columnSize = size.isNull() ? std::uint64_t{0} : static_cast<std::uint64_t>(size.toInt64());
        int code = typeCodeFor(sqlType, typeName, columnSize, digits.isNull() ? short{0} : static_cast<short>(digits.toInt32()));
        // PostgreSQL's text has no length, whatever size the driver reports for it.
        if (text::equalsNoCase(typeName, "text"))
            code = dbMemo;
        c.type.type = code;
        // Only Text keeps the reported length (VARCHAR(30) gives 30); every other code, a text
        // column turned into Memo above included, takes its fixed size.
        c.type.size = code == dbText ? static_cast<int>(columnSize) : FieldType::fixedSize(code);
        // Only an explicit SQL_NO_NULLS makes a field required; SQL_NULLABLE_UNKNOWN or a NULL
        // answer leaves it optional.
        c.required = !nullable.isNull() && nullable.toInt32() == SQL_NO_NULLS;
        out.push_back(std::move(c));
    }
    return out;
}

// Rows come in the driver's order, so pairing each name with its key sequence and sorting puts
// them in key order. Example: (2, "line") and (1, "order") give ["order", "line"].
std::vector<std::string> OdbcCatalog::primaryKey(const std::string& table)
{
    auto s = connection().statement();
    s->primaryKeys(table);
    std::vector<std::pair<int, std::string>> parts;
    while (s->fetch()) {
        std::string name = s->value(3).toString();
        const int seq = s->value(4).toInt32();
        parts.emplace_back(seq, std::move(name));
    }
    std::sort(parts.begin(), parts.end());
    std::vector<std::string> out;
    for (auto& [seq, name] : parts)
        out.push_back(std::move(name));
    return out;
}

// Inside a caller's transaction the statements join it, and the caller decides. Otherwise a
// Transaction of its own is begun. If a statement throws, tx leaves scope uncommitted and its
// destructor rolls back, so none of the statements stays applied.
void OdbcCatalog::atomically(const std::vector<std::string>& statements)
{
    auto& c = connection();
    if (c.inTransaction()) {
        for (const auto& sql : statements)
            c.execute(sql);
        return;
    }
    // PostgreSQL changes structure inside a transaction like data: all of it or nothing.
    Transaction tx(c);
    for (const auto& sql : statements)
        c.execute(sql);
    tx.commit();
}

void OdbcCatalog::createTable(const std::string& table, const std::vector<CatalogColumn>& columns)
{
    std::string sql = "CREATE TABLE " + q(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        sql += (i ? ", " : "") + q(c.name) + " " + serverType(c.type.type, c.type.size) + (c.required ? " NOT NULL" : "");
    }
    sql += ")";
    connection().execute(sql);
}

void OdbcCatalog::dropTable(const std::string& table) { connection().execute("DROP TABLE " + q(table)); }

// Example: renaming "Orders" to "orders" passes, since the only case-insensitive match is the
// table itself. Renaming "Orders" to "Items" while "items" exists raises ObjectExists naming
// 'items'.
void OdbcCatalog::renameTable(const std::string& from, const std::string& to)
{
    // A name differing from another table's only in case would make the two one for the forms.
    std::string other;
    if (tableExists(to, &other) && other != from)
        raise(err::ObjectExists, fmt::format("A table named '{}' exists already.", other));
    connection().execute(fmt::format("ALTER TABLE {} RENAME TO {}", q(from), q(to)));
}

void OdbcCatalog::addColumn(const std::string& table, const CatalogColumn& column)
{
    connection().execute(fmt::format("ALTER TABLE {} ADD COLUMN {} {}{}", q(table), q(column.name),
                                     serverType(column.type.type, column.type.size),
                                     column.required ? " NOT NULL" : ""));
}

void OdbcCatalog::renameColumn(const std::string& table, const std::string& from, const std::string& to)
{
    connection().execute(fmt::format("ALTER TABLE {} RENAME COLUMN {} TO {}", q(table), q(from), q(to)));
}

void OdbcCatalog::dropColumn(const std::string& table, const std::string& column)
{
    // The server drops the indexes on the column with it.
    connection().execute(fmt::format("ALTER TABLE {} DROP COLUMN {}", q(table), q(column)));
}

// An exact name wins over the first case-insensitive one, and stored keeps the server's spelling
// for the SQL. A requested rename comes first, so the type change names the column by its new
// name.
void OdbcCatalog::changeColumn(const std::string& table, const std::string& column, const std::string& newName,
                               int type, int size)
{
    int oldType = 0;
    std::string stored;
    for (const auto& c : columns(table))
        if (c.name == column || (stored.empty() && text::equalsNoCase(c.name, column))) {
            stored = c.name;
            oldType = c.type.type;
        }
    if (stored.empty())
        raise(err::ItemNotFound, fmt::format("The table '{}' has no field named '{}'.", table, column));
    const std::string target = serverType(type, size);
    std::vector<std::string> statements;
    std::string name = stored;
    if (!newName.empty() && newName != stored) {
        statements.push_back(fmt::format("ALTER TABLE {} RENAME COLUMN {} TO {}", q(table), q(stored), q(newName)));
        name = newName;
    }
    // Without USING the server converts as it assigns, which refuses a text that does not
    // fit the new length instead of cutting it; conversions it does not assign implicitly
    // are spelled out, Yes/No meaning -1/0 as in the desktop engine.
    std::string usingClause;
    // Example: Yes/No to Long gives USING CASE WHEN col THEN -1 ELSE 0 END, and Long to Double
    // gives USING col::DOUBLE PRECISION. Any change to Text or Memo, or a type kept the same,
    // gives no USING clause.
    if (oldType == dbBoolean && isNumberType(type))
        usingClause = fmt::format(" USING CASE WHEN {} THEN -1 ELSE 0 END", q(name));
    else if (isNumberType(oldType) && type == dbBoolean)
        usingClause = fmt::format(" USING {} <> 0", q(name));
    else if (!isTextType(type) && oldType != type)
        usingClause = fmt::format(" USING {}::{}", q(name), target);
    statements.push_back(fmt::format("ALTER TABLE {} ALTER COLUMN {} TYPE {}{}", q(table), q(name), target, usingClause));
    atomically(statements);
}

void OdbcCatalog::createNotNullIndex(const std::string& table, const std::string& column)
{
    auto& c = connection();
    if (c.server() != ServerKind::PostgreSql) {
        // Another server may not know partial indexes; the index only makes a probe faster,
        // so a server that refuses it keeps the table as it is.
        try {
            c.execute(fmt::format("CREATE INDEX {} ON {} ({}) WHERE {} IS NOT NULL", q(table + "_" + column + "_set"),
                                  q(table), q(column), q(column)));
        } catch (const Error&) {
        }
        return;
    }
    {
        // Any single-column index with a predicate on this column in the current schema counts as
        // present, so a repeated call adds no second index. The block ends this statement before
        // CREATE INDEX runs.
        auto s = c.statement();
        s->run("SELECT 1 FROM pg_index i JOIN pg_class t ON t.oid = i.indrelid "
               "JOIN pg_namespace n ON n.oid = t.relnamespace "
               "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = i.indkey[0] "
               "WHERE n.nspname = current_schema() AND t.relname = ? AND i.indnatts = 1 "
               "AND i.indpred IS NOT NULL AND a.attname = ?",
               {Variant(table), Variant(column)});
        const bool exists = s->fetch();
        s->closeCursor();
        if (exists)
            return;
    }
    // The server names the index itself, unique within the schema.
    c.execute(fmt::format("CREATE INDEX ON {} ({}) WHERE {} IS NOT NULL", q(table), q(column), q(column)));
}

// Counts values longer than size characters: with size 10, "abcdefghijk" (11) counts but
// "abcdefghij" does not. NULL values never count, since the comparison is not true for them.
std::int64_t OdbcCatalog::countLongerThan(const std::string& table, const std::string& column, int size)
{
    auto& c = connection();
    auto s = c.statement();
    // The column may not be a text yet (a number about to become one).
    const std::string length = c.server() == ServerKind::PostgreSql ? fmt::format("char_length(CAST({} AS TEXT))", q(column))
                                                                    : fmt::format("LENGTH({})", q(column));
    s->run(fmt::format("SELECT count(*) FROM {} WHERE {} > ?", q(table), length),
           {Variant(static_cast<std::int64_t>(size))});
    std::int64_t n = 0;
    if (s->fetch())
        n = s->value(0).toInt64();
    s->closeCursor();
    return n;
}

} // namespace qvkm::odbc
