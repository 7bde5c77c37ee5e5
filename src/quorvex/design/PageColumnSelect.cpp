#include "quorvex/design/PageColumnSelect.h"

#include "quorvex/controls/columns/DirectoryColumn.h"
#include "quorvex/design/FormatRules.h"
#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/base/Variant.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"

#include <algorithm>

namespace qvkm {

namespace {

// The back colour of the labels that cover the directory boxes (system colour 9).
constexpr std::int32_t kCoverBackColor = static_cast<std::int32_t>(0x80000009u);
// The width a combo box's drop-down button takes, in twips (17 pixels of 15 twips); a page is
// laid out before any host is asked.
constexpr int kDropDownButtonWidth = 255;

} // namespace

PageColumnSelect::PageColumnSelect()
{
    lblBindField.setCaption("Bind with Data Field ");
    lblLoadFrom.setCaption("Load Data From");
    lblRecordSourceCaption.setCaption("&RecordSource");
    cboRecordSource.setStyle(ComboBox::DropDownCombo);
    lblStrFieldCaption.setCaption("Data Field");
    cboStrField.setStyle(ComboBox::DropDownCombo);
    Picture1.setBorderStyle(0);
    for (Label* l : {&lblRecordSource, &lblStrField}) {
        l->setBorderStyle(1);
        l->setBackColor(kCoverBackColor);
        l->setUseMnemonic(false);
    }

    lblBindField.Move(120, 1500, 3000, 255);
    cboName.Move(240, 1800, 3600, 315);
    lblLoadFrom.Move(120, 2280, 3000, 255);
    lblRecordSourceCaption.Move(240, 2640, 1500, 255);
    cboRecordSource.Move(1800, 2580, 2400, 315);
    lblStrFieldCaption.Move(240, 3060, 1500, 255);
    cboStrField.Move(1800, 3000, 2400, 315);
    // The picture holds the covering labels only: the combo boxes' drop-down buttons to its
    // right stay free for the mouse.
    Picture1.Move(1800, 2580, 2400 - kDropDownButtonWidth, 735);
    cover(lblRecordSource, cboRecordSource);
    cover(lblStrField, cboStrField);

    for (Widget* w : std::initializer_list<Widget*>{&lblBindField, &cboName, &lblLoadFrom, &lblRecordSourceCaption,
                                                    &cboRecordSource, &lblStrFieldCaption, &cboStrField, &Picture1,
                                                    &lblRecordSource, &lblStrField})
        addWidget(*w);

    cboName.onClick = [this] { edited(); };
    cboRecordSource.onClick = [this] { chooseDirectory(); };
    cboStrField.onClick = [this] {
        lblStrField.setCaption(cboStrField.Text());
        edited();
    };
    // A name typed into a box (the keyboard reaches the hidden text) shows in its label too.
    cboRecordSource.onChange = [this] {
        lblRecordSource.setCaption(cboRecordSource.Text());
        edited();
    };
    cboStrField.onChange = [this] {
        lblStrField.setCaption(cboStrField.Text());
        edited();
    };
    // A click on a covering label is a click on the box below it: its list opens.
    passClicks(lblRecordSource, cboRecordSource);
    passClicks(lblStrField, cboStrField);
}

void PageColumnSelect::passClicks(Label& label, ComboBox& combo)
{
    label.onClick = [&combo] {
        if (combo.Enabled() && combo.Visible())
            combo.userDropDown();
    };
}

PageColumnSelect::~PageColumnSelect() { closeRecordsets(); }

void PageColumnSelect::cover(Label& label, const ComboBox& combo)
{
    label.Move(combo.Left(), combo.Top(), std::max(combo.Width() - kDropDownButtonWidth, 0), combo.Height());
}

DirectoryColumn& PageColumnSelect::directoryColumn() const
{
    if (auto* c = dynamic_cast<DirectoryColumn*>(&column()))
        return *c;
    raise(err::MemberNotSupported, "The selected control is not a directory column.");
}

std::string PageColumnSelect::textOf(const Variant& v)
{
    return v.isNull() || v.isEmpty() ? std::string() : v.toString();
}

// ---- Loading --------------------------------------------------------------------------------

void PageColumnSelect::SelectionChanged()
{
    DirectoryColumn* c = nullptr;
    try {
        c = &directoryColumn();
        (void)c->QVControls().Count();
    } catch (const Error& e) {
        showOnce(e, mb::Critical);
        return;
    }
    // The directory boxes show nothing of the previously edited column while the table is
    // chosen.
    {
        Quiet quiet(*this);
        cboRecordSource.Clear();
        lblRecordSource.setCaption("");
        clearDirectoryFields();
    }
    loadLinkAndBrowse(*c);
    loadStepDone();
    cboName.setText(c->DataField());
    loadStepDone();
    const std::string dirTable = textOf(c->DirTable());
    cboRecordSource.setText(dirTable);
    lblRecordSource.setCaption(dirTable);
    chooseDirectory();
    loadStepDone();
    loadDirectoryFields(*c);
    structureBusy_ = false;
    endLoad();
}

void PageColumnSelect::loadDirectoryFields(DirectoryColumn& c)
{
    const std::string value = textOf(c.DirFldString());
    cboStrField.setText(value);
    lblStrField.setCaption(value);
    loadStepDone();
}

// ---- Choosing a table -----------------------------------------------------------------------

void PageColumnSelect::tableChosen(TableLink& table)
{
    LoadLists(table.DatabaseName(), table.Connect(), table.RecordSource());
}

void PageColumnSelect::noTableChosen()
{
    // No Table: no database to pick a directory from, no fields to bind. The directory the
    // column names is kept as text until a Table is linked again.
    LoadLists("", "", "");
}

void PageColumnSelect::LoadLists(const std::string& databaseName, const std::string& connectLabel,
                                 const std::string& recordSource)
{
    // The directory already set is kept (the developer may have typed it before linking the
    // Table): it is looked up again in this Table's database.
    const std::string directory = cboRecordSource.Text();
    const std::vector<std::string> fields = directoryFieldTexts();
    const std::string dataField = cboName.Text();
    cboName.Clear();
    cboRecordSource.Clear();
    clearDirectoryFields();
    {
        Quiet quiet(*this);
        cboName.setText(dataField);
        cboRecordSource.setText(directory);
        showDirectoryFieldTexts(fields);
    }
    lblRecordSource.setCaption(directory);
    if (databaseName.empty())
        return;
    try {
        Hourglass hourglass;
        openPageDatabase(databaseName, connectLabel);
        auto defs = PageDatabase()->TableDefs();
        for (int i = 0; i < defs->Count(); ++i) {
            auto def = defs->Item(i);
            if ((def->Attributes() & TableDef::dbSystemObject) == 0)
                cboRecordSource.AddItem(def->Name());
        }
        openPageRecordset(recordSource);
        auto recordFields = PageRecordset()->Fields();
        for (int i = 0; i < recordFields->Count(); ++i) {
            const auto f = recordFields->Item(i);
            if (offeredAsDataField(*f))
                cboName.AddItem(f->Name());
        }
    } catch (const Error& e) {
        showLoadError(e, recordSource);
    }
    if (!directory.empty() && PageDatabase()) {
        chooseDirectory();
        Quiet quiet(*this);
        showDirectoryFieldTexts(fields);
    }
}

std::vector<std::string> PageColumnSelect::directoryFieldTexts() const { return {cboStrField.Text()}; }

void PageColumnSelect::showDirectoryFieldTexts(const std::vector<std::string>& texts)
{
    if (texts.empty())
        return;
    cboStrField.setText(texts[0]);
    lblStrField.setCaption(texts[0]);
}

// ---- The directory --------------------------------------------------------------------------

void PageColumnSelect::clearDirectoryFields()
{
    cboStrField.Clear();
    lblStrField.setCaption("");
}

void PageColumnSelect::listDirectoryFields(Recordset& directory)
{
    auto fields = directory.Fields();
    for (int i = 0; i < fields->Count(); ++i)
        cboStrField.AddItem(fields->Item(i)->Name());
}

void PageColumnSelect::chooseDirectory()
{
    const std::string name = cboRecordSource.Text();
    try {
        Hourglass hourglass;
        if (dictionary_) {
            dictionary_->Close();
            dictionary_.reset();
        }
        dictionaryTable_.clear();
        clearDirectoryFields();
        edited();
        lblRecordSource.setCaption(name);
        if (!name.empty() && !PageDatabase()) {
            showOnce(Error(err::ObjectNotSet, "The directory table '" + name +
                                                  "' is looked up in the database of the linked Table: "
                                                  "link the column with a Table first."),
                     mb::Information);
            return;
        }
        if (!name.empty()) {
            // The column names its directory table in SQL at run time: only a table name will do.
            SqlDialect::checkName(name);
            dictionary_ = database().OpenRecordset(name);
            dictionaryTable_ = name;
            listDirectoryFields(*dictionary_);
        }
        lblRecordSource.setCaption(name);
    } catch (const Error& e) {
        showOnce(e, mb::OKOnly);
    }
}

void PageColumnSelect::closeRecordsets()
{
    ColumnPage::closeRecordsets();
    if (dictionary_) {
        try {
            dictionary_->Close();
        } catch (...) {
        }
        dictionary_.reset();
    }
}

// ---- Applying -------------------------------------------------------------------------------

void PageColumnSelect::ApplyChanges()
{
    clearLastShownError();
    try {
        DirectoryColumn& c = directoryColumn();
        applyLinkAndBrowsed(c);
        applyWidth(c);
        ApplyFieldStructure();
        c.setDataField(cboName.Text());
        applyDirectory(c);
    } catch (const Error& e) {
        box(e.description(), mb::Critical);
        setChanged(true); // Apply stays available: the developer keeps the edit
    }
}

void PageColumnSelect::applyDirectory(DirectoryColumn& c)
{
    c.setDirTable(Variant(cboRecordSource.Text()));
    c.setDirFldString(Variant(cboStrField.Text()));
}

bool PageColumnSelect::dictionaryLinkChanged(DirectoryColumn& c) const
{
    return cboRecordSource.Text() != textOf(c.DirTable()) || cboStrField.Text() != textOf(c.DirFldString());
}

std::shared_ptr<Field> PageColumnSelect::structureField() { return dictionary_->Fields()->Item(cboStrField.Text()); }

bool PageColumnSelect::ApplyFieldStructure()
{
    BusyGuard busy(structureBusy_);
    if (!busy.entered())
        return false;
    if (cboName.Text().empty()) {
        box("You must input Field Name, form will not work correctly!", mb::Critical);
        return false;
    }
    try {
        if (!FormatRules::IsValidFieldName(database().Connect(), cboName.Text())) {
            box("Field name is invalid.", mb::Critical);
            return false;
        }
        if (cboRecordSource.Text() != dictionaryTable_ && !cboRecordSource.Text().empty() && PageDatabase()) {
            // A directory typed, not picked: opened now (quietly: a directory that cannot be
            // opened gets the dictionary message below), keeping the field names typed.
            if (dictionary_) {
                dictionary_->Close();
                dictionary_.reset();
            }
            dictionaryTable_.clear();
            try {
                SqlDialect::checkName(cboRecordSource.Text());
                dictionary_ = database().OpenRecordset(cboRecordSource.Text());
                dictionaryTable_ = cboRecordSource.Text();
            } catch (const Error&) {
            }
        }
        if (!dictionary_ || !StructureMaintenance::ItemExists(*dictionary_->Fields(), cboStrField.Text())) {
            box("You must specify dictionary properties, form will not work correctly!", mb::Critical);
            return false;
        }
        // Only a change of the developer's reaches the structure: an apply of other settings
        // (Browsed, the width) leaves the data field as it is.
        DirectoryColumn& c = directoryColumn();
        // A data field the record source lacks is always added (the column was linked late).
        const bool missing =
            PageRecordset() && !StructureMaintenance::ItemExists(*PageRecordset()->Fields(), cboName.Text());
        if (cboName.Text() == c.DataField() && !dictionaryLinkChanged(c) && !missing)
            return false;
        return alterField(c);
    } catch (const Error& e) {
        if (e.number() != err::ObjectNotSet)
            box(e.description(), mb::Critical);
        return false;
    }
}

bool PageColumnSelect::alterField(Column& c)
{
    const std::string name = cboName.Text();
    const auto field = structureField();
    const auto type = Variant(field->Type()).toInt16();
    const auto size = Variant(field->Size()).toInt16();
    const std::string oldName = oldFieldName(c);
    const std::string directory = dictionaryTable_;

    bool reopen = false;
    const bool changed = alterLinkedField(oldName, name, type, size, reopen);
    // The directory is opened again so that a further apply still finds the dictionary.
    try {
        dictionary_ = database().OpenRecordset(directory);
        dictionaryTable_ = directory;
    } catch (const Error&) {
        dictionaryTable_.clear();
    }
    if (changed && reopen) {
        std::vector<std::string> names;
        auto fields = PageRecordset()->Fields();
        for (int i = 0; i < fields->Count(); ++i)
            if (offeredAsDataField(*fields->Item(i)))
                names.push_back(fields->Item(i)->Name());
        replaceEntries(cboName, names);
    }
    return changed;
}

} // namespace qvkm
