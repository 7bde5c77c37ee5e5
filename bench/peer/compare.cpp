// The side-by-side table of ./qv bench: the same operations on the same generated databases by
//   Quorvex headless  the form's models driven through the headless host, as a person would;
//   Quorvex window    the same form shown by the Qt view (offscreen), keys sent as Qt events;
//   Qt peer           QSqlTableModel + QTableView (offscreen), as a Qt developer would write it;
//   floor             the raw sqlite3 C API doing the least work for the same result.
// Each subject runs in processes of its own (peak memory is per process): one for opening, one
// for everything else on a private copy of the database. The driver prints one table per size.
//
//   bench_compare [--rows N[,N...]] [--10m] [--dir FOLDER] [--scale K (writes / K)]
//   bench_compare --worker SUBJECT --db FILE --part open|rest      (used by the driver)
// QVKM_COMPARE_SKIP_BROWSE=1 makes a Quorvex worker skip the browse and write operations of
// "rest" (to profile the later forms alone); QVKM_COMPARE_ONLY=op,op (the RESULT names) makes
// any worker run only those timed operations, e.g. to profile the window's moves:
//   QT_QPA_PLATFORM=offscreen QVKM_COMPARE_ONLY=down perf record -g bench_compare --worker window ...
// QVKM_COMPARE_PAINTS=1 makes the window and Qt peer workers count paint events and print, per
// timed operation, how many steps painted nothing (a check that every step paints what it
// changed; the count's event filter sits in the timed path, so it is off by default); =2 also
// prints which widgets painted and how many pixels.
#include "../Measure.h"
#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/controls/table/Table.h"
#include "quorvex/base/Error.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/qt/FormView.h"
#include "quorvex/qt/FormWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDataWidgetMapper>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QSqlTableModel>
#include <QTableView>
#include <QPaintEvent>
#include <QTest>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

using namespace qvkm;
namespace fs = std::filesystem;

namespace {

constexpr int windowRows = 25;
// One code for each row of Codes (Code 1 to 5,000); Big's Code column is 1 + i % 5,000, so every
// row's code has a label.
constexpr int codeCount = 5'000;
// The number of distinct words in Picks. Big's City column is built from the same Word numbering
// below that count, so every City value is in the pick list.
constexpr int pickCount = 100'000;
// The version is part of the database file's name, so changing it makes the driver generate a new
// file rather than reuse an old one.
constexpr int schemaVersion = 1; // bump when the generated database changes
// The writes are divided by this (--scale K): the Qt peer re-selects its model after every
// write, which makes the full counts take many minutes.
int writeScale = 1;
// Integer division by --scale: with K = 10 there are 1,000 adds, 100 edits and 1,000 deletes, and
// K = 3 gives 3,333 adds.
int adds() { return 10'000 / writeScale; }
int edits() { return 1'000 / writeScale; }
int deletes() { return 10'000 / writeScale; }

// ---------------------------------------------------------------------------------------------
// Measuring

using qvbench::Clock;
using qvbench::currentRssKb;
using qvbench::msSince;
using qvbench::peakRssKb;

// A worker reports "RESULT <operation> <ms> [<kb>]" lines; the driver collects them.
void report(const std::string& op, double ms, long kb = -1)
{
    // Flushed at once so the driver, reading through popen, gets each line as it is written. The
    // worker's std::_Exit would otherwise drop anything still buffered.
    std::printf("RESULT %s %.3f %ld\n", op.c_str(), ms, kb);
    std::fflush(stdout);
}

// The operations QVKM_COMPARE_ONLY names (all when it is not set).
bool wanted(const std::string& op)
{
    // An unset or empty variable selects every operation. Otherwise names must match an entry of
    // the comma list exactly.
    const char* only = std::getenv("QVKM_COMPARE_ONLY");
    if (!only || !*only)
        return true;
    std::stringstream list(only);
    for (std::string s; std::getline(list, s, ',');)
        if (s == op)
            return true;
    return false;
}

// The paint events of every window, counted per step when QVKM_COMPARE_PAINTS is set.
class PaintCounter : public QObject {
public:
    // The one instance, or null when counting is off. A null result is how endStep and timed know
    // to skip counting.
    static PaintCounter* active() { return instance_; }
    static void startIfAsked()
    {
        // Installed only when the variable is non-empty and not "0" and a QApplication exists.
        // Headless and floor workers have none, so they never count.
        const char* on = std::getenv("QVKM_COMPARE_PAINTS");
        if (on && *on && *on != '0' && qApp && !instance_) {
            instance_ = new PaintCounter;
            qApp->installEventFilter(instance_);
        }
    }
    // Called at the start of each timed operation, so counts and per-widget totals cover that
    // operation alone.
    void reset()
    {
        events_ = steps_ = idle_ = lastEvents_ = 0;
        byWidget_.clear();
    }
    void stepDone()
    {
        ++steps_;
        // A step that saw no new paint events since the previous step counts as idle. With detail
        // on it is also named on stderr.
        if (events_ == lastEvents_) {
            ++idle_;
            if (detail())
                std::fprintf(stderr, "  step %ld painted nothing\n", steps_);
        }
        lastEvents_ = events_;
    }
    void print(const std::string& op) const
    {
        std::fprintf(stderr, "paints %s: %ld paint events in %ld steps, %ld steps painted nothing\n", op.c_str(),
                     events_, steps_, idle_);
        // QVKM_COMPARE_PAINTS=2: which widgets painted, and the pixels they painted.
        for (const auto& [name, n] : byWidget_)
            std::fprintf(stderr, "  %-40s %6ld paints %10ld pixels\n", name.c_str(), n.first, n.second);
    }

protected:
    // The filter is application-wide, so it sees paints of every widget, including children of
    // other windows.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++events_;
            if (detail()) {
                std::string name = o->metaObject()->className();
                // Keys are "Parent/Class" when the widget has a parent, so same-class widgets
                // under different parents are counted apart.
                if (o->parent())
                    name = std::string(o->parent()->metaObject()->className()) + "/" + name;
                long pixels = 0;
                // The pixels counted are the area of the paint region's rectangles, not of the
                // widget.
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region())
                    pixels += long(r.width()) * r.height();
                auto& n = byWidget_[name];
                ++n.first;
                n.second += pixels;
            }
        }
        // Returning false lets every event go on to its widget, so counting never stops a paint.
        return false;
    }
    static bool detail()
    {
        // The variable is read on each call, so detail follows it without restarting the counter.
        const char* on = std::getenv("QVKM_COMPARE_PAINTS");
        return on && std::string(on) == "2";
    }

private:
    // inline lets the static member be defined inside the class.
    static inline PaintCounter* instance_ = nullptr;
    long events_ = 0, steps_ = 0, idle_ = 0, lastEvents_ = 0;
    std::map<std::string, std::pair<long, long>> byWidget_;
};

// Ends a step in a window (both the Quorvex window and the Qt peer): Qt's posted events run,
// then every window's pending update is delivered at once. Qt 6 asks the platform window for an
// update, which the offscreen platform (like the others) delivers from a timer, 5 ms later by
// default (QT_QPA_UPDATE_IDLE_TIME): a processEvents right after a key paints nothing when the
// step took less than that. The update request sent here paints exactly the regions marked
// dirty and flushes them to the backing store, the work that timer would do, and no more.
void endStep()
{
    QApplication::processEvents();
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Only visible top-level windows get the update request; hidden ones have nothing to paint.
    for (QWidget* w : windows)
        if (w->isVisible()) {
            QEvent update(QEvent::UpdateRequest);
            QApplication::sendEvent(w, &update);
        }
    if (PaintCounter* c = PaintCounter::active())
        c->stepDone();
}

template <class F>
void timed(const std::string& op, F&& f)
{
    // An operation not selected produces no RESULT line and shows "-" in its cell.
    if (!wanted(op))
        return;
    if (PaintCounter* c = PaintCounter::active())
        c->reset();
    // The clock starts after the paint counter's reset, and the counts are printed only after the
    // time is taken.
    const auto t0 = Clock::now();
    f();
    report(op, msSince(t0));
    if (PaintCounter* c = PaintCounter::active())
        c->print(op);
}

// ---------------------------------------------------------------------------------------------
// The generated database: Big (the browsed table, none of its rows marked), Codes (5,000 codes
// for the coded column), Picks (100,000 distinct words for the pick list).

void exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        // The first 80 characters of the failing SQL go with SQLite's message, which is enough to
        // tell which statement of the long build failed.
        throw std::runtime_error(m + " in " + sql.substr(0, 80));
    }
}

