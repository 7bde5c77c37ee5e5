/*
 * Property page of a Table. It loads the ControlBar choice, five permission flags and the data
 * binding (connection, database name, record source, ODBC data source, connect string) into its
 * widgets, and writes them back on apply. The connection, data-source and connect-string handlers
 * do nothing inside a Quiet scope, which loading opens so that programmatic sets are not taken as
 * edits. The record-source list is read from the database lazily, on focus, once until the
 * database name or connect string changes (sourcesLoaded_). Applying checks the connect string,
 * writes the flags, brings the database and table into line with RebuildTable, then stores the
 * binding without its password.
 */
#include "quorvex/design/PageTable.h"

#include "quorvex/design/FormatRules.h"
#include "quorvex/design/PathParts.h"
#include "quorvex/design/StructureMaintenance.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/odbc/OdbcCatalog.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/controls/table/Table.h"

#include <filesystem>

namespace qvkm {

namespace {

// showConnection treats the first 21 entries of cboConnect as fixed labels and removes any entries
// beyond them.
constexpr int kConnectionLabelCount = 21;

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

} // namespace

PageTable::PageTable() : PropertyPage("Selected Control")
{
    lblLink.setCaption("Link");
    lblWithControlBar.setCaption("with ControlBar");
    cboControlBar.setStyle(ComboBox::DropDownList);
    lblBehavior.setCaption("Behavior of Table");
    chkEnableAdd.setCaption("Enable Add Record");
    chkEnableEdit.setCaption("Enable Edit  Record");
    chkEnableDel.setCaption("Enable Delete  Record");
    chkEnableRecall.setCaption("Enable Recall  Record");
    chkEnableErase.setCaption("Enable Erase Record");
    lblBind.setCaption("Bind with Data Table");
    lblConnect.setCaption("&Connection: ");
    cboConnect.setStyle(ComboBox::DropDownList);
    // The fixed labels come first; showConnection may append one ODBC connect string after them.
    for (const auto& label : FormatRules::ConnectionLabels())
        cboConnect.AddItem(label);
    lblDatabaseName.setCaption("&Database name:");
    // The name is typed or chosen with "...": a name of a database that does not exist yet is
    // offered to be created when the page is applied.
    cmdOpenDB.setCaption("...");
    lblRecordSource.setCaption("&RecordSource:");
    cboRecordSource.setStyle(ComboBox::DropDownCombo);
    lblDataSource.setCaption("Data &source:");
    cboDataSource.setStyle(ComboBox::DropDownList);
    lblConnectString.setCaption("Connect s&tring:");

    // Layout in twips: the permissions in two columns (Add and Edit left; Delete, Recall and
    // Erase right), the binding below.
    lblLink.Move(120, 120, 600, 255);
    lblWithControlBar.Move(120, 360, 1500, 255);
    cboControlBar.Move(1680, 300, 2400, 315);
    lblBehavior.Move(120, 780, 3000, 255);
    chkEnableAdd.Move(240, 1080, 2400, 255);
    chkEnableEdit.Move(240, 1380, 2400, 255);
    chkEnableDel.Move(2760, 1080, 2400, 255);
    chkEnableRecall.Move(2760, 1380, 2400, 255);
    chkEnableErase.Move(2760, 1680, 2400, 255);
    lblBind.Move(120, 2100, 3000, 255);
    lblConnect.Move(240, 2460, 1500, 255);
    cboConnect.Move(1800, 2400, 2400, 315);
    lblDatabaseName.Move(240, 2880, 1500, 255);
    txtDatabaseName.Move(1800, 2820, 2880, 315);
    cmdOpenDB.Move(4740, 2820, 375, 315);
    lblRecordSource.Move(240, 3300, 1500, 255);
    cboRecordSource.Move(1800, 3240, 3315, 315);
    lblDataSource.Move(240, 3720, 1500, 255);
    cboDataSource.Move(1800, 3660, 3315, 315);
    lblConnectString.Move(240, 4140, 1500, 255);
    txtConnect.Move(1800, 4080, 3315, 315);

    for (Widget* w : std::initializer_list<Widget*>{&lblLink, &lblWithControlBar, &cboControlBar, &lblBehavior,
                                                    &chkEnableAdd, &chkEnableEdit, &chkEnableDel, &chkEnableRecall,
                                                    &chkEnableErase, &lblBind, &lblConnect, &cboConnect,
                                                    &lblDatabaseName, &txtDatabaseName, &cmdOpenDB, &lblRecordSource,
                                                    &cboRecordSource, &lblDataSource, &cboDataSource,
                                                    &lblConnectString, &txtConnect})
        addWidget(*w);

    cboControlBar.onClick = [this] { edited(); };
    // The permission boxes only mark the page changed; they are read back in apply.
    for (CheckBox* c : {&chkEnableAdd, &chkEnableEdit, &chkEnableDel, &chkEnableRecall, &chkEnableErase})
        c->onClick = [this] { edited(); };
    cboConnect.onClick = [this] {
        if (!quiet())
            chooseConnection();
    };
    // A different database name makes the cached record-source list stale, so the next focus reads
    // it again.
    txtDatabaseName.onChange = [this] {
        sourcesLoaded_ = false;
        edited();
    };
    cmdOpenDB.onClick = [this] { openDatabaseDialog(); };
    cboRecordSource.onChange = [this] { edited(); };
    cboRecordSource.onClick = [this] { edited(); };
    // The list is filled on focus rather than on load, so no database is opened until the
    // developer opens the box.
    cboRecordSource.onGotFocus = [this] { FillRecordSourceList(); };
    cboDataSource.onClick = [this] {
        if (!quiet())
            chooseDataSource();
    };
    txtConnect.onChange = [this] {
        if (!quiet())
            connectStringEdited();
    };
}

PageTable::~PageTable() = default;

Table& PageTable::table() const
{
    // Only the first selected control is used. Anything other than a Table raises
    // MemberNotSupported, which callers report.
    if (auto* t = dynamic_cast<Table*>(&SelectedControl(0).object()))
        return *t;
    raise(err::MemberNotSupported, "The selected control is not a Table.");
}

// ---- Loading --------------------------------------------------------------------------------

void PageTable::SelectionChanged()
{
    Table* t = nullptr;
    // Count() touches the Table's control collection before anything is changed. If it fails, the
    // message is shown and the widgets keep their old contents.
    try {
        t = &table();
        (void)t->QVControls().Count();
    } catch (const Error& e) {
        box(e.description(), mb::Critical);
        return;
    }
    // Everything from here on is a programmatic set, so the quiet-checking handlers stay silent.
    Quiet quiet(*this);
    ParentControls& controls = t->QVControls();
    cboControlBar.Clear();
    // The empty first entry stands for no ControlBar and is selected (index 0) when no listed bar
    // matches the Table's ControlBar.
    cboControlBar.AddItem("");
    int remembered = 0;
    // Only controls tagged ControlBar are offered. If two share a title, the later one is the one
    // remembered.
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& e = controls.Item(i);
        if (cntTypeOf(e) != tag::ControlBar)
            continue;
        const std::string name = ControlTitle(e);
        cboControlBar.AddItem(name);
        if (t->ControlBar() == name)
            remembered = cboControlBar.NewIndex();
    }
    cboControlBar.setListIndex(remembered > 0 ? remembered : 0);

