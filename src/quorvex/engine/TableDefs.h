#pragma once
// The tables of a database in the order they were created, SQLite's own tables (sqlite_*)
// included with TableDef::dbSystemObject in their Attributes.
#include "quorvex/engine/TableDef.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class TableDefs : public Object {
public:
    explicit TableDefs(std::shared_ptr<SqliteConnection> c);

    int Count();
    std::shared_ptr<TableDef> Item(int index);               // 3265 out of range
    std::shared_ptr<TableDef> Item(const std::string& name); // 3265 missing; case-insensitive
    // Creates the table (3264 without fields, 3010 when the name is taken, 3125 invalid name).
    void Append(const std::shared_ptr<TableDef>& table);
    void Delete(const std::string& name); // DROP TABLE; 3265 when missing
    void Refresh();

private:
    void ensureLoaded();

    std::shared_ptr<SqliteConnection> conn_;
    std::vector<std::shared_ptr<TableDef>> items_;
    bool loaded_ = false;
};

} // namespace qvkm