std::string ensureDatabase(const fs::path& dir, long rows)
{
    // The file name carries the row count and schema version, for example qvkm_compare_10000_v1.db
    // for 10,000 rows. Each size and layout therefore has its own file in the folder.
    const fs::path path = dir / ("qvkm_compare_" + std::to_string(rows) + "_v" + std::to_string(schemaVersion) + ".db");
    if (fs::exists(path))
        return path.string();
    std::fprintf(stderr, "generating %s ...\n", path.c_str());
    const fs::path tmp = path.string() + ".building";
    // Built under ".building" and renamed at the end, so an interrupted build never leaves a file
    // at the final path that the existence test would accept.
    fs::remove(tmp);
    sqlite3* db = nullptr;
    sqlite3_open(tmp.c_str(), &db);
    // Journaling and syncing are off for the one-off bulk build. WAL is switched on at the end.
    exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    // One script builds Big with its Name index, then Codes and Picks. Big's Names are "Name" plus
    // eight digits of (i * 7919) % rows.
    exec(db, "CREATE TABLE Big (ID INTEGER PRIMARY KEY, Name VARCHAR(40), City VARCHAR(30), Born DATETIME, "
             "Amount DOUBLE, Code INTEGER, DEL VARCHAR(1));"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
             ") INSERT INTO Big SELECT i, printf('Name%08d', (i * 7919) % " + std::to_string(rows) +
             "), printf('Word%06d', (i * 31) % " + std::to_string(pickCount) +
             "), printf('%04d-%02d-%02d', 1950 + i % 60, 1 + i % 12, 1 + i % 28), i * 0.25, 1 + i % " +
             std::to_string(codeCount) + ", NULL FROM n;"
             "CREATE INDEX BigName ON Big (Name);"
             "CREATE TABLE Codes (Code INTEGER, Label VARCHAR(30));"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(codeCount) +
             ") INSERT INTO Codes SELECT i, printf('Label %05d', (i * 17) % " + std::to_string(codeCount) + ") FROM n;"
             "CREATE TABLE Picks (Word VARCHAR(20));"
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(pickCount - 1) +
             ") INSERT INTO Picks SELECT printf('Word%06d', i) FROM n;");
    exec(db, "PRAGMA journal_mode=WAL;"); // as the engine makes its own files
    sqlite3_close(db);
    fs::rename(tmp, path);
    return path.string();
}

// The record a find looks for: near the end of the table, by name.
std::string findName(long rows) { return "Name" + std::to_string(100'000'000 + ((rows - 3) * 7919) % rows).substr(1); }

// ---------------------------------------------------------------------------------------------
// Quorvex: a form with a command bar, the Table over Big (25 rows shown) and four browsed
// ColumnEdits; variants add a ColumnAutoID on ID, a ColumnSelect with the 100,000 picks, or a
// browsed ColumnCode over the 5,000 codes.

enum class Extra { None, AutoID, Picks, Codes };

struct QvForm {
    // windowed chooses whether open() also builds the Qt window. The constructor only builds the
    // headless form.
    QvForm(const std::string& db, Extra extra, bool window) : windowed(window)
    {
        auto add = [&](std::unique_ptr<Control> c, const std::string& name, PropertyBag bag) -> Extender& {
            Extender& e = form.add(std::move(c), name);
            form.loadControl(e, &bag);
            return e;
        };
        // The bar is kept so that command() can run actions through it. It is added first because
        // the Table's ControlBar property names it.
        bar = &dynamic_cast<ControlBar&>(add(std::make_unique<ControlBar>(), "Bar1", {}).object());
        PropertyBag t;
        t.WriteProperty("ControlBar", "Bar1");
        t.WriteProperty("DatabaseName", db);
        t.WriteProperty("RecordSource", "Big");
        Extender& te = add(std::make_unique<Table>(), "Table1", t);
        table = &dynamic_cast<Table&>(te.object());
        // 25 rows at the list's own row height plus its border, so the list shows exactly
        // windowRows rows for the check in open().
        te.Move(1500, 0, 9000, windowRows * table->V_List().rowHeightTwips() + table->V_List().borderTwips());
        // The column controls go below the list, whatever height its rows were given.
        const int columnsTop = te.Top() + te.Height() + 240;
        int col = 0;
        auto column = [&](std::unique_ptr<Control> c, const char* field, int width, PropertyBag bag, bool browsed = true) {
            bag.WriteProperty("DataTable", "Table1");
            bag.WriteProperty("DataField", field);
            bag.WriteProperty("Browsed", browsed);
            bag.WriteProperty("BrowseColWidth", width);
            Extender& e = add(std::move(c), "Col" + std::to_string(col), bag);
            e.Move(1500 + (col % 4) * 2200, columnsTop + (col / 4) * 500, 2100, 360);
            ++col;
            return &e.object();
        };
        name = &dynamic_cast<ColumnEdit&>(*column(std::make_unique<ColumnEdit>(), "Name", 12, {}));
        column(std::make_unique<ColumnEdit>(), "City", 10, {});
        column(std::make_unique<ColumnEdit>(), "Born", 10, {});
        column(std::make_unique<ColumnEdit>(), "Amount", 10, {});
        // The ColumnAutoID on ID is not browsed, so the browse shows the same four columns in
        // every variant.
        if (extra == Extra::AutoID)
            column(std::make_unique<ColumnAutoID>(), "ID", 8, {}, false);
        if (extra == Extra::Picks) {
            PropertyBag p;
            p.WriteProperty("DirTable", "Picks");
            p.WriteProperty("DirFldString", "Word");
            // A second, unbrowsed control on City whose list comes from the Picks table.
            column(std::make_unique<ColumnSelect>(), "City", 10, p, false);
        }
        if (extra == Extra::Codes) {
            PropertyBag p;
            p.WriteProperty("DirTable", "Codes");
            p.WriteProperty("DirFldCode", "Code");
            p.WriteProperty("DirFldString", "Label");
            // The coded column is browsed, so every page of the browse shows its labels.
            column(std::make_unique<ColumnCode>(), "Code", 12, p);
        }
        // The form's height leaves room under the list for up to two lines of columns.
        form.setSize(12000, columnsTop + 1400);
    }

