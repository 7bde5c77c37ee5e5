#pragma once
// The structure of a database as the table definitions see it: which tables there are, their
// columns and keys, and the statements that change them. TableDefs, TableDef and the
// definition side of Fields work through a Catalog, so that they do the same over a SQLite
// file (SqliteCatalog) and over a database server reached through ODBC (odbc::OdbcCatalog).
//
// Names are compared without regard to case, as the desktop engine does; every answer gives
// a name as the database stores it, and every change is made under the stored name. Errors
// carry the engine's numbers (3010 a name taken, 3265 no such table or field, 3211 a table
// in use, ...), whatever the backend.
#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/SqlDialect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class SqliteConnection;

// One column of a table: read from the database, or to be created.
struct CatalogColumn {
    std::string name;
    DeclaredType type; // the desktop type code and size (Text: characters)
    bool required = false;
};

class Catalog {
public:
    virtual ~Catalog() = default;

    // The SQL the backend speaks.
    virtual SqlTarget target() const = 0;

    // The tables, in the backend's order: SQLite's in the order they were created (its own
    // schema table first), a server's in the order it lists them (by name).
    virtual std::vector<std::string> tableNames() = 0;
    // True when a table of that name exists (any case); stored gets its stored spelling. An
    // exact match wins over one differing in case.
    virtual bool tableExists(const std::string& name, std::string* stored = nullptr) = 0;
    // True when a table or a view has that name (any case): a new table cannot take it.
    virtual bool nameTaken(const std::string& name) = 0;
    // The backend's own tables, which TableDef reports with dbSystemObject.
    virtual bool isSystemTable(const std::string& name) const = 0;

    // The columns of a stored table in their stored order (3265 when there is no such table).
    virtual std::vector<CatalogColumn> columns(const std::string& table) = 0;
    // The primary key's columns in key order; empty for a table without one.
    virtual std::vector<std::string> primaryKey(const std::string& table) = 0;

    // CREATE TABLE with these columns (Required ones NOT NULL), under exactly that name.
    virtual void createTable(const std::string& table, const std::vector<CatalogColumn>& columns) = 0;
    virtual void dropTable(const std::string& table) = 0;
    virtual void renameTable(const std::string& from, const std::string& to) = 0;
    // Renames `from` to the name of a table that was just dropped, so that it takes that
    // table's place for the stored queries that named it (SQLite's legacy rename; a server's
    // views follow the table itself, so there it is a plain rename).
    virtual void takeNameOf(const std::string& from, const std::string& to) = 0;
    virtual void addColumn(const std::string& table, const CatalogColumn& column) = 0;
    // Renames in place; views and indexes that name the column follow the new name.
    virtual void renameColumn(const std::string& table, const std::string& from, const std::string& to) = 0;
    virtual void dropColumn(const std::string& table, const std::string& column) = 0;
    // Gives the column a new type and size (and, when newName is not empty, a new name),
    // keeping its values, the table's other columns, keys, indexes and rows; all or nothing.
    // SQLite rebuilds the table (TableRebuild); a server changes it with its own ALTER TABLE.
    virtual void changeColumn(const std::string& table, const std::string& column, const std::string& newName,
                              int type, int size) = 0;
    // True for a table that declares its columns only as INT, INTEGER, REAL, TEXT, BLOB or ANY
    // and refuses values of another type (SQLite's STRICT): addColumn and changeColumn then
    // declare FieldType::strictDeclaredFor of the code, and the size is not kept.
    virtual bool isStrict(const std::string& table) { (void)table; return false; }
    // True when changeColumn rebuilds the table (the design pages say so before asking).
    virtual bool rebuildsToChangeType() const = 0;
    // True when a Text column made shorter than some of its values keeps them whole; false
    // when the backend refuses such a change (the values would not fit).
    virtual bool keepsLongerTexts() const = 0;

    // An index on `column` holding only the rows where it is not Null: the soft-deletion
    // mark, which few rows carry, so that looking for a marked row is one seek. Nothing
    // happens when such an index exists already.
    virtual void createNotNullIndex(const std::string& table, const std::string& column) = 0;
    // The number of rows whose text in `column` is longer than `size` characters.
    virtual std::int64_t countLongerThan(const std::string& table, const std::string& column, int size) = 0;
    // 3211 when a record set of this process uses the table and a structure change would pull
    // it from under it (SQLite); a server locks the table itself, so nothing there.
    virtual void checkNotInUse(const std::string& table) = 0;
};

// The catalog of a SQLite file.
class SqliteCatalog : public Catalog {
public:
    explicit SqliteCatalog(std::shared_ptr<SqliteConnection> c);

    SqlTarget target() const override { return SqlTarget::Sqlite; }
    std::vector<std::string> tableNames() override;
    bool tableExists(const std::string& name, std::string* stored = nullptr) override;
    bool nameTaken(const std::string& name) override;
    bool isSystemTable(const std::string& name) const override;
    std::vector<CatalogColumn> columns(const std::string& table) override;
    std::vector<std::string> primaryKey(const std::string& table) override;
    void createTable(const std::string& table, const std::vector<CatalogColumn>& columns) override;
    void dropTable(const std::string& table) override;
    void renameTable(const std::string& from, const std::string& to) override;
    void takeNameOf(const std::string& from, const std::string& to) override;
    void addColumn(const std::string& table, const CatalogColumn& column) override;
    void renameColumn(const std::string& table, const std::string& from, const std::string& to) override;
    void dropColumn(const std::string& table, const std::string& column) override;
    void changeColumn(const std::string& table, const std::string& column, const std::string& newName, int type,
                      int size) override;
    bool isStrict(const std::string& table) override;
    bool rebuildsToChangeType() const override { return true; }
    bool keepsLongerTexts() const override { return true; }
    void createNotNullIndex(const std::string& table, const std::string& column) override;
    std::int64_t countLongerThan(const std::string& table, const std::string& column, int size) override;
    void checkNotInUse(const std::string& table) override;

    SqliteConnection& connection() const;

private:
    std::shared_ptr<SqliteConnection> conn_;
};

} // namespace qvkm
