#pragma once
// A database on a server reached through ODBC (see Database.h for the contract). Desktop SQL
// is translated for PostgreSQL (SqlTarget::PostgreSql). Record sets are OdbcRecordsets: a
// dynaset over a table with a primary key, a read-only snapshot otherwise. QueryDefs lists the
// server's views of the current schema. Transactions nest through savepoints.
// After a lost connection the next call connects again (Connection::reconnect); record sets
// over tables go on by key. A transaction open at the loss is gone: CommitTrans raises 3151 at
// each level and Rollback ends it quietly, and until the outermost level is ended every call
// raises 3151.
#include "quorvex/engine/Database.h"
#include "quorvex/engine/odbc/OdbcConnection.h"
#include "quorvex/engine/odbc/StoredNames.h"

#include <memory>
#include <string>

namespace qvkm::odbc {

class OdbcDatabase final : public Database {
public:
    // name: what Name() reports (the data source's name); connect: the Connect text as given
    // (its password is never repeated in a message). readOnly: no record set is updatable and
    // Execute is refused (3027).
    OdbcDatabase(std::shared_ptr<Connection> c, std::string name, std::string connect, bool readOnly);
    ~OdbcDatabase() override;

    const std::string& Name() const override { return name_; }
    const std::string& Connect() const override { return connect_; }
    bool Updatable() const override;
    SqlTarget dialect() const override { return SqlTarget::PostgreSql; }

    std::shared_ptr<qvkm::TableDefs> TableDefs() override;
    std::shared_ptr<qvkm::QueryDefs> QueryDefs() override;
    std::shared_ptr<TableDef> CreateTableDef(const std::string& name = "") override;

    std::shared_ptr<Recordset> OpenRecordset(const std::string& source, int type = dbOpenDynaset) override;
    std::shared_ptr<Recordset> CreateSnapshot(const std::string& sql) override;
    std::unique_ptr<RowReader> OpenForwardOnly(const std::string& sql) override;
    // SELECT ... INTO is refused on a server (3170: copying between databases is done by the
    // file engine only).
    long Execute(const std::string& sql, int options = 0) override;
    // Rows are told by the text forms of their primary key's values (a table without one has
    // no erase: its records cannot be marked). The server enforces the foreign keys it
    // declares as they are declared: a refusal (NO ACTION, RESTRICT) is 3200 naming the
    // referring table, and nothing is removed; a key declared ON DELETE CASCADE or SET NULL acts
    // on the referring rows as the server's owner declared it.
    KeyDigest RowsToErase(const std::string& deleteSql) override;
    KeyDigest EraseRows(const std::string& deleteSql) override;
    void Close() override;

    void BeginTrans() override;
    void CommitTrans() override;
    void Rollback() override;

    // The connection, for the server's catalog.
    const std::shared_ptr<Connection>& connection() const;

private:
    std::shared_ptr<Connection> conn_;
    std::string name_;
    std::string connect_;
    bool readOnly_;
    std::shared_ptr<StoredNames> names_;
    std::shared_ptr<qvkm::TableDefs> tableDefs_;
};

} // namespace qvkm::odbc