    // Shows the form and opens the Table (the start-up timer), in the window too when asked.
    void open()
    {
        form.show();
        // Advancing the headless host runs the Table's opening. A full first window of 25 rows is
        // then required before any window is made.
        host.advance(100);
        if (table->V_List().ListCount() != windowRows)
            throw std::runtime_error("the Table did not open its record source");
        if (windowed) {
            // The window is built only after the form has opened, so it shows an opened Table from
            // its first paint.
            view = std::make_unique<qt::FormWindow>(form);
            view->show();
            settle();
        }
        // The list takes focus after the window exists, so in the windowed run the Qt key events
        // reach it.
        table->V_List().SetFocus();
        settle();
    }

    void settle()
    {
        if (windowed) {
            // Flushes the view's pending changes to its widgets, then ends the Qt step so the
            // repaint is part of the operation. In the headless run there is nothing to do.
            view->view().flush();
            endStep();
        }
    }

    // A key on the list: a Qt key event in the window, the model's key headless.
    void key(int code, Qt::Key qtKey)
    {
        if (windowed) {
            // The key goes to the Qt widget that shows the list, so Qt's key handling and the
            // repaint are part of the cost. The headless branch calls the list model directly.
            QTest::keyClick(view->view().qtWidgetOf(table->V_List()), qtKey);
            endStep();
        } else {
            table->V_List().userKey(code);
        }
    }
    void command(std::int16_t action)
    {
        // Runs the action as a press of the bar's command would, then settles so the windowed run
        // paints its result.
        bar->Executed(action);
        settle();
    }
    // True on the last record (position RecordCount - 1 or beyond), where paging further would not
    // move.
    bool atEnd() const { return table->CurrentPosition() >= static_cast<long>(table->Recordset()->RecordCount()) - 1; }

    bool windowed;
    HeadlessHost host;
    Form form;
    ControlBar* bar = nullptr;
    Table* table = nullptr;
    ColumnEdit* name = nullptr;
    std::unique_ptr<qt::FormWindow> view;
};

void quorvexOpen(const std::string& db, bool window)
{
    const long before = currentRssKb();
    const auto t0 = Clock::now();
    QvForm f(db, Extra::None, window);
    f.open();
    // Ending on the last record makes "open" cover reaching the end of the source, as the peer and
    // floor open parts do.
    f.key(key::End, Qt::Key_End);
    report("open", msSince(t0), peakRssKb() - before);
}

// Presses key n times; at the end of the records Home starts over (counted).
void pages(QvForm& f, int n, int code, Qt::Key qtKey)
{
    // The Home at the start, and any at the end of the records, fall inside the caller's timing.
    f.key(key::Home, Qt::Key_Home);
    for (int i = 0; i < n; ++i) {
        if (f.atEnd())
            f.key(key::Home, Qt::Key_Home);
        f.key(code, qtKey);
    }
}

void quorvexRest(const std::string& db, bool window, long rows)
{
    // With the variable set, only the later form variants run: the autoid, picks and coded forms
    // below.
    if (!std::getenv("QVKM_COMPARE_SKIP_BROWSE")) {
        QvForm f(db, Extra::None, window);
        f.open();
        timed("pagedown", [&] { pages(f, 1000, key::PageDown, Qt::Key_PageDown); });
        timed("down", [&] { pages(f, 1000, key::Down, Qt::Key_Down); });
        // The same form again (it always shows its four column controls), beside the Qt peer
        // that shows four fields too.
        timed("pagedown_fields", [&] { pages(f, 1000, key::PageDown, Qt::Key_PageDown); });
        timed("down_fields", [&] { pages(f, 1000, key::Down, Qt::Key_Down); });
        timed("endhome", [&] {
            for (int i = 0; i < 100; ++i) {
                f.key(key::End, Qt::Key_End);
                f.key(key::Home, Qt::Key_Home);
            }
        });
        // The orders are added after the browse timings, so the timings above use the record
        // source's own order.
        f.table->AddOrder("By name", "[Name]");
        f.table->AddOrder("By number", "[ID]");
        // Moving off the first record means each order change has to find the current record
        // again.
        f.key(key::PageDown, Qt::Key_PageDown);
        timed("order", [&] {
            for (int i = 0; i < 10; ++i) {
                // i = 0 selects order 1, i = 1 selects order 2, and so on. Every call changes the
                // order.
                f.table->QVSetOrder(static_cast<std::int16_t>(i % 2 ? 2 : 1));
                f.settle();
            }
        });
        // Order 2 is set before the find and before the writes that follow.
        f.table->QVSetOrder(2);
        f.settle();
        timed("find", [&] {
            for (int i = 0; i < 10; ++i) {
                f.key(key::Home, Qt::Key_Home);
                f.table->Recordset()->FindFirst("Name = '" + findName(rows) + "'");
                f.settle();
            }
        });
        timed("adds", [&] {
            for (int i = 0; i < adds(); ++i) {
                // Each add is Add, type a name into the Name column, Save, then Done, as a user
                // would enter a record.
                f.command(ActionAdd);
                f.name->FieldText().setText("Added " + std::to_string(i));
                f.command(ActionSave);
                f.command(ActionDone);
            }
        });
        // Edits and deletes start from the first record and move down one record each time.
        f.key(key::Home, Qt::Key_Home);
        timed("edits", [&] {
            for (int i = 0; i < edits(); ++i) {
                f.command(ActionEdit);
                f.name->FieldText().setText("Edited " + std::to_string(i));
                f.command(ActionSave);
                f.command(ActionDone);
                f.key(key::Down, Qt::Key_Down);
            }
        });
        f.key(key::Home, Qt::Key_Home);
        timed("deletes", [&] {
            for (int i = 0; i < deletes(); ++i) {
                f.command(ActionDelete);
                f.key(key::Down, Qt::Key_Down);
            }
        });
        timed("erase", [&] {
            // A Yes is queued with the headless host before Erase, so any question the Erase asks
            // is answered without a person.
            f.host.queueAnswer(mb::Yes);
            f.command(ActionErase);
        });
    }
    if (wanted("adds_autoid")) {
        // Each variant builds its own form, opened outside its timing except for picks_open, which
        // times the construction and opening.
        QvForm f(db, Extra::AutoID, window);
        f.open();
        timed("adds_autoid", [&] {
            for (int i = 0; i < adds(); ++i) {
                f.command(ActionAdd);
                f.name->FieldText().setText("Numbered " + std::to_string(i));
                f.command(ActionSave);
                f.command(ActionDone);
            }
        });
    }
    if (wanted("picks_open") || wanted("picks_pagedown")) {
        // The clock starts before the form is built, so picks_open includes loading the pick list.
        const auto t0 = Clock::now();
        QvForm f(db, Extra::Picks, window);
        f.open();
        if (wanted("picks_open"))
            report("picks_open", msSince(t0));
        timed("picks_pagedown", [&] { pages(f, 1000, key::PageDown, Qt::Key_PageDown); });
    }
    if (wanted("coded_pagedown")) {
        QvForm f(db, Extra::Codes, window);
        f.open();
        timed("coded_pagedown", [&] { pages(f, 1000, key::PageDown, Qt::Key_PageDown); });
    }
}

