#pragma once
// The property page of a Table ("Selected Control"): its link to a command bar, the five
// permissions, and its data binding (connection, database name, record source). A file dialog
// per database format (save-style: a new name is accepted) proposes the database name and
// record source, which can also be typed; the record-source box
// lists the database's tables (and, for "Access", its stored queries). Applying first brings
// the database into line with the binding (RebuildTable: create a missing database or table,
// rename or move the table the Table used before, add a missing DEL field), then writes the
// properties. Every message box of the page has no title of its own.
//
// For a database server the page lists the ODBC data sources the driver manager knows
// (cboDataSource; choosing one makes the connect string "ODBC;DSN=<name>;") and takes a full
// connect string typed into txtConnect. The structure work then runs on the server as on a
// file. A password typed into the connect string is used while the page works but never
// written into the Table (the form document would keep it in the clear): applying leaves it
// out and says so; the server's password belongs in the data source or the server's own
// password file.
#include "quorvex/design/PropertyPage.h"
#include "quorvex/engine/Database.h"
#include "quorvex/base/Error.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/FileDialog.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/TextBox.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qvkm {

class Table;

class PageTable : public PropertyPage {
public:
    enum ProbeStatus : int {
        ProbeNoDatabase = 0,     // no database name, or the database cannot be opened
        ProbeNoRecordSource = 1, // the database opened, the record source does not
        ProbeNoDelField = 2,     // the record source opened and has no field DEL
        ProbeComplete = 3,       // it has the field DEL
    };
    struct Probe {
        std::shared_ptr<Database> database; // open unless ProbeNoDatabase
        ProbeStatus status = ProbeNoDatabase;
        std::optional<Error> openError; // why the database could not be opened
    };

    PageTable();
    ~PageTable() override;

    void SelectionChanged() override;
    void ApplyChanges() override;
    // Brings the database into line with the page's connection, database name and record
    // source, asking the developer where a choice is needed. Errors of the structure work reach
    // the caller.
    void RebuildTable();
    // Fills the record-source list once per database name (the box's GotFocus runs it).
    void FillRecordSourceList();
    bool SourcesLoaded() const { return sourcesLoaded_; }

    // Opens the database and the record source; errors are absorbed into the answer.
    static Probe ProbeRecordSource(const std::string& databaseName, const std::string& connectionLabel,
                                   const std::string& recordSource);
    // The file dialog's filter and title for a connection label.
    static std::pair<std::string, std::string> dialogFilterAndTitle(const std::string& connectionLabel);

    // The widgets, top to bottom.
    Label lblLink{"lblLink"};
    Label lblWithControlBar{"lblWithControlBar"};
    ComboBox cboControlBar{"cboControlBar"};
    Label lblBehavior{"lblBehavior"};
    CheckBox chkEnableAdd{"chkEnableAdd"};
    CheckBox chkEnableEdit{"chkEnableEdit"};
    CheckBox chkEnableDel{"chkEnableDel"};
    CheckBox chkEnableRecall{"chkEnableRecall"};
    CheckBox chkEnableErase{"chkEnableErase"};
    Label lblBind{"lblBind"};
    Label lblConnect{"lblConnect"};
    ComboBox cboConnect{"cboConnect"};
    Label lblDatabaseName{"lblDatabaseName"};
    TextBox txtDatabaseName{"txtDatabaseName"};
    CommandButton cmdOpenDB{"cmdOpenDB"};
    Label lblRecordSource{"lblRecordSource"};
    ComboBox cboRecordSource{"cboRecordSource"};
    Label lblDataSource{"lblDataSource"};
    ComboBox cboDataSource{"cboDataSource"};
    Label lblConnectString{"lblConnectString"};
    TextBox txtConnect{"txtConnect"};
    FileDialog dlgDBOpen{"dlgDBOpen"};

    // The connection the page works with: the typed connect string for ODBC, else the
    // chosen label.
    std::string connection() const;
    // The text of the box that says a password was left out of the Table's Connect.
    static std::string passwordNotSavedText();

private:
    Table& table() const;
    void apply();
    void fillRecordSourceList();
    void chooseConnection();
    void openDatabaseDialog();
    // Selects the entry of that text in the connection box, adding it when it is not one (an
    // ODBC connect string), without the reactions of a developer's choice.
    void showConnection(const std::string& connect);
    // Lists the data sources again and shows the connect string's one, if any.
    void loadDataSources(const std::string& connect);
    void chooseDataSource();
    void connectStringEdited();

    bool sourcesLoaded_ = false;
};

} // namespace qvkm
