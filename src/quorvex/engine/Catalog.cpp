#include "quorvex/engine/Catalog.h"

#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/TableRebuild.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

namespace {

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

std::string declaration(const CatalogColumn& c, bool strict)
{
    return strict ? FieldType::strictDeclaredFor(c.type.type) : FieldType::declaredFor(c.type.type, c.type.size);
}

std::string columnDefinition(const CatalogColumn& c, bool strict = false)
{
    return q(c.name) + " " + declaration(c, strict) + (c.required ? " NOT NULL" : "");
}

// Runs f inside a savepoint: all of it or nothing, inside or outside the caller's transaction.
template <class F>
void atomically(SqliteConnection& c, const char* name, F&& f)
{
    c.exec(fmt::format("SAVEPOINT {}", name));
    try {
        f();
    } catch (...) {
        try {
            c.exec(fmt::format("ROLLBACK TO {}", name));
            c.exec(fmt::format("RELEASE {}", name));
        } catch (...) {
        }
        throw;
    }
    c.exec(fmt::format("RELEASE {}", name));
}

// SQLite's rename leaves the statistics of ANALYZE under the old name, where the renamed table
// no longer finds them and a later table of that name would. They follow the table, under the
// new names of its automatic indexes too (SQLite renames those as it renames the table).
// `from` is the name as stored.
void moveStatistics(SqliteConnection& c, const std::string& from, const std::string& to)
{
    bool moved = false;
    for (const char* stat : {"sqlite_stat1", "sqlite_stat3", "sqlite_stat4"}) {
        if (!c.tableExists(stat))
            continue;
        auto s = c.prepare(fmt::format("UPDATE {} SET tbl = ?2, idx = CASE WHEN idx LIKE 'sqlite\\_autoindex\\_%' "
                                       "ESCAPE '\\' THEN 'sqlite_autoindex_' || ?2 || substr(idx, length(?1) + 18) "
                                       "ELSE idx END WHERE tbl = ?1 COLLATE NOCASE",
                                       stat));
        s->bindAll({from, to});
        s->step();
        moved = moved || c.changes() > 0;
    }
    if (moved)
        c.exec("ANALYZE sqlite_master"); // this connection's planner reads them again
}

} // namespace

SqliteCatalog::SqliteCatalog(std::shared_ptr<SqliteConnection> c) : conn_(std::move(c)) {}

SqliteConnection& SqliteCatalog::connection() const
{
    if (!conn_ || !conn_->isOpen())
        raise(err::ObjectClosed, "The database was closed.");
    return *conn_;
}

std::vector<std::string> SqliteCatalog::tableNames()
{
    // sqlite_master lists itself nowhere; it is a table all the same.
    std::vector<std::string> names{"sqlite_master"};
    auto s = connection().prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    while (s->step())
        names.push_back(std::get<std::string>(s->column(0)));
    return names;
}

bool SqliteCatalog::tableExists(const std::string& name, std::string* stored)
{
    // SQLite's names are unique without regard to case: at most one can match.
    return connection().tableExists(name, stored);
}

bool SqliteCatalog::nameTaken(const std::string& name)
{
    return connection().tableExists(name) || connection().viewExists(name);
}

bool SqliteCatalog::isSystemTable(const std::string& name) const
{
    return text::upper(name).rfind("SQLITE_", 0) == 0;
}

