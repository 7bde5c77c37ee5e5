/*
 * Serves database calls over one ODBC Connection. Each call that needs the server first goes
 * through connection(), which raises on a closed connection and reconnects a lost one, then
 * translates the caller's SQL for PostgreSQL with the name resolver of names_ and runs it on a new
 * Statement. OdbcRowReader streams a SELECT forward, while RowsToErase and EraseRows reduce the
 * primary keys of the rows a DELETE reaches to a KeyDigest. BeginTrans, CommitTrans and Rollback
 * nest transactions: the outermost level is the connection's own transaction, each deeper level a
 * savepoint qv_trans_N, where N is the depth before it was opened.
 */
#include "quorvex/engine/odbc/OdbcDatabase.h"

#include "quorvex/engine/DeleteTarget.h"
#include "quorvex/engine/odbc/OdbcCatalog.h"
#include "quorvex/engine/odbc/OdbcRecordset.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm::odbc {

namespace {

// The rows of a SELECT from first to last, each row's values read once as it is reached.
class OdbcRowReader final : public RowReader {
public:
    // The statement is prepared and run here, so a faulty SELECT raises when the reader is made
    // rather than at the first next(); count_ is fixed from the result's columns.
    OdbcRowReader(std::shared_ptr<Connection> c, const SqlText& select) : stmt_(c->statement())
    {
        stmt_->prepare(select.sql);
        stmt_->execute(select.params);
        count_ = static_cast<int>(stmt_->columns().size());
    }
    bool next() override
    {
        // Cleared first, so that after the last row or after close() value() raises
        // NoCurrentRecord instead of returning the previous row.
        row_.clear();
        // stmt_ is null after close(), so next() then returns false.
        if (!stmt_ || !stmt_->fetch())
            return false;
        // Every column is copied as the row is reached, so value() can ask for any column, in any
        // order, any number of times.
        for (int i = 0; i < count_; ++i)
            row_.push_back(stmt_->value(static_cast<std::size_t>(i)));
        return true;
    }
    int fieldCount() const override { return count_; }
    Variant value(int i) const override
    {
        if (row_.empty())
            raise(err::NoCurrentRecord, "There is no current row; call next first.");
        if (i < 0 || i >= count_)
            raise(err::ItemNotFound, fmt::format("There is no field number {}.", i));
        return row_[static_cast<std::size_t>(i)];
    }
    void close() override
    {
        if (stmt_)
            stmt_->closeCursor();
        stmt_.reset();
        row_.clear();
    }

private:
    std::unique_ptr<Statement> stmt_;
    int count_ = 0;
    std::vector<Variant> row_;
};

} // namespace

OdbcDatabase::OdbcDatabase(std::shared_ptr<Connection> c, std::string name, std::string connect, bool readOnly)
    : conn_(std::move(c)), name_(std::move(name)), connect_(std::move(connect)), readOnly_(readOnly),
      names_(std::make_shared<StoredNames>(conn_))
{
}

OdbcDatabase::~OdbcDatabase() = default;

// Every method that needs the server starts here, so a closed connection raises 3420 and a lost
// one is reconnected before any SQL is sent.
const std::shared_ptr<Connection>& OdbcDatabase::connection() const
{
    conn_->checkUsable(); // 3420 closed; lost: connects again, or 3151
    return conn_;
}

bool OdbcDatabase::Updatable() const
{
    if (!conn_->isOpen()) // asks nothing of the server: answered while the connection is lost too
        raise(err::ObjectClosed, "The connection to the database server was closed.");
    return !readOnly_;
}

// The server's tables through its catalog. Names the structure pages change are read again
// by the translations (StoredNames), so a renamed field is found by its new name.
std::shared_ptr<qvkm::TableDefs> OdbcDatabase::TableDefs()
{
    const auto& c = connection();
    // Names are forgotten on every call so that the translations read them again; the TableDefs
    // object itself is built once and then reused.
    names_->forget();
    if (!tableDefs_)
        tableDefs_ = std::make_shared<qvkm::TableDefs>(std::make_shared<OdbcCatalog>(c));
    return tableDefs_;
}

std::shared_ptr<qvkm::QueryDefs> OdbcDatabase::QueryDefs()
{
    // Copied rather than bound by reference, so the lambda holds its own shared_ptr and the
    // connection stays alive for as long as QueryDefs keeps the lambda.
    const auto c = connection();
    return std::make_shared<qvkm::QueryDefs>([c] {
        std::vector<std::pair<std::string, std::string>> views;
        auto st = c->statement();
        // Only the views of the current schema are listed; a null definition becomes an empty
        // text.
        st->run("SELECT table_name, view_definition FROM information_schema.views "
                "WHERE table_schema = current_schema() ORDER BY table_name");
        while (st->fetch()) {
            std::string name = st->value(0).toString();
            const Variant sql = st->value(1);
            views.emplace_back(std::move(name), sql.isNull() ? std::string() : sql.toString());
        }
        return views;
    });
}

