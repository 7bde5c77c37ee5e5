#pragma once
// The one table a translated DELETE removes rows from, as the erase needs it: the table's name
// and the statement after its word DELETE (" FROM table [WHERE ...]"), from which a backend
// selects the same rows (Database::RowsToErase) or deletes them telling their keys
// (Database::EraseRows). Both backends' translations quote the table as "name".
#include "quorvex/engine/SqlDialect.h"

#include <string>

namespace qvkm {

struct DeleteTarget {
    std::string table; // as the statement names it, unquoted
    SqlText rest;      // " FROM table [WHERE ...]" with its parameters
    SqlText where;     // the condition after WHERE, with the same parameters; empty without one
};

// Raises 3219 for a statement that is no DELETE, or whose FROM names anything but one table
// followed by nothing or a WHERE (a second table, a schema, an alias).
DeleteTarget deleteTarget(const Translation& tr);

} // namespace qvkm
