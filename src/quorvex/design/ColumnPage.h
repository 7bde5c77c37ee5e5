#pragma once
// What the three column pages share ("Selected Control" of the columns): the link to a Table
// (cboTable lists the container's Tables by display name), the place in the browse rows
// ("Browsed" and its width), the field-name box, and the page's own connection to the chosen
// Table's database with a record set on its record source, which the page keeps open while it
// shows the column and closes around every structure change.
//
// A page edits the first selected control and ignores the others. Its message boxes have no
// title of their own. An error met while loading lists is shown once: an error of the same
// number as the last one the page showed (LastShownError) is not shown again.
//
// Choosing a table, or loading, first forgets the database and record sets of the previous
// choice, so a page never changes the structure of a table the column is no longer linked to.
#include "quorvex/design/PropertyPage.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/base/Error.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/TextBox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class Column;
class TableLink;

class ColumnPage : public PropertyPage {
public:
    ~ColumnPage() override;

    // The number of the last error this page showed in a box (0: none yet).
    int LastShownError() const { return lastShownError_; }
    // The RecordSource of the chosen Table, read when the table was chosen.
    const std::string& LinkedRecordSource() const { return linkedRecordSource_; }
    // The page's connection to the chosen Table's database and its record set on the record
    // source; empty while no Table is chosen or its database could not be opened.
    const std::shared_ptr<Database>& PageDatabase() const { return pageDatabase_; }
    const std::shared_ptr<Recordset>& PageRecordset() const { return pageRecordset_; }

    // How the pages open a database: DBEngine::OpenDatabase (not exclusive, not read-only).
    // Tests stand a SQLite file in for a format that has no backend yet; nothing else sets it.
    using DatabaseOpener = std::function<std::shared_ptr<Database>(const std::string& name, const std::string& connect)>;
    static void setDatabaseOpener(DatabaseOpener opener);

    // The widgets every column page has, top to bottom.
    Label lblLink{"lblLink"};
    Label lblWithTable{"lblWithTable"};
    ComboBox cboTable{"cboTable"};
    Label lblBehavior{"lblBehavior"};
    CheckBox chkBrowsed{"chkBrowsed"};
    Label lblBrowseColWidth{"lblBrowseColWidth"};
    TextBox txtBrowseColWidth{"txtBrowseColWidth"};
    ComboBox cboName{"cboName"};

protected:
    ColumnPage();

    // The column being edited (SelectedControls item 0); error 438 when it is not a column.
    Column& column() const;

    // Loading, first steps: forgets the previous database, puts the column's width and
    // "Browsed" into the page, and fills cboTable ("" first, then the container's Tables),
    // selecting the column's DataTable or else the first entry, which runs the table choice.
    void loadLinkAndBrowse(Column& c);
    // Ends a load: the page shows the column as it is and is not marked changed.
    void endLoad();

    // The developer (or loading) chose an entry of cboTable. The page forgets the database of
    // the previous choice; for a Table it stores LinkedRecordSource and calls tableChosen, for
    // the "" entry noTableChosen. Marks the page changed.
    void chooseTable();
    virtual void tableChosen(TableLink& table) = 0;
    virtual void noTableChosen() = 0;

    // Opens PageDatabase with the engine's connect string of the label.
    void openPageDatabase(const std::string& databaseName, const std::string& connectLabel);
    // Opens PageRecordset on the record source of PageDatabase (error 91 without one).
    void openPageRecordset(const std::string& recordSource);
    // Changes the linked record source's field through the structure maintenance with the
    // page's record sets closed, and opens again the one the page had open (also when the change
    // fails: its error is the one the caller gets). True when the structure changed; `reopened`
    // tells whether the page's record set is open again.
    bool alterLinkedField(const std::string& oldName, const std::string& name, std::int16_t type,
                          std::int16_t size, bool& reopened);
    // Closes the record sets the page holds, ignoring errors; the database stays open.
    virtual void closeRecordsets();
    // Closes the record sets and forgets the database and LinkedRecordSource.
    void forgetDatabase();
    // PageDatabase; error 91 while the page has none.
    Database& database() const;

    // Shows an error unless its number equals LastShownError, then remembers the number.
    void showOnce(const Error& e, int style);
    // A record source that could not be opened: the shared not-found message for a missing
    // record source or a name the engine cannot hold, else a critical box; shown once.
    void showLoadError(const Error& e, const std::string& recordSource);
    void clearLastShownError() { lastShownError_ = 0; }

    // The old name of the column's field for a structure change: the name in cboName when the
    // record source has such a field (the developer picked or typed it: that field is the one
    // meant), else the column's DataField as it was before this apply (the developer typed a
    // new name for the column's own field), but only while the column stays linked to the
    // Table it was linked to and that field exists there; otherwise "" (a new field is added,
    // and no field of another table is ever renamed).
    std::string oldFieldName(const Column& c) const;

    // DataTable and Browsed from the page (the previous DataTable is remembered for
    // oldFieldName); then BrowseColWidth (the width's text converted by the 16-bit property:
    // 13 for a text that is no number, 6 out of range).
    void applyLinkAndBrowsed(Column& c);
    void applyWidth(Column& c);

    // Replaces the entries of a combo box and keeps its text, quietly.
    void replaceEntries(ComboBox& combo, const std::vector<std::string>& entries);


    // The re-entry guard of a structure change: set while one runs (a message box or a yield to
    // the message loop may deliver another Apply).
    class BusyGuard {
    public:
        explicit BusyGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
        ~BusyGuard()
        {
            if (entered_)
                busy_ = false;
        }
        BusyGuard(const BusyGuard&) = delete;
        BusyGuard& operator=(const BusyGuard&) = delete;
        // False when a structure change was already running.
        bool entered() const { return entered_; }

    private:
        bool& busy_;
        bool entered_;
    };
    bool structureBusy_ = false;

private:
    TableLink* findTable(Column& c, const std::string& displayName) const;


    std::string linkedRecordSource_;
    std::string previousDataTable_;
    std::shared_ptr<Database> pageDatabase_;
    std::shared_ptr<Recordset> pageRecordset_;
    int lastShownError_ = 0;
};

} // namespace qvkm