std::shared_ptr<TableDef> OdbcDatabase::CreateTableDef(const std::string& name)
{
    connection();
    // An empty name is not checked.
    if (!name.empty())
        SqlDialect::checkName(name, SqlTarget::PostgreSql);
    return TableDef::create(name);
}

std::shared_ptr<Recordset> OdbcDatabase::OpenRecordset(const std::string& source, int type)
{
    return OdbcRecordset::open(connection(), source, type, readOnly_, names_);
}

std::shared_ptr<Recordset> OdbcDatabase::CreateSnapshot(const std::string& sql)
{
    return OpenRecordset(sql, dbOpenSnapshot);
}

std::unique_ptr<RowReader> OdbcDatabase::OpenForwardOnly(const std::string& sql)
{
    const auto& c = connection();
    const Translation tr = SqlDialect::translate(sql, SqlTarget::PostgreSql, names_->resolver());
    // Only a statement translated as a SELECT may be streamed; any other kind is refused before
    // anything is sent.
    if (tr.kind != StatementKind::Select)
        raise(err::InvalidOperation, "The statement returns no records; run it with Execute.");
    return std::make_unique<OdbcRowReader>(c, tr.text);
}

long OdbcDatabase::Execute(const std::string& sql, int /*options*/)
{
    const auto& c = connection();
    const Translation tr = SqlDialect::translate(sql, SqlTarget::PostgreSql, names_->resolver());
    // The kind checks come before the read-only check, so a read-only database still reports a
    // misplaced SELECT as such.
    if (tr.kind == StatementKind::Select)
        raise(err::SelectNotExecutable, "A SELECT returns records; open it with OpenRecordset instead of Execute.");
    if (tr.kind == StatementKind::SelectInto)
        raise(err::FormatNotAvailable, "SELECT ... INTO copies between database files; on a database server "
                                       "create the table and use INSERT INTO ... SELECT.");
    if (readOnly_)
        raise(err::ReadOnlyDatabase, "The database was opened read-only; it cannot be changed.");
    auto st = c->statement();
    st->prepare(tr.text.sql);
    st->execute(tr.text.params);
    // A definition statement can change tables or fields, so the stored names are read again at
    // the next translation.
    if (tr.kind == StatementKind::Definition)
        names_->forget();
    // A definition reports 0 rows, and a row count the driver does not give (-1) is also stored as
    // 0.
    const std::int64_t n = tr.kind == StatementKind::Definition ? 0 : st->rowCount();
    recordsAffected_ = n < 0 ? 0 : static_cast<long>(n);
    return recordsAffected_;
}

namespace {

// The primary key's columns of the erased table, quoted for the server, as one list.
std::string keyListOf(const std::shared_ptr<Connection>& c, const std::string& table)
{
    // Without a primary key the erased rows cannot be named, so the erase is refused. A key (id,
    // part) becomes the quoted identifiers joined by ", ".
    const auto key = OdbcCatalog(c).primaryKey(table);
    if (key.empty())
        raise(err::ReadOnlyDatabase, "The table " + table + " has no primary key; its records cannot be erased.");
    std::string list;
    for (const auto& k : key)
        list += (list.empty() ? "" : ", ") + SqlDialect::quoteIdentifier(k);
    return list;
}

// The digest of the keys a statement gives, in its first `columns` columns.
KeyDigest digestOf(Statement& st)
{
    KeyDigest d;
    // The width is taken from the result's columns, which the callers build from the key list
    // alone.
    const std::size_t columns = st.columns().size();
    while (st.fetch()) {
        std::string key;
        for (std::size_t i = 0; i < columns; ++i) {
            const Variant v = st.value(i);
            const std::string part = v.isNull() ? std::string() : v.toString();
            // Each part is tagged and length-prefixed: NULL gives "N0:", "ab" gives "V2:ab". This
            // keeps NULL apart from "" ("V0:") and ("a","bc") apart from ("ab","c").
            key += std::string(v.isNull() ? "N" : "V") + std::to_string(part.size()) + ":" + part;
        }
        d.addText(key);
    }
    st.closeCursor();
    return d;
}

} // namespace

KeyDigest OdbcDatabase::RowsToErase(const std::string& deleteSql)
{
    const auto& c = connection();
    // d.rest follows the key list here and DELETE in EraseRows, so this SELECT reaches the same
    // rows the DELETE would; reading changes nothing, so no read-only check applies.
    const DeleteTarget d = deleteTarget(SqlDialect::translate(deleteSql, SqlTarget::PostgreSql, names_->resolver()));
    SqlText sql{"SELECT " + keyListOf(c, d.table), {}};
    sql.append(d.rest);
    auto st = c->statement();
    st->prepare(sql.sql);
    st->execute(sql.params);
    return digestOf(*st);
}

