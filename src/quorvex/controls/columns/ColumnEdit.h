#pragma once
// ColumnEdit: a text box (FieldText) bound to one field. The only column that can be a key
// column (KeyColumn): such a column is shown only while a record is added, so its value is
// typed once. Binding to a Text field limits typing to the field's size; Enter moves the
// focus on instead of breaking the line.
#include "quorvex/controls/columns/Column.h"
#include "quorvex/host/TextBox.h"

namespace qvkm {

class ColumnEdit : public Column {
public:
    ColumnEdit();
    std::string QVCntType() const override { return tag::ColumnEdit; }

    // Design-time property: a write while the form runs is ignored.
    bool KeyColumn() const { return keyColumn_; }
    void setKeyColumn(bool v);

    // The text of FieldText. A write at run time needs the Table in Add or Edit
    // (COLUMN_DATAVALUE otherwise) and makes this the Table's current column first.
    Variant DataValue() override;
    void setDataValue(const Variant& v) override;

    void QVEnable(std::int16_t mode) override;

    void Initialize() override;
    void Resize() override;

    TextBox& FieldText() { return fieldText_; }

    // The persisted properties, in the order they are saved.
    static const PropertySchema& Schema();
    const PropertySchema* propertySchema() const override { return &Schema(); }

protected:
    Widget& valueWidget() const override { return fieldText_; }
    std::string shownText() const override { return fieldText_.Text(); }
    void setShownText(const std::string& text) override { fieldText_.setText(text); }
    void useField(Field& f) override;
    void afterRestore() override;

private:
    mutable TextBox fieldText_{"FieldText"};
    bool keyColumn_ = false;
};

} // namespace qvkm
