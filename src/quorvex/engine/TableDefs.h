#pragma once
// The tables of a database in the backend's order (a SQLite file's in the order they were
// created, its own tables (sqlite_*) included with TableDef::dbSystemObject in their
// Attributes; a server's as it lists them), read and changed through the database's Catalog.
#include "quorvex/engine/TableDef.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class Catalog;
class SqliteConnection;

class TableDefs : public Object {
public:
    explicit TableDefs(std::shared_ptr<Catalog> catalog);
    // The tables of a SQLite file (a SqliteCatalog over the connection).
    explicit TableDefs(std::shared_ptr<SqliteConnection> c);

    int Count();
    std::shared_ptr<TableDef> Item(int index);               // 3265 out of range
    std::shared_ptr<TableDef> Item(const std::string& name); // 3265 missing; case-insensitive
    // Creates the table (3264 without fields, 3010 when the name is taken, 3125 invalid name).
    void Append(const std::shared_ptr<TableDef>& table);
    void Delete(const std::string& name); // DROP TABLE; 3265 when missing
    void Refresh();

    // Engine internals.
    const std::shared_ptr<qvkm::Catalog>& catalog() const { return catalog_; }

private:
    void ensureLoaded();

    std::shared_ptr<qvkm::Catalog> catalog_;
    std::vector<std::shared_ptr<TableDef>> items_;
    bool loaded_ = false;
};

} // namespace qvkm
