/*
 * Counts an erase's deleted rows from inside SQLite: qv_erase_tally, registered on each
 * connection, adds rowids to the EraseTally the calling thread has open.
 */
#include "quorvex/engine/EraseTally.h"

#include <sqlite3.h>

namespace qvkm {

namespace {

thread_local EraseTally* openTally = nullptr;

void tally(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_value* condition = argv[0];
    // A condition holds only when it is, or converts to, a nonzero number; Null never holds.
    const int type = sqlite3_value_numeric_type(condition);
    const bool holds = (type == SQLITE_INTEGER && sqlite3_value_int64(condition) != 0) ||
                       (type == SQLITE_FLOAT && sqlite3_value_double(condition) != 0.0);
    if (holds && openTally && sqlite3_value_type(argv[1]) == SQLITE_INTEGER)
        openTally->rows.add(sqlite3_value_int64(argv[1]));
    sqlite3_result_value(ctx, condition);
}

} // namespace

void registerEraseTally(sqlite3* db)
{
    int flags = SQLITE_UTF8;
#ifdef SQLITE_DIRECTONLY
    flags |= SQLITE_DIRECTONLY;
#endif
    sqlite3_create_function_v2(db, "qv_erase_tally", 2, flags, nullptr, tally, nullptr, nullptr, nullptr);
}

EraseTally::EraseTally() { openTally = this; }

EraseTally::~EraseTally()
{
    // A tally opened later on this thread replaced this one and stays open.
    if (openTally == this)
        openTally = nullptr;
}

} // namespace qvkm
