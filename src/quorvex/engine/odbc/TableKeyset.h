#pragma once
// The rows of one server table, identified by its primary key: the keys are read once in
// record order, the rows themselves a page at a time (or one, for a point read) by key. It is
// the core a record set over a database server stands on.
//
// A table without a primary key has no stable identity for its rows: open() refuses it with
// 3027 (such a table can only be browsed from a snapshot, never updated through a keyset).
//
// Optimistic writing: every row read carries a digest of the values read (computed by the
// server from its own text forms, so no value is compared after a conversion that could round
// it). update() and remove() write only where the row still has that digest, in the same
// statement: when another user changed the row in between, nothing is written and 3197 is
// raised; when another user deleted it, 3167, and its position becomes a hole. PostgreSQL is
// the server this is built for (the digest is md5 of the row's text form). Over SQLite's ODBC
// driver the "digest" is the row's values written as exact literals (quote()), and keys of
// changed and added rows come from the values written and last_insert_rowid(), as that driver
// returns no rows from RETURNING. Over other drivers rows can be read but not written (3027).
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/odbc/OdbcConnection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qvkm::odbc {

class TableKeyset {
public:
    struct Row {
        std::vector<Variant> values; // in the order of columns()
        std::string version;         // the digest of the values read
        bool deleted = false;        // gone (deleted by another user); values are empty
    };
    using Assignments = std::vector<std::pair<std::string, Variant>>;

    // Reads the keys of the rows of table (where and orderBy: translated for PostgreSQL,
    // without their keywords; either may be empty) in that order, the primary key breaking
    // ties. columns: the fields to read, all of the table's when empty. Raises 3078 for a
    // missing table, 3027 for a table without a primary key.
    // key: the key columns when the caller knows them (a snapshot's own numbering column);
    // empty: the table's primary key from the catalog.
    // fields: a one-table SELECT's list that renames or computes fields (columns then empty):
    // the fields are read under their names, a renamed one is written to its column, a
    // computed one cannot be written (3164). A list that would hide the key, or gives one name
    // twice, raises 3027 (the caller then copies the rows into a snapshot).
    static std::unique_ptr<TableKeyset> open(std::shared_ptr<Connection> c, const std::string& table,
                                             const SqlText& where = {}, const SqlText& orderBy = {},
                                             const std::vector<std::string>& columns = {},
                                             const std::vector<std::string>& key = {},
                                             const std::vector<SelectField>& fields = {});

    const std::string& table() const { return table_; }
    const std::vector<Column>& columns() const { return columns_; }
    const std::vector<std::string>& primaryKey() const { return keyNames_; }
    // The WHERE the keys were read with (translated; empty when none).
    const SqlText& where() const { return where_; }
    // What the rows are read FROM: the table's quoted name, or the subquery that renames and
    // computes the fields (a statement may name the fields and the table's columns there).
    const std::string& from() const { return from_; }
    // The column a field is written to; empty for a computed field.
    const std::string& writeName(std::size_t field) const { return writeNames_.at(field); }
    std::size_t size() const { return intKey_ ? intKeys_.size() : keys_.size(); }
    bool isHole(std::size_t pos) const { return pos < holes_.size() && holes_[pos]; }

    // Rows [pos, pos + count) in record order (fewer at the end), read in one statement.
    std::vector<Row> page(std::size_t pos, std::size_t count);
    Row row(std::size_t pos) { return std::move(page(pos, 1).at(0)); }

    // Writes the assignments into the row at pos if it still holds what `read` holds; returns
    // the row as now stored. 3197 when it was changed, 3167 when it was deleted underneath.
    Row update(std::size_t pos, const Row& read, const Assignments& changes);
    // Adds a row and returns its position (the end of the keyset, as a new record appears
    // last until the next open).
    std::size_t insert(const Assignments& values);
    // Deletes the row at pos if it still holds what `read` holds; 3197 / 3167 as update.
    void remove(std::size_t pos, const Row& read);

    // The positions, ascending, of the rows of the keyset that meet criterion (translated for
    // the server) and are not holes; rows other users added since the open are not among them.
    std::vector<std::size_t> matching(const SqlText& criterion);
    // The nearest position after `from` (forward) or before it (backward) — from the first or
    // the last record when from is empty — of a row of the keyset that is not a hole and meets
    // criterion and the keyset's WHERE as the row is stored now: the position matching() would
    // give, without reading every matching key. A whole-number key in ascending order is
    // walked on the server in key order (LIMIT, stopping at the first row of the keyset); other
    // keysets ask the server about their keys in growing runs from `from`, and after a long
    // walk without a match about the rest at once.
    std::optional<std::size_t> nearest(const SqlText& criterion, std::optional<std::size_t> from, bool forward);
    // Raises 3061 when criterion names a column of the table that is not a field of the keyset
    // (a criterion may name only the record set's own fields, as on a file); one statement
    // that reads no row, none when the fields are all of the table's columns.
    void checkNamesFields(const SqlText& criterion);
    // Whether any row of the keyset's WHERE has a value in column (one query, stopping at the
    // first).
    bool anyNotNull(const std::string& column);
    std::size_t memoryBytes() const;

private:
    TableKeyset() = default;
    std::vector<Variant> keyAt(std::size_t pos) const;
    void setKey(std::size_t pos, const std::vector<Variant>& key);
    std::size_t pushKey(const std::vector<Variant>& key);
    std::string keyMatch(std::size_t rows) const; // WHERE text for rows keys, their values bound
    std::string selectList() const;
    std::string versionExpr(bool onTable) const;
    std::size_t writable(const std::string& field) const; // 3265 no such field, 3164 computed
    void mapFields(const std::vector<SelectField>& fields);
    void checkWritable() const;
    std::vector<Variant> keyAfter(std::size_t pos, const Assignments& changes) const;
    [[noreturn]] void changedOrDeleted(std::size_t pos);

    std::shared_ptr<Connection> conn_;
    std::string table_;
    std::vector<Column> columns_;
    std::string from_;
    bool narrowed_ = false; // the fields are not all of the table's columns
    std::vector<std::string> writeNames_; // per field: the table's column; empty when computed
    std::vector<std::string> baseExprs_;  // per field: its SQL over the table itself
    std::vector<std::string> keyNames_;
    std::vector<std::size_t> keyColumn_; // where each key column is in columns_, or npos
    bool intKey_ = false;                // one whole-number key column: kept as 8 bytes per row
    std::vector<std::int64_t> intKeys_;
    std::vector<std::vector<Variant>> keys_;
    std::vector<bool> holes_;
    SqlText where_;
    // Where a key found by a find stands: by binary search while a whole-number key is in
    // ascending order (no ORDER BY), else through a map built on the first find and dropped
    // when a key changes.
    bool ascending_ = true;
    std::unordered_map<std::int64_t, std::size_t> intPositions_;
    std::unordered_map<std::string, std::size_t> positions_;
    std::optional<std::size_t> positionOf(const std::vector<Variant>& key);
    std::string matchingSelect(const std::string& columns, const SqlText& criterion, std::vector<Variant>& params,
                               std::vector<bool>& binary) const;
    std::optional<std::size_t> nearestByKey(const SqlText& criterion, std::optional<std::size_t> from, bool forward);
    std::optional<std::size_t> nearestInRuns(const SqlText& criterion, std::optional<std::size_t> from, bool forward);
};

} // namespace qvkm::odbc
