/*
 * Keeps a lazily loaded list of stored TableDef objects for one Catalog. The first Count, Item,
 * Append or Delete calls Refresh, which builds one TableDef per name the catalog lists. After that
 * the list follows this class's own Append and Delete, and Item(name) adds a table found in the
 * catalog but not yet listed; Refresh replaces every TableDef object with a newly read one.
 */
#include "quorvex/engine/TableDefs.h"

#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/Catalog.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

TableDefs::TableDefs(std::shared_ptr<qvkm::Catalog> catalog) : catalog_(std::move(catalog))
{
    // A null catalog is refused here, so no other method has to check catalog_ before using it.
    if (!catalog_)
        raise(err::ObjectNotSet, "No database catalog was given.");
}

TableDefs::TableDefs(std::shared_ptr<SqliteConnection> c) : TableDefs(std::make_shared<SqliteCatalog>(std::move(c))) {}

void TableDefs::ensureLoaded()
{
    if (!loaded_)
        Refresh();
}

void TableDefs::Refresh()
{
    const std::vector<std::string> names = catalog_->tableNames();
    // The list is built aside and moved in only at the end, so if reading any table raises, items_
    // and loaded_ keep their earlier state.
    std::vector<std::shared_ptr<TableDef>> items;
    for (auto& n : names)
        items.push_back(TableDef::stored(catalog_, n));
    items_ = std::move(items);
    loaded_ = true;
}

int TableDefs::Count()
{
    ensureLoaded();
    return static_cast<int>(items_.size());
}

std::shared_ptr<TableDef> TableDefs::Item(int index)
{
    ensureLoaded();
    if (index < 0 || index >= static_cast<int>(items_.size()))
        raise(err::ItemNotFound, fmt::format("There is no table number {} in this database.", index));
    return items_[static_cast<std::size_t>(index)];
}

std::shared_ptr<TableDef> TableDefs::Item(const std::string& name)
{
    ensureLoaded();
    // A server may hold names that differ only in case: the exact spelling wins.
    for (auto& t : items_)
        if (t->Name() == name)
            return t;
    // The case-insensitive pass runs only after no exact match was found, and returns the first
    // such table in list order.
    for (auto& t : items_)
        if (text::equalsNoCase(t->Name(), name))
            return t;
    // A table created by a statement since the last refresh is found all the same.
    std::string stored;
    // The catalog reports the stored spelling, which names the new TableDef, so its Name matches
    // the database rather than the caller's casing.
    if (catalog_->tableExists(name, &stored)) {
        items_.push_back(TableDef::stored(catalog_, stored));
        return items_.back();
    }
    raise(err::ItemNotFound, fmt::format("There is no table named '{}' in this database.", name));
}

void TableDefs::Append(const std::shared_ptr<TableDef>& table)
{
    if (!table)
        raise(err::ObjectNotSet, "No table definition was given to append.");
    ensureLoaded();
    // The catalog's check covers queries as well as tables, so a table cannot take a query's name.
    if (catalog_->nameTaken(table->Name()))
        raise(err::ObjectExists, fmt::format("A table or query named '{}' exists already.", table->Name()));
    // The table is listed only after storeIn succeeds, so one that fails to store is not added.
    table->storeIn(catalog_);
    items_.push_back(table);
}

void TableDefs::Delete(const std::string& name)
{
    ensureLoaded();
    std::string stored;
    // The lookup goes to the catalog, not to items_, so a table created outside this collection
    // can still be deleted.
    if (!catalog_->tableExists(name, &stored))
        raise(err::ItemNotFound, fmt::format("There is no table named '{}' in this database.", name));
    catalog_->dropTable(stored);
    // Entries are removed by exact match with the stored spelling returned by the catalog.
    std::erase_if(items_, [&](const auto& t) { return t->Name() == stored; });
}

} // namespace qvkm