    chkEnableAdd.setValue(t->EnableAdd() ? CheckBox::Checked : CheckBox::Unchecked);
    chkEnableEdit.setValue(t->EnableEdit() ? CheckBox::Checked : CheckBox::Unchecked);
    chkEnableDel.setValue(t->EnableDel() ? CheckBox::Checked : CheckBox::Unchecked);
    chkEnableRecall.setValue(t->EnableRecall() ? CheckBox::Checked : CheckBox::Unchecked);
    chkEnableErase.setValue(t->EnableErase() ? CheckBox::Checked : CheckBox::Unchecked);

    showConnection(t->Connect());
    loadDataSources(t->Connect());
    // The connect string is editable only for an ODBC connection; for any other connection it is
    // empty and disabled.
    txtConnect.setText(FormatRules::isOdbc(t->Connect()) ? t->Connect() : "");
    txtConnect.setEnabled(FormatRules::isOdbc(t->Connect()));
    // Clearing the list and resetting sourcesLoaded_ makes the first focus read the record sources
    // of the newly loaded binding.
    cboRecordSource.Clear();
    txtDatabaseName.setText(t->DatabaseName());
    cboRecordSource.setText(t->RecordSource());
    sourcesLoaded_ = false;
    // Loading ends unmarked, so Apply starts disabled.
    setChanged(false);
}

