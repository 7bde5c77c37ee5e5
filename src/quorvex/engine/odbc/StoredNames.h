#pragma once
// The server's own spelling of the names a desktop statement writes. Desktop SQL matches table
// and field names without regard to case; a server's quoted names match exactly, so a find for
// [city] on a field stored as City must be sent as "City". StoredNames answers the translation's
// name lookups (SqlDialect's NameResolver) from the server's catalog, read once and kept: a name
// it does not know makes it read the catalog again once (another user may have created it), and
// forget() drops what it holds after this process changed the structure. A name the catalog does
// not hold, or holds in two spellings that differ only in case, is written as given and the
// server reports it.
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/odbc/OdbcCatalog.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvkm::odbc {

class StoredNames {
public:
    explicit StoredNames(std::shared_ptr<Connection> c);

    std::optional<std::string> find(const NameLookup& name);
    void forget();
    // A resolver for translations; a field named without its table is looked up in
    // defaultTable (the table a find or a filter runs on).
    NameResolver resolver(std::string defaultTable = {});

private:
    std::optional<std::string> table(std::string_view written);
    const std::vector<std::string>& columnsOf(const std::string& storedTable, bool reload);

    OdbcCatalog catalog_;
    std::vector<std::string> relations_;
    bool loaded_ = false;
    std::map<std::string, std::vector<std::string>> columns_;
};

} // namespace qvkm::odbc
