#pragma once
// The property page of ColumnSelect: the link to a Table, the place in the browse rows, the
// data field, and the dictionary the pick list comes from: a directory table of the linked
// Table's database (DirTable) and its field holding the values (DirFldString). Applying makes
// the data field take the type and size of that dictionary field (StructureMaintenance::
// AlterField: appended when missing, the table rebuilt when the type or size differs).
//
// The directory table and field are picked from lists; a bordered label over each combo box's
// text shows the current choice and leaves the drop-down button free. DirDataBase is not
// edited here: the directory always lies in the linked Table's database.
#include "quorvex/design/ColumnPage.h"
#include "quorvex/host/PictureBox.h"

namespace qvkm {

class DirectoryColumn;
class Field;

class PageColumnSelect : public ColumnPage {
public:
    PageColumnSelect();
    ~PageColumnSelect() override;

    void SelectionChanged() override;
    void ApplyChanges() override;

    // Opens the page's database, lists its tables (no stored queries, no system tables) in
    // cboRecordSource and the record source's fields in cboName. Errors are shown once.
    void LoadLists(const std::string& databaseName, const std::string& connectLabel, const std::string& recordSource);
    // Checks the name and the dictionary, then, when the developer changed the data field's
    // name or the dictionary link, gives the data field the dictionary field's type and size
    // (asking first what will change). True when the structure changed. Messages and errors
    // are shown here.
    bool ApplyFieldStructure();
    // The directory table as the page opened it; empty until a directory table was chosen.
    const std::shared_ptr<Recordset>& DictionaryRecordset() const { return dictionary_; }

    Label lblBindField{"lblBindField"};
    // cboName (ColumnPage) lies here.
    Label lblLoadFrom{"lblLoadFrom"};
    Label lblRecordSourceCaption{"lblRecordSourceCaption"};
    ComboBox cboRecordSource{"cboRecordSource"};
    Label lblStrFieldCaption{"lblStrFieldCaption"};
    ComboBox cboStrField{"cboStrField"};
    PictureBox Picture1{"Picture1"};
    Label lblRecordSource{"lblRecordSource"};
    Label lblStrField{"lblStrField"};

protected:
    void tableChosen(TableLink& table) override;
    void noTableChosen() override;
    void closeRecordsets() override;

    // Lays a bordered label over the text part of a combo box.
    static void cover(Label& label, const ComboBox& combo);
    // A click on the label opens the combo box's list.
    static void passClicks(Label& label, ComboBox& combo);
    // The texts of the directory field boxes, in their order, and putting them back (boxes and
    // labels) after the lists were filled again.
    virtual std::vector<std::string> directoryFieldTexts() const;
    virtual void showDirectoryFieldTexts(const std::vector<std::string>& texts);

    // What the coded-column page changes.
    // Whether a field of the record source is offered in cboName.
    virtual bool offeredAsDataField(const Field&) const { return true; }
    // Empties the directory field lists (and their labels).
    virtual void clearDirectoryFields();
    // Lists the fields of the opened directory table.
    virtual void listDirectoryFields(Recordset& directory);
    // Loading: the column's directory fields into their boxes and labels.
    virtual void loadDirectoryFields(DirectoryColumn& c);
    // The dictionary field whose type and size the data field takes.
    virtual std::shared_ptr<Field> structureField();
    // DirTable and the directory fields from the page, in their order.
    virtual void applyDirectory(DirectoryColumn& c);
    // After each setting while loading (the coded page yields to the message loop).
    virtual void loadStepDone() {}
    // True when the page's directory table or fields differ from the column's.
    virtual bool dictionaryLinkChanged(DirectoryColumn& c) const;

    DirectoryColumn& directoryColumn() const;
    static std::string textOf(const Variant& v);

private:
    void chooseDirectory();
    bool alterField(Column& c);

    std::shared_ptr<Recordset> dictionary_;
    std::string dictionaryTable_;
};

} // namespace qvkm