void PageTable::showConnection(const std::string& shown)
{
    Quiet quiet(*this);
    // The box shows a connect string without its password; txtConnect holds what was typed.
    const std::string connect = FormatRules::withoutPassword(shown);
    // Entries beyond the fixed labels hold an ODBC connect string of an earlier load.
    while (cboConnect.ListCount() > kConnectionLabelCount)
        cboConnect.RemoveItem(cboConnect.ListCount() - 1);
    // index 0 doubles as "no match". The loop keeps the last matching entry.
    int index = 0;
    for (int i = 0; i < cboConnect.ListCount(); ++i)
        if (cboConnect.List(i) == connect)
            index = i;
    // A match at entry 0 also leaves index 0, so "Access" is excluded here; only an ODBC string
    // found in no entry is appended. For example, "ODBC;DSN=x;" is appended after the 21 labels
    // and selected.
    if (index == 0 && connect != "Access" && FormatRules::isOdbc(connect)) {
        // A full ODBC connect string is kept as it is, so that applying does not lose it.
        cboConnect.AddItem(connect);
        index = cboConnect.NewIndex();
    }
    cboConnect.setListIndex(index);
}

// ---- Editing --------------------------------------------------------------------------------

void PageTable::chooseConnection()
{
    // Switching connection invalidates the binding: the list is emptied, and for a non-ODBC label
    // the data-source choice is cleared too.
    setChanged(true);
    cboRecordSource.Clear();
    {
        Quiet quiet(*this);
        const std::string c = cboConnect.Text();
        txtConnect.setText(FormatRules::isOdbc(c) ? c : "");
        txtConnect.setEnabled(FormatRules::isOdbc(c));
        if (!FormatRules::isOdbc(c))
            cboDataSource.setListIndex(-1);
    }
    // Set outside the Quiet scope. Its onChange resets sourcesLoaded_ and marks the page edited.
    txtDatabaseName.setText("");
}

void PageTable::loadDataSources(const std::string& connect)
{
    Quiet quiet(*this);
    cboDataSource.Clear();
    for (const auto& source : odbc::dataSources())
        cboDataSource.AddItem(source.name);
    // Stays -1 when the connection is not ODBC or no data source's connect string equals it
    // without its password; the last match wins.
    int index = -1;
    for (int i = 0; i < cboDataSource.ListCount(); ++i)
        if (FormatRules::isOdbc(connect) && FormatRules::dataSourceConnect(cboDataSource.List(i)) ==
                                                FormatRules::withoutPassword(connect))
            index = i;
    cboDataSource.setListIndex(index);
}

void PageTable::chooseDataSource()
{
    const std::string name = cboDataSource.Text();
    // An empty name comes from no list entry being chosen, for example after the -1 index set by
    // chooseConnection; nothing changes then.
    if (name.empty())
        return;
    const std::string connect = FormatRules::dataSourceConnect(name);
    setChanged(true);
    cboRecordSource.Clear();
    {
        Quiet quiet(*this);
        // Quiet keeps the programmatic changes to cboConnect and txtConnect from re-entering
        // chooseConnection or connectStringEdited.
        showConnection(connect);
        txtConnect.setText(connect);
        txtConnect.setEnabled(true);
    }
    // The data source names the database; a file name of another connection means nothing.
    txtDatabaseName.setText("");
}

void PageTable::connectStringEdited()
{
    setChanged(true);
    sourcesLoaded_ = false;
    const std::string typed = txtConnect.Text();
    // Only ODBC text moves the combo and data-source selection. Other typed text just marks the
    // page changed and invalidates the list.
    if (FormatRules::isOdbc(typed)) {
        showConnection(typed);
        loadDataSources(typed);
    }
}

std::string PageTable::connection() const
{
    const std::string label = cboConnect.Text();
    // For an ODBC label with non-blank typed text, the typed string wins and may hold a password.
    // Example: label "ODBC;" with text "ODBC;DSN=a;PWD=x" returns the latter. Otherwise the label
    // itself is returned.
    if (FormatRules::isOdbc(label) && !text::trim(txtConnect.Text()).empty())
        return txtConnect.Text();
    return label;
}

std::string PageTable::passwordNotSavedText()
{
    return "The password was left out of the connection that is saved with the form.\n\n"
           "Keep it in the ODBC data source or in the database server's password file.";
}

