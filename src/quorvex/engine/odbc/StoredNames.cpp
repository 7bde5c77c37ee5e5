/*
 * Resolves names as written to the spellings the server's catalog stores, caching relation names
 * and each table's column names. A lookup tries the cached list first and rereads the catalog once
 * on a miss, so objects created since are found. Reading the relations clears the column cache,
 * and forget() drops everything.
 */
#include "quorvex/engine/odbc/StoredNames.h"

#include "quorvex/base/Text.h"

namespace qvkm::odbc {

namespace {

// The exact spelling first; otherwise the one name equal but for case (none when two are).
std::optional<std::string> match(const std::vector<std::string>& names, std::string_view written)
{
    const std::string w(written);
    const std::string* found = nullptr;
    for (const auto& n : names) {
        if (n == w)
            return n;
        // A second case-insensitive match makes the name ambiguous.
        if (text::equalsNoCase(n, w)) {
            if (found)
                return std::nullopt;
            found = &n;
        }
    }
    if (found)
        return *found;
    return std::nullopt;
}

} // namespace

StoredNames::StoredNames(std::shared_ptr<Connection> c) : catalog_(std::move(c)) {}

void StoredNames::forget()
{
    loaded_ = false;
    relations_.clear();
    columns_.clear();
}

std::optional<std::string> StoredNames::table(std::string_view written)
{
    const auto load = [this] {
        relations_ = catalog_.relationNames();
        columns_.clear();
        loaded_ = true;
    };
    const bool fresh = !loaded_;
    // A list read just now is not read again on a miss.
    if (fresh)
        load();
    if (auto t = match(relations_, written))
        return t;
    if (fresh)
        return std::nullopt;
    load(); // created since the catalog was read?
    return match(relations_, written);
}

const std::vector<std::string>& StoredNames::columnsOf(const std::string& storedTable, bool reload)
{
    auto it = columns_.find(storedTable);
    // The returned reference stays valid until the column cache is cleared or reloaded.
    if (it == columns_.end() || reload) {
        std::vector<std::string> names;
        for (const auto& c : catalog_.columns(storedTable))
            names.push_back(c.name);
        it = columns_.insert_or_assign(storedTable, std::move(names)).first;
    }
    return it->second;
}

std::optional<std::string> StoredNames::find(const NameLookup& name)
{
    if (name.role == NameRole::Table)
        return table(name.name);
    // A field with no table cannot be resolved here.
    if (name.table.empty())
        return std::nullopt;
    const auto t = table(name.table);
    if (!t)
        return std::nullopt;
    if (auto c = match(columnsOf(*t, false), name.name))
        return c;
    return match(columnsOf(*t, true), name.name);
}

NameResolver StoredNames::resolver(std::string defaultTable)
{
    // The closure captures this, so the StoredNames must outlive it; a field with no table is
    // looked up in defaultTable.
    return [this, defaultTable = std::move(defaultTable)](const NameLookup& n) -> std::optional<std::string> {
        if (n.role == NameRole::Field && n.table.empty() && !defaultTable.empty())
            return find(NameLookup{n.name, n.role, defaultTable});
        return find(n);
    };
}

} // namespace qvkm::odbc
