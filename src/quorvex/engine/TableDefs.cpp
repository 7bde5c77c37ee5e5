#include "quorvex/engine/TableDefs.h"

#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

TableDefs::TableDefs(std::shared_ptr<SqliteConnection> c) : conn_(std::move(c)) {}

void TableDefs::ensureLoaded()
{
    if (!loaded_)
        Refresh();
}

void TableDefs::Refresh()
{
    std::vector<std::string> names;
    {
        auto s = conn_->prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
        while (s->step())
            names.push_back(std::get<std::string>(s->column(0)));
    }
    // sqlite_master lists itself nowhere; it is a table all the same.
    names.insert(names.begin(), "sqlite_master");
    std::vector<std::shared_ptr<TableDef>> items;
    for (auto& n : names)
        items.push_back(TableDef::stored(conn_, n));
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
    for (auto& t : items_)
        if (text::equalsNoCase(t->Name(), name))
            return t;
    // A table created by a statement since the last refresh is found all the same.
    std::string stored;
    if (conn_->tableExists(name, &stored)) {
        items_.push_back(TableDef::stored(conn_, stored));
        return items_.back();
    }
    raise(err::ItemNotFound, fmt::format("There is no table named '{}' in this database.", name));
}

void TableDefs::Append(const std::shared_ptr<TableDef>& table)
{
    if (!table)
        raise(err::ObjectNotSet, "No table definition was given to append.");
    ensureLoaded();
    if (conn_->tableExists(table->Name()) || conn_->viewExists(table->Name()))
        raise(err::ObjectExists, fmt::format("A table or query named '{}' exists already.", table->Name()));
    table->storeIn(conn_);
    items_.push_back(table);
}

void TableDefs::Delete(const std::string& name)
{
    ensureLoaded();
    std::string stored;
    if (!conn_->tableExists(name, &stored))
        raise(err::ItemNotFound, fmt::format("There is no table named '{}' in this database.", name));
    conn_->clearCache();
    conn_->exec("DROP TABLE " + SqlDialect::quoteIdentifier(stored));
    std::erase_if(items_, [&](const auto& t) { return text::equalsNoCase(t->Name(), name); });
}

} // namespace qvkm
