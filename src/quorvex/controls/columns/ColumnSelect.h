#pragma once
// ColumnSelect: a field whose value is picked from the distinct values of a directory field
// (DirFldString of DirTable), or typed. The caption of SelectLabel is the value: it is what
// DataValue reads and QVSave stores; the editable, sorted combo box SelectCombo serves for
// picking. A pick with the mouse takes effect at once; a choice made with the keyboard, or
// typed text, takes effect only with Enter (leaving the column otherwise discards it).
#include "quorvex/controls/columns/DirectoryColumn.h"

namespace qvkm {

class ColumnSelect : public DirectoryColumn {
public:
    ColumnSelect();
    std::string QVCntType() const override { return tag::ColumnSelect; }

    // The caption of SelectLabel. A write at run time is ignored.
    Variant DataValue() override;
    void setDataValue(const Variant& v) override;

    void Initialize() override;

    ComboBox& SelectCombo() { return combo(); }
    PictureBox& SelectPicture() { return picture(); }
    Label& SelectLabel() { return label(); }

    // The persisted properties, in the order they are saved.
    static const PropertySchema& Schema();
    const PropertySchema* propertySchema() const override { return &Schema(); }

protected:
    // The caption, mirrored into the combo box's text while the combo box is not in use.
    void setShownText(const std::string& text) override;
    std::string directoryFields() const override;
    void fillList(RowReader& rows) override;

private:
    // Takes the combo box's text as the value when it differs from the caption.
    void takeComboText();
};

} // namespace qvkm