std::pair<std::string, std::string> PageTable::dialogFilterAndTitle(const std::string& c)
{
    // Substring tests come before the exact "Btrieve;" and "Text;" checks; any other label falls
    // through to the Access filter.
    if (contains(c, "dBASE") || contains(c, "FoxPro"))
        return {"dBASE or FoxPro DBs (*.dbf)|*.dbf", "Open dBASE or FoxPro Database"};
    if (contains(c, "Paradox"))
        return {"Paradox DBs (*.db)|*.db", "Open Paradox Database"};
    if (contains(c, "Excel"))
        return {"Excel files (*.xls)|*.xls", "Open an Excel file"};
    if (contains(c, "Lotus"))
        return {"Lotus files (*.WK?)|*.WK?", "Open an Lotus file"};
    if (c == "Btrieve;")
        return {"Btrieve DBs (FILE.DDF)|FILE.DDF", "Open Btrieve Database"};
    if (c == "Text;")
        return {"Text files (*.txt;*.csv;*.tab;*.asc)|*.txt;*.csv;*.tab;*.asc", "Open Text Database"};
    // "Access": SQLite files under their usual extensions too.
    return {"Access DBs (*.mdb;*.db;*.sqlite;*.sqlite3)|*.mdb;*.db;*.sqlite;*.sqlite3|All Files (*.*)|*.*",
            "Open MS Access Database"};
}

void PageTable::openDatabaseDialog()
{
    try {
        const std::string c = cboConnect.Text();
        const bool odbc = FormatRules::isOdbc(c);
        if (!odbc) {
            const auto [filter, title] = dialogFilterAndTitle(c);
            dlgDBOpen.setFilter(filter);
            dlgDBOpen.setDialogTitle(title);
            dlgDBOpen.setFilterIndex(1);
            dlgDBOpen.setFileName("");
            dlgDBOpen.setFlags(FileDialog::HideReadOnly);
            // With CancelError set, cancelling raises CancelSelected, which the catch below drops
            // without a message.
            dlgDBOpen.setCancelError(true);
            // Save-style: the developer may name a database (or a table file) that does not
            // exist yet; applying the page offers to create it.
            dlgDBOpen.ShowSave();
        }
        cboRecordSource.Clear();
        // For these connections the chosen file is the database itself, and the record source is
        // left for the developer to pick from the list.
        if (c == "Access" || odbc || c == "Btrieve;" || contains(c, "Excel")) {
            txtDatabaseName.setText(dlgDBOpen.FileName());
            cboRecordSource.setText("");
            return;
        }
        // For the other file formats, the folder is the database and the file name without its
        // extension is the table.
        const std::string path = dlgDBOpen.FileName();
        txtDatabaseName.setText(PathParts::DirectoryPart(path));
        std::string source = PathParts::StripExtension(PathParts::FileNamePart(path));
        // A text table's name carries its extension after "#".
        if (c == "Text;")
            source += "#" + PathParts::ExtensionPart(path);
        cboRecordSource.setText(source);
    } catch (const Error& e) {
        if (e.number() == err::CancelSelected)
            return;
        box(e.description(), mb::OKOnly);
    }
}

// ---- The record-source list -----------------------------------------------------------------

void PageTable::FillRecordSourceList()
{
    try {
        // Wraps the fill so that an Error raised while listing is shown rather than passed to the
        // event caller.
        fillRecordSourceList();
    } catch (const Error& e) {
        box(e.description(), mb::Critical);
    }
}

void PageTable::fillRecordSourceList()
{
    if (sourcesLoaded_)
        return;
    // Set before any work, so a failed or empty read is not retried on every focus; only a new
    // name or connect string resets it.
    sourcesLoaded_ = true;
    const std::string connection = this->connection();
    {
        // Putting the text back is no edit of the developer's.
        Quiet quiet(*this);
        // Clearing a drop-down combo would also drop its text; the typed record source is put
        // back.
        const std::string source = cboRecordSource.Text();
        cboRecordSource.Clear();
        cboRecordSource.setText(source);
    }
    const std::string name = txtDatabaseName.Text();
    // A server is named by the connect string; its database name may stay empty.
    if (name.empty() && !FormatRules::namesServer(connection))
        return;
    Hourglass hourglass;
    std::shared_ptr<Database> db;
    try {
        db = DBEngine::OpenDatabase(name, false, false, FormatRules::EngineConnect(connection));
    } catch (const Error&) {
        return; // the list stays empty, without a message
    }
    // The opened database's connect string replaces the shown one, so the combo reflects what the
    // engine actually connected with.
    if (FormatRules::isOdbc(connection))
        showConnection(db->Connect());
    auto defs = db->TableDefs();
    for (int i = 0; i < defs->Count(); ++i) {
        auto def = defs->Item(i);
        // System tables are never offered.
        if ((def->Attributes() & TableDef::dbSystemObject) == 0)
            cboRecordSource.AddItem(def->Name());
    }
    // Stored queries are listed only for the plain "Access" connection, after the tables.
    if (connection == "Access") {
        auto queries = db->QueryDefs();
        for (int i = 0; i < queries->Count(); ++i)
            cboRecordSource.AddItem(queries->Item(i)->Name());
    }
}

