#pragma once
// What a record set reads: one table (or a snapshot's temporary table) with the fields, the
// WHERE and the ORDER BY of its source. Built from a table name, a view name or a SELECT;
// a SELECT that is not a plain single-table read (joins, aggregates, DISTINCT, expressions,
// views) is materialised into a temporary table and becomes a read-only snapshot.
#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/Keyset.h"
#include "quorvex/engine/SqlDialect.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class SqliteConnection;

struct ColumnInfo {
    std::string name;
    DeclaredType type;
    bool required = false;
    // For a source that renames or computes fields over one table (RecordSource::table set):
    // the base-table column written for this field (empty: name), and for a computed field its
    // expression over the base table (then the field is read-only).
    std::string column;
    std::string expression;
    bool computed() const { return !expression.empty(); }
    const std::string& writeName() const { return column.empty() ? name : column; }
};

struct RecordSource {
    std::string from; // quoted table name, schema-qualified for a snapshot
    // The quoted base table that writes go to when from is a mapping of it (a subquery that
    // renames or computes fields, with the base rowid as "rowid"); empty when from is the table.
    std::string table;
    const std::string& writeTable() const { return table.empty() ? from : table; }
    // A field's SQL over the base table (its column, or its expression), for writes' checks.
    std::string baseSql(std::size_t i) const;
    std::vector<ColumnInfo> columns;
    SqlText where;
    SqlText orderBy;
    bool updatable = false;
    std::shared_ptr<Keyset> keys; // filled by load()

    // Analyses source (a name or a SELECT) for OpenRecordset type (1 table, 2 dynaset,
    // 4 snapshot). Errors: 3450 empty source, 3078 unknown name, 3011 unknown table for type 1,
    // 3061 unknown field, 3131 syntax error in FROM, 3125 invalid name, 3219 an action query.
    static RecordSource open(const std::shared_ptr<SqliteConnection>& c, const std::string& source, int type);
    // The rows of this source that also meet criterion, as a new source (a dynaset stays a
    // dynaset unless snapshot is asked for).
    RecordSource filtered(const std::shared_ptr<SqliteConnection>& c, const std::string& criterion,
                          bool snapshot) const;

    // Runs the key query and fills keys, reserved from the table's row count when there is no
    // WHERE. When the source has a field DEL and the scan reads the table's rows anyway (it
    // does not run on a covering index), it also notes whether any row is marked, so that
    // finding out costs no second pass (Keyset::marksAtLoad).
    void load(SqliteConnection& c);
    // The index of the field DEL among columns, -1 when there is none.
    int delColumn() const;
    // The SELECT of the fields of one row by key.
    std::string rowSql() const;
    // SELECT of the rows in order, every field (used to materialise a snapshot).
    SqlText selectAll() const;
    // Translates a criterion for this source: 3070 for an unknown field, 3077 syntax error.
    SqlText criterion(SqliteConnection& c, const std::string& text) const;

    static RecordSource materialise(const std::shared_ptr<SqliteConnection>& c, const SqlText& select,
                                    int fromBegin = -1, int fromEnd = -1);
};

} // namespace qvkm
