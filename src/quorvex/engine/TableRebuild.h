#pragma once
// Changes to a stored table that SQLite's ALTER TABLE cannot make (a column's declared type),
// made by SQLite's own procedure for other schema changes: the table's CREATE statement is
// read, only the one column definition is changed in it, the new table is created under a
// fresh internal name, the rows are copied with their rowids, the old table is dropped, the new
// one takes its name, its indexes and triggers (also those whose CREATE TRIGGER spells the
// table in another case) are created again from their stored statements, its statistics of
// ANALYZE (sqlite_stat1 and the like) are put back, and the foreign keys are checked; all in one
// transaction, so a failure leaves the table as it was. Everything else (keys, constraints,
// defaults, collations, AUTOINCREMENT and its counter, declared types of the other columns,
// views, rowids, STRICT and WITHOUT ROWID) stays as written; the caller gives a declared type
// that a STRICT table takes (SqliteCatalog does).
//
// TableUse counts the record sets open on each table of each database file in this process; a
// structure change refuses a table that one of them uses (error 3211), since its cursor and
// prepared statements would read a table that changed under them.
#include <functional>
#include <memory>
#include <string>

namespace qvkm {

class SqliteConnection;

class TableRebuild {
public:
    // Gives `column` of `table` the declared type `declared`, renaming it first to `newName`
    // when that is not empty. Errors: 3265 no such table, 3265 no such column, 3246 inside an
    // open transaction, 3211 the table in use, 3201 a foreign key the change would break, and
    // 3421 a value a STRICT table cannot store under the new type, and the engine's errors of
    // the statements (the table then unchanged in every case).
    static void changeColumn(SqliteConnection& c, const std::string& table, const std::string& column,
                             const std::string& newName, const std::string& declared);

    // The CREATE TABLE statement `createSql` for a table named `tableName` with `column`'s type
    // replaced by `declared` (nothing else of the text changes). 3265 when the statement has no
    // such column, 3000 when it is not a plain CREATE TABLE.
    static std::string withColumnType(const std::string& createSql, const std::string& tableName,
                                      const std::string& column, const std::string& declared);

    // A name as it is best written into a statement that SQLite stores: bare when it is a plain
    // identifier and no keyword (so a rename reads as the user wrote the schema), else quoted.
    static std::string nameForSql(const std::string& name);

    // A table name that no object of the database has (case-insensitive), built from `base`.
    static std::string freshName(SqliteConnection& c, const std::string& base);

    // For tests: called after each step of a change with the step's name ("column renamed",
    // "copy created", "rows copied", "old dropped", "renamed", "dependents created", and
    // "statistics restored" when the table had statistics); a hook
    // that throws makes that step fail.
    static void setStepHook(std::function<void(const std::string&)> hook);
};

class TableUse {
public:
    // While the answer lives, `table` of the database file `path` counts as used.
    static std::shared_ptr<void> acquire(const std::string& path, const std::string& table);
    static int count(const std::string& path, const std::string& table);
    // The same file under any spelling (relative, absolute, through links).
    static std::string canonicalPath(const std::string& path);
    // 3211 when a record set uses the table.
    static void checkNotInUse(const std::string& path, const std::string& table);
};

} // namespace qvkm
