#pragma once
// The property page of the plain columns (ColumnEdit, ColumnNoEdit, ColumnAutoID): the link
// to a Table, the place in the browse rows, "Key Column" (shown only for a column that has
// it), and the field: its name, type and, for Text, its length. Applying writes the
// properties and, when the Table's record source could be opened, makes the database match
// the field through StructureMaintenance::AlterField: a new field is appended, a new name for
// the column's field renames it in place, a new type or size rebuilds the table (the field
// then becomes its last field, with its data kept).
#include "quorvex/design/ColumnPage.h"

namespace qvkm {

class PageColumn : public ColumnPage {
public:
    PageColumn();
    ~PageColumn() override;

    void SelectionChanged() override;
    void ApplyChanges() override;

    // Opens the page's database and record set and lists the record set's fields in cboName.
    // False for an empty database name or any error (shown once; the list keeps its entries).
    bool LoadFieldList(const std::string& databaseName, const std::string& connectLabel,
                       const std::string& recordSource);
    // Checks the name and length, then brings the field into line with the page, when the
    // developer changed the field's name, type or length since the page showed it (asking
    // first what will change). True when the structure changed. Its messages and errors are
    // shown here and never reach the caller. After an error of the change itself (undone by
    // the engine), Apply writes no DataField and stays offered.
    bool ApplyFieldStructure();
    // The type code of the entry chosen in cboType (0 when none is chosen).
    int SelectedFieldType() const;
    // True while the chosen Table's record source is open: type and length are then shown and
    // applied.
    bool StructureEditable() const { return structureEditable_; }

    CheckBox chkKeyColumn{"chkKeyColumn"};
    Label lblBindField{"lblBindField"};
    Label lblName{"lblName"};
    // cboName (ColumnPage) lies here.
    Label lblType{"lblType"};
    ComboBox cboType{"cboType"};
    Label lblLen{"lblLen"};
    TextBox txtLen{"txtLen"};

protected:
    void tableChosen(TableLink& table) override;
    void noTableChosen() override;

private:
    void pickField();
    void typeChosen();
    void lengthKey(int& keyAscii);
    void refreshFieldList();
    bool alterField(Column& c);
    // Shows the type and length of the record source's field named in cboName, when there is
    // one, and takes them as what the page shows unchanged.
    bool showExistingField();
    void rememberShownField();
    bool fieldEdited(const Column& c) const;

    bool structureEditable_ = false;
    bool structureFailed_ = false; // the last ApplyFieldStructure met an error of the change
    int shownTypeIndex_ = -1;
    std::string shownLength_;
    bool hasKeyColumn_ = false;
};

} // namespace qvkm
