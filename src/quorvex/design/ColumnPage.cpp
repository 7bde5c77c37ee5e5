/*
 * Property page for a selected column control that links it to a table control on the same parent,
 * sets whether it is browsed, and sets its browse width. Loading fills the table list from the
 * parent's Table controls and selects the stored one, and that selection runs chooseTable.
 * chooseTable drops the previous database, then passes the matching TableLink to tableChosen or
 * calls noTableChosen. Applying writes the table, flag and width back to the column and remembers
 * the previous table so oldFieldName can still find the stored field. Repeated error numbers show
 * one box.
 */
#include "quorvex/design/ColumnPage.h"

#include "quorvex/controls/columns/Column.h"
#include "quorvex/design/FormatRules.h"
#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/base/Variant.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"

namespace qvkm {

namespace {

// Function-local static holding the opener shared by every page; while it is empty,
// openPageDatabase falls back to the engine.
ColumnPage::DatabaseOpener& opener()
{
    static ColumnPage::DatabaseOpener o;
    return o;
}

// Engine errors of a record source that cannot be found: no such table or query (3078), or a
// name the engine cannot hold (3125).
bool isRecordSourceNotFound(int number) { return number == err::RecordSourceNotFound || number == err::InvalidName; }

} // namespace

// Affects all pages, since the opener is shared; passing an empty opener restores the engine path.
void ColumnPage::setDatabaseOpener(DatabaseOpener o) { opener() = std::move(o); }

ColumnPage::ColumnPage() : PropertyPage("Selected Control")
{
    lblLink.setCaption("Link");
    lblWithTable.setCaption("with Table");
    cboTable.setStyle(ComboBox::DropDownList);
    lblBehavior.setCaption("Behavior in the Table:");
    chkBrowsed.setCaption("Browsed");
    lblBrowseColWidth.setCaption("Width");
    cboName.setStyle(ComboBox::DropDownCombo);

    lblLink.Move(120, 120, 600, 255);
    lblWithTable.Move(120, 360, 1200, 255);
    cboTable.Move(1440, 300, 2400, 315);
    lblBehavior.Move(120, 780, 3000, 255);
    chkBrowsed.Move(240, 1080, 1200, 255);
    lblBrowseColWidth.Move(1560, 1110, 600, 255);
    txtBrowseColWidth.Move(2220, 1050, 600, 315);

    for (Widget* w : std::initializer_list<Widget*>{&lblLink, &lblWithTable, &cboTable, &lblBehavior, &chkBrowsed,
                                                    &lblBrowseColWidth, &txtBrowseColWidth})
        addWidget(*w);

    // Errors from choosing a table become a critical box instead of leaving the click handler.
    cboTable.onClick = [this] {
        try {
            chooseTable();
        } catch (const Error& e) {
            box(e.description(), mb::Critical);
        }
    };
    chkBrowsed.onClick = [this] {
        // The width box is editable only while Browsed is checked.
        txtBrowseColWidth.setEnabled(chkBrowsed.Value() == CheckBox::Checked);
        edited();
    };
    txtBrowseColWidth.onChange = [this] { edited(); };
    cboName.onChange = [this] { edited(); };
}

// Closes the record set and drops the database along with the page.
ColumnPage::~ColumnPage() { forgetDatabase(); }

Column& ColumnPage::column() const
{
    // Only the first selected control is used; anything that is not a Column raises
    // MemberNotSupported.
    if (auto* c = dynamic_cast<Column*>(&SelectedControl(0).object()))
        return *c;
    raise(err::MemberNotSupported, "The selected control is not a column.");
}

Database& ColumnPage::database() const
{
    // Raises ObjectNotSet whenever no database is open, for example after forgetDatabase or when
    // no table was chosen.
    if (!pageDatabase_)
        raise(err::ObjectNotSet);
    return *pageDatabase_;
}

// ---- Loading --------------------------------------------------------------------------------

void ColumnPage::loadLinkAndBrowse(Column& c)
{
    forgetDatabase();
    txtBrowseColWidth.setText(Variant(c.BrowseColWidth()).toString());
    chkBrowsed.setValue(c.Browsed() ? CheckBox::Checked : CheckBox::Unchecked);
    // setValue raises Click only for a different value; the width box follows either way.
    txtBrowseColWidth.setEnabled(chkBrowsed.Value() == CheckBox::Checked);

    ParentControls& controls = c.QVControls();
    cboTable.Clear();
    // The empty first entry stands for no table at index 0, so any found table has an index above
    // 0.
    cboTable.AddItem("");
    int remembered = 0;
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& e = controls.Item(i);
        if (cntTypeOf(e) != tag::Table)
            continue;
        const std::string name = ControlTitle(e);
        cboTable.AddItem(name);
        // If several tables share the stored name, the last match is the one selected.
        if (c.DataTable() == name)
            remembered = cboTable.NewIndex();
    }
    // The list was just cleared, so this selection raises Click: the table choice runs.
    cboTable.setListIndex(remembered > 0 ? remembered : 0);
}

// Clears the changed flag, because the table selection during loading already called edited().
void ColumnPage::endLoad() { setChanged(false); }

