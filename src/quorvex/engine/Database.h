#pragma once
// An open database. Statements given to OpenRecordset, CreateSnapshot and Execute are in the
// desktop dialect (SqlDialect) and are translated before SQLite sees them.
#include "quorvex/engine/QueryDefs.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/RowReader.h"
#include "quorvex/engine/TableDefs.h"

#include <memory>
#include <string>

namespace qvkm {

class SqliteConnection;

class Database : public Object, public std::enable_shared_from_this<Database> {
public:
    Database(std::shared_ptr<SqliteConnection> c, std::string name, std::string connect);
    ~Database() override;

    const std::string& Name() const { return name_; }
    const std::string& Connect() const { return connect_; }
    bool Updatable() const;

    std::shared_ptr<qvkm::TableDefs> TableDefs();
    std::shared_ptr<qvkm::QueryDefs> QueryDefs();
    std::shared_ptr<TableDef> CreateTableDef(const std::string& name = "");

    // source: a table or query name, or a SELECT. dbOpenDynaset gives a snapshot when the
    // source cannot be updated (joins, aggregates, DISTINCT, views).
    std::shared_ptr<Recordset> OpenRecordset(const std::string& source, int type = dbOpenDynaset);
    std::shared_ptr<Recordset> CreateSnapshot(const std::string& sql);
    // The rows of a SELECT read once from first to last, without copying them (RowReader);
    // close it before the database.
    std::unique_ptr<RowReader> OpenForwardOnly(const std::string& sql);
    // Runs an action statement and returns the number of rows it changed (also kept in
    // RecordsAffected). A SELECT is refused (3065). SELECT ... INTO t FROM s [IN 'file']
    // creates t with s's column definitions and copies the rows; a connect string after the
    // file names another format (3170).
    long Execute(const std::string& sql, int options = 0);
    long RecordsAffected() const { return recordsAffected_; }
    void Close();

    // Transactions, nestable. The outermost BeginTrans takes the write lock at once (another
    // writer waits for it, or this one waits up to the busy timeout); an inner one is a
    // savepoint. CommitTrans keeps the changes since the matching BeginTrans, Rollback undoes
    // them; both raise 3034 without an open transaction. Structure changes (tables created,
    // deleted, renamed, fields added) take part. A SELECT ... INTO cannot run inside one.
    // After Rollback, table definitions fetched before it are stale: fetch them again.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int TransactionDepth() const { return transactionDepth_; }

    // Engine internals.
    const std::shared_ptr<SqliteConnection>& connection() const;

private:
    long selectInto(const SelectIntoParts& p);

    std::shared_ptr<SqliteConnection> conn_;
    std::string name_;
    std::string connect_;
    std::shared_ptr<qvkm::TableDefs> tableDefs_;
    long recordsAffected_ = 0;
    int transactionDepth_ = 0;
};

} // namespace qvkm