// ---------------------------------------------------------------------------------------------
// The Qt peer: QSqlTableModel over Big in a QTableView of 25 rows; edits through the model
// (OnFieldChange: every change is written at once), a QComboBox over the picks kept on the
// current record by a QDataWidgetMapper, a QSqlRelationalTableModel for the codes. The plain
// peer's window shows the table view alone; the Quorvex form also shows four column controls
// whose text changes with every move, which the peer "with fields" matches: four QLineEdits
// kept on the current row by a QDataWidgetMapper, as a Qt program shows the current record.

struct Peer {
    explicit Peer(const std::string& file, const QString& connection = "peer")
    {
        // Each Peer passes its own connection name. Qt keeps database connections by name, so the
        // sections below ("peer", "peer2" to "peer5") keep separate connections.
        db = QSqlDatabase::addDatabase("QSQLITE", connection);
        db.setDatabaseName(QString::fromStdString(file));
        if (!db.open())
            throw std::runtime_error("the peer cannot open the database");
    }
    void show(QSqlTableModel* m, bool fields = false)
    {
        model = m;
        view.setModel(model);
        // The view is sized to 25 rows of its default section height, plus the header and a small
        // margin, so it shows as many rows as the Quorvex list.
        view.resize(900, view.verticalHeader()->defaultSectionSize() * windowRows + view.horizontalHeader()->height() + 4);
        int height = view.height();
        if (fields) {
            // With fields, four line edits below the view are mapped to the Name, City, Born and
            // Amount columns. The mapper follows the view's current row, so each move updates
            // their text.
            mapper.setModel(model);
            const char* names[] = {"Name", "City", "Born", "Amount"};
            for (int i = 0; i < 4; ++i) {
                auto* edit = new QLineEdit(&window);
                edit->setGeometry(10 + i * 220, view.height() + 16, 210, 24);
                mapper.addMapping(edit, model->fieldIndex(names[i]));
            }
            QObject::connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, &mapper,
                             [this](const QModelIndex& i) { mapper.setCurrentIndex(i.row()); });
            // The mapper starts on the first record, and the window grows by 56 pixels to hold the
            // fields.
            mapper.toFirst();
            height += 56;
        }
        window.resize(900, height);
        window.show();
        view.setFocus();
        endStep();
    }
    // QTableView's Home and End move along the current row; Ctrl+Home and Ctrl+End go to the
    // first and last row, as the Quorvex list's Home and End do.
    void key(Qt::Key k)
    {
        const bool rowKey = k == Qt::Key_Home || k == Qt::Key_End;
        QTest::keyClick(&view, k, rowKey ? Qt::ControlModifier : Qt::NoModifier);
        endStep();
    }
    void fetchAll()
    {
        // QSqlTableModel fetches rows in batches as they are needed. This loads every remaining
        // row, which End and match() need in order to see the whole table.
        while (model->canFetchMore())
            model->fetchMore();
    }
    // True only on the last row with nothing left to fetch. The last loaded row is not the end
    // while more rows can be fetched.
    bool atEnd() const { return view.currentIndex().row() >= model->rowCount() - 1 && !model->canFetchMore(); }
    void selectRow(int row)
    {
        // Column 1 is Name. Setting the current index moves the mapper, and scrolling brings the
        // row into the 25 shown.
        view.setCurrentIndex(model->index(row, 1));
        view.scrollTo(model->index(row, 1));
        endStep();
    }

    QSqlDatabase db;
    // window is declared before view, so it exists when the view is made its child. View is
    // destroyed first, so the window never deletes a member.
    QWidget window;
    QTableView view{&window};
    // Used only when show() is asked for fields.
    QDataWidgetMapper mapper;
    QSqlTableModel* model = nullptr;
};

void peerPages(Peer& p, int n, Qt::Key k)
{
    p.key(Qt::Key_Home);
    for (int i = 0; i < n; ++i) {
        if (p.atEnd())
            p.key(Qt::Key_Home);
        p.key(k);
    }
}

void peerOpen(const std::string& file)
{
    const long before = currentRssKb();
    const auto t0 = Clock::now();
    Peer p(file);
    auto* m = new QSqlTableModel(nullptr, p.db);
    m->setTable("Big");
    m->select();
    p.show(m);
    // The End key is followed by fetchAll and a selection of the last row, so "open" ends on the
    // true last record even if End stopped at a batch boundary.
    p.key(Qt::Key_End); // QTableView's End: the model fetches every row
    p.fetchAll();
    p.selectRow(m->rowCount() - 1);
    report("open", msSince(t0), peakRssKb() - before);
}

