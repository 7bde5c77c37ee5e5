#pragma once
// A table's definition. Made by Database::CreateTableDef it is only a plan until appended to
// TableDefs (CREATE TABLE); fetched from TableDefs it is the stored table, and changing its
// name or fields changes the database at once.
#include "quorvex/engine/Fields.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class Catalog;

class TableDef : public Object, public std::enable_shared_from_this<TableDef> {
public:
    static constexpr std::int32_t dbSystemObject = static_cast<std::int32_t>(0x80000002u);

    static std::shared_ptr<TableDef> create(std::string name);
    // A stored table; reads its columns.
    static std::shared_ptr<TableDef> stored(std::shared_ptr<Catalog> c, std::string name);

    const std::string& Name() const { return name_; }
    // Renames a stored table (3125 invalid name, 3010 a table of that name exists).
    void setName(const std::string& name);
    // Renames a stored table to the name of a table that was just deleted, so that it takes
    // that table's place: stored queries that named the deleted table read this one afterwards.
    // (setName refuses while any stored query names a missing table, and would make queries
    // that name this table follow it to the new name.)
    void takeNameOf(const std::string& name);
    // dbSystemObject for the backend's own tables (SQLite's sqlite_*), else 0.
    std::int32_t Attributes() const;
    std::shared_ptr<qvkm::Fields> Fields() const { return fields_; }
    // A field definition to append to Fields; 3125 for an invalid name, 3259 for a bad type.
    std::shared_ptr<Field> CreateField(const std::string& name, int type, int size = 0);

    // Engine internals.
    bool isStored() const { return catalog_ != nullptr; }
    void storeIn(std::shared_ptr<Catalog> c); // CREATE TABLE
    void addColumn(const Field& f);
    void renameColumn(const std::string& from, const std::string& to);
    void dropColumn(const std::string& name);
    // Gives a column a new type (and, when newName is not empty, a new name); everything
    // else of the table is kept (SQLite rebuilds the table as TableRebuild does, a server
    // alters the column in place).
    void changeColumn(const std::string& column, const std::string& newName, int type, int size);
    // An index over the rows where `column` is not Null (Catalog::createNotNullIndex).
    void createNotNullIndex(const std::string& column);
    // The primary key's columns, in key order; empty without one.
    std::vector<std::string> primaryKey() const;
    void reload();
    // The catalog of a stored table (3219 for a plan).
    Catalog& catalog() const;

private:
    explicit TableDef(std::string name);

    std::string name_;
    std::shared_ptr<Catalog> catalog_;
    std::shared_ptr<qvkm::Fields> fields_;
};

} // namespace qvkm
