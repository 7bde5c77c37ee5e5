#include "quorvex/engine/ForeignKeys.h"

#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/Statement.h"

#include <utility>

namespace qvkm {

namespace {

std::string textOf(const SqlValue& v)
{
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

} // namespace

std::vector<ForeignKey> foreignKeysTo(SqliteConnection& c, const std::string& table)
{
    // Every table's declared keys whose parent is the table; pragma_foreign_key_list gives the
    // parent as the child's declaration writes it.
    Statement& s = c.cached("SELECT m.name, f.id, f.\"from\", f.\"to\" FROM sqlite_master AS m, "
                            "pragma_foreign_key_list(m.name) AS f WHERE m.type = 'table' AND f.\"table\" = ?1 "
                            "COLLATE NOCASE ORDER BY m.name, f.id, f.seq");
    s.bindAll({SqlValue(table)});
    struct Raw {
        ForeignKey key;
        std::int64_t id = -1;
        bool toPrimaryKey = false;
    };
    std::vector<Raw> raw;
    try {
        while (s.step()) {
            const std::string child = textOf(s.column(0));
            const std::int64_t id = s.columnInt64(1);
            if (raw.empty() || raw.back().id != id || raw.back().key.child != child)
                raw.push_back(Raw{ForeignKey{child, {}, {}}, id, false});
            Raw& r = raw.back();
            r.key.childColumns.push_back(textOf(s.column(2)));
            const SqlValue to = s.column(3);
            if (isSqlNull(to))
                r.toPrimaryKey = true;
            else
                r.key.parentColumns.push_back(textOf(to));
        }
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
    std::vector<std::string> primaryKey;
    bool primaryKeyRead = false;
    std::vector<ForeignKey> keys;
    for (Raw& r : raw) {
        if (r.toPrimaryKey) {
            if (!primaryKeyRead) {
                Statement& pk = c.cached("SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
                pk.bindAll({SqlValue(table)});
                try {
                    while (pk.step())
                        primaryKey.push_back(textOf(pk.column(0)));
                } catch (...) {
                    pk.reset();
                    throw;
                }
                pk.reset();
                primaryKeyRead = true;
            }
            r.key.parentColumns = primaryKey;
        }
        if (!r.key.parentColumns.empty() && r.key.parentColumns.size() == r.key.childColumns.size())
            keys.push_back(std::move(r.key));
    }
    return keys;
}

std::int64_t schemaVersion(SqliteConnection& c)
{
    Statement& s = c.cached("PRAGMA schema_version");
    s.reset();
    std::int64_t version = 0;
    try {
        if (s.step())
            version = s.columnInt64(0);
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
    return version;
}

} // namespace qvkm
