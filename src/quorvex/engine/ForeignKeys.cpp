#include "quorvex/engine/ForeignKeys.h"

#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/Statement.h"
#include "quorvex/base/Text.h"

#include <utility>

namespace qvkm {

namespace {

// Any value that is not text, NULL included, gives an empty string.
std::string textOf(const SqlValue& v)
{
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

} // namespace

std::vector<ForeignKey> foreignKeysTo(SqliteConnection& c, const std::string& table)
{
    // Only a table whose declaration holds the word REFERENCES can declare a key: the others are
    // not asked (a file without keys costs one pass over its schema, no pragma).
    std::vector<std::string> candidates;
    {
        Statement& s = c.cached("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%REFERENCES%' "
                                "ORDER BY name");
        // The cached statement is reset before stepping and again after, so neither an earlier use
        // nor this one leaves it mid-step.
        s.reset();
        while (s.step())
            candidates.push_back(textOf(s.column(0)));
        s.reset();
    }
    struct Raw {
        ForeignKey key;
        std::int64_t id = -1;
        bool toPrimaryKey = false;
    };
    std::vector<Raw> raw;
    for (const std::string& child : candidates) {
        // id, seq, table (the parent as the child's declaration writes it), from, to, ...
        auto s = c.prepare("PRAGMA foreign_key_list(" + SqlDialect::quoteIdentifier(child) + ")");
        const std::size_t first = raw.size();
        while (s->step()) {
            if (!text::equalsNoCase(textOf(s->column(2)), table))
                continue;
            const std::int64_t id = s->columnInt64(0);
            // Rows of one key share an id and come together, so a new id starts a new key. The
            // check on first also starts one for each child's first row, keeping keys of different
            // children apart when their ids coincide.
            if (raw.size() == first || raw.back().id != id)
                raw.push_back(Raw{ForeignKey{child, {}, {}}, id, false});
            Raw& r = raw.back();
            r.key.childColumns.push_back(textOf(s->column(3)));
            const SqlValue to = s->column(4);
            // A NULL target column marks a key onto the parent's primary key, resolved below.
            if (isSqlNull(to))
                r.toPrimaryKey = true;
            else
                r.key.parentColumns.push_back(textOf(to));
        }
    }
    std::vector<std::string> primaryKey;
    bool primaryKeyRead = false;
    std::vector<ForeignKey> keys;
    for (Raw& r : raw) {
        if (r.toPrimaryKey) {
            // The primary key is queried at most once per call, and only when some key needs it.
            if (!primaryKeyRead) {
                Statement& pk = c.cached("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
                pk.bindAll({SqlValue(table)});
                try {
                    while (pk.step())
                        primaryKey.push_back(textOf(pk.column(0)));
                } catch (...) {
                    // Reset before rethrowing, so the cached statement is not left mid-step.
                    pk.reset();
                    throw;
                }
                pk.reset();
                primaryKeyRead = true;
            }
            r.key.parentColumns = primaryKey;
        }
        // E.g. a key with two child columns onto a parent whose primary key has one column is
        // dropped, as is a key whose parent has no primary key.
        if (!r.key.parentColumns.empty() && r.key.parentColumns.size() == r.key.childColumns.size())
            keys.push_back(std::move(r.key));
    }
    return keys;
}

} // namespace qvkm
