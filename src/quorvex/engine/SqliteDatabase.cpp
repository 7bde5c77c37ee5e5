/*
 * Serves the engine's Database interface over one shared SqliteConnection, and every entry point
 * first passes through connection(), which raises once it is closed. Execute translates dialect
 * SQL, hands SELECT INTO to selectInto, runs other action statements, and refreshes the cached
 * TableDefs after structure changes. RowsToErase and EraseRows reduce the rows a DELETE targets to
 * a KeyDigest of their keys; EraseRows also checks declared foreign keys first and deletes under a
 * savepoint, checking its tally against SQLite's count. BeginTrans, CommitTrans and Rollback keep
 * a depth counter: the outer level maps to BEGIN IMMEDIATE, COMMIT and ROLLBACK, and inner levels
 * map to savepoints named by depth.
 */
#include "quorvex/engine/SqliteDatabase.h"

#include "quorvex/engine/SqliteRecordset.h"
#include "quorvex/engine/SqliteRowReader.h"

#include "quorvex/engine/DeleteTarget.h"
#include "quorvex/engine/EraseTally.h"
#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/ForeignKeys.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <cstring>
#include <filesystem>

namespace qvkm {

Database::~Database() = default;

namespace {

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

// Compiles the translated text only to learn whether it compiles. A syntax error whose byte offset
// lies within the recorded FROM range (inclusive) becomes a FROM-clause error, and every other
// error is rethrown unchanged. For example, with fromBegin 14 and fromEnd 30, an error at offset
// 20 raises FromClauseSyntaxError; fromBegin -1 means no FROM range is known.
void prepareChecked(SqliteConnection& c, const Translation& tr)
{
    try {
        c.prepare(tr.text.sql);
    } catch (const Error& e) {
        const int at = SqliteConnection::lastSyntaxErrorOffset();
        if (e.number() == err::SyntaxError && tr.fromBegin >= 0 && at >= tr.fromBegin && at <= tr.fromEnd)
            raise(err::FromClauseSyntaxError, "The FROM clause of the statement has a syntax error.");
        throw;
    }
}

} // namespace

SqliteDatabase::SqliteDatabase(std::shared_ptr<SqliteConnection> c, std::string name, std::string connect)
    : conn_(std::move(c)), name_(std::move(name)), connect_(std::move(connect))
{
}

SqliteDatabase::~SqliteDatabase() = default;

const std::shared_ptr<SqliteConnection>& SqliteDatabase::connection() const
{
    // Calling this first makes a method on a closed database raise ObjectClosed before any SQL
    // runs; CreateTableDef calls it for nothing else.
    if (!conn_->isOpen())
        raise(err::ObjectClosed, "The database was closed.");
    return conn_;
}

bool SqliteDatabase::Updatable() const { return !connection()->readOnly(); }

std::shared_ptr<qvkm::TableDefs> SqliteDatabase::TableDefs()
{
    // Built once and kept, so Execute and Rollback can refresh the same object a caller holds;
    // QueryDefs, by contrast, builds a new object on each call.
    if (!tableDefs_)
        tableDefs_ = std::make_shared<qvkm::TableDefs>(connection());
    return tableDefs_;
}

std::shared_ptr<qvkm::QueryDefs> SqliteDatabase::QueryDefs() { return std::make_shared<qvkm::QueryDefs>(connection()); }

std::shared_ptr<TableDef> SqliteDatabase::CreateTableDef(const std::string& name)
{
    connection();
    // An empty name skips the name check and reaches TableDef::create as it is.
    if (!name.empty())
        SqlDialect::checkName(name);
    return TableDef::create(name);
}

std::shared_ptr<Recordset> SqliteDatabase::OpenRecordset(const std::string& source, int type)
{
    const auto& c = connection();
    return SqliteRecordset::open(c, RecordSource::open(c, source, type), type);
}

std::shared_ptr<Recordset> SqliteDatabase::CreateSnapshot(const std::string& sql)
{
    return OpenRecordset(sql, dbOpenSnapshot);
}

std::unique_ptr<RowReader> SqliteDatabase::OpenForwardOnly(const std::string& sql)
{
    return std::make_unique<SqliteRowReader>(connection(), sql);
}

long SqliteDatabase::Execute(const std::string& sql, int /*options*/)
{
    const auto& c = connection();
    const Translation tr = SqlDialect::translate(sql);
    if (tr.kind == StatementKind::Select)
        raise(err::SelectNotExecutable, "A SELECT returns records; open it with OpenRecordset instead of Execute.");
    // Noted before the statement runs, so a statement that fails still moves the count.
    if (tr.kind != StatementKind::Insert)
        SqliteConnection::noteRemoval(); // deletes, updates, structure changes free values
    if (tr.kind == StatementKind::SelectInto) {
        recordsAffected_ = selectInto(tr.into);
    } else {
        // The text is compiled twice: here only to map a FROM-clause syntax error, then below to
        // run it.
        prepareChecked(*c, tr);
        if (tr.kind == StatementKind::Definition)
            c->clearCache();
        auto s = c->prepare(tr.text.sql);
        s->bindAll(tr.text.params);
        // Stepped to the end, discarding any rows, so the whole statement takes effect.
        while (s->step()) {
        }
        // A definition reports 0, because changes() would still carry the count of an earlier data
        // statement.
        recordsAffected_ = tr.kind == StatementKind::Definition ? 0 : c->changes();
    }
    // Refreshed only if TableDefs was ever asked for; otherwise there is nothing cached to go
    // stale.
    if (tableDefs_ && (tr.kind == StatementKind::Definition || tr.kind == StatementKind::SelectInto))
        tableDefs_->Refresh();
    return recordsAffected_;
}

namespace {

// How the rows of a table are told apart: by rowid, or by the primary key of a table without
// rowid (empty: the table does not exist, which the statement itself then reports).
std::vector<std::string> keyColumnsOf(SqliteConnection& c, const std::string& table)
{
    try {
        (void)c.prepare("SELECT rowid FROM " + q(table) + " LIMIT 0");
        return {"rowid"};
    } catch (const Error&) {
        // a table without rowid, or no table
    }
    std::vector<std::string> key;
    // pk > 0 ordered by pk gives the columns of a composite primary key in declared key order.
    auto s = c.prepare("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
    s->bindAll({SqlValue(table)});
    while (s->step())
        key.push_back(std::get<std::string>(s->column(0)));
    return key;
}

// rowid stays bare and other names are quoted; the qualifier prefixes each name. An empty key
// yields NULL, so the SELECT built from it still compiles and the statement itself reports the
// missing table.
std::string keyList(const std::vector<std::string>& key, const std::string& qualifier = {})
{
    std::string list;
    for (const auto& k : key)
        list += (list.empty() ? "" : ", ") + qualifier + (k == "rowid" ? k : q(k));
    return list.empty() ? "NULL" : list;
}

// The digest of the rows a statement gives, one key a row in its first columns.
KeyDigest digestOf(Statement& s, const std::vector<std::string>& key)
{
    KeyDigest d;
    // A rowid key is added as a plain integer, with no text built.
    const bool rowid = key.size() == 1 && key.front() == "rowid";
    while (s.step()) {
        if (rowid) {
            d.add(s.columnInt64(0));
            continue;
        }
        // Each value with its storage class and length before it, so that no two keys read alike.
        std::string text;
        for (int i = 0; i < static_cast<int>(key.size()); ++i) {
            const SqlValue v = s.column(i);
            std::string part;
            if (const auto* n = std::get_if<std::int64_t>(&v)) {
                part = std::to_string(*n);
            } else if (const auto* r = std::get_if<double>(&v)) {
                // A double is kept as its raw bytes, so no rounding from a text form can make two
                // keys equal.
                char bits[sizeof(double)];
                std::memcpy(bits, r, sizeof bits);
                part.assign(bits, sizeof bits);
            } else if (const auto* t = std::get_if<std::string>(&v)) {
                part = *t;
            } else if (const auto* b = std::get_if<Blob>(&v)) {
                part = b->bytes;
            }
            // The variant index tags the storage class, and the length prefix keeps joined parts
            // apart. For example, the key ("a:b", "c") and the key ("a", "b:c") build different
            // texts. A null contributes an empty part of length 0.
            text += std::to_string(v.index()) + ":" + std::to_string(part.size()) + ":" + part;
        }
        d.addText(text);
    }
    return d;
}

// Raises 3200 when a row the delete would remove is referred to, through a foreign key the
// file declares, by a row the delete does not remove: the referring tables and their fields
// are named, with the number of rows referred to.
void checkReferences(SqliteConnection& c, const DeleteTarget& d, const std::vector<std::string>& key)
{
    std::string parent;
    // The stored name, with its own letter case, is what foreignKeysTo and the counts below use.
    if (!c.tableExists(d.table, &parent))
        return;
    const std::vector<ForeignKey> keys = foreignKeysTo(c, parent);
    if (keys.empty())
        return;
    // One EXISTS a key: a row of the child whose columns equal the erased row's (a null in them
    // refers to nothing) and that is not itself among the rows erased.
    const auto referred = [&](const ForeignKey& fk, const std::string& erased) {
        SqlText e{"EXISTS (SELECT 1 FROM " + q(fk.child) + " AS qv_referrer WHERE ", {}};
        for (std::size_t i = 0; i < fk.childColumns.size(); ++i)
            e.append((i ? " AND " : "") + std::string("qv_referrer.") + q(fk.childColumns[i]) + " = " + erased + "." +
                     q(fk.parentColumns[i]));
        // For a table referring to itself, referring rows that the delete removes too are left
        // out, matched by key against the same FROM and WHERE (d.rest).
        if (text::equalsNoCase(fk.child, parent) && !key.empty()) {
            e.append(" AND (" + keyList(key, "qv_referrer.") + ") NOT IN (SELECT " + keyList(key));
            e.append(d.rest);
            e.append(")");
        }
        e.append(")");
        return e;
    };
    const auto countWhere = [&](const SqlText& condition) {
        // Counts the rows d.rest selects (the text after DELETE) that meet the condition. A table
        // without rowid is matched by its key columns instead of by rowid.
        SqlText sql{"SELECT count(*) FROM " + q(parent) + " AS qv_erased WHERE rowid IN (SELECT rowid", {}};
        if (key.size() != 1 || key.front() != "rowid")
            sql = SqlText{"SELECT count(*) FROM " + q(parent) + " AS qv_erased WHERE (" + keyList(key, "qv_erased.") +
                              ") IN (SELECT " + keyList(key),
                          {}};
        sql.append(d.rest);
        sql.append(") AND ");
        sql.append(condition);
        auto s = c.prepare(sql.sql);
        s->bindAll(sql.params);
        return s->step() ? s->columnInt64(0) : 0;
    };
    std::vector<const ForeignKey*> hits;
    SqlText any;
    std::int64_t count = 0;
    for (const ForeignKey& fk : keys) {
        const SqlText e = referred(fk, "qv_erased");
        const std::int64_t n = countWhere(e);
        if (n == 0)
            continue;
        hits.push_back(&fk);
        // With a single hit this count stands. With several, the recount below joins the
        // conditions with OR, so a row referred to through two keys counts once: keys hitting rows
        // {1,2} and {2,3} give 3, not 4.
        count = n;
        if (!any.empty())
            any.append(" OR ");
        any.append(e);
    }
    if (hits.empty())
        return;
    if (hits.size() > 1) {
        SqlText either{"(", {}};
        either.append(any);
        either.append(")");
        count = countWhere(either);
    }
    std::string by;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        std::string fields;
        for (const auto& f : hits[i]->childColumns)
            fields += (fields.empty() ? "" : ", ") + f;
        by += (i == 0 ? "" : i + 1 == hits.size() ? " and " : ", ") + ("table " + hits[i]->child + " (" + fields + ")");
    }
    raise(err::RelatedRecordsExist,
          fmt::format("{} of the deleted records {} referred to by {}; nothing was erased. Change or delete the "
                      "records that refer to {}, or recall {}, and erase again.",
                      count, count == 1 ? "is" : "are", by, count == 1 ? "it" : "them", count == 1 ? "it" : "them"));
}

} // namespace

// Builds the same digest EraseRows would return for the rows the delete matches now, but deletes
// nothing.
KeyDigest SqliteDatabase::RowsToErase(const std::string& deleteSql)
{
    auto& c = *connection();
    const DeleteTarget d = deleteTarget(SqlDialect::translate(deleteSql));
    const auto key = keyColumnsOf(c, d.table);
    SqlText sql{"SELECT " + keyList(key), {}};
    sql.append(d.rest);
    auto s = c.prepare(sql.sql);
    s->bindAll(sql.params);
    return digestOf(*s, key);
}

KeyDigest SqliteDatabase::EraseRows(const std::string& deleteSql)
{
    auto& c = *connection();
    const DeleteTarget d = deleteTarget(SqlDialect::translate(deleteSql));
    const auto key = keyColumnsOf(c, d.table);
    // Checked before noteRemoval and before any delete, so a RelatedRecordsExist error leaves the
    // rows and the removal count as they were.
    checkReferences(c, d, key);
    SqliteConnection::noteRemoval();
    const auto returning = [&] {
        SqlText sql{"DELETE", {}};
        sql.append(d.rest);
        sql.append(" RETURNING " + keyList(key));
        auto s = c.prepare(sql.sql);
        s->bindAll(sql.params);
        return digestOf(*s, key);
    };
    KeyDigest removed;
    if (key.size() != 1 || key.front() != "rowid") {
        // A table without rowid is deleted with RETURNING of its key columns, with no tally.
        removed = returning();
    } else {
        // The rows are told as the delete meets them (EraseTally): the condition stays as it is
        // for the query planner (an index on it serves), and is handed once more to the tally
        // with each row that meets it. Should the tally and SQLite's own count of the rows
        // removed ever differ, the delete is undone and done again with RETURNING.
        SqlText sql{"DELETE FROM " + q(d.table) + " WHERE ", {}};
        if (d.where.empty()) {
            // Without a WHERE clause every row is handed to the tally, with the condition 1.
            sql.append("qv_erase_tally(1, rowid)");
        } else {
            sql.append("(");
            sql.append(d.where);
            sql.append(") AND qv_erase_tally((");
            sql.append(d.where);
            sql.append("), rowid)");
        }
        // The savepoint lets the mismatch path and the error path undo only this delete, inside or
        // outside a transaction that is already open.
        c.exec("SAVEPOINT qv_erase");
        try {
            {
                // The tally lives only while this delete runs; its rows are copied into removed
                // before it goes.
                EraseTally tally;
                auto s = c.prepare(sql.sql);
                s->bindAll(sql.params);
                while (s->step()) {
                }
                removed = tally.rows;
            }
            // For example, tally 5 and changes 5 keeps the result; any other pair undoes the
            // delete and runs it again with RETURNING inside the same savepoint.
            if (removed.count != c.changes()) {
                c.exec("ROLLBACK TO qv_erase");
                removed = returning();
            }
            c.exec("RELEASE qv_erase");
        } catch (...) {
            // Undo and release are both attempted, and failures here are swallowed so that the
            // first error is the one rethrown.
            try {
                c.exec("ROLLBACK TO qv_erase");
                c.exec("RELEASE qv_erase");
            } catch (...) { // the error that ended the delete is the one to report
            }
            throw;
        }
    }
    recordsAffected_ = removed.count;
    return removed;
}

// SELECT <list> INTO target FROM source [IN 'file' ['connect']]: the new table gets the
// declared types of the source's columns (CREATE TABLE AS would lose them), then the rows.
long SqliteDatabase::selectInto(const SelectIntoParts& p)
{
    auto& c = *connection();
    // Accepts an empty connect string or "Access" (after trimming, in any letter case); any other
    // format raises FormatNotAvailable.
    if (!text::trim(p.connect).empty() && !text::equalsNoCase(text::trim(p.connect), "Access"))
        raise(err::FormatNotAvailable, fmt::format("The format '{}' cannot be read yet; only SQLite database files can.", p.connect));
    std::string schema = "main";
    bool attached = false;
    if (p.hasIn) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path parent = fs::path(p.file).parent_path();
        // The folder is checked before the file, so a missing folder reports FolderNotFound rather
        // than a missing file.
        if (!parent.empty() && !fs::is_directory(parent, ec))
            raise(err::FolderNotFound, fmt::format("The folder '{}' does not exist.", parent.string()));
        if (!fs::is_regular_file(p.file, ec))
            raise(err::DatabaseNotFound, fmt::format("The database file '{}' does not exist.", p.file));
        // The same file as this database is read through main, with no attach; if the comparison
        // fails (ec set), equivalent returns false and the file is attached.
        if (fs::equivalent(p.file, name_, ec)) {
            schema = "main";
        } else {
            auto a = c.prepare("ATTACH DATABASE ?1 AS qv_source");
            a->bindAll({p.file});
            a->step();
            schema = "qv_source";
            attached = true;
        }
    }
    // Detaches on every exit after a successful attach, including the raises below.
    struct Detach {
        SqliteConnection& c;
        bool on;
        ~Detach()
        {
            if (on) {
                try {
                    c.exec("DETACH DATABASE qv_source");
                } catch (...) { // detaching fails only while a statement still runs; none does
                }
            }
        }
    } detach{c, attached};

