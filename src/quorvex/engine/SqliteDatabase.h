#pragma once
// A SQLite database file (see Database.h for the contract). Statements in the desktop dialect
// are translated into SQLite SQL.
#include "quorvex/engine/Database.h"

#include <memory>
#include <string>

namespace qvkm {

class SqliteConnection;

class SqliteDatabase final : public Database {
public:
    SqliteDatabase(std::shared_ptr<SqliteConnection> c, std::string name, std::string connect);
    ~SqliteDatabase() override;

    const std::string& Name() const override { return name_; }
    const std::string& Connect() const override { return connect_; }
    bool Updatable() const override;
    SqlTarget dialect() const override { return SqlTarget::Sqlite; }

    std::shared_ptr<qvkm::TableDefs> TableDefs() override;
    std::shared_ptr<qvkm::QueryDefs> QueryDefs() override;
    std::shared_ptr<TableDef> CreateTableDef(const std::string& name = "") override;

    // source: a table or query name, or a SELECT. dbOpenDynaset gives a snapshot when the
    // source cannot be updated (joins, aggregates, DISTINCT, views).
    std::shared_ptr<Recordset> OpenRecordset(const std::string& source, int type = dbOpenDynaset) override;
    std::shared_ptr<Recordset> CreateSnapshot(const std::string& sql) override;
    // The rows of a SELECT read once from first to last, without copying them (RowReader);
    // close it before the database.
    std::unique_ptr<RowReader> OpenForwardOnly(const std::string& sql) override;
    // Runs an action statement and returns the number of rows it changed (also kept in
    // RecordsAffected). A SELECT is refused (3065). SELECT ... INTO t FROM s [IN 'file']
    // creates t with s's column definitions and copies the rows; a connect string after the
    // file names another format (3170).
    long Execute(const std::string& sql, int options = 0) override;
    // Rows are told by their rowids (by their primary key in a table without rowid). The
    // erase checks the foreign keys the file declares (ForeignKeys.h) whether SQLite enforces
    // them on this connection or not, and whatever action they declare: a row still referred
    // to is never removed, and no referring row is changed or removed with it.
    KeyDigest RowsToErase(const std::string& deleteSql) override;
    KeyDigest EraseRows(const std::string& deleteSql) override;
    void Close() override;

    // Transactions, nestable. The outermost BeginTrans takes the write lock at once (another
    // writer waits for it, or this one waits up to the busy timeout); an inner one is a
    // savepoint. CommitTrans keeps the changes since the matching BeginTrans, Rollback undoes
    // them; both raise 3034 without an open transaction. Structure changes (tables created,
    // deleted, renamed, fields added) take part. A SELECT ... INTO cannot run inside one.
    // After Rollback, table definitions fetched before it are stale: fetch them again.
    void BeginTrans() override;
    void CommitTrans() override;
    void Rollback() override;

    // SQLite internals (table definitions, free numbers): the open connection, 3420 when closed.
    const std::shared_ptr<SqliteConnection>& connection() const;

private:
    long selectInto(const SelectIntoParts& p);

    std::shared_ptr<SqliteConnection> conn_;
    std::string name_;
    std::string connect_;
    std::shared_ptr<qvkm::TableDefs> tableDefs_;
};

} // namespace qvkm
