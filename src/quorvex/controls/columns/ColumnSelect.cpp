#include "quorvex/controls/columns/ColumnSelect.h"

#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/RowReader.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Colors.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertySchema.h"

namespace qvkm {

// The combo box's tag records how it is used: "" not focused, "1" the list was dropped down
// or a click handled, "2" a key was pressed.
ColumnSelect::ColumnSelect() : DirectoryColumn("ColumnSelect", "SelectCombo", "SelectPicture", "SelectLabel")
{
    combo().setStyle(ComboBox::DropDownCombo);
    picture().setBackColor(static_cast<std::int32_t>(0x80000004u));

    combo().onDropDown = [this] { combo().setTag("1"); };
    combo().onClick = [this] {
        try {
            if (combo().Tag() == "1")
                takeComboText();
            combo().setTag("1");
        } catch (const Error& e) {
            showError(e);
        }
    };
    combo().onKeyDown = [this](int& keyCode, int) {
        const bool enter = keyCode == key::Return;
        if (enter) {
            try {
                takeComboText();
            } catch (const Error& e) {
                showError(e);
            }
        }
        // Set before the focus moves on, so that leaving the column resets it.
        combo().setTag("2");
        if (enter)
            form().SendKeys("{Tab}");
    };
    combo().onGotFocus = [this] {
        try {
            if (combo().Tag() != "1")
                form().SendKeys("%{Down}");
        } catch (const Error& e) {
            showError(e);
        }
        notifyFocus();
    };
    combo().onLostFocus = [this] { combo().setTag(""); };
}

void ColumnSelect::Initialize()
{
    if (userMode())
        return;
    label().setCaption("Selectable");
    combo().setText("SelectCombo");
}

const PropertySchema& ColumnSelect::Schema()
{
    static const PropertySchema schema = directorySchema(PropertySchema());
    return schema;
}

std::string ColumnSelect::directoryFields() const { return bracketed(dirFldString_); }

void ColumnSelect::fillList(RowReader& rows)
{
    // The sorted combo box puts each entry in its place; the rows' order does not matter.
    while (rows.next()) {
        const Variant v = rows.value(0);
        if (!v.isNull())
            combo().AddItem(v.toString());
    }
}

void ColumnSelect::setShownText(const std::string& text)
{
    label().setCaption(text);
    if (combo().Tag().empty())
        combo().setText(text);
}

void ColumnSelect::takeComboText()
{
    const std::string text = combo().Text();
    if (text == label().Caption())
        return;
    setShownText(text);
    notifyChanged();
}

Variant ColumnSelect::DataValue() { return Variant(label().Caption()); }

void ColumnSelect::setDataValue(const Variant& v)
{
    if (userMode())
        return;
    setShownText(NullToEmpty(v));
}

} // namespace qvkm