    SqlText select;
    if (p.hasIn || p.plainSource) {
        std::string stored;
        // The source is found in any letter case, and its stored name is what gets quoted into the
        // SELECT.
        auto s = c.prepare("SELECT name FROM " + schema + ".sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
        s->bindAll({p.source});
        if (!s->step())
            raise(err::RecordSourceNotFound, fmt::format("There is no table or query named '{}'.", p.source));
        stored = std::get<std::string>(s->column(0));
        select.append("SELECT ");
        select.append(p.list);
        select.append(" FROM " + schema + "." + q(stored));
        if (!p.rest.empty()) {
            select.append(" ");
            select.append(p.rest);
        }
    } else {
        select = p.select;
    }
    // Only this connection's own tables and views are checked for the target name.
    if (c.tableExists(p.target) || c.viewExists(p.target))
        raise(err::ObjectExists, fmt::format("A table or query named '{}' exists already.", p.target));
    std::string create = "CREATE TABLE " + q(p.target) + " (";
    {
        // Prepared only to read column names and declared types, never stepped. A computed column
        // has an empty declared type and is created without a type.
        auto s = c.prepare(select.sql);
        for (int i = 0; i < s->columnCount(); ++i) {
            const std::string decl = s->columnDeclType(i);
            create += (i ? ", " : "") + q(s->columnName(i)) + (decl.empty() ? "" : " " + FieldType::declarationSql(decl));
        }
    }
    create += ")";
    // The CREATE and the INSERT share one transaction, so a failed INSERT also takes the new table
    // away.
    Transaction t(c);
    c.exec(create);
    auto ins = c.prepare("INSERT INTO main." + q(p.target) + " " + select.sql);
    ins->bindAll(select.params);
    // A single step runs the whole INSERT ... SELECT.
    ins->step();
    const long n = c.changes();
    // The statement is freed before commit, so no statement of this connection is still open when
    // the transaction ends.
    ins.reset();
    t.commit();
    return n;
}

void SqliteDatabase::BeginTrans()
{
    auto& c = *connection();
    c.clearCache();
    // BEGIN IMMEDIATE takes the write lock at once, so a busy writer makes BeginTrans fail, not
    // some later write. Inner levels are savepoints: depth 1 makes qv_trans_1, depth 2 makes
    // qv_trans_2.
    if (transactionDepth_ == 0)
        c.exec("BEGIN IMMEDIATE");
    else
        c.exec(fmt::format("SAVEPOINT qv_trans_{}", transactionDepth_));
    ++transactionDepth_;
}

void SqliteDatabase::CommitTrans()
{
    if (transactionDepth_ == 0)
        raise(err::NoTransaction, "There is no transaction to commit; BeginTrans was not called.");
    auto& c = *connection();
    // The savepoint released is the one made at depth - 1. After two BeginTrans calls, depth is 2,
    // so this releases qv_trans_1. Depth drops only after the statement succeeds.
    if (transactionDepth_ == 1)
        c.exec("COMMIT");
    else
        c.exec(fmt::format("RELEASE qv_trans_{}", transactionDepth_ - 1));
    --transactionDepth_;
}

void SqliteDatabase::Rollback()
{
    if (transactionDepth_ == 0)
        raise(err::NoTransaction, "There is no transaction to roll back; BeginTrans was not called.");
    auto& c = *connection();
    SqliteConnection::noteRemoval(); // undone inserts free their values
    // Cached statements of dropped or renamed tables must not outlive the undo.
    c.clearCache();
    --transactionDepth_;
    if (transactionDepth_ == 0) {
        c.exec("ROLLBACK");
    } else {
        const std::string sp = fmt::format("qv_trans_{}", transactionDepth_);
        // ROLLBACK TO alone leaves the savepoint open, so it is released too, keeping depth and
        // savepoint names matched.
        c.exec("ROLLBACK TO " + sp);
        c.exec("RELEASE " + sp);
    }
    // Refreshed because the undo may have reverted table definitions.
    if (tableDefs_)
        tableDefs_->Refresh();
}

void SqliteDatabase::Close()
{
    // Forgets the transaction depth and the cached TableDefs, then closes; from then on every
    // method that calls connection() raises ObjectClosed.
    transactionDepth_ = 0;
    tableDefs_.reset();
    conn_->close();
}

} // namespace qvkm
