#pragma once
// The rows an erase's DELETE removes, told by their rowids in the delete's own pass over the
// table (SqliteDatabase::EraseRows), so that telling them costs no second pass and no
// RETURNING (which makes SQLite collect the rows first and seek each one again to delete it).
// The statement hands its condition to the function qv_erase_tally(condition, rowid), which
// returns the condition unchanged and, when it holds, adds the rowid to the tally open on this
// thread; without an open tally it adds nothing. The function is registered on every
// connection the file engine opens, for direct use only (never from a view or a trigger).
#include "quorvex/engine/KeyDigest.h"

struct sqlite3;

namespace qvkm {

void registerEraseTally(sqlite3* db);

// Open while it lives: the rows told go to `rows`. One tally a thread at a time.
class EraseTally {
public:
    EraseTally();
    ~EraseTally();
    EraseTally(const EraseTally&) = delete;
    EraseTally& operator=(const EraseTally&) = delete;

    KeyDigest rows;
};

} // namespace qvkm
