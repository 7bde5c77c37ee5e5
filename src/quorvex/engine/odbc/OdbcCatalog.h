#pragma once
// The catalog of a database server reached through ODBC: tables, columns and keys read with
// the driver's catalog calls (SQLTables, SQLColumns, SQLPrimaryKeys), structure changed with
// the server's own ALTER TABLE (no rebuild: the server keeps rows, keys, indexes and views).
//
// Tables are those of the connection's current schema (PostgreSQL: current_schema()), in the
// order the driver lists them. Column types are read back as desktop type codes through
// odbc::typeCodeFor, and written as PostgreSQL spells the desktop types:
//   Yes/No BOOLEAN, Byte SMALLINT, Integer SMALLINT, Long INTEGER, Currency NUMERIC(19,4),
//   Single REAL, Double DOUBLE PRECISION, Date/Time TIMESTAMP, Text VARCHAR(n), Memo TEXT,
//   OLE Object BYTEA
// PostgreSQL has no one-byte number: a Byte field reads back as Integer.
//
// A server keeps names in the case they were written and may hold two tables whose names
// differ only in case; a name is looked up exactly first, then without regard to case, and a
// new table may not take a name that differs from an existing one only in case (3010), as in
// a desktop database.
#include "quorvex/engine/Catalog.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm::odbc {

class Connection;

// A data source the driver manager knows (odbc.ini: the user's, then the system's).
struct DataSource {
    std::string name;
    std::string driver; // the description the driver manager gives (the driver's name)
};
// The configured data sources, in the driver manager's order; empty when it has none or
// cannot be asked. Never connects to anything.
std::vector<DataSource> dataSources();

class OdbcCatalog : public Catalog {
public:
    explicit OdbcCatalog(std::shared_ptr<Connection> c);

    SqlTarget target() const override;
    std::vector<std::string> tableNames() override;
    bool tableExists(const std::string& name, std::string* stored = nullptr) override;
    bool nameTaken(const std::string& name) override;
    bool isSystemTable(const std::string&) const override { return false; }
    std::vector<CatalogColumn> columns(const std::string& table) override;
    std::vector<std::string> primaryKey(const std::string& table) override;
    void createTable(const std::string& table, const std::vector<CatalogColumn>& columns) override;
    void dropTable(const std::string& table) override;
    void renameTable(const std::string& from, const std::string& to) override;
    void takeNameOf(const std::string& from, const std::string& to) override { renameTable(from, to); }
    void addColumn(const std::string& table, const CatalogColumn& column) override;
    void renameColumn(const std::string& table, const std::string& from, const std::string& to) override;
    void dropColumn(const std::string& table, const std::string& column) override;
    void changeColumn(const std::string& table, const std::string& column, const std::string& newName, int type,
                      int size) override;
    bool rebuildsToChangeType() const override { return false; }
    bool keepsLongerTexts() const override { return false; }
    void createNotNullIndex(const std::string& table, const std::string& column) override;
    std::int64_t countLongerThan(const std::string& table, const std::string& column, int size) override;
    void checkNotInUse(const std::string&) override {}

    // The server's spelling of a desktop type code ("TIMESTAMP", "VARCHAR(30)" ...); 3259
    // for an unknown code.
    static std::string serverType(int type, int size);

    Connection& connection() const;
    // The tables and views of the current schema as the server spells them.
    std::vector<std::string> relationNames();

private:
    struct Entry {
        std::string name;
        bool view = false;
    };
    std::vector<Entry> entries();
    const std::string& schema();
    // Runs the statements in one transaction (the caller's, when one is open).
    void atomically(const std::vector<std::string>& statements);

    std::shared_ptr<Connection> conn_;
    std::string schema_;
    bool schemaRead_ = false;
};

} // namespace qvkm::odbc
