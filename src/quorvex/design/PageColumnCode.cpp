/*
 * Extends the select-column page for coded columns. It lists the directory table's numeric fields
 * in cboCodeField, offers only numeric record-source fields as the data field, and takes the type
 * and size for a structure change from the chosen code field. The base page runs the load and
 * apply steps; these overrides hook into clearing, listing, loading and showing the directory
 * fields, into deciding whether the dictionary link changed, and into writing DirFldCode.
 * lblCodeField lies over the code box, mirrors its text and passes clicks to it. The directory
 * field texts travel as two entries, code first and text second.
 */
#include "quorvex/design/PageColumnCode.h"

#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/engine/Field.h"
#include "quorvex/host/Host.h"

namespace qvkm {

PageColumnCode::PageColumnCode()
{
    lblBindField.setCaption("Bind with Data Field (numeric only)");
    lblLoadFrom.setCaption("Dictionary for decoding");
    lblCodeFieldCaption.setCaption("Numeric ID in Field");
    // A drop-down combo lets a code field name be typed as well as picked.
    cboCodeField.setStyle(ComboBox::DropDownCombo);
    lblStrFieldCaption.setCaption("Human-readable in field");
    lblCodeField.setBorderStyle(1);
    // The base constructor has already set lblStrField's colour, so the two covering labels match.
    lblCodeField.setBackColor(lblStrField.BackColor());
    lblCodeField.setUseMnemonic(false);

    // The code field takes the row under the directory table; the text field moves down.
    lblCodeFieldCaption.Move(240, 3060, 1500, 255);
    cboCodeField.Move(1800, 3000, 2400, 315);
    lblStrFieldCaption.Move(240, 3480, 1500, 255);
    cboStrField.Move(1800, 3420, 2400, 315);
    // The height grows from 735 to 1155 so the picture spans 2580 to 3735, which reaches the text
    // row moved down to 3420 + 315. The width stays that of the base's covering label, 2400 - 255,
    // leaving the drop-down buttons free.
    Picture1.Move(1800, 2580, lblRecordSource.Width(), 1155); // the buttons stay free
    // Covering is done again here because both boxes moved after the base laid its labels over
    // them.
    cover(lblCodeField, cboCodeField);
    cover(lblStrField, cboStrField);

    // Only the widgets new to this page are added here; the base constructor has added the rest.
    for (Widget* w : std::initializer_list<Widget*>{&lblCodeFieldCaption, &cboCodeField, &lblCodeField})
        addWidget(*w);

    cboCodeField.onClick = [this] {
        edited();
        lblCodeField.setCaption(cboCodeField.Text());
    };
    cboCodeField.onChange = [this] {
        lblCodeField.setCaption(cboCodeField.Text());
        edited();
    };
    passClicks(lblCodeField, cboCodeField);
}

// The order is code first, then text; showDirectoryFieldTexts reads the entries in the same order.
std::vector<std::string> PageColumnCode::directoryFieldTexts() const { return {cboCodeField.Text(), cboStrField.Text()}; }

void PageColumnCode::showDirectoryFieldTexts(const std::vector<std::string>& texts)
{
    // With fewer than two entries nothing is shown, not even the text field.
    if (texts.size() < 2)
        return;
    cboCodeField.setText(texts[0]);
    lblCodeField.setCaption(texts[0]);
    PageColumnSelect::showDirectoryFieldTexts({texts[1]});
}

PageColumnCode::~PageColumnCode() = default;

bool PageColumnCode::isNumericType(int typeCode)
{
    switch (typeCode) {
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 19:
    case 20:
    case 21:
        return true;
    default:
        return false;
    }
}

// cboName therefore lists only the record source's numeric fields.
bool PageColumnCode::offeredAsDataField(const Field& f) const { return isNumericType(f.Type()); }

void PageColumnCode::clearDirectoryFields()
{
    cboCodeField.Clear();
    lblCodeField.setCaption("");
    PageColumnSelect::clearDirectoryFields();
}

void PageColumnCode::listDirectoryFields(Recordset& directory)
{
    auto fields = directory.Fields();
    for (int i = 0; i < fields->Count(); ++i) {
        const auto f = fields->Item(i);
        // A numeric field goes into both lists; any other field is offered only as the text field.
        if (isNumericType(f->Type()))
            cboCodeField.AddItem(f->Name());
        cboStrField.AddItem(f->Name());
    }
}

void PageColumnCode::loadDirectoryFields(DirectoryColumn& c)
{
    std::string code;
    // A directory column that is not a ColumnCode loads an empty code field.
    if (auto* coded = dynamic_cast<ColumnCode*>(&c))
        code = textOf(coded->DirFldCode());
    cboCodeField.setText(code);
    lblCodeField.setCaption(code);
    // Each step yields to the message loop, so the page repaints while the load goes on.
    loadStepDone();
    PageColumnSelect::loadDirectoryFields(c);
}

std::shared_ptr<Field> PageColumnCode::structureField()
{
    // The data field takes the type and size of the directory's code field, where the base takes
    // those of the text field.
    return DictionaryRecordset()->Fields()->Item(cboCodeField.Text());
}

void PageColumnCode::applyDirectory(DirectoryColumn& c)
{
    // This replaces the base's applyDirectory without calling it, so DirTable and DirFldString are
    // written here as well.
    c.setDirTable(Variant(cboRecordSource.Text()));
    if (auto* coded = dynamic_cast<ColumnCode*>(&c))
        coded->setDirFldCode(Variant(cboCodeField.Text()));
    c.setDirFldString(Variant(cboStrField.Text()));
}

void PageColumnCode::loadStepDone() { Host::current().doEvents(); }

bool PageColumnCode::dictionaryLinkChanged(DirectoryColumn& c) const
{
    if (PageColumnSelect::dictionaryLinkChanged(c))
        return true;
    auto* coded = dynamic_cast<ColumnCode*>(&c);
    // A change of only the code field also counts, so applying it brings the data field into line
    // with the new code field.
    return coded && cboCodeField.Text() != textOf(coded->DirFldCode());
}

} // namespace qvkm
