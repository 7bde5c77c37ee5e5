#include "quorvex/design/StructureMaintenance.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Host.h"

#include <fmt/format.h>

namespace qvkm {

namespace {

std::function<void(const std::string&)>& rebuildHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

void step(const char* name)
{
    if (rebuildHook())
        rebuildHook()(name);
}

// A text inside a '...' literal of the SQL dialect: quotes doubled.
std::string literalBody(const std::string& s)
{
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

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

const std::vector<std::string>& StructureMaintenance::TypeListEntries()
{
    static const std::vector<std::string> entries{"Yes/No", "Byte",      "Integer", "Long",       "Currency", "Single",
                                                  "Double", "Date/Time", "Text",    "OLE Object", "Memo"};
    return entries;
}

int StructureMaintenance::TypeCodeOfPosition(int position) { return position < 8 ? position + 1 : position + 2; }

int StructureMaintenance::PositionOfTypeCode(int code)
{
    if (code < 1 || code > 12)
        return -1;
    return code < 10 ? code - 1 : code - 2;
}

std::shared_ptr<Database> StructureMaintenance::CreateAccessDatabase(const std::string& fileName)
{
    const std::string t = text::trim(fileName);
    if (t.empty() || t.front() == ':')
        raise(err::InvalidFileName, fmt::format("'{}' is not a valid database file name.", fileName));
    return DBEngine::CreateDatabase(fileName, ";LANGID=0x0409;CP=1252;COUNTRY=0", 2);
}

void StructureMaintenance::CreateTableWithDel(Database& db, const std::string& table)
{
    auto def = db.CreateTableDef(table);
    def->Fields()->Append(def->CreateField(DelFieldName, DelFieldType, DelFieldSize));
    db.TableDefs()->Append(def);
}

bool StructureMaintenance::AddDelField(Database& db, const std::string& table)
{
    return AlterField(db, table, "", DelFieldName, DelFieldType, DelFieldSize);
}

bool StructureMaintenance::AlterField(Database& db, const std::string& table, const std::string& oldName,
                                      const std::string& newName, std::int16_t type, std::int16_t size)
{
    std::shared_ptr<TableDef> def;
    try {
        def = db.TableDefs()->Item(table);
    } catch (const Error& e) {
        if (e.number() != err::ItemNotFound)
            throw;
        ShowNotATable(table);
        return false;
    }
    // The names go into SQL in brackets; refuse what could not stand there before any change.
    const std::string stored = def->Name();
    SqlDialect::checkName(stored);
    SqlDialect::checkName(newName);

    std::string found;
    try {
        found = def->Fields()->Item(oldName)->Name();
    } catch (const Error&) {
    }
    if (found.empty()) {
        try {
            found = def->Fields()->Item(newName)->Name();
        } catch (const Error&) {
        }
    }

    auto attempt = [&]() -> bool {
        if (found.empty()) {
            def->Fields()->Append(def->CreateField(newName, type, size));
            return true;
        }
        // Found under the old name, or only under the new one (an earlier apply renamed it).
        const bool underOldName = ItemExists(*def->Fields(), oldName);
        const auto field = def->Fields()->Item(underOldName ? oldName : newName);
        const bool sameSize = type != dbText || field->Size() == size;
        if (field->Type() == type && sameSize) {
            if (!underOldName || newName == oldName)
                return false;
            try {
                field->setName(newName);
            } catch (const Error&) {
                rebuild(db, stored, found, newName, type, size);
            }
            return true;
        }
        rebuild(db, stored, found, newName, type, size);
        return true;
    };
    try {
        return attempt();
    } catch (const Error&) {
    }
    // The second try; the transaction of a failed first try left the table as it was.
    rebuild(db, stored, found, newName, type, size);
    return true;
}

void StructureMaintenance::rebuild(Database& db, const std::string& table, const std::string& field,
                                   const std::string& newName, int type, int size)
{
    db.BeginTrans();
    try {
        auto defs = db.TableDefs();
        if (ItemExists(*defs, CopyTableName))
            defs->Delete(CopyTableName);
        auto copy = db.CreateTableDef(CopyTableName);
        std::string list;
        {
            auto old = defs->Item(table);
            auto fields = old->Fields();
            for (int i = 0; i < fields->Count(); ++i) {
                const auto f = fields->Item(i);
                if (i)
                    list += ",";
                if (!field.empty() && f->Name() == field) {
                    list += "[" + table + "].[" + field + "] AS [" + newName + "]";
                } else {
                    list += "[" + table + "].[" + f->Name() + "]";
                    copy->Fields()->Append(copy->CreateField(f->Name(), f->Type(), f->Size()));
                }
            }
        }
        copy->Fields()->Append(copy->CreateField(newName, type, size));
        defs->Append(copy);
        step("copy created");
        db.Execute("INSERT INTO [" + std::string(CopyTableName) + "] SELECT " + list + " FROM [" + table + "]");
        step("rows copied");
        defs->Delete(table);
        step("old deleted");
        // Stored queries that named the old table read the copy under its name.
        defs->Item(CopyTableName)->takeNameOf(table);
        step("renamed");
        db.CommitTrans();
    } catch (...) {
        try {
            db.Rollback();
        } catch (...) { // the connection is gone; SQLite undid the open transaction with it
        }
        throw;
    }
}

void StructureMaintenance::MoveTable(Database& source, const std::string& from, Database& target,
                                     const std::string& to)
{
    SqlDialect::checkName(from);
    SqlDialect::checkName(to);
    if (source.Name() == target.Name() && source.Connect() == target.Connect()) {
        try {
            source.TableDefs()->Item(from)->setName(to);
            return;
        } catch (const Error&) { // fall back on the copy
        }
    }
    std::string in = "'" + literalBody(source.Name());
    if (source.Connect() != "Access")
        in += "' '" + literalBody(source.Connect());
    in += "'";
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
    showBox(recordSourceNotFoundText(recordSource), mb::Information | mb::HelpButton, {}, HelpRecordSourceNotFound);
}

void StructureMaintenance::ShowNotATable(const std::string& table)
{
    showBox(notATableText(table), mb::Information | mb::HelpButton, "Quorvex", HelpNotATable);
}

bool StructureMaintenance::AskAddDelField()
{
    return showBox(askAddDelFieldText(), mb::YesNo | mb::Question) == mb::Yes;
}

void StructureMaintenance::setRebuildStepHook(std::function<void(const std::string&)> hook)
{
    rebuildHook() = std::move(hook);
}

} // namespace qvkm