std::vector<CatalogColumn> SqliteCatalog::columns(const std::string& table)
{
    std::vector<CatalogColumn> out;
    auto s = connection().prepare("SELECT name, type, \"notnull\" FROM pragma_table_info(?1)");
    s->bindAll({table});
    while (s->step()) {
        CatalogColumn c;
        c.name = std::get<std::string>(s->column(0));
        c.type = FieldType::fromDeclared(std::get<std::string>(s->column(1)));
        c.required = s->columnInt64(2) != 0;
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> SqliteCatalog::primaryKey(const std::string& table)
{
    std::vector<std::string> out;
    auto s = connection().prepare("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
    s->bindAll({table});
    while (s->step())
        out.push_back(std::get<std::string>(s->column(0)));
    return out;
}

void SqliteCatalog::createTable(const std::string& table, const std::vector<CatalogColumn>& columns)
{
    std::string sql = "CREATE TABLE " + q(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + columnDefinition(columns[i]);
    sql += ")";
    connection().exec(sql);
}

void SqliteCatalog::dropTable(const std::string& table)
{
    auto& c = connection();
    c.clearCache();
    c.exec("DROP TABLE " + q(table));
}

void SqliteCatalog::renameTable(const std::string& from, const std::string& to)
{
    auto& c = connection();
    std::string stored = from;
    c.tableExists(from, &stored);
    c.clearCache();
    atomically(c, "qv_rename_table", [&] {
        c.exec(fmt::format("ALTER TABLE {} RENAME TO {}", q(from), q(to)));
        moveStatistics(c, stored, to);
    });
}

void SqliteCatalog::takeNameOf(const std::string& from, const std::string& to)
{
    auto& c = connection();
    c.clearCache();
    // The legacy rename neither checks nor rewrites the stored queries.
    bool legacy = false;
    {
        auto s = c.prepare("PRAGMA legacy_alter_table");
        legacy = s->step() && s->columnInt64(0) != 0;
    }
    std::string stored = from;
    c.tableExists(from, &stored);
    c.exec("PRAGMA legacy_alter_table=ON");
    try {
        atomically(c, "qv_take_name", [&] {
            c.exec(fmt::format("ALTER TABLE {} RENAME TO {}", q(from), q(to)));
            moveStatistics(c, stored, to);
        });
    } catch (...) {
        if (!legacy)
            c.exec("PRAGMA legacy_alter_table=OFF");
        throw;
    }
    if (!legacy)
        c.exec("PRAGMA legacy_alter_table=OFF");
}

void SqliteCatalog::addColumn(const std::string& table, const CatalogColumn& column)
{
    auto& c = connection();
    const std::string definition = columnDefinition(column, isStrict(table));
    c.clearCache();
    c.exec("ALTER TABLE " + q(table) + " ADD COLUMN " + definition);
}

bool SqliteCatalog::isStrict(const std::string& table)
{
    auto& c = connection();
    std::string stored;
    if (!c.tableExists(table, &stored))
        return false;
    try {
        auto s = c.prepare("SELECT strict FROM pragma_table_list(?1) WHERE schema = 'main'");
        s->bindAll({stored});
        return s->step() && s->columnInt64(0) != 0;
    } catch (const Error&) {
        return false; // a SQLite before STRICT tables (3.37), which could not read one either
    }
}

void SqliteCatalog::renameColumn(const std::string& table, const std::string& from, const std::string& to)
{
    auto& c = connection();
    c.clearCache();
    c.exec(fmt::format("ALTER TABLE {} RENAME COLUMN {} TO {}", q(table), q(from), TableRebuild::nameForSql(to)));
}

void SqliteCatalog::dropColumn(const std::string& table, const std::string& column)
{
    auto& c = connection();
    c.clearCache();
    // SQLite refuses to drop an indexed column. An index on this column alone (such as the
    // one on the deletion mark) exists only for it and goes with it; an index that also
    // covers other columns still makes SQLite refuse.
    std::vector<std::string> own;
    {
        auto s = c.prepare("SELECT l.name FROM pragma_index_list(?1) AS l WHERE l.origin = 'c' "
                           "AND (SELECT count(*) FROM pragma_index_xinfo(l.name) AS x WHERE x.key = 1) = 1 "
                           "AND (SELECT x.name FROM pragma_index_xinfo(l.name) AS x WHERE x.key = 1) = ?2 "
                           "COLLATE NOCASE");
        s->bindAll({table, column});
        while (s->step())
            own.push_back(std::get<std::string>(s->column(0)));
    }
    atomically(c, "qv_drop_column", [&] {
        for (const auto& index : own)
            c.exec("DROP INDEX " + q(index));
        c.exec(fmt::format("ALTER TABLE {} DROP COLUMN {}", q(table), q(column)));
    });
}

void SqliteCatalog::changeColumn(const std::string& table, const std::string& column, const std::string& newName,
                                 int type, int size)
{
    const CatalogColumn wanted{column, {type, size}, false};
    TableRebuild::changeColumn(connection(), table, column, newName, declaration(wanted, isStrict(table)));
}

void SqliteCatalog::createNotNullIndex(const std::string& table, const std::string& column)
{
    auto& c = connection();
    {
        // An index of this very shape may exist (made by an earlier page, or by hand).
        auto s = c.prepare("SELECT 1 FROM pragma_index_list(?1) AS l WHERE l.partial = 1 "
                           "AND (SELECT count(*) FROM pragma_index_xinfo(l.name) AS x WHERE x.key = 1) = 1 "
                           "AND (SELECT x.name FROM pragma_index_xinfo(l.name) AS x WHERE x.key = 1) = ?2 "
                           "COLLATE NOCASE");
        s->bindAll({table, column});
        if (s->step())
            return;
    }
    // Index names share one name space with the tables; pick one nothing has.
    std::string base = table + "_" + column + "_set";
    std::string name = base;
    auto taken = [&](const std::string& n) {
        auto s = c.prepare("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE");
        s->bindAll({n});
        return s->step();
    };
    for (int n = 2; taken(name); ++n)
        name = fmt::format("{}{}", base, n);
    c.clearCache();
    c.exec(fmt::format("CREATE INDEX {} ON {} ({}) WHERE {} IS NOT NULL", q(name), q(table), q(column), q(column)));
}

std::int64_t SqliteCatalog::countLongerThan(const std::string& table, const std::string& column, int size)
{
    auto s = connection().prepare(
        fmt::format("SELECT count(*) FROM {} WHERE length({}) > ?1", q(table), q(column)));
    s->bindAll({static_cast<std::int64_t>(size)});
    return s->step() ? s->columnInt64(0) : 0;
}

void SqliteCatalog::checkNotInUse(const std::string& table) { TableUse::checkNotInUse(connection().path(), table); }

} // namespace qvkm
