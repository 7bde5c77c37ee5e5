#pragma once
// The lowest whole number above a start that no row of a table holds in a field: what an
// auto-number gives a new record. Whole numbers are integers, reals without a fraction and
// texts of digits only (as other tools store keys, leading zeros included); nulls, fractions,
// other texts and numbers up to the start hold none.
//
// A finder remembers where its last answer stood: every number from the start up to it was
// taken when it was found. The next answer is searched from there, walking the field in order
// and stopping at the first gap, so consecutive adds cost one seek on an indexed field
// whatever the table's size, and numbers another connection added meanwhile are stepped over.
// The memory is dropped whenever this process removed rows or changed stored values (see
// SqliteConnection::removals) and by forget(); numbers another program frees are seen after
// forget(), which a caller runs when it reopens its records. A field holding texts is read in
// full on every call (texts do not sort as numbers). A table's INTEGER PRIMARY KEY numbered
// without gaps is answered without a walk: its row count against its highest number (the
// count a caller holds, KnownRows, when it still holds).
//
// A number is not free while rows of any table of a SQLite file still refer to it through a
// foreign key the file declares on the field (ForeignKeys.h): a record erased by a tool that
// ignored the key leaves such references, and a new record given its number would become what
// they refer to. Each referring field is walked like the field itself, from the number found
// (one seek when it has an index; a scan of its table when it has none), and the search goes
// on from the first number that none of them holds until all agree. The keys are read from the
// schema with the field's other facts: at the first call and after forget() (a key another
// program declares meanwhile is seen then, as the numbers it frees are). A server enforces its
// keys itself.
#include "quorvex/engine/SqlDialect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvkm {

class Database;

class FreeNumbers {
public:
    // from: the FROM part of a statement in the desktop dialect (a table, a join); field: a
    // field name, checked (3125) and bracketed, never spliced in as SQL. Raises the engine's
    // errors (an unknown table or field, a from part that is no valid SQL).
    // A row count the caller already holds for a table (a record set's opening counted it),
    // and how to tell that it still holds. It spares the count of a rowid field's table, which
    // reads every page of the table: the bounds are sought first, then stillHolds() is asked,
    // so that the count and the bounds describe the same rows.
    struct KnownRows {
        std::string table; // unquoted; compared without regard to case
        std::int64_t rows = 0;
        std::function<bool()> stillHolds;
    };
    std::int64_t next(Database& db, const std::string& from, const std::string& field, std::int64_t start,
                      const KnownRows* known = nullptr);
    void forget() { known_ = false; }

    // The answer read from every row (the full read the memory saves), for callers and tests
    // that want no memory at all.
    static std::int64_t fullRead(Database& db, const std::string& from, const std::string& field, std::int64_t start);

private:
    // A field of another table (or of this one) that refers to the field through a declared key.
    struct Referrer {
        SqlText base; // "SELECT column FROM child"
        std::string column;
    };
    static std::vector<Referrer> referrersOf(Database& db, const std::string& from, const std::string& field);
    template <class TableFree>
    static std::int64_t steppedOverReferences(Database& db, const std::vector<Referrer>& referrers,
                                              std::int64_t found, TableFree&& tableFree);

    bool known_ = false;
    std::string key_;            // database, from, field and start of the remembered answer
    std::int64_t low_ = 0;       // every whole number above the start and below low_ was taken
    std::uint64_t removals_ = 0; // SqliteConnection::removals() when it was found
    std::string rowidTable_;     // the table when the field is its rowid (checked with key_)
    std::string baseKey_;        // the key base_ and rowidTable_ were found for
    SqlText base_;               // "SELECT field FROM from", translated
    std::vector<Referrer> referrers_; // read with base_
};

} // namespace qvkm
