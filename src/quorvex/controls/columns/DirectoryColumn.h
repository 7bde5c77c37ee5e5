#pragma once
// What ColumnSelect and ColumnCode share: a pick list filled from a directory table of the
// Table's database, shown as a label (the caption is what the user sees) on a panel that
// covers the combo box's text field and leaves its drop-down button usable; the directory
// properties and their persistence; loading the list through a second, read-only connection
// on every QVInit; and following the Table's state.
#include "quorvex/controls/columns/Column.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/PictureBox.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class Database;
class RowReader;

class DirectoryColumn : public Column {
public:
    // Directory properties: values of any kind, used as text (a value that is not text makes
    // the list fail to load). No run-time guard; a new value takes effect at the next QVInit.
    // DirDataBase is kept and shown only: the list always comes from the Table's database.
    const Variant& DirDataBase() const { return dirDataBase_; }
    void setDirDataBase(const Variant& v);
    const Variant& DirTable() const { return dirTable_; }
    void setDirTable(const Variant& v);
    const Variant& DirFldString() const { return dirFldString_; }
    void setDirFldString(const Variant& v);

    // Enabled (combo box and column) in StateAdd and StateEdit only.
    void QVEnable(std::int16_t mode) override;
    void Resize() override;

    // Whether the table of the opened database has a field named DEL (any letter case); false
    // for a missing table (a stored query, say) and on any error.
    static bool HasDelField(Database& db, const std::string& table);

protected:
    DirectoryColumn(std::string kind, const char* comboName, const char* pictureName, const char* labelName);

    ComboBox& combo() const { return combo_; }
    Label& label() const { return label_; }
    PictureBox& picture() const { return picture_; }

    Widget& valueWidget() const override { return label_; }
    std::string shownText() const override { return label_.Caption(); }
    void applyFont(const FontPtr& f) override;
    void applyForeColor(std::int32_t c) override;
    void applyBackColor(std::int32_t c) override;
    void afterBind() override;

    // A directory kind's properties: DirDataBase, DirTable, the kind's code field (if any),
    // DirFldString, then the column's.
    static PropertySchema directorySchema(const PropertySchema& codeField);
    // The bracketed select list of the directory query.
    virtual std::string directoryFields() const = 0;
    // Adds the entries of the directory rows to the emptied list, reading them as they come.
    virtual void fillList(RowReader& rows) = 0;

    // A directory property as a bracketed name: error 13 when it is not text, 3125 when it is
    // no valid name (so it can never change what the statement does).
    static std::string bracketed(const Variant& name);

    Variant dirDataBase_ = Variant("");
    Variant dirTable_ = Variant("");
    Variant dirFldString_ = Variant("");

private:
    void layout();
    std::unique_ptr<RowReader> openDirectory(const std::shared_ptr<Database>& db);

    mutable ComboBox combo_;
    mutable PictureBox picture_;
    mutable Label label_;
};

} // namespace qvkm
