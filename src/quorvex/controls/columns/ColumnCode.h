#pragma once
// ColumnCode: a field that stores a numeric code, shown as the string a directory table
// pairs with it (DirFldCode -> DirFldString), or "[unknown]". The user picks a string from
// the sorted drop-down list SelectCodeCombo, whose entries carry their codes as item data;
// every change of the selection takes effect at once, and QVSave stores the selected
// entry's code. The browse segment shows the decoded string too.
#include "quorvex/controls/columns/DirectoryColumn.h"

#include <cstdint>
#include <unordered_map>

namespace qvkm {

class ColumnCode : public DirectoryColumn {
public:
    ColumnCode();
    std::string QVCntType() const override { return tag::ColumnCode; }

    const Variant& DirFldCode() const { return dirFldCode_; }
    void setDirFldCode(const Variant& v);

    // At run time the selected entry's code (a Long), or Empty when none is selected; at
    // design time the caption. A write at run time is ignored.
    Variant DataValue() override;
    void setDataValue(const Variant& v) override;

    // Shows nothing and selects nothing, so that a record saved without a pick keeps its
    // stored code rather than receiving the code of the record shown before.
    void QVClear() override;
    void Initialize() override;

    // Adds an entry with the code rounded half to even; error 6 (and no entry) when the code
    // does not fit in 32 bits.
    void AddCodeItem(double code, const std::string& text);
    // The string of the code a record value holds ("[unknown]" when the list lacks it). The
    // value is read as the number its text begins with (0 for none); a fraction matches no
    // entry. With select, the matching entry (or none) becomes the selected one.
    std::string CodeToString(const Variant& value, bool select);

    ComboBox& SelectCodeCombo() { return combo(); }
    PictureBox& SelectCodePicture() { return picture(); }
    Label& SelectCodeLabel() { return label(); }

    // The persisted properties, in the order they are saved.
    static const PropertySchema& Schema();
    const PropertySchema* propertySchema() const override { return &Schema(); }

protected:
    void setShownText(const std::string& text) override { label().setCaption(text); }
    void refreshValue() override;
    void saveValue() override;
    std::string browseText() override;
    std::string changeToken() const override;
    std::string directoryFields() const override;
    void fillList(RowReader& rows) override;

private:
    // The index of the first entry whose code is number, -1 for none: through a map from code
    // to index, built again whenever the list's length changed (entries added or removed) or an
    // entry found no longer carries the code.
    int indexOfCode(double number);

    Variant dirFldCode_ = Variant("");
    std::unordered_map<std::int32_t, int> codeIndex_;
    int indexedCount_ = -1;
    bool clearing_ = false;
};

} // namespace qvkm