// ---- Structure ------------------------------------------------------------------------------

PageTable::Probe PageTable::ProbeRecordSource(const std::string& databaseName, const std::string& connectionLabel,
                                              const std::string& recordSource)
{
    Probe p;
    // A blank name without a server returns p unopened, with its initial status and no openError.
    if (text::trim(databaseName).empty() && !FormatRules::namesServer(connectionLabel))
        return p;
    try {
        p.database = DBEngine::OpenDatabase(databaseName, false, false, FormatRules::EngineConnect(connectionLabel));
    } catch (const Error& e) {
        p.openError = e;
        return p;
    }
    // The status is advanced before each step, so an Error leaves the last step reached: the
    // recordset failed (NoRecordSource), or it opened but lacked DEL (NoDelField).
    p.status = ProbeNoRecordSource;
    try {
        auto rs = p.database->OpenRecordset(recordSource);
        p.status = ProbeNoDelField;
        if (StructureMaintenance::ItemExists(*rs->Fields(), StructureMaintenance::DelFieldName))
            p.status = ProbeComplete;
        // Only the open database is handed back in p; the probe's recordset is closed here.
        rs->Close();
    } catch (const Error&) {
    }
    return p;
}

void PageTable::RebuildTable()
{
    using SM = StructureMaintenance;
    const std::string c = connection();
    const std::string n = txtDatabaseName.Text();
    const std::string r = cboRecordSource.Text();
    // The checks run in a fixed order: no record source, then a bare ODBC connection, then a
    // missing file name. Each leaves the structure untouched.
    if (text::trim(r).empty()) {
        box("Recordsource not defined. \nUse Form_Load event to define it in RUN-TIME", mb::Information);
        return;
    }
    // The bare "ODBC;" names no server: there is nothing to bring into line.
    if (FormatRules::isOdbc(c) && !FormatRules::namesServer(c))
        return;
    if (text::trim(n).empty() && !FormatRules::isOdbc(c)) {
        box("Database not defined. \nUse Form_Load event to define it in RUN-TIME", mb::Information);
        return;
    }
    Probe probe = ProbeRecordSource(n, c, r);
    switch (probe.status) {
    // The new binding already has its table with DEL: nothing is created or moved.
    case ProbeComplete:
        return;
    case ProbeNoDelField:
        if (SM::AskAddDelField())
            SM::AddDelField(*probe.database, r);
        return;
    case ProbeNoRecordSource:
        if (!FormatRules::IsValidTableName(c, r)) {
            box("Table name is invalid.", mb::Critical);
            return;
        }
        // Falls through to the rename/move/create step below, since the database exists.
        break;
    case ProbeNoDatabase:
        if (!FormatRules::IsValidTableName(c, r)) {
            box("Table name is invalid.", mb::Critical);
            return;
        }
        // Only a database that does not exist is offered to be created; one that exists but
        // cannot be opened (not a database, in use, another format) is reported as it is.
        if (c != "Access" || !probe.openError || probe.openError->number() != err::DatabaseNotFound) {
            box(probe.openError ? probe.openError->description() : "The database cannot be opened.", mb::Critical);
            return;
        }
        if (box("Database '" + n + "' not found. Create?", mb::YesNo | mb::Question) != mb::Yes)
            return;
        probe.database = SM::CreateAccessDatabase(n);
        break;
    }

    // Reaching here means the new record source does not exist yet. The old binding is probed to
    // see whether it has a table that could be taken over instead of creating an empty one.
    const Table& t = table();
    const std::string c0 = t.Connect(), n0 = t.DatabaseName(), r0 = t.RecordSource();
    Probe before = ProbeRecordSource(n0, c0, r0);
    // The Table's Connect never holds a password; the typed one may.
    const bool sameConnect = FormatRules::withoutPassword(c0) == FormatRules::withoutPassword(c);
    // Only a table can be renamed or moved; a query or statement of the old binding cannot.
    if ((before.status == ProbeNoDelField || before.status == ProbeComplete) &&
        SM::ItemExists(*before.database->TableDefs(), r0)) {
        // Example: same connection and same file gives "Rename table 'A' (Yes) or create new
        // (No)?"; another connection gives "Move table 'A' (Yes) or create new in '<connect>'
        // database (No)?".
        std::string question = std::string(sameConnect && SM::SameDatabaseFile(n0, n) ? "Rename" : "Move") + " table '" +
                               r0 + "' (Yes) or create new";
        if (!sameConnect)
            question += " in '" + FormatRules::withoutPassword(c) + "' database";
        question += " (No)?";
        const int answer = box(question, mb::YesNoCancel | mb::Question);
        if (answer == mb::Cancel)
            return;
        if (answer == mb::Yes) {
            SM::MoveTable(*before.database, r0, *probe.database, r);
            if (before.status == ProbeNoDelField &&
                box("Auxilary 'DEL' field not found. Create?", mb::YesNo | mb::Question) == mb::Yes)
                SM::AddDelField(*probe.database, r);
            return;
        }
    }
    // Reached on No, or when there was no old table: a new table with the DEL field is created.
    SM::CreateTableWithDel(*probe.database, r);
}