void peerRest(const std::string& file, long rows)
{
    {
        Peer p(file);
        auto* m = new QSqlTableModel(nullptr, p.db);
        m->setTable("Big");
        // OnFieldChange writes each setData to the database at once, matching the Quorvex saves.
        m->setEditStrategy(QSqlTableModel::OnFieldChange);
        m->select();
        p.show(m);
        timed("pagedown", [&] { peerPages(p, 1000, Qt::Key_PageDown); });
        timed("down", [&] { peerPages(p, 1000, Qt::Key_Down); });
        // Every row is fetched before End and Home, so End reaches the real last row and not the
        // end of a batch.
        p.fetchAll();
        timed("endhome", [&] {
            for (int i = 0; i < 100; ++i) {
                p.key(Qt::Key_End);
                p.key(Qt::Key_Home);
            }
        });
        // Row 25 becomes current, off the first row, so each order change has to find the record
        // again.
        p.selectRow(windowRows);
        timed("order", [&] {
            for (int i = 0; i < 10; ++i) {
                // Sorted again, then the record looked for among the rows fetched anew.
                const QVariant id = m->data(m->index(p.view.currentIndex().row(), 0));
                // Even iterations sort by Name (column 1) and odd ones by ID (column 0). select()
                // then refetches from the top.
                m->setSort(i % 2 ? 0 : 1, Qt::AscendingOrder);
                m->select();
                int row = -1;
                // Searches the rows in order, fetching another batch whenever r reaches the loaded
                // count. A record not found leaves row at -1 and selects row 0.
                for (int r = 0; row < 0; ++r) {
                    if (r >= m->rowCount()) {
                        if (!m->canFetchMore())
                            break;
                        m->fetchMore();
                    }
                    if (r < m->rowCount() && m->data(m->index(r, 0)) == id)
                        row = r;
                }
                p.selectRow(std::max(row, 0));
            }
        });
        // Back to ID order before the find, like the Quorvex form's order 2.
        m->setSort(0, Qt::AscendingOrder);
        m->select();
        timed("find", [&] {
            for (int i = 0; i < 10; ++i) {
                p.key(Qt::Key_Home);
                p.fetchAll(); // match() searches the rows fetched
                // Exact match on the Name column, stopping at the first hit; a miss selects
                // nothing.
                const auto hits = m->match(m->index(0, 1), Qt::DisplayRole, QString::fromStdString(findName(rows)), 1,
                                           Qt::MatchExactly);
                if (!hits.isEmpty())
                    p.selectRow(hits.front().row());
            }
        });
        timed("adds", [&] {
            for (int i = 0; i < adds(); ++i) {
                QSqlRecord rec = m->record();
                rec.remove(0); // the key: SQLite gives the rowid
                rec.setValue("Name", QString("Added %1").arg(i));
                // -1 appends the record. Under OnFieldChange the insert is written at once, and a
                // failed insert throws the driver's error text.
                if (!m->insertRecord(-1, rec))
                    throw std::runtime_error(m->lastError().text().toStdString());
                p.selectRow(m->rowCount() - 1);
            }
        });
        p.key(Qt::Key_Home);
        timed("edits", [&] {
            for (int i = 0; i < edits(); ++i) {
                const int row = p.view.currentIndex().row();
                m->setData(m->index(row, 1), QString("Edited %1").arg(i));
                p.selectRow(row);
                p.key(Qt::Key_Down);
            }
        });
        p.key(Qt::Key_Home);
        const int del = m->fieldIndex("DEL");
        timed("deletes", [&] {
            for (int i = 0; i < deletes(); ++i) {
                const int row = p.view.currentIndex().row();
                // A delete marks the record by setting DEL to "*", as the Quorvex Delete marks it.
                // The erase then removes every marked row.
                m->setData(m->index(row, del), "*");
                p.selectRow(row);
                p.key(Qt::Key_Down);
            }
        });
        timed("erase", [&] {
            QSqlQuery q(p.db);
            // The erase is one SQL DELETE of the marked rows, then a reselect to reload the model.
            q.exec("DELETE FROM Big WHERE DEL IS NOT NULL");
            m->select();
            p.selectRow(0);
        });
        // The model is detached from the view before it is deleted, so the view never holds a
        // deleted model.
        p.view.setModel(nullptr);
        delete m;
    }
    if (wanted("pagedown_fields") || wanted("down_fields")) {
        Peer p(file, "peer5");
        auto* m = new QSqlTableModel(nullptr, p.db);
        m->setTable("Big");
        m->setEditStrategy(QSqlTableModel::OnFieldChange);
        m->select();
        p.show(m, true);
        timed("pagedown_fields", [&] { peerPages(p, 1000, Qt::Key_PageDown); });
        timed("down_fields", [&] { peerPages(p, 1000, Qt::Key_Down); });
        p.view.setModel(nullptr);
        delete m;
    }
    if (wanted("adds_autoid")) {
        Peer p(file, "peer2");
        auto* m = new QSqlTableModel(nullptr, p.db);
        m->setTable("Big");
        m->setEditStrategy(QSqlTableModel::OnFieldChange);
        m->select();
        p.show(m);
        timed("adds_autoid", [&] {
            for (int i = 0; i < adds(); ++i) {
                // The lowest free number as a Qt program finds it: one query a save.
                QSqlQuery q(p.db);
                // Finds the lowest ID whose successor is missing, plus one. With IDs 1 to 10,000
                // and no gaps this gives 10,001. The query runs before every save.
                q.exec("SELECT MIN(ID) + 1 FROM Big AS A WHERE NOT EXISTS (SELECT 1 FROM Big AS B WHERE B.ID = A.ID + 1)");
                q.next();
                QSqlRecord rec = m->record();
                rec.setValue("ID", q.value(0).toLongLong());
                rec.setValue("Name", QString("Numbered %1").arg(i));
                if (!m->insertRecord(-1, rec))
                    throw std::runtime_error(m->lastError().text().toStdString());
                p.selectRow(m->rowCount() - 1);
            }
        });
        p.view.setModel(nullptr);
        delete m;
    }
    if (wanted("picks_open") || wanted("picks_pagedown")) {
        const auto t0 = Clock::now();
        Peer p(file, "peer3");
        auto* m = new QSqlTableModel(nullptr, p.db);
        m->setTable("Big");
        m->select();
        auto* words = new QSqlQueryModel;
        // Every word is loaded up front by fetching until nothing is left, so the combo holds the
        // full 100,000-entry list.
        words->setQuery("SELECT DISTINCT Word FROM Picks ORDER BY Word", p.db);
        while (words->canFetchMore())
            words->fetchMore();
        QComboBox combo;
        combo.setEditable(true);
        combo.setModel(words);
        combo.show();
        QDataWidgetMapper mapper;
        mapper.setModel(m);
        mapper.addMapping(&combo, m->fieldIndex("City"));
        // The combo follows the current record through the mapper. Both clicks and row changes
        // move the mapper.
        QObject::connect(&p.view, &QTableView::clicked, &mapper, [&](const QModelIndex& i) { mapper.setCurrentIndex(i.row()); });
        p.show(m);
        // This connection is made after show(), because the view's selection model exists only
        // once the model has been set.
        QObject::connect(p.view.selectionModel(), &QItemSelectionModel::currentRowChanged, &mapper,
                         [&](const QModelIndex& i) { mapper.setCurrentIndex(i.row()); });
        mapper.toFirst();
        endStep();
        if (wanted("picks_open"))
            report("picks_open", msSince(t0));
        timed("picks_pagedown", [&] { peerPages(p, 1000, Qt::Key_PageDown); });
        p.view.setModel(nullptr);
        delete m;
    }
    if (wanted("coded_pagedown")) {
        Peer p(file, "peer4");
        auto* m = new QSqlRelationalTableModel(nullptr, p.db);
        m->setTable("Big");
        // The relation makes the Code column show the matching Codes.Label, so every page of the
        // view looks up labels.
        m->setRelation(m->fieldIndex("Code"), QSqlRelation("Codes", "Code", "Label"));
        m->select();
        p.show(m);
        timed("coded_pagedown", [&] { peerPages(p, 1000, Qt::Key_PageDown); });
        p.view.setModel(nullptr);
        delete m;
    }
}

// ---------------------------------------------------------------------------------------------
// The floor: the keyset as a vector of rowids, windows of 25 rows read by rowid.

