/*
 * A multi-line, fixed-pitch text box holds one field's text; edits and focus are reported to the
 * column, and a bare Enter becomes a Tab. QVEnable maps the Table's state onto the box and its
 * extender, and a key column is hidden after restore until QVEnable shows it in Add state.
 */
#include "quorvex/controls/columns/ColumnEdit.h"

#include "quorvex/engine/Field.h"
#include "quorvex/engine/FieldType.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"

namespace qvkm {

ColumnEdit::ColumnEdit() : Column("ColumnEdit")
{
    fieldText_.setMultiLine(true);
    fieldText_.setFont(qvkm::Font::fixedPitch());
    addWidget(fieldText_);
    setSize(1125, 360);

    fieldText_.onChange = [this] { notifyChanged(); };
    fieldText_.onGotFocus = [this] { notifyFocus(); };
    fieldText_.onKeyDown = [this](int& keyCode, int shift) {
        // Only an unmodified Enter is cancelled here (keyCode 0) and turned into a Tab; with Shift
        // or Ctrl the key passes on, and onKeyPress below drops its carriage return.
        if (keyCode != key::Return || shift != 0)
            return;
        keyCode = 0;
        form().SendKeys("{Tab}");
    };
    // Enter never breaks the line, with or without modifiers; a line feed still does.
    fieldText_.onKeyPress = [](int& keyAscii) {
        if (keyAscii == key::Return)
            keyAscii = 0;
    };
}

void ColumnEdit::Initialize()
{
    if (!userMode())
        fieldText_.setText("Editable");
}

const PropertySchema& ColumnEdit::Schema()
{
    static const PropertySchema schema =
        PropertySchema(SchemaOf<ColumnEdit>().boolean(
            "KeyColumn", false, "Shown only while a record is added, so the key is typed once",
            &ColumnEdit::keyColumn_, &ColumnEdit::setKeyColumn, SchemaOf<ColumnEdit>::Flags{.designTimeOnly = true})) +
        ColumnSchema();
    return schema;
}

void ColumnEdit::setKeyColumn(bool v)
{
    // At run time the write is dropped, with no PropertyChanged notice.
    if (userMode())
        return;
    keyColumn_ = v;
    PropertyChanged("KeyColumn");
}

void ColumnEdit::afterRestore()
{
    // A key column stays hidden from loading until the Table first adds a record.
    if (keyColumn_ && userMode() && attached())
        extender().setVisible(false);
}

Variant ColumnEdit::DataValue() { return Variant(fieldText_.Text()); }

void ColumnEdit::setDataValue(const Variant& v)
{
    if (userMode())
        checkDataValueWrite("COLUMN_DATAVALUE");
    fieldText_.setText(NullToEmpty(v));
    PropertyChanged("DataValue");
}

void ColumnEdit::useField(Field& f)
{
    // Text put in by the program is never cut; the limit only stops typing.
    if (f.Type() == dbText)
        fieldText_.setMaxLength(f.Size());
}

void ColumnEdit::QVEnable(std::int16_t mode)
{
    if (!Bound())
        return;
    try {
        // Inactive disables the box itself; Browse keeps it enabled but disables the extender, and
        // any other mode leaves the extender as it was.
        fieldText_.setEnabled(mode != StateInactive);
        if (mode == StateBrowse) {
            // The value reads normally but takes neither focus nor input.
            extender().setEnabled(false);
        } else if (mode == StateAdd || mode == StateEdit) {
            // Entering Add or Edit puts the caret at the start with nothing selected.
            fieldText_.setSelStart(0);
            fieldText_.setSelLength(0);
            extender().setEnabled(true);
        }
        if (keyColumn_)
            extender().setVisible(mode == StateAdd);
    } catch (const Error& e) {
        showError(e);
    }
}

void ColumnEdit::Resize()
{
    // The box takes the control's width, then its height, and the control then takes the box's
    // resulting size, so a size the box settles on is the one the column keeps.
    fieldText_.Move(0, 0, Width(), fieldText_.Height());
    fieldText_.Move(0, 0, fieldText_.Width(), Height());
    setSize(fieldText_.Width(), fieldText_.Height());
}

} // namespace qvkm