// ---- Applying -------------------------------------------------------------------------------

void PageTable::ApplyChanges()
{
    // Errors raised by apply after the flags were written still leave those flags set on the
    // Table.
    try {
        apply();
    } catch (const Error& e) {
        box(e.description(), mb::Critical);
        setChanged(true); // nothing of the binding was written; Apply stays available
    }
}

void PageTable::apply()
{
    Table& t = table();
    // A connect string the form would be refused at run time is refused here, before anything
    // of the page is written: as typed (the page works with it), and as the form keeps it.
    bool typedPassword = false;
    // kept is the connection as the Table will store it. typedPassword tells whether anything was
    // stripped.
    const std::string kept = FormatRules::withoutPassword(connection(), &typedPassword);
    FormatRules::checkConnect(connection());
    if (typedPassword) {
        try {
            // Checked a second time only when a password was stripped. The error keeps its number
            // but names the stripped form as the cause.
            FormatRules::checkConnect(kept);
        } catch (const Error& e) {
            raise(e.number(), "Saved with the form without its password, the connection would be refused: " +
                                  e.description());
        }
    }
    t.setControlBar(cboControlBar.Text());
    t.setEnableAdd(chkEnableAdd.Value() == CheckBox::Checked);
    t.setEnableDel(chkEnableDel.Value() == CheckBox::Checked);
    t.setEnableEdit(chkEnableEdit.Value() == CheckBox::Checked);
    t.setEnableErase(chkEnableErase.Value() == CheckBox::Checked);
    t.setEnableRecall(chkEnableRecall.Value() == CheckBox::Checked);
    // RebuildTable's early returns (a declined creation, a cancelled question) do not stop apply.
    // The binding below is written in every such case.
    RebuildTable();
    bool hadPassword = false;
    // Computed again after RebuildTable. hadPassword decides whether the typed text is replaced
    // and the note shown.
    const std::string connect = FormatRules::withoutPassword(connection(), &hadPassword);
    t.setConnect(connect);
    // A file name typed relative names the file in the current folder (where RebuildTable just
    // looked): it is kept absolute, so that saving the form elsewhere still names that file
    // (the document makes it relative again when the file lies below its folder).
    std::string name = txtDatabaseName.Text();
    // Only file names are made absolute; an ODBC database name is kept as typed.
    if (!FormatRules::isOdbc(connect) && !text::trim(name).empty() &&
        std::filesystem::path(name).is_relative())
        name = std::filesystem::absolute(std::filesystem::path(name)).lexically_normal().string();
    t.setDatabaseName(name);
    t.setRecordSource(cboRecordSource.Text());
    // The typed password is removed from the box as well, so the page shows what the form now
    // keeps.
    if (hadPassword) {
        {
            Quiet quiet(*this);
            txtConnect.setText(connect);
        }
        box(passwordNotSavedText(), mb::Information);
    }
}

} // namespace qvkm