struct Floor {
    explicit Floor(const std::string& file)
    {
        // Opened read-write, because the rest part writes to its private copy.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("the floor cannot open the database");
    }
    ~Floor()
    {
        // Every cached statement is finalized before the close, since sqlite3_close fails while
        // statements remain open.
        for (auto& [sql, s] : cache)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    sqlite3_stmt* prepare(const std::string& sql)
    {
        // Statements are cached by SQL text, so a statement built inside a loop is prepared only
        // once. A failed prepare throws and leaves a null entry to retry.
        auto& s = cache[sql];
        if (!s && sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(s);
        return s;
    }
    void run(sqlite3_stmt* s)
    {
        // Steps the statement to completion, the way writes and deletes are executed, then resets
        // it for reuse.
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
        sqlite3_reset(s);
    }
    void keys(const std::string& orderBy = "")
    {
        std::int64_t n = 0;
        // The count is taken only for the table order, to reserve the vector; another order grows
        // it as it goes.
        if (orderBy.empty()) {
            sqlite3_stmt* c = prepare("SELECT count(*) FROM Big");
            if (sqlite3_step(c) == SQLITE_ROW)
                n = sqlite3_column_int64(c, 0);
            sqlite3_reset(c);
        }
        keyset.clear();
        keyset.reserve(static_cast<std::size_t>(n));
        // The keys in the table's order, noting on the way whether a row is marked (the same
        // result as the Table's opening); in another order from its index, then one probe.
        if (orderBy.empty()) {
            sqlite3_stmt* s = prepare("SELECT rowid, DEL IS NOT NULL FROM Big ORDER BY rowid");
            marked = false;
            while (sqlite3_step(s) == SQLITE_ROW) {
                keyset.push_back(sqlite3_column_int64(s, 0));
                marked = marked || sqlite3_column_int(s, 1) != 0;
            }
            sqlite3_reset(s);
        } else {
            sqlite3_stmt* s = prepare("SELECT rowid FROM Big ORDER BY " + orderBy);
            while (sqlite3_step(s) == SQLITE_ROW)
                keyset.push_back(sqlite3_column_int64(s, 0));
            sqlite3_reset(s);
            sqlite3_stmt* p = prepare("SELECT 1 FROM Big WHERE DEL IS NOT NULL LIMIT 1");
            marked = sqlite3_step(p) == SQLITE_ROW;
            sqlite3_reset(p);
        }
        // Trims the vector's spare capacity, so the open part's peak memory reflects the keys
        // themselves.
        keyset.shrink_to_fit();
    }
    bool marked = false;
    // Every field of the rows at positions [first, first + n) of the keyset.
    void rowsAt(long first, long n = windowRows, const std::function<void(sqlite3_stmt*)>& each = {})
    {
        // Reads rows one at a time by rowid through a single cached statement.
        sqlite3_stmt* s = prepare("SELECT ID, Name, City, Born, Amount, Code, DEL FROM Big WHERE rowid = ?");
        // The range is clipped to the keyset. With 10 keys, first = -15 and n = 25 it reads
        // positions 0 to 9. A rowid that no longer exists yields no row and no call to each.
        for (long p = std::max(0L, first); p < first + n && p < static_cast<long>(keyset.size()); ++p) {
            sqlite3_bind_int64(s, 1, keyset[static_cast<std::size_t>(p)]);
            if (sqlite3_step(s) == SQLITE_ROW) {
                // Each field is read as text and discarded; this conversion is the work being
                // measured.
                for (int c = 0; c < 7; ++c)
                    (void)sqlite3_column_text(s, c);
                if (each)
                    each(s);
            }
            sqlite3_reset(s);
        }
    }
    void exec1(const std::string& sql, std::int64_t a, const std::string& text = "")
    {
        sqlite3_stmt* s = prepare(sql);
        sqlite3_bind_int64(s, 1, a);
        // The text is bound as parameter 2 only when it is not empty. Statements without a ?2,
        // like the marking UPDATE, are called without text.
        if (!text.empty())
            sqlite3_bind_text(s, 2, text.c_str(), -1, SQLITE_TRANSIENT);
        run(s);
    }

    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*> cache;
    std::vector<std::int64_t> keyset;
};

void floorOpen(const std::string& file)
{
    const long before = currentRssKb();
    const auto t0 = Clock::now();
    Floor f(file);
    f.keys();
    // The last window is read so that "open" ends on the last record, as in the other subjects.
    f.rowsAt(static_cast<long>(f.keyset.size()) - windowRows);
    report("open", msSince(t0), peakRssKb() - before);
}

void floorPages(Floor& f, int n, long step, long rowsRead)
{
    long pos = 0;
    f.rowsAt(0);
    for (int i = 0; i < n; ++i) {
        // When the next step would pass the end, pos goes back to 0 and the first window is read
        // again, as Home would.
        if (pos + step >= static_cast<long>(f.keyset.size())) {
            pos = 0;
            f.rowsAt(0);
        }
        pos += step;
        // For PageDown (step 25, rowsRead 25) this reads the whole new window. For Down (step 1,
        // rowsRead 1) it reads only the row entering at the bottom: after the first Down, pos is 1
        // and position 25 is read.
        f.rowsAt(pos + windowRows - rowsRead, rowsRead);
    }
}

void floorRest(const std::string& file, long rows)
{
    Floor f(file);
    f.keys();
    timed("pagedown", [&] { floorPages(f, 1000, windowRows, windowRows); });
    timed("down", [&] { floorPages(f, 1000, 1, 1); });
    timed("endhome", [&] {
        for (int i = 0; i < 100; ++i) {
            f.rowsAt(static_cast<long>(f.keyset.size()) - windowRows);
            f.rowsAt(0);
        }
    });
    timed("order", [&] {
        // The record at position 25, as the peer's row 25 and the Quorvex PageDown start from.
        std::int64_t current = f.keyset[windowRows];
        for (int i = 0; i < 10; ++i) {
            // i = 0 orders by Name and i = 1 by ID, alternating. Each reorder rebuilds the keyset,
            // then std::find locates the record with a linear search.
            f.keys(i % 2 ? "ID" : "Name");
            const auto at = std::find(f.keyset.begin(), f.keyset.end(), current) - f.keyset.begin();
            f.rowsAt(static_cast<long>(at));
        }
    });
    // The keyset goes back to rowid order, so it is sorted for the binary search in the find.
    f.keys();
    timed("find", [&] {
        for (int i = 0; i < 10; ++i) {
            f.rowsAt(0);
            sqlite3_stmt* s = f.prepare("SELECT rowid FROM Big WHERE Name = ?");
            const std::string name = findName(rows);
            sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            std::int64_t key = 0;
            if (sqlite3_step(s) == SQLITE_ROW)
                key = sqlite3_column_int64(s, 0);
            sqlite3_reset(s);
            // With no match, key stays 0 and lower_bound gives position 0, so the first window is
            // read.
            const auto at = std::lower_bound(f.keyset.begin(), f.keyset.end(), key) - f.keyset.begin();
            f.rowsAt(static_cast<long>(at));
        }
    });
    timed("adds", [&] {
        for (int i = 0; i < adds(); ++i) {
            // Only Name is given, so SQLite assigns the rowid. The new rowid is appended to the
            // keyset and its row is read back.
            sqlite3_stmt* s = f.prepare("INSERT INTO Big (Name) VALUES (?)");
            const std::string name = "Added " + std::to_string(i);
            sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            f.run(s);
            f.keyset.push_back(sqlite3_last_insert_rowid(f.db));
            f.rowsAt(static_cast<long>(f.keyset.size()) - 1, 1);
        }
    });
    timed("edits", [&] {
        for (int i = 0; i < edits(); ++i) {
            // Edits the first edits() records in keyset order, rereading each edited row.
            f.exec1("UPDATE Big SET Name = ?2 WHERE rowid = ?1", f.keyset[static_cast<std::size_t>(i)], "Edited " + std::to_string(i));
            f.rowsAt(i, 1);
        }
    });
    timed("deletes", [&] {
        for (int i = 0; i < deletes(); ++i) {
            // Marks the first deletes() records, then reads the next row as the move down would.
            f.exec1("UPDATE Big SET DEL = '*' WHERE rowid = ?1", f.keyset[static_cast<std::size_t>(i)]);
            f.rowsAt(i + 1, 1);
        }
    });
    timed("erase", [&] {
        // Deletes the marked rows, then rebuilds the keyset from the table and reads the first
        // window.
        f.run(f.prepare("DELETE FROM Big WHERE DEL IS NOT NULL"));
        f.keys();
        f.rowsAt(0);
    });
    timed("adds_autoid", [&] {
        for (int i = 0; i < adds(); ++i) {
            // The next number is max(ID) + 1, or 1 in an empty table, looked up before each
            // insert.
            sqlite3_stmt* m = f.prepare("SELECT max(ID) FROM Big");
            std::int64_t next = 1;
            if (sqlite3_step(m) == SQLITE_ROW)
                next = sqlite3_column_int64(m, 0) + 1;
            sqlite3_reset(m);
            sqlite3_stmt* s = f.prepare("INSERT INTO Big (ID, Name) VALUES (?, ?)");
            sqlite3_bind_int64(s, 1, next);
            const std::string name = "Numbered " + std::to_string(i);
            sqlite3_bind_text(s, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            f.run(s);
            f.keyset.push_back(sqlite3_last_insert_rowid(f.db));
        }
    });
    std::vector<std::string> words;
    timed("picks_open", [&] {
        // picks_open reopens the keyset and first window along with the 100,000 words, so it times
        // an opening with the pick list.
        f.keys();
        f.rowsAt(0);
        sqlite3_stmt* s = f.prepare("SELECT DISTINCT Word FROM Picks ORDER BY Word");
        words.reserve(pickCount);
        while (sqlite3_step(s) == SQLITE_ROW)
            words.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_reset(s);
    });
    timed("picks_pagedown", [&] { floorPages(f, 1000, windowRows, windowRows); });
    std::unordered_map<std::int64_t, std::string> labels;
    {
        // The code-to-label map is built outside the timing; in the timed loop each row's Code is
        // looked up in it.
        sqlite3_stmt* s = f.prepare("SELECT Code, Label FROM Codes");
        while (sqlite3_step(s) == SQLITE_ROW)
            labels.emplace(sqlite3_column_int64(s, 0), reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        sqlite3_reset(s);
    }
    timed("coded_pagedown", [&] {
        long pos = 0;
        std::size_t found = 0;
        for (int i = 0; i < 1000; ++i) {
            if (pos + windowRows >= static_cast<long>(f.keyset.size()))
                pos = 0;
            pos += windowRows;
            // Column 5 is Code. found counts the rows whose code has a label, and the warning
            // below fires only if none did.
            f.rowsAt(pos, windowRows, [&](sqlite3_stmt* s) { found += labels.count(sqlite3_column_int64(s, 5)); });
        }
        if (found == 0)
            std::fprintf(stderr, "no code decoded\n");
    });
}

// ---------------------------------------------------------------------------------------------
// Driver

struct Row {
    const char* op;
    std::string label;
    bool memory = false;
};

std::string count(int n)
{
    // Inserts a comma every three digits from the right: 10000 gives "10,000" and 333 is left as
    // it is.
    std::string d = std::to_string(n);
    for (int i = static_cast<int>(d.size()) - 3; i > 0; i -= 3)
        d.insert(static_cast<std::size_t>(i), ",");
    return d;
}

// The labels are built when called, so the write counts shown follow --scale.
std::vector<Row> rowsOfTable()
{
    return {
        {"open", "open + last record"},
        {"open", "  peak memory growth", true},
        {"pagedown", "1000 x PageDown"},
        {"down", "1000 x Down"},
        {"pagedown_fields", "1000 x PageDown, Qt peer with four fields"},
        {"down_fields", "1000 x Down, Qt peer with four fields"},
        {"endhome", "100 x End, Home"},
        {"order", "10 x order change keeping the record"},
        {"find", "10 x find (a name near the end)"},
        {"adds", count(adds()) + " adds"},
        {"adds_autoid", count(adds()) + " adds with ColumnAutoID"},
        {"edits", count(edits()) + " edits"},
        {"deletes", count(deletes()) + " deletes (marks)"},
        {"erase", "erase (" + count(deletes()) + " marked)"},
        {"picks_open", "open with a 100,000-entry pick list"},
        {"picks_pagedown", "1000 x PageDown, pick list on form"},
        {"coded_pagedown", "1000 x PageDown, 5,000-code column"},
    };
}

// The names the workers accept, in the order of the table's columns.
const char* allSubjects[] = {"headless", "window", "qt", "floor"};
// The subjects run (--subjects); the others' cells stay "-".
std::vector<std::string> subjects(std::begin(allSubjects), std::end(allSubjects));

// -1 means the operation reported no figure, and it prints as "-".
struct Result {
    double ms = -1;
    long kb = -1;
};

std::map<std::string, Result> runWorker(const std::string& self, const std::string& subject, const std::string& db,
                                        const std::string& part, long rows)
{
    // Each worker is a fresh process of the same binary on the offscreen Qt platform. The paths
    // are single-quoted for the shell, and the write scale is passed on.
    const std::string cmd = "QT_QPA_PLATFORM=offscreen '" + self + "' --worker " + subject + " --db '" + db + "' --part " +
                            part + " --rows " + std::to_string(rows) + " --scale " + std::to_string(writeScale);
    std::map<std::string, Result> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char op[64];
        double ms = 0;
        long kb = -1;
        // Only lines starting with RESULT are kept; any other output is ignored.
        if (std::sscanf(line, "RESULT %63s %lf %ld", op, &ms, &kb) >= 2)
            out[op] = Result{ms, kb};
    }
    // A non-zero exit status is reported, but whatever results came before it are still used.
    const int status = pclose(p);
    if (status != 0)
        std::fprintf(stderr, "%s %s on %ld rows ended with status %d\n", subject.c_str(), part.c_str(), rows, status);
    return out;
}

// Times at 10,000 ms or more show in seconds and at 100 ms or more in whole milliseconds: 12,345
// gives "12.3 s", 250 gives "250 ms" and 42.5 gives "42.50 ms". A missing figure shows "-".
std::string cell(const Result& r, bool memory)
{
    char buf[32];
    if (memory) {
        if (r.kb < 0)
            return "-";
        std::snprintf(buf, sizeof buf, "%.1f MB", r.kb / 1024.0);
    } else {
        if (r.ms < 0)
            return "-";
        if (r.ms >= 10'000)
            std::snprintf(buf, sizeof buf, "%.1f s", r.ms / 1000);
        else if (r.ms >= 100)
            std::snprintf(buf, sizeof buf, "%.0f ms", r.ms);
        else
            std::snprintf(buf, sizeof buf, "%.2f ms", r.ms);
    }
    return buf;
}

std::string ratio(const Result& a, const Result& b, bool memory)
{
    const double x = memory ? a.kb : a.ms, y = memory ? b.kb : b.ms;
    // A missing numerator or a zero or missing denominator gives "-". Otherwise 300 against 150
    // gives "2.00x".
    if (x < 0 || y <= 0)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fx", x / y);
    return buf;
}

std::string machine()
{
    utsname u{};
    uname(&u);
    std::string cpu = "?";
    std::ifstream info("/proc/cpuinfo");
    for (std::string l; std::getline(info, l);)
        if (l.rfind("model name", 0) == 0) {
            cpu = l.substr(l.find(':') + 2);
            break;
        }
    return cpu + ", " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + u.sysname + " " + u.release;
}

int drive(const std::string& self, const std::vector<long>& sizes, const fs::path& dir)
{
    std::printf("Machine: %s; writes divided by %d\n", machine().c_str(), writeScale);
    for (long rows : sizes) {
        const std::string db = ensureDatabase(dir, rows);
        std::map<std::string, std::map<std::string, Result>> results; // subject -> op -> result
        for (const std::string& subject : subjects) {
            const char* s = subject.c_str();
            std::fprintf(stderr, "%ld rows: %s ...\n", rows, s);
            // The open part runs on the shared database, which it only reads. The rest part gets a
            // private copy because it writes.
            results[s] = runWorker(self, s, db, "open", rows);
            const std::string copy = db + "." + s + ".work";
            // Leftovers from an earlier run, including WAL and shared-memory files, are removed
            // before copying.
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(copy + suffix);
            fs::copy_file(db, copy);
            // The WAL is copied with the database when it exists, so the copy holds everything
            // committed. The shared-memory file is not copied.
            for (const char* suffix : {"-wal"})
                if (fs::exists(db + suffix))
                    fs::copy_file(db + suffix, copy + suffix);
            for (auto& [op, r] : runWorker(self, s, copy, "rest", rows))
                results[s][op] = r;
            // The copy is removed after the rest part, so every subject starts from the same
            // generated data.
            for (const char* suffix : {"", "-wal", "-shm"})
                fs::remove(copy + suffix);
        }
        std::printf("\n%ld rows\n\n", rows);
        std::printf("| operation | Quorvex headless | Quorvex window | Qt peer | floor | headless/floor | window/Qt peer |\n");
        std::printf("|---|---|---|---|---|---|---|\n");
        for (const Row& r : rowsOfTable()) {
            auto get = [&](const char* s) {
                auto& m = results[s];
                auto it = m.find(r.op);
                return it == m.end() ? Result{} : it->second;
            };
            std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", r.label.c_str(), cell(get("headless"), r.memory).c_str(),
                        cell(get("window"), r.memory).c_str(), cell(get("qt"), r.memory).c_str(),
                        cell(get("floor"), r.memory).c_str(), ratio(get("headless"), get("floor"), r.memory).c_str(),
                        ratio(get("window"), get("qt"), r.memory).c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}

int work(int argc, char** argv, const std::string& subject, const std::string& db, const std::string& part, long rows)
{
    std::unique_ptr<QApplication> app;
    // Only the window and Qt peer subjects create a QApplication. The paint counter is started
    // after it, since it needs qApp.
    if (subject == "window" || subject == "qt")
        app = std::make_unique<QApplication>(argc, argv);
    PaintCounter::startIfAsked();
    try {
        if (subject == "headless" || subject == "window") {
            if (part == "open")
                quorvexOpen(db, subject == "window");
            else
                quorvexRest(db, subject == "window", rows);
        } else if (subject == "qt") {
            if (part == "open")
                peerOpen(db);
            else
                peerRest(db, rows);
        } else if (subject == "floor") {
            if (part == "open")
                floorOpen(db);
            else
                floorRest(db, rows);
        } else {
            std::fprintf(stderr, "unknown subject %s\n", subject.c_str());
            return 2;
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s %s: error %d %s\n", subject.c_str(), part.c_str(), e.number(), e.description().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s %s: %s\n", subject.c_str(), part.c_str(), e.what());
        return 1;
    }
    // Qt's connections go with the process; leaving them is quicker than tearing them down.
    std::fflush(stdout);
    std::_Exit(0);
}

long parseRows(const std::string& s)
{
    std::string t;
    for (char c : s)
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    long mult = 1;
    // A trailing k or m multiplies: "10k" gives 10,000 and "1M" gives 1,000,000. std::stol throws
    // on text that is not a number.
    if (!t.empty() && t.back() == 'k')
        mult = 1'000, t.pop_back();
    else if (!t.empty() && t.back() == 'm')
        mult = 1'000'000, t.pop_back();
    return std::stol(t) * mult;
}

} // namespace

int main(int argc, char** argv)
{
    std::string worker, db, part = "rest";
    // By default the driver runs 10,000 and 1,000,000 rows. --10m adds 10,000,000, and --rows
    // replaces the list.
    std::vector<long> sizes{10'000, 1'000'000};
    long rows = 0;
    fs::path dir = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--worker")
            worker = next();
        else if (a == "--db")
            db = next();
        else if (a == "--part")
            part = next();
        else if (a == "--dir")
            dir = next();
        else if (a == "--scale")
            writeScale = std::max(1, std::stoi(next()));
        else if (a == "--10m")
            sizes.push_back(10'000'000);
        else if (a == "--rows") {
            sizes.clear();
            std::stringstream list(next());
            for (std::string s; std::getline(list, s, ',');)
                sizes.push_back(parseRows(s));
            // A worker takes its row count from the first --rows entry; the driver passes it a
            // single size.
            rows = sizes.empty() ? 0 : sizes.front();
        } else if (a == "--subjects") {
            subjects.clear();
            std::stringstream list(next());
            for (std::string s; std::getline(list, s, ',');) {
                if (std::find(std::begin(allSubjects), std::end(allSubjects), s) == std::end(allSubjects))
                    throw std::runtime_error("unknown subject " + s + " (headless, window, qt, floor)");
                subjects.push_back(s);
            }
        } else if (a == "--help" || a == "-h") {
            std::printf("bench_compare [--rows N[,N...]] [--10m] [--dir FOLDER] [--scale K] "
                        "[--subjects headless,window,qt,floor]\n");
            return 0;
        }
    }
    if (!worker.empty())
        return work(argc, argv, worker, db, part, rows);
    return drive(fs::canonical("/proc/self/exe").string(), sizes, dir);
}
