#include "quorvex/design/PageColumn.h"

#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/design/FormatRules.h"
#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/base/Variant.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/engine/FieldType.h"

#include <cmath>
#include <optional>

namespace qvkm {

namespace {

// The number a text holds, when it holds one.
std::optional<double> numberIn(const std::string& text)
{
    try {
        return Variant(text).toDouble();
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

PageColumn::PageColumn()
{
    chkKeyColumn.setCaption("Key Column");
    lblBindField.setCaption("Bind with Data Field:");
    lblName.setCaption("&Name:");
    lblType.setCaption("&Type:");
    cboType.setStyle(ComboBox::DropDownList);
    for (const auto& entry : StructureMaintenance::TypeListEntries())
        cboType.AddItem(entry);
    lblLen.setCaption("&Length:");

    chkKeyColumn.Move(3000, 1080, 1500, 255);
    lblBindField.Move(120, 1500, 3000, 255);
    lblName.Move(240, 1860, 900, 255);
    cboName.Move(1200, 1800, 2880, 315);
    lblType.Move(240, 2280, 900, 255);
    cboType.Move(1200, 2220, 1800, 315);
    lblLen.Move(3120, 2280, 900, 255);
    txtLen.Move(3960, 2220, 600, 315);

    for (Widget* w : std::initializer_list<Widget*>{&chkKeyColumn, &lblBindField, &lblName, &cboName, &lblType,
                                                    &cboType, &lblLen, &txtLen})
        addWidget(*w);

    chkKeyColumn.onClick = [this] { edited(); };
    cboName.onClick = [this] { pickField(); };
    // A typed name of an existing field links to that field: its type and length are shown,
    // so applying does not retype it to what was shown for the previous one.
    cboName.onChange = [this] {
        edited();
        showExistingField();
    };
    cboType.onClick = [this] { typeChosen(); };
    txtLen.onKeyPress = [this](int& keyAscii) { lengthKey(keyAscii); };
    txtLen.onChange = [this] { edited(); };
}

PageColumn::~PageColumn() = default;

int PageColumn::SelectedFieldType() const
{
    const int position = cboType.ListIndex();
    return position < 0 ? 0 : StructureMaintenance::TypeCodeOfPosition(position);
}

// ---- Loading --------------------------------------------------------------------------------

void PageColumn::SelectionChanged()
{
    structureEditable_ = false;
    structureBusy_ = false;
    Column* c = nullptr;
    try {
        c = &column();
        (void)c->QVControls().Count();
    } catch (const Error& e) {
        showOnce(e, mb::Critical);
        return;
    }

    auto* edit = dynamic_cast<ColumnEdit*>(c);
    hasKeyColumn_ = edit != nullptr;
    chkKeyColumn.setVisible(hasKeyColumn_);
    if (edit)
        chkKeyColumn.setValue(edit->KeyColumn() ? CheckBox::Checked : CheckBox::Unchecked);

    loadLinkAndBrowse(*c);
    cboName.setText(c->DataField());
    pickField();
    rememberShownField();
    endLoad();
}

void PageColumn::rememberShownField()
{
    shownTypeIndex_ = cboType.ListIndex();
    shownLength_ = txtLen.Text();
}

bool PageColumn::fieldEdited(const Column& c) const
{
    if (cboName.Text() != c.DataField() || cboType.ListIndex() != shownTypeIndex_)
        return true;
    return SelectedFieldType() == dbText && txtLen.Text() != shownLength_;
}

void PageColumn::tableChosen(TableLink& table)
{
    structureEditable_ = LoadFieldList(table.DatabaseName(), table.Connect(), table.RecordSource());
    cboType.setVisible(structureEditable_);
    lblType.setVisible(structureEditable_);
    typeChosen();
}

void PageColumn::noTableChosen()
{
    // No Table, no record source: nothing whose structure the page could edit.
    structureEditable_ = false;
    cboType.setVisible(false);
    lblType.setVisible(false);
    typeChosen();
}

bool PageColumn::LoadFieldList(const std::string& databaseName, const std::string& connectLabel,
                               const std::string& recordSource)
{
    if (databaseName.empty())
        return false;
    try {
        std::vector<std::string> names;
        {
            Hourglass hourglass;
            openPageDatabase(databaseName, connectLabel);
            openPageRecordset(recordSource);
            auto fields = PageRecordset()->Fields();
            for (int i = 0; i < fields->Count(); ++i)
                names.push_back(fields->Item(i)->Name());
        }
        cboName.Clear();
        for (const auto& n : names)
            cboName.AddItem(n);
        return true;
    } catch (const Error& e) {
        showLoadError(e, recordSource);
        return false;
    }
}

// ---- Editing --------------------------------------------------------------------------------

bool PageColumn::showExistingField()
{
    try {
        if (PageRecordset() && PageRecordset()->Fields()->indexOf(cboName.Text()) >= 0) {
            const auto field = PageRecordset()->Fields()->Item(cboName.Text());
            const int position = StructureMaintenance::PositionOfTypeCode(field->Type());
            if (position >= 0)
                cboType.setListIndex(position);
            txtLen.setText(Variant(field->Size()).toString());
            rememberShownField();
            return true;
        }
    } catch (const Error&) { // not a field of the record source: type and length stay
    }
    return false;
}

void PageColumn::pickField()
{
    showExistingField();
    typeChosen();
    Host::current().doEvents();
}

void PageColumn::typeChosen()
{
    const bool showLength = SelectedFieldType() == dbText && structureEditable_;
    txtLen.setVisible(showLength);
    lblLen.setVisible(showLength);
    edited();
}

void PageColumn::lengthKey(int& keyAscii)
{
    if (keyAscii < 32 || (keyAscii >= '0' && keyAscii <= '9'))
        return;
    keyAscii = 0;
    Host::current().beep();
}

// ---- Applying -------------------------------------------------------------------------------

void PageColumn::ApplyChanges()
{
    try {
        Column& c = column();
        applyLinkAndBrowsed(c);
        if (hasKeyColumn_)
            if (auto* edit = dynamic_cast<ColumnEdit*>(&c))
                edit->setKeyColumn(chkKeyColumn.Value() == CheckBox::Checked);
        applyWidth(c);
        // Before DataField is written: the structure change reads the column's previous field.
        if (structureEditable_ && fieldEdited(c)) {
            ApplyFieldStructure();
            if (structureFailed_) {
                // The change was undone (its box said why): the column keeps its field and the
                // page its edit, so that Apply is still offered and the field was not written.
                setChanged(true);
                return;
            }
        }
        c.setDataField(cboName.Text());
        rememberShownField();
        setChanged(false);
    } catch (const Error& e) {
        box(e.description(), mb::Critical);
        setChanged(true); // Apply stays available: the developer keeps the edit
    }
}

bool PageColumn::ApplyFieldStructure()
{
    BusyGuard busy(structureBusy_);
    if (!busy.entered())
        return false;
    structureFailed_ = false;
    const std::string name = cboName.Text();
    if (name.empty()) {
        box("You must input Field Name, form will not work correctly!", mb::Critical);
        return false;
    }
    try {
        if (!FormatRules::IsValidFieldName(database().Connect(), name)) {
            box("Field name is invalid.", mb::Critical);
            return false;
        }
        if (txtLen.Visible()) {
            const auto length = numberIn(txtLen.Text());
            if (!length || !(*length > 0)) {
                box("Impossible to create field, length = 0", mb::Critical);
                return false;
            }
        }
        return alterField(column());
    } catch (const Error& e) {
        if (e.number() != err::ObjectNotSet) {
            box(e.description() + " Code " + Variant(e.number()).toStr(), mb::OKOnly);
            structureFailed_ = true;
        }
        return false;
    }
}

bool PageColumn::alterField(Column& c)
{
    const std::string name = cboName.Text();
    const std::string oldName = oldFieldName(c);
    // Converted before the record sets close, so a size that does not fit (error 6) leaves the
    // page as it was.
    const std::string lengthText = txtLen.Text();
    const std::int16_t size = lengthText.empty() ? std::int16_t{0} : Variant(lengthText).toInt16();
    const auto type = static_cast<std::int16_t>(SelectedFieldType());

    bool reopen = false;
    const bool changed = alterLinkedField(oldName, name, type, size, reopen);
    if (reopen) {
        if (changed)
            refreshFieldList();
        // The field as the database has it now: in a STRICT table that may be another type
        // than the one chosen (a Text reads as Memo), which it may have had already.
        showExistingField();
    }
    return changed;
}

void PageColumn::refreshFieldList()
{
    std::vector<std::string> names;
    auto fields = PageRecordset()->Fields();
    for (int i = 0; i < fields->Count(); ++i)
        names.push_back(fields->Item(i)->Name());
    replaceEntries(cboName, names);
}

} // namespace qvkm
