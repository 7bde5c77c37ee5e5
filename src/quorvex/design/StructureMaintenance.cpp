/*
 * Plans and carries out changes to a database's structure for the design pages: creating a
 * database, creating a table with the DEL field, adding DEL, renaming or retyping a field, and
 * moving or renaming a table, together with the message boxes these need. Field changes take two
 * steps. PlanFieldChange inspects the table, checks names, type and size, and returns a
 * FieldChange with a description. ApplyFieldChange carries that plan out and refreshes TableDefs,
 * and AlterField chains the two, with an optional Yes/No box in between. Each overload taking a
 * Database hands on to the one taking its TableDefs.
 */
#include "quorvex/design/StructureMaintenance.h"

#include "quorvex/design/FormatRules.h"

#include "quorvex/engine/Catalog.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/TableRebuild.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Host.h"

#include <fmt/format.h>

#include <filesystem>

namespace qvkm {

namespace {

// A text inside a '...' literal of the SQL dialect: quotes doubled.
std::string literalBody(const std::string& s)
{
    // A quote is doubled, so "it's" becomes "it''s" and a name stays within a single literal of
    // the IN clause that MoveTable builds.
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

// The title stays empty unless one is given, and the help file is attached only for a nonzero
// helpContext, so 0 means the box has no help link.
int showBox(const std::string& text, int style, const std::string& title = {}, int helpContext = 0)
{
    MessageBoxRequest r;
    r.text = text;
    r.style = style;
    r.title = title;
    if (helpContext) {
        r.helpFile = helpFilePath();
        r.helpContext = helpContext;
    }
    return Host::current().messageBox(r);
}

} // namespace

// The order of the entries is the order of the type list; TypeCodeOfPosition and
// PositionOfTypeCode map positions to type codes by skipping the gap after "Date/Time".
const std::vector<std::string>& StructureMaintenance::TypeListEntries()
{
    static const std::vector<std::string> entries{"Yes/No", "Byte",      "Integer", "Long",       "Currency", "Single",
                                                  "Double", "Date/Time", "Text",    "OLE Object", "Memo"};
    return entries;
}

// Positions 0 to 7 give codes 1 to 8, and positions 8 and up are shifted by two: "Text" at
// position 8 gives 10, and "Memo" at position 10 gives 12.
int StructureMaintenance::TypeCodeOfPosition(int position) { return position < 8 ? position + 1 : position + 2; }

int StructureMaintenance::PositionOfTypeCode(int code)
{
    // Codes outside 1..12 give -1, which typeText turns into "type N". For example, code 10 gives
    // position 8, "Text".
    if (code < 1 || code > 12)
        return -1;
    return code < 10 ? code - 1 : code - 2;
}

// A name that is empty or starts with ':' once trimmed is refused with InvalidFileName before the
// engine is called; the untrimmed name is what reaches CreateDatabase.
std::shared_ptr<Database> StructureMaintenance::CreateAccessDatabase(const std::string& fileName)
{
    const std::string t = text::trim(fileName);
    if (t.empty() || t.front() == ':')
        raise(err::InvalidFileName, fmt::format("'{}' is not a valid database file name.", fileName));
    return DBEngine::CreateDatabase(fileName, ";LANGID=0x0409;CP=1252;COUNTRY=0", 2);
}

void StructureMaintenance::CreateTableWithDel(Database& db, const std::string& table)
{
    (void)db.CreateTableDef(table); // proves the database open and the name valid
    CreateTableWithDel(*db.TableDefs(), table);
}

void StructureMaintenance::CreateTableWithDel(TableDefs& defs, const std::string& table)
{
    // The name is checked against the catalog's target dialect before any definition is built, so
    // a refused name creates nothing.
    SqlDialect::checkName(table, defs.catalog()->target());
    auto def = TableDef::create(table);
    // DEL goes into the new definition before the table is appended; its not-null index is created
    // only after Append, once the table is in the catalog.
    def->Fields()->Append(def->CreateField(DelFieldName, DelFieldType, DelFieldSize));
    defs.Append(def);
    def->createNotNullIndex(DelFieldName);
}

bool StructureMaintenance::AddDelField(Database& db, const std::string& table)
{
    return AddDelField(*db.TableDefs(), table);
}

bool StructureMaintenance::AddDelField(TableDefs& defs, const std::string& table)
{
    // The pages asked already ("Do you wish to add it now?").
    return AlterField(defs, table, "", DelFieldName, DelFieldType, DelFieldSize, false);
}

std::string StructureMaintenance::typeText(int type, int size)
{
    // For example, dbText with size 50 gives "Text(50)", a Long gives "Long", and an unknown code
    // 99 gives "type 99".
    const int position = PositionOfTypeCode(type);
    if (position < 0)
        return fmt::format("type {}", type);
    const std::string name = TypeListEntries()[static_cast<std::size_t>(position)];
    return type == dbText ? fmt::format("{}({})", name, size) : name;
}

bool StructureMaintenance::SameDatabaseFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    // When both paths exist, fs::equivalent compares the files themselves, so two spellings of one
    // file count as the same. If either is missing, for example a server name or a file not yet
    // created, the canonical path texts are compared instead.
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    return TableUse::canonicalPath(a) == TableUse::canonicalPath(b);
}

StructureMaintenance::FieldChange StructureMaintenance::PlanFieldChange(Database& db, const std::string& table,
                                                                        const std::string& oldName,
                                                                        const std::string& newName, int type, int size)
{
    return PlanFieldChange(*db.TableDefs(), table, oldName, newName, type, size);
}

StructureMaintenance::FieldChange StructureMaintenance::PlanFieldChange(TableDefs& defs, const std::string& table,
                                                                        const std::string& oldName,
                                                                        const std::string& newName, int type, int size)
{
    // Each early return hands back this plan with its default kind, which AlterField treats as
    // "nothing to do" when it is not NotATable.
    FieldChange plan;
    Catalog& catalog = *defs.catalog();
    std::shared_ptr<TableDef> def;
    try {
        def = defs.Item(table);
    } catch (const Error& e) {
        // Only ItemNotFound turns into NotATable; any other error, such as a closed database,
        // reaches the caller.
        if (e.number() != err::ItemNotFound)
            throw;
        plan.kind = FieldChange::NotATable;
        return plan;
    }
    // The names go into SQL; refuse what could not stand there before any change.
    plan.table = def->Name();
    SqlDialect::checkName(plan.table, catalog.target());
    SqlDialect::checkName(newName, catalog.target());
    plan.newName = newName;
    plan.type = type;
    plan.size = size;

    auto fields = def->Fields();
    std::shared_ptr<Field> field;
    bool underOldName = false;
    // The old name is tried first, then the new one. If old "Qty" is missing and "Quantity"
    // exists, the field is taken under "Quantity" with underOldName false, so no rename is
    // planned.
    if (!oldName.empty() && fields->indexOf(oldName) >= 0) {
        field = fields->Item(oldName);
        underOldName = true;
    } else if (fields->indexOf(newName) >= 0) {
        field = fields->Item(newName);
    }
    // A Text of size 0 or less takes FieldType::defaultTextSize, and the plan keeps that size for
    // the apply step.
    if (type == dbText && size <= 0)
        plan.size = size = FieldType::defaultTextSize;

    // A STRICT table declares its fields only by the few types it knows: the field gets the one
    // that holds the type asked for, and reads back as that (a Text as Memo, its size not kept).
    // A field that reads so already has nothing to change.
    const bool strict = catalog.isStrict(plan.table);
    // Gives an empty note unless the table is STRICT and the code is valid; the note is appended
    // to the Add and retype descriptions.
    auto strictNote = [&]() -> std::string {
        if (!strict || !FieldType::isValidCode(type))
            return {};
        const std::string declared = FieldType::strictDeclaredFor(type);
        const DeclaredType reads = FieldType::fromDeclared(declared);
        return fmt::format(" The table is STRICT, which declares fields only as INTEGER, REAL, TEXT, BLOB or ANY: "
                           "the field is declared {} and reads as {}.",
                           declared, typeText(reads.type, reads.size));
    };

    if (!field) {
        // A definition of the requested field proves the type code and the size (3259, 3199).
        (void)def->CreateField(newName, type, size);
        plan.kind = FieldChange::Add;
        plan.description = fmt::format("Field {} of table {}: new, {}; it is added at the end of the table.", newName,
                                       plan.table, typeText(type, size)) +
                           strictNote();
        return plan;
    }
    plan.field = field->Name();
    // A name typed as an existing field is written links to that field: no rename for its case.
    const bool rename = underOldName && newName != oldName && newName != plan.field;
    DeclaredType wanted{type, size};
    if (strict && FieldType::isValidCode(type))
        wanted = FieldType::fromDeclared(FieldType::strictDeclaredFor(type));
    // Size is compared only for Text; for other types only the code counts.
    const bool retype = field->Type() != wanted.type || (wanted.type == dbText && field->Size() != wanted.size);
    if (!rename && !retype)
        return plan;
    // A throwaway definition validates the type code and size before the duplicate-name and in-use
    // checks.
    if (retype)
        (void)def->CreateField(newName, type, size);
    if (rename) {
        const int other = fields->indexOf(newName);
        // A field found under the new name that is the field itself, compared without case, is no
        // clash; any other field raises FieldDefinedTwice.
        if (other >= 0 && !text::equalsNoCase(fields->Item(other)->Name(), plan.field))
            raise(err::FieldDefinedTwice, fmt::format("The table '{}' has a field named '{}' already.", plan.table, newName));
    }
    // This is reached only when a change is due, so an unchanged field in a table that is in use
    // plans without error.
    catalog.checkNotInUse(plan.table);

    std::string what = fmt::format("Field {} of table {}: ", plan.field, plan.table);
    if (rename && !retype) {
        plan.kind = FieldChange::Rename;
        plan.description = what + fmt::format("renamed to {}; the views, triggers and indexes that name it follow "
                                              "the new name.",
                                              newName);
        return plan;
    }
    plan.kind = rename ? FieldChange::RenameRetype : FieldChange::Retype;
    if (rename)
        what += fmt::format("renamed to {}, ", newName);
    // For example: "Field Qty of table Orders: Text(20) -> Long; the table will be rebuilt keeping
    // its keys, indexes, triggers and views." The server wording replaces the last part when the
    // catalog does not rebuild.
    what += typeText(field->Type(), field->Size()) + " -> " + typeText(type, size) +
            (catalog.rebuildsToChangeType()
                 ? "; the table will be rebuilt keeping its keys, indexes, triggers and views."
                 : "; the database server changes the field in place, keeping the table's keys, indexes and views.") +
            strictNote();
    if (type == dbText && !strict) {
        // Say before the developer agrees what becomes of values longer than the new size:
        // SQLite keeps them whole, a server refuses the change while there are any.
        const auto longer = catalog.countLongerThan(plan.table, plan.field, size);
        // With one longer value this reads " 1 value longer than 20 characters is kept whole.";
        // with three it reads " 3 values ... are kept whole."
        if (longer > 0 && catalog.keepsLongerTexts())
            what += fmt::format(" {} value{} longer than {} characters {} kept whole.", longer, longer == 1 ? "" : "s",
                                size, longer == 1 ? "is" : "are");
        else if (longer > 0)
            what += fmt::format(" {} value{} longer than {} characters: the server refuses the change until {} "
                                "shortened.",
                                longer, longer == 1 ? " is" : "s are", size, longer == 1 ? "it is" : "they are");
    }
    plan.description = what;
    return plan;
}

void StructureMaintenance::ApplyFieldChange(Database& db, const FieldChange& change)
{
    ApplyFieldChange(*db.TableDefs(), change);
}

void StructureMaintenance::ApplyFieldChange(TableDefs& defsRef, const FieldChange& change)
{
    // A plan with nothing to do is ignored here, so callers may pass any plan without checking its
    // kind first.
    if (change.kind == FieldChange::None || change.kind == FieldChange::NotATable)
        return;
    TableDefs* defs = &defsRef;
    try {
        auto def = defs->Item(change.table);
        switch (change.kind) {
        case FieldChange::Add:
            def->Fields()->Append(def->CreateField(change.newName, change.type, change.size));
            // The name is compared without case; a DEL added through a plan gets the same not-null
            // index that CreateTableWithDel gives it.
            if (text::equalsNoCase(change.newName, DelFieldName))
                def->createNotNullIndex(change.newName);
            break;
        case FieldChange::Rename:
            def->Fields()->Item(change.field)->setName(change.newName);
            break;
        case FieldChange::Retype:
            // An empty new name is passed here, whereas RenameRetype passes the new name to
            // changeColumn.
            def->changeColumn(change.field, "", change.type, change.size);
            break;
        case FieldChange::RenameRetype:
            def->changeColumn(change.field, change.newName, change.type, change.size);
            break;
        default:
            break;
        }
    } catch (...) {
        // Definitions read before a failed change may describe what was undone.
        try {
            // A failing Refresh is swallowed, so the caller sees the error of the change itself.
            defs->Refresh();
        } catch (...) {
        }
        throw;
    }
    // The refresh also runs after success, so later reads through defs see the new structure.
    defs->Refresh();
}

std::string StructureMaintenance::confirmText(const FieldChange& change)
{
    return change.description + "\n\nChange the database structure now?";
}

bool StructureMaintenance::AlterField(Database& db, const std::string& table, const std::string& oldName,
                                      const std::string& newName, std::int16_t type, std::int16_t size, bool ask)
{
    return AlterField(*db.TableDefs(), table, oldName, newName, type, size, ask);
}

bool StructureMaintenance::AlterField(TableDefs& defs, const std::string& table, const std::string& oldName,
                                      const std::string& newName, std::int16_t type, std::int16_t size, bool ask)
{
    const FieldChange plan = PlanFieldChange(defs, table, oldName, newName, type, size);
    if (plan.kind == FieldChange::NotATable) {
        // NotATable shows its box here and answers false; the ask flag affects only the
        // confirmation box.
        ShowNotATable(table);
        return false;
    }
    if (plan.kind == FieldChange::None)
        return false;
    // Any answer other than Yes leaves the database untouched.
    if (ask && showBox(confirmText(plan), mb::YesNo | mb::Question) != mb::Yes)
        return false;
    ApplyFieldChange(defs, plan);
    return true;
}

void StructureMaintenance::MoveTable(Database& source, const std::string& from, Database& target,
                                     const std::string& to)
{
    SqlDialect::checkName(from);
    SqlDialect::checkName(to);
    // Only the source table is checked for use, and this happens before either path changes
    // anything.
    source.TableDefs()->catalog()->checkNotInUse(from);
    // One database: the same file, or the same server (a password typed for this session
    // does not make it another one).
    if (SameDatabaseFile(source.Name(), target.Name()) &&
        FormatRules::withoutPassword(source.Connect()) == FormatRules::withoutPassword(target.Connect())) {
        // SQLite's rename: views, triggers and the foreign keys of other tables follow. A view
        // of the file that is broken already (it names a missing table) makes SQLite refuse
        // that; the table is then renamed in place all the same, keeping its keys, indexes
        // and triggers, never copied.
        auto def = source.TableDefs()->Item(from);
        // If SQLite's rename raises an Error, takeNameOf renames the table in place instead.
        try {
            def->setName(to);
        } catch (const Error&) {
            def->takeNameOf(to);
        }
        // Both collections are refreshed because the two Database objects may describe the same
        // file.
        source.TableDefs()->Refresh();
        target.TableDefs()->Refresh();
        return;
    }
    // The IN clause names the source as a literal, and for a Connect other than "Access" adds the
    // connect string as a second literal: IN 'name' 'connect'.
    std::string in = "'" + literalBody(source.Name());
    if (source.Connect() != "Access")
        in += "' '" + literalBody(source.Connect());
    in += "'";
    // The copy runs in the target first, and the source table is deleted only after Execute
    // returns, so a failing copy leaves the source table in place.
    target.Execute("SELECT * INTO [" + to + "] FROM [" + from + "] IN " + in);
    source.TableDefs()->Delete(from);
    source.TableDefs()->Refresh();
}

std::string StructureMaintenance::recordSourceNotFoundText(const std::string& recordSource)
{
    return "While Recordsource '" + recordSource +
           "' not found QVKM unble to reflect changes in Type and Size of the Field to database structure.";
}

std::string StructureMaintenance::notATableText(const std::string& table)
{
    return "While Recordsource\n\n'" + table +
           "'\n\nis not a table, properties changes cannot be automatically reflected in database structure.";
}

std::string StructureMaintenance::askAddDelFieldText()
{
    return std::string("Auxilary field 'DEL' not found in the table. ") +
           "Without this field end-user will not be able to recall deleted records. " + "\n\n" +
           "Do you wish to add it now?";
}

void StructureMaintenance::ShowRecordSourceNotFound(const std::string& recordSource)
{
    // Shows the box with no title, an Information icon and a Help button linked to
    // HelpRecordSourceNotFound.
    showBox(recordSourceNotFoundText(recordSource), mb::Information | mb::HelpButton, {}, HelpRecordSourceNotFound);
}

void StructureMaintenance::ShowNotATable(const std::string& table)
{
    // Unlike the other boxes, this one gets the title "Quorvex" along with its help context.
    showBox(notATableText(table), mb::Information | mb::HelpButton, "Quorvex", HelpNotATable);
}

bool StructureMaintenance::AskAddDelField()
{
    // Only Yes counts as consent; closing the box answers false.
    return showBox(askAddDelFieldText(), mb::YesNo | mb::Question) == mb::Yes;
}

void StructureMaintenance::setRebuildStepHook(std::function<void(const std::string&)> hook)
{
    // The hook is handed to TableRebuild, which keeps it; this class stores nothing of its own.
    TableRebuild::setStepHook(std::move(hook));
}

} // namespace qvkm
