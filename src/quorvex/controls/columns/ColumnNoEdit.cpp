/*
 * A bordered, fixed-pitch label shows one field. setDataValue routes through setShownText, which
 * reports a change only when the caption actually differs.
 */
#include "quorvex/controls/columns/ColumnNoEdit.h"

#include "quorvex/link/ErrorReporting.h"

namespace qvkm {

ColumnNoEdit::ColumnNoEdit() : Column("ColumnNoEdit")
{
    fieldLabel_.setBorderStyle(1);
    fieldLabel_.setUseMnemonic(false); // shows data: an "&" in it is text
    fieldLabel_.setFont(qvkm::Font::fixedPitch());
    addWidget(fieldLabel_);
    setSize(1590, 300);
}

void ColumnNoEdit::Initialize()
{
    if (!userMode())
        fieldLabel_.setCaption("Non Editable");
}

void ColumnNoEdit::setShownText(const std::string& text)
{
    // An unchanged text returns here, so writing the same value again marks nothing as changed.
    if (text == fieldLabel_.Caption())
        return;
    fieldLabel_.setCaption(text);
    notifyChanged();
}

Variant ColumnNoEdit::DataValue() { return Variant(fieldLabel_.Caption()); }

void ColumnNoEdit::setDataValue(const Variant& v)
{
    if (userMode())
        checkDataValueWrite("DATAVALUE_CANNOT_BE_ASSIGNED");
    setShownText(NullToEmpty(v));
    PropertyChanged("DataValue");
}

// The label fills the whole control.
void ColumnNoEdit::Resize() { fieldLabel_.Move(0, 0, Width(), Height()); }

} // namespace qvkm
