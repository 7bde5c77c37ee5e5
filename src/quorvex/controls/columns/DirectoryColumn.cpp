#include "quorvex/controls/columns/DirectoryColumn.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/RowReader.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"

#include <algorithm>

namespace qvkm {

DirectoryColumn::DirectoryColumn(std::string kind, const char* comboName, const char* pictureName,
                                 const char* labelName)
    : Column(std::move(kind)), combo_(comboName), picture_(pictureName), label_(labelName)
{
    const FontPtr font = qvkm::Font::fixedPitch();
    combo_.setSorted(true);
    combo_.setEnabled(false);
    combo_.setFont(font);
    picture_.setEnabled(false);
    label_.setFont(font);
    label_.setUseMnemonic(false); // shows data: an "&" in it is text
    addWidget(combo_);
    addWidget(picture_);
    addWidget(label_);
    // Laid out on the first Resize: the layout asks the host for screen metrics, and a
    // control may be made before any host exists.
}

void DirectoryColumn::setDirDataBase(const Variant& v)
{
    dirDataBase_ = v;
    PropertyChanged("DirDataBase");
}

void DirectoryColumn::setDirTable(const Variant& v)
{
    dirTable_ = v;
    PropertyChanged("DirTable");
}

void DirectoryColumn::setDirFldString(const Variant& v)
{
    dirFldString_ = v;
    PropertyChanged("DirFldString");
}

PropertySchema DirectoryColumn::directorySchema(const PropertySchema& codeField)
{
    using Own = SchemaOf<DirectoryColumn>::Flags;
    const PropertySchema head =
        SchemaOf<DirectoryColumn>()
            .variant("DirDataBase", "", "Kept for reference; the list is read from the Table's database",
                     &DirectoryColumn::dirDataBase_, &DirectoryColumn::setDirDataBase, Own{.path = true})
            .variant("DirTable", "", "The directory table the pick list is read from", &DirectoryColumn::dirTable_,
                     &DirectoryColumn::setDirTable);
    const PropertySchema tail = SchemaOf<DirectoryColumn>().variant(
        "DirFldString", "", "The directory field whose text the list shows", &DirectoryColumn::dirFldString_,
        &DirectoryColumn::setDirFldString);
    return head + codeField + tail + ColumnSchema();
}

void DirectoryColumn::applyFont(const FontPtr& f)
{
    combo_.setFont(f);
    label_.setFont(f);
    layout();
}

// The label shows the value; the combo box takes the same colours so that an opened list
// matches it.
void DirectoryColumn::applyForeColor(std::int32_t c)
{
    label_.setForeColor(c);
    combo_.setForeColor(label_.ForeColor());
}

void DirectoryColumn::applyBackColor(std::int32_t c)
{
    label_.setBackColor(c);
    combo_.setBackColor(label_.BackColor());
}

void DirectoryColumn::Resize() { layout(); }

void DirectoryColumn::layout()
{
    combo_.Move(0, 0, Width(), combo_.Height()); // the height follows the font
    setHeight(combo_.Height());
    const Host& host = Host::current();
    const int button = (host.scrollBarWidthPixels() + 2) * host.twipsPerPixelX();
    picture_.Move(0, 0, std::max(0, combo_.Width() - button), combo_.Height());
    label_.Move(0, 0, Width(), picture_.Height());
}

void DirectoryColumn::QVEnable(std::int16_t mode)
{
    if (!Bound())
        return;
    try {
        const bool editing = mode == StateAdd || mode == StateEdit;
        combo_.setEnabled(editing);
        extender().setEnabled(editing);
    } catch (const Error& e) {
        showError(e);
    }
}

bool DirectoryColumn::HasDelField(Database& db, const std::string& table)
{
    try {
        return text::equalsNoCase(db.TableDefs()->Item(table)->Fields()->Item("DEL")->Name(), "DEL");
    } catch (...) {
        return false;
    }
}

std::string DirectoryColumn::bracketed(const Variant& name)
{
    if (!name.isString())
        raise(err::TypeMismatch);
    const std::string n = name.toString();
    SqlDialect::checkName(n);
    return "[" + n + "]";
}

std::unique_ptr<RowReader> DirectoryColumn::openDirectory(const std::shared_ptr<Database>& db)
{
    const std::string table = bracketed(dirTable_);
    std::string distinct = "SELECT DISTINCT " + directoryFields() + " FROM " + table;
    // Directory rows marked deleted are not offered.
    if (HasDelField(*db, dirTable_.toString()))
        distinct += " WHERE [DEL] IS NULL";
    // Read in the list's own order (ASCII letters folded, as the sorted list compares), so
    // that each entry joins the end of the list instead of being inserted in its middle. The
    // order is applied outside the DISTINCT: a server refuses to order distinct rows by an
    // expression it does not return.
    const std::string sql = "SELECT * FROM (" + distinct + ") AS qv_directory ORDER BY LOWER(" +
                            bracketed(dirFldString_) + "), " + bracketed(dirFldString_);
    // Read straight into the list: no copy of the rows is made first.
    return db->OpenForwardOnly(sql);
}

void DirectoryColumn::afterBind()
{
    std::string connect;
    try {
        connect = table().Connect();
    } catch (const Error& e) {
        showError(e);
        return;
    }
    if (connect == "Access")
        connect.clear();

    std::shared_ptr<Database> db;
    std::unique_ptr<RowReader> rows;
    try {
        // Relative names resolve as the Table's data source resolves them: the same text.
        db = DBEngine::OpenDatabase(table().DatabaseName(), false, true, connect);
        rows = openDirectory(db);
    } catch (const Error&) {
        rows.reset();
        if (db) {
            try {
                db->Close();
            } catch (...) {
            }
        }
        RaiseConfigurationError(extender().Name() + ": Error binding with the Directory table", "ERROR_DIR_CODE");
    }
    try {
        combo_.Clear();
        fillList(*rows);
        rows->close();
        db->Close();
    } catch (const Error& e) {
        try {
            rows->close();
            db->Close();
        } catch (...) {
        }
        showError(e);
    }
}

} // namespace qvkm