// ---- Choosing a table -----------------------------------------------------------------------

TableLink* ColumnPage::findTable(Column& c, const std::string& displayName) const
{
    ParentControls& controls = c.QVControls();
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& e = controls.Item(i);
        // The empty entry matches no title, so choosing it yields null.
        if (cntTypeOf(e) == tag::Table && ControlTitle(e) == displayName)
            return &as<TableLink>(e);
    }
    return nullptr;
}

void ColumnPage::chooseTable()
{
    Column& c = column();
    TableLink* t = findTable(c, cboTable.Text());
    // Runs after the lookup but before the new record source is stored, so the clear cannot wipe
    // the new value.
    forgetDatabase();
    if (t) {
        linkedRecordSource_ = t->RecordSource();
        tableChosen(*t);
    } else {
        noTableChosen();
    }
    edited();
}

void ColumnPage::openPageDatabase(const std::string& databaseName, const std::string& connectLabel)
{
    const std::string connect = FormatRules::EngineConnect(connectLabel);
    // The connect label is turned into an engine connect string first; an installed opener
    // replaces the engine call.
    pageDatabase_ = opener() ? opener()(databaseName, connect) : DBEngine::OpenDatabase(databaseName, false, false, connect);
}

void ColumnPage::openPageRecordset(const std::string& recordSource)
{
    pageRecordset_ = database().OpenRecordset(recordSource);
}

void ColumnPage::replaceEntries(ComboBox& combo, const std::vector<std::string>& entries)
{
    // The text is saved before Clear and put back after the refill, so a name the user typed
    // survives even if it is not in the new entries.
    Quiet quiet(*this);
    const std::string text = combo.Text();
    combo.Clear();
    for (const auto& e : entries)
        combo.AddItem(e);
    combo.setText(text);
}

void ColumnPage::closeRecordsets()
{
    if (pageRecordset_) {
        try {
            // Close failures are ignored; the pointer is released either way.
            pageRecordset_->Close();
        } catch (...) {
        }
        pageRecordset_.reset();
    }
}

void ColumnPage::forgetDatabase()
{
    closeRecordsets();
    pageDatabase_.reset();
    linkedRecordSource_.clear();
}

// ---- Errors ---------------------------------------------------------------------------------

void ColumnPage::showOnce(const Error& e, int style)
{
    // The number is recorded even when no box is shown, so only a change of error number shows
    // again.
    if (e.number() != lastShownError_)
        box(e.description(), style);
    lastShownError_ = e.number();
}

void ColumnPage::showLoadError(const Error& e, const std::string& recordSource)
{
    if (e.number() != lastShownError_) {
        // Not-found errors get the structure-maintenance message naming the record source instead
        // of the raw description.
        if (isRecordSourceNotFound(e.number()))
            StructureMaintenance::ShowRecordSourceNotFound(recordSource);
        else
            box(e.description(), mb::Critical);
    }
    lastShownError_ = e.number();
}

// ---- Applying -------------------------------------------------------------------------------

std::string ColumnPage::oldFieldName(const Column& c) const
{
    const std::string name = cboName.Text();
    // Without a record set there are no fields to check, so no old name.
    if (!pageRecordset_)
        return {};
    if (StructureMaintenance::ItemExists(*pageRecordset_->Fields(), name))
        return name;
    // Example: with the table still "Orders", a user renaming "Qty" to "Quantity" types a name
    // that is not yet a field, so the stored "Qty" is returned as the old name.
    if (previousDataTable_ == cboTable.Text() && StructureMaintenance::ItemExists(*pageRecordset_->Fields(), c.DataField()))
        return c.DataField();
    return {};
}

void ColumnPage::applyLinkAndBrowsed(Column& c)
{
    // Must be saved before setDataTable overwrites it, since oldFieldName compares against it.
    previousDataTable_ = c.DataTable();
    c.setDataTable(cboTable.Text());
    c.setBrowsed(chkBrowsed.Value() == CheckBox::Checked);
}

// The typed text is converted through Variant to a 16-bit width.
void ColumnPage::applyWidth(Column& c) { c.setBrowseColWidth(Variant(txtBrowseColWidth.Text()).toInt16()); }

bool ColumnPage::alterLinkedField(const std::string& oldName, const std::string& name, std::int16_t type,
                                  std::int16_t size, bool& reopened)
{
    // Only a record set the page had open is opened again (a record source that could not be
    // opened would fail again).
    reopened = PageRecordset() != nullptr;
    // The record set is closed before the field is altered and reopened afterwards on both the
    // success and the failure path.
    closeRecordsets();
    bool changed = false;
    try {
        changed = StructureMaintenance::AlterField(database(), LinkedRecordSource(), oldName, name, type, size);
    } catch (const Error&) {
        try {
            if (reopened)
                openPageRecordset(LinkedRecordSource());
        } catch (const Error&) { // the error of the change is the one to show
        }
        // Rethrows the alteration error, not any reopening error.
        throw;
    }
    if (reopened)
        openPageRecordset(LinkedRecordSource());
    return changed;
}

} // namespace qvkm
