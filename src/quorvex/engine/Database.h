#pragma once
// An open database: the interface every backend implements (SqliteDatabase for a SQLite file,
// odbc::OdbcDatabase for a database server through ODBC). DBEngine chooses the backend by the
// connect string; callers hold a Database and never know which one they have. Statements
// given to OpenRecordset, CreateSnapshot and Execute are in the desktop dialect (SqlDialect)
// and are translated into the backend's SQL (dialect()) before the database sees them.
#include "quorvex/engine/KeyDigest.h"
#include "quorvex/engine/QueryDefs.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/RowReader.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/TableDefs.h"

#include <memory>
#include <string>

namespace qvkm {

class Database : public Object, public std::enable_shared_from_this<Database> {
public:
    ~Database() override;

    virtual const std::string& Name() const = 0;
    virtual const std::string& Connect() const = 0;
    virtual bool Updatable() const = 0;
    // The SQL the backend speaks: what desktop SQL is translated into.
    virtual SqlTarget dialect() const = 0;

    virtual std::shared_ptr<qvkm::TableDefs> TableDefs() = 0;
    virtual std::shared_ptr<qvkm::QueryDefs> QueryDefs() = 0;
    virtual std::shared_ptr<TableDef> CreateTableDef(const std::string& name = "") = 0;

    // source: a table or query name, or a SELECT. dbOpenDynaset gives a snapshot when the
    // source cannot be updated (joins, aggregates, DISTINCT, views, a server table without a
    // primary key).
    virtual std::shared_ptr<Recordset> OpenRecordset(const std::string& source, int type = dbOpenDynaset) = 0;
    virtual std::shared_ptr<Recordset> CreateSnapshot(const std::string& sql) = 0;
    // The rows of a SELECT read once from first to last, without copying them (RowReader);
    // close it before the database.
    virtual std::unique_ptr<RowReader> OpenForwardOnly(const std::string& sql) = 0;
    // Runs an action statement and returns the number of rows it changed (also kept in
    // RecordsAffected). A SELECT is refused (3065).
    virtual long Execute(const std::string& sql, int options = 0) = 0;
    long RecordsAffected() const { return recordsAffected_; }

    // The erase of the marked records: a DELETE (desktop dialect) of one table, in two steps
    // that tell the rows by their keys (KeyDigest). RowsToErase reads, without removing them,
    // the rows the statement would remove now. EraseRows removes them and gives the rows it
    // removed (RecordsAffected their number); the caller compares the two inside its
    // transaction and rolls back when they differ. Before it removes anything, EraseRows raises
    // 3200 (err::RelatedRecordsExist), naming the tables, when a row it would remove is still
    // referred to through a foreign key the database declares (by a row it does not remove
    // itself); nothing is removed then. A DELETE of more than one table, or a statement that is
    // no DELETE, raises 3219.
    virtual KeyDigest RowsToErase(const std::string& deleteSql) = 0;
    virtual KeyDigest EraseRows(const std::string& deleteSql) = 0;
    virtual void Close() = 0;

    // Transactions, nestable: an inner BeginTrans is a savepoint. CommitTrans keeps the
    // changes since the matching BeginTrans, Rollback undoes them; both raise 3034 without an
    // open transaction. After Rollback, table definitions fetched before it are stale.
    virtual void BeginTrans() = 0;
    virtual void CommitTrans() = 0;
    virtual void Rollback() = 0;
    int TransactionDepth() const { return transactionDepth_; }

protected:
    Database() = default;

    long recordsAffected_ = 0;
    int transactionDepth_ = 0;
};

} // namespace qvkm
