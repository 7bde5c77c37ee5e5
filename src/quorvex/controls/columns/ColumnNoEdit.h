#pragma once
// ColumnNoEdit: one field of the current record in a label (FieldLabel) the user cannot
// change. Application code may set its value through DataValue while a record is added or
// edited, and the Table's save writes what the label shows back into the record.
#include "quorvex/controls/columns/Column.h"
#include "quorvex/host/Label.h"

namespace qvkm {

class ColumnNoEdit : public Column {
public:
    ColumnNoEdit();
    std::string QVCntType() const override { return tag::ColumnNoEdit; }

    // The caption of FieldLabel. A write at run time needs the Table in Add or Edit
    // (DATAVALUE_CANNOT_BE_ASSIGNED otherwise) and marks the record as changed.
    Variant DataValue() override;
    void setDataValue(const Variant& v) override;

    void Initialize() override;
    void Resize() override;

    Label& FieldLabel() { return fieldLabel_; }

protected:
    Widget& valueWidget() const override { return fieldLabel_; }
    std::string shownText() const override { return fieldLabel_.Caption(); }
    void setShownText(const std::string& text) override;

private:
    mutable Label fieldLabel_{"FieldLabel"};
};

} // namespace qvkm
