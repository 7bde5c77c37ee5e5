#pragma once
// Design-time maintenance of database structure: what the property pages do to bring a
// database into line with what the developer configured. It creates databases and tables
// (with the soft-deletion field DEL), adds, renames and retypes fields, moves tables, and shows
// the messages the pages share. Nothing here runs while a finished form runs, and nothing keeps
// state between calls.
//
// Every change keeps what the developer did not ask to change: a new field is added with
// ADD COLUMN, a new name given with RENAME COLUMN (views, triggers and indexes follow it), and
// a new type or size made, on a SQLite file, by rebuilding the table with the engine's
// TableRebuild, which keeps the table's keys, constraints, indexes, triggers, views, rowids,
// statistics and the declared types of its other fields, in one transaction (a STRICT table
// gets a type it takes, which the question names); on a database server by
// the server's own ALTER COLUMN ... TYPE. A change is asked for first, saying exactly what will
// change. All of it goes through the database's TableDefs (its Catalog), so that it works the
// same on a SQLite file and on a server reached through ODBC.
//
// The field DEL gets an index over the rows where it is set (few: the marked ones), so that
// asking whether a table has marked records is one seek, not a scan.
#include "quorvex/engine/Database.h"
#include "quorvex/base/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class StructureMaintenance {
public:
    static constexpr const char* DelFieldName = "DEL";
    static constexpr int DelFieldType = 10; // Text
    static constexpr int DelFieldSize = 1;
    static constexpr int HelpNotATable = 2025;
    static constexpr int HelpRecordSourceNotFound = 3040;

    // The field types the pages offer, in list order, and the map between a list position and
    // a type code (code 9, the engine's binary type, has no entry and shows as "Text").
    static const std::vector<std::string>& TypeListEntries();
    static int TypeCodeOfPosition(int position);
    // -1 for a code without an entry.
    static int PositionOfTypeCode(int code);

    // True when the collection (TableDefs, Fields) gives an item of that name whose Name can be
    // read. Never fails.
    template <class Collection>
    static bool ItemExists(Collection& collection, const std::string& name) noexcept
    {
        try {
            (void)collection.Item(name)->Name();
            return true;
        } catch (...) {
            return false;
        }
    }

    // A new, empty "Access" database (a SQLite file), open. The engine's locale and encryption
    // option are passed for compatibility and mean nothing to SQLite. Error 3055 for an empty
    // name or one SQLite would not take as a file (":memory:"); 3204 when the file exists, 3044
    // when its folder does not.
    static std::shared_ptr<Database> CreateAccessDatabase(const std::string& fileName);

    // Creates the table with DEL (Text, size 1) as its only field, and DEL's index.
    static void CreateTableWithDel(Database& db, const std::string& table);
    static void CreateTableWithDel(TableDefs& defs, const std::string& table);

    // Adds the field DEL to the table (AlterField with no old name), and DEL's index.
    static bool AddDelField(Database& db, const std::string& table);
    static bool AddDelField(TableDefs& defs, const std::string& table);

    // What a field change will do, worked out before anything changes.
    struct FieldChange {
        enum Kind { None, NotATable, Add, Rename, Retype, RenameRetype };
        Kind kind = None;
        std::string table;   // as stored
        std::string field;   // the existing field as stored; empty for Add
        std::string newName; // the name it gets (or has)
        int type = 0;
        int size = 0;
        std::string description; // what will change, one sentence; empty for None and NotATable
    };
    // Works out how field oldName (or, when the table has no such field, newName) of the table
    // comes to the name newName, the type and the size. Only a field found under oldName is
    // renamed; a field of neither name is added. The size counts for Text fields only. Errors
    // before anything changes: 3125 a name the engine cannot hold, 3259 no type code, 3199 a
    // Text size above 255, 3191 a rename onto another field's name, 3211 a rename or rebuild of
    // a table that an open record set uses.
    static FieldChange PlanFieldChange(Database& db, const std::string& table, const std::string& oldName,
                                       const std::string& newName, int type, int size);
    static FieldChange PlanFieldChange(TableDefs& defs, const std::string& table, const std::string& oldName,
                                       const std::string& newName, int type, int size);
    // Makes the planned change (nothing for None and NotATable). A field DEL that is added
    // gets its index.
    static void ApplyFieldChange(Database& db, const FieldChange& change);
    static void ApplyFieldChange(TableDefs& defs, const FieldChange& change);

    // Plans the change; a table that is not a table (a stored query, or missing) shows the 2025
    // message; when something changes and `ask` is set, the developer is asked first with the
    // plan's description (No changes nothing). Returns true when the structure changed. Errors
    // of the change reach the caller with the table as it was.
    static bool AlterField(Database& db, const std::string& table, const std::string& oldName,
                           const std::string& newName, std::int16_t type, std::int16_t size, bool ask = true);
    static bool AlterField(TableDefs& defs, const std::string& table, const std::string& oldName,
                           const std::string& newName, std::int16_t type, std::int16_t size, bool ask = true);
    // The question AlterField asks.
    static std::string confirmText(const FieldChange& change);
    // "Text(30)", "Long", ... as the pages name the types.
    static std::string typeText(int type, int size);
    // True when the two names lead to the same database file (relative or absolute, through
    // links); names of files that do not exist are compared as absolute paths.
    static bool SameDatabaseFile(const std::string& a, const std::string& b);

    // Moves table `from` of source to target under the name `to`. Within one database file
    // (the same file under any spelling, and the same Connect) it renames with SQLite's own
    // rename, so views, triggers and foreign keys follow; a failed rename reaches the caller
    // (a copy would lose the table's keys and indexes). Otherwise it copies the table into
    // target (SELECT * INTO ... IN) and deletes it from source; a copy that failed deleted
    // nothing. 3211 while an open record set uses the table.
    static void MoveTable(Database& source, const std::string& from, Database& target, const std::string& to);

    // The message boxes the pages share.
    static void ShowRecordSourceNotFound(const std::string& recordSource);
    static void ShowNotATable(const std::string& table);
    static bool AskAddDelField();

    // The texts of those boxes.
    static std::string recordSourceNotFoundText(const std::string& recordSource);
    static std::string notATableText(const std::string& table);
    static std::string askAddDelFieldText();

    // For tests: called after each step of a rebuild (see TableRebuild::setStepHook); a hook
    // that throws makes that step fail.
    static void setRebuildStepHook(std::function<void(const std::string&)> hook);
};

} // namespace qvkm
