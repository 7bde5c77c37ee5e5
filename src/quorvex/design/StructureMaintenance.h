#pragma once
// Design-time maintenance of database structure: what the property pages do to bring a
// database into line with what the developer configured. It creates databases and tables
// (with the soft-deletion field DEL), adds, renames and retypes fields, moves tables, and shows
// the messages the pages share. Nothing here runs while a finished form runs, and nothing keeps
// state between calls.
//
// A field whose type or size changes is changed by rebuilding its table through a copy table
// "TMP___0". The whole rebuild runs in one transaction: when any step fails, the old table and
// its rows stay exactly as they were and no "TMP___0" remains.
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
    static constexpr const char* CopyTableName = "TMP___0";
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

    // Creates the table with DEL (Text, size 1) as its only field.
    static void CreateTableWithDel(Database& db, const std::string& table);

    // Adds the field DEL to the table (AlterField with no old name).
    static bool AddDelField(Database& db, const std::string& table);

    // Brings field oldName of the table to the name newName, the type code and the size:
    // - the field exists under neither name: appended at the end;
    // - only the name differs: renamed in place (it keeps its position);
    // - the type differs (or, for Text, the size): the table is rebuilt and the field becomes
    //   its last field, its values carried over; every other field keeps name, type, size and
    //   order, and every row is kept. The rebuilt table has no index or key.
    // Returns true when the structure changed, false when nothing had to change or the table is
    // not a table (a stored query, or missing: the 2025 message is shown). A field of a fixed-
    // size type is never rebuilt for its size alone. Errors: 3125 for a name the engine cannot
    // hold, before anything changes; a failed rebuild is tried once more, and an error of that
    // second try reaches the caller with the table untouched.
    static bool AlterField(Database& db, const std::string& table, const std::string& oldName,
                           const std::string& newName, std::int16_t type, std::int16_t size);

    // Moves table `from` of source to target under the name `to`. Within one database (same
    // Name and Connect) it renames; otherwise, or when the rename fails, it copies the table
    // into target (SELECT * INTO ... IN) and deletes it from source. Errors of the copy reach
    // the caller; a copy that failed deleted nothing.
    static void MoveTable(Database& source, const std::string& from, Database& target, const std::string& to);

    // The message boxes the pages share.
    static void ShowRecordSourceNotFound(const std::string& recordSource);
    static void ShowNotATable(const std::string& table);
    static bool AskAddDelField();

    // The texts of those boxes.
    static std::string recordSourceNotFoundText(const std::string& recordSource);
    static std::string notATableText(const std::string& table);
    static std::string askAddDelFieldText();

    // For tests: called after each step of a rebuild with the step's name ("copy created",
    // "rows copied", "old deleted", "renamed"); a hook that throws makes that step fail.
    static void setRebuildStepHook(std::function<void(const std::string&)> hook);

private:
    static void rebuild(Database& db, const std::string& table, const std::string& field, const std::string& newName,
                        int type, int size);
};

} // namespace qvkm