KeyDigest OdbcDatabase::EraseRows(const std::string& deleteSql)
{
    // Checked before connection(), so a read-only database refuses without reaching the server.
    if (readOnly_)
        raise(err::ReadOnlyDatabase, "The database was opened read-only; it cannot be changed.");
    const auto& c = connection();
    const DeleteTarget d = deleteTarget(SqlDialect::translate(deleteSql, SqlTarget::PostgreSql, names_->resolver()));
    const std::string keys = keyListOf(c, d.table);
    try {
        KeyDigest removed;
        // On PostgreSQL one statement deletes the rows and returns their keys, so the digest
        // matches exactly what was removed.
        if (c->server() == ServerKind::PostgreSql) {
            SqlText sql{"DELETE", {}};
            sql.append(d.rest);
            sql.append(" RETURNING " + keys);
            auto st = c->statement();
            st->prepare(sql.sql);
            st->execute(sql.params);
            removed = digestOf(*st);
        } else {
            // A driver that returns no rows from RETURNING: the rows are read, then deleted, in
            // the caller's transaction; a delete of another number of rows is told as such.
            removed = RowsToErase(deleteSql);
            SqlText sql{"DELETE", {}};
            sql.append(d.rest);
            auto st = c->statement();
            st->prepare(sql.sql);
            st->execute(sql.params);
            // When the counts differ (3 read, 2 deleted, or -1 when the driver gives no count),
            // the digest is replaced by KeyDigest{n, 0}, so the read keys are not passed off as
            // the deleted ones.
            if (const std::int64_t n = st->rowCount(); n != removed.count)
                removed = KeyDigest{static_cast<long>(n), 0};
        }
        recordsAffected_ = removed.count;
        return removed;
    } catch (Error& e) {
        // Only a refusal because other rows refer to the deleted ones is rewritten; every other
        // error passes on unchanged.
        if (e.number() != err::RelatedRecordRequired)
            throw;
        // The server names the referring table last: ... on table "track".
        std::string by = "another table";
        const std::string& m = e.description();
        // The message's last occurrence is used: in '... on table "track"' the name starts 10
        // characters after "on", and by becomes "table track".
        if (const auto at = m.rfind("on table \""); at != std::string::npos) {
            const auto end = m.find('"', at + 10);
            if (end != std::string::npos)
                by = "table " + m.substr(at + 10, end - at - 10);
        }
        raise(err::RelatedRecordsExist, "Deleted records are referred to by " + by +
                                            "; nothing was erased. Change or delete the records that refer to them, "
                                            "or recall them, and erase again.");
    }
}

void OdbcDatabase::BeginTrans()
{
    // At depth 0 the connection begins; at depth 1 a savepoint qv_trans_1 is made and the depth
    // becomes 2.
    auto& c = *connection();
    if (transactionDepth_ == 0)
        c.begin();
    else
        c.execute(fmt::format("SAVEPOINT qv_trans_{}", transactionDepth_));
    ++transactionDepth_;
}

void OdbcDatabase::CommitTrans()
{
    if (transactionDepth_ == 0)
        raise(err::NoTransaction, "There is no transaction to commit; BeginTrans was not called.");
    // Checked before connection(), which would raise 3151 for the open lost transaction without
    // bringing the depth down.
    if (conn_->transactionLost()) {
        // The server undid the whole transaction with the lost session: no level of it can be
        // reported as saved. Each level is ended; the outermost ends the connection's record.
        if (--transactionDepth_ == 0)
            conn_->commit(); // raises 3151
        conn_->raiseLost("the server undid the open transaction; nothing of it was saved");
    }
    auto& c = *connection();
    if (transactionDepth_ == 1) {
        transactionDepth_ = 0; // a failed commit has ended the transaction too
        c.commit();
        return;
    }
    // At depth 2 this releases qv_trans_1, the savepoint BeginTrans made at depth 1. The depth
    // falls only once the release succeeds.
    c.execute(fmt::format("RELEASE SAVEPOINT qv_trans_{}", transactionDepth_ - 1));
    --transactionDepth_;
}

void OdbcDatabase::Rollback()
{
    if (transactionDepth_ == 0)
        raise(err::NoTransaction, "There is no transaction to roll back; BeginTrans was not called.");
    // Checked before connection() for the same reason as in CommitTrans.
    if (conn_->transactionLost()) {
        // Undone already by the server; the outermost level ends the lost transaction.
        if (--transactionDepth_ == 0)
            conn_->rollback();
        return;
    }
    auto& c = *connection();
    // Lowered before any SQL runs, so a failed ROLLBACK TO still ends this level. At depth 2 this
    // rolls back to qv_trans_1 and releases it, leaving the outer transaction open.
    --transactionDepth_;
    if (transactionDepth_ == 0) {
        c.rollback();
        return;
    }
    const std::string sp = fmt::format("qv_trans_{}", transactionDepth_);
    c.execute("ROLLBACK TO SAVEPOINT " + sp);
    c.clearTransactionFailure(); // what failed since the savepoint is undone with it
    c.execute("RELEASE SAVEPOINT " + sp);
}

void OdbcDatabase::Close()
{
    // The depth is dropped, so a BeginTrans after a later open starts at the outermost level.
    transactionDepth_ = 0;
    conn_->close();
}

} // namespace qvkm::odbc
