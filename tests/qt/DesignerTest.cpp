// The designer window on the offscreen platform: controls placed with the palette and the
// mouse, linked and given their database through the property pages, the document saved and
// then run by qvrun, headless, to add a record.
#include "support/SqliteFixture.h"

#include "quorvex/design/PageColumn.h"
#include "quorvex/design/PageFrame.h"
#include "quorvex/design/PageTable.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/qt/PageFrameView.h"
#include "qvdesign/DesignDocument.h"
#include "qvdesign/PropertySheet.h"
#include "qvdesign/window/DesignSurface.h"
#include "qvdesign/window/DesignerWindow.h"
#include "qvdesign/window/PropertyList.h"
#include "quorvex/forms/ControlKinds.h"
#include "quorvex/controls/table/Table.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace qvkm::test {
namespace {

using qvdesign::DesignerWindow;

class DesignerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // window is declared after host, dir and factory, so those exist when it is built here and
        // outlive it when the members are destroyed.
        window = std::make_unique<DesignerWindow>(factory);
        window->show();
        // Runs the events the show posted before the tests send mouse input to the surface.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window is dropped before the working directory is put back.
        window.reset();
        // Opening a document makes its folder the current directory, as the open test checks, so
        // the directory captured in cwd is restored for the next test.
        QDir::setCurrent(cwd);
    }

    // The widget of the design surface that receives every synthetic mouse event; the helpers'
    // points are in its pixels.
    QWidget* layer() const { return window->surface().layer(); }
    Form& form() const { return window->document().form(); }
    Extender& control(const std::string& name) const
    {
        // A missing name throws with the name, so the test fails on it instead of dereferencing
        // null.
        Extender* e = form().find(name);
        if (!e)
            throw std::runtime_error("no control " + name);
        return *e;
    }
    // Mouse input as a person gives it: press, move with the button held, release.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Qt takes NoButton as the triggering button of a move; press and release name the left
        // button, while held says which buttons are down after the event, so a release passes
        // NoButton.
        QMouseEvent e(type, at, layer()->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
        // sendEvent delivers synchronously, so the surface has handled the event when send
        // returns.
        QApplication::sendEvent(layer(), &e);
    }
    void drag(QPoint from, QPoint to)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The midpoint move lets the surface see movement with the button held before the end
        // point, as in a real drag.
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, mods);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton, mods);
    }
    // Picks a kind in the palette and draws it on the form (pixels; 15 twips each here).
    Extender& place(const std::string& kind, QRect r)
    {
        // Picking the kind arms the palette; QRect's bottomRight lies one pixel inside, so {16,
        // 16, 96, 40} is drawn from (16,16) to (111,55).
        window->paletteAction(kind)->trigger();
        drag(r.topLeft(), r.bottomRight());
        EXPECT_TRUE(window->paletteAction("")->isChecked()) << "the palette goes back to the pointer";
        EXPECT_EQ(window->surface().selection().size(), 1u);
        // The new control is expected to be the only selection, so it is its front.
        return *window->surface().selection().front();
    }
    qt::PageFrameView& pagesOf(const std::string& name)
    {
        // Clicking the centre selects just this control, so the property pages open for it.
        click(window->surface().rectOf(control(name)).center());
        window->showPropertyPages();
        qt::PageFrameView* v = window->pageFrameView();
        // Throws instead of returning a reference to null when no page frame was made.
        if (!v)
            throw std::runtime_error("no page frame for " + name);
        v->flush();
        return *v;
    }
    void press(QPushButton* b)
    {
        // A disabled button would ignore the click, so the helper fails naming its caption; events
        // are then processed so whatever the click queued has run before the caller checks.
        ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Captured when the fixture is built, before any test changes the current directory.
    const QString cwd = QDir::currentPath();
    HeadlessHost host;
    ScratchDir dir;
    const ControlFactory factory = makeControlFactory();
    std::unique_ptr<DesignerWindow> window;
};

std::string fieldsOf(const std::string& db, const std::string& table)
{
    return queryText(db, "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('" + table + "')");
}

TEST_F(DesignerTest, BuildsADataFormWithItsDatabaseThenRunsItToAddARecord)
{
    // Placed in this order, the five controls get tab indexes 0 to 4, which the saved document
    // confirms below.
    place("ControlBar", {8, 8, 60, 200});
    place("Table", {120, 8, 400, 120});
    place("ColumnAutoID", {120, 152, 80, 24});
    place("ColumnEdit", {120, 192, 200, 24});
    place("ColumnEdit", {120, 232, 200, 24});
    EXPECT_EQ(form().count(), 5);
    // At design time nothing links or opens: the Table shows its design rows.
    auto& table = dynamic_cast<Table&>(control("Table1").object());
    EXPECT_FALSE(table.RefreshDone());
    EXPECT_EQ(control("Table1").Left(), 1800); // 120 px at 15 twips, on the grid
    EXPECT_EQ(control("ColumnEdit2").TabIndex(), 4);

    // The Table: linked with the bar, bound to a new database and table.
    const std::string db = dir.file("clients.db");
    {
        qt::PageFrameView& v = pagesOf("Table1");
        auto* page = v.frame().find<PageTable>();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(v.windowTitle().toStdString(), "Property Pages - Table1");
        // The file name is queued before cmdOpenDB is clicked, so the click takes it from the
        // host.
        page->cboControlBar.userPick("ControlBar1");
        host.queueFileName(db);
        page->cmdOpenDB.userClick();
        page->cboRecordSource.SetFocus();
        // Cleared first so the typed name replaces what the box already held.
        page->cboRecordSource.setText("");
        page->cboRecordSource.userType("Clients");
        v.flush();
        // Apply being enabled shows the page holds the edits as pending changes.
        EXPECT_TRUE(v.applyButton()->isEnabled());
        host.queueAnswer(mb::Yes); // the database does not exist: create it
        // OK applies the pending changes, raising the create question the queued Yes answers, and
        // closes the frame.
        press(v.okButton());
        EXPECT_EQ(window->pageFrameView(), nullptr) << "OK closed the frame";
    }
    EXPECT_EQ(table.ControlBar(), "ControlBar1");
    EXPECT_EQ(table.RecordSource(), "Clients");
    // The new table starts with only the DEL column; the record's fields come from the column
    // pages below.
    EXPECT_EQ(fieldsOf(db, "Clients"), "DEL VARCHAR(1)");

    // Each column: linked with the Table and given its field, which the page creates.
    struct FieldCase {
        const char* column;
        const char* field;
        const char* type;
        const char* length;
    };
    // Id is a Long with no length; Name and City are Text of 30 and 20, which become VARCHAR(30)
    // and VARCHAR(20).
    for (const FieldCase& c : {FieldCase{"ColumnAutoID1", "Id", "Long", ""}, FieldCase{"ColumnEdit1", "Name", "Text", "30"},
                               FieldCase{"ColumnEdit2", "City", "Text", "20"}}) {
        qt::PageFrameView& v = pagesOf(c.column);
        auto* page = v.frame().find<PageColumn>();
        ASSERT_NE(page, nullptr) << c.column;
        page->cboTable.userPick("Table1");
        page->cboName.SetFocus();
        page->cboName.userType(c.field);
        page->cboType.userPick(c.type);
        // The length box is shown only for some types; Id, a Long, skips it and its case carries
        // "".
        if (page->txtLen.Visible()) {
            page->txtLen.setText("");
            page->txtLen.userType(c.length);
        }
        // The box toggles on each click, so it is clicked only when unchecked, leaving every
        // column browsed.
        if (page->chkBrowsed.Value() == 0)
            page->chkBrowsed.userClick();
        v.flush();
        // After Apply nothing is pending, so the button is disabled again; OK then only closes the
        // frame.
        press(v.applyButton());
        EXPECT_FALSE(v.applyButton()->isEnabled()) << c.column;
        press(v.okButton());
        EXPECT_EQ(window->pageFrameView(), nullptr) << c.column;
    }
    // Each new field was asked for first, saying what would change (answered Yes).
    ASSERT_EQ(host.messageBoxes().size(), 4u) << host.messageBoxes().back().text;
    EXPECT_EQ(host.messageBoxes()[3].text,
              "Field City of table Clients: new, Text(20); it is added at the end of the table.\n\nChange the "
              "database structure now?");
    // Fields go to the end of the table in the order their pages were applied.
    EXPECT_EQ(fieldsOf(db, "Clients"), "DEL VARCHAR(1), Id INTEGER, Name VARCHAR(30), City VARCHAR(20)");

    // Saved, the document holds what the run time reads.
    const std::string doc = dir.file("clients.json");
    EXPECT_TRUE(window->document().dirty());
    ASSERT_TRUE(window->saveAs(doc));
    EXPECT_FALSE(window->document().dirty());
    // Read back through FormDocument, not the window, so the checks are on what was written to the
    // file.
    const FormSpec spec = FormDocument::load(doc, &factory);
    ASSERT_EQ(spec.controls.size(), 5u);
    std::vector<std::string> kinds;
    for (const auto& c : spec.controls)
        kinds.push_back(c.kind + " " + c.name + " " + std::to_string(c.tabIndex));
    // Controls are saved in tab order, each with its kind, name and tab index.
    EXPECT_EQ(kinds, (std::vector<std::string>{"ControlBar ControlBar1 0", "Table Table1 1", "ColumnAutoID ColumnAutoID1 2",
                                               "ColumnEdit ColumnEdit1 3", "ColumnEdit ColumnEdit2 4"}));
    // Index 1 is Table1 and index 4 is ColumnEdit2, the City column, in the order above.
    const PropertyBag& t = spec.controls[1].properties;
    EXPECT_EQ(t.ReadProperty("ControlBar", Variant("")).toString(), "ControlBar1");
    EXPECT_EQ(t.ReadProperty("DatabaseName", Variant("")).toString(), "clients.db"); // beside the document
    EXPECT_EQ(t.ReadProperty("RecordSource", Variant("")).toString(), "Clients");
    const PropertyBag& city = spec.controls[4].properties;
    EXPECT_EQ(city.ReadProperty("DataTable", Variant("")).toString(), "Table1");
    EXPECT_EQ(city.ReadProperty("DataField", Variant("")).toString(), "City");

    // Run hands the saved document to qvrun.
    window->setRunProgram(QVRUN_PROGRAM);
    ASSERT_TRUE(window->run());
    ASSERT_FALSE(host.programsStarted().empty());
    EXPECT_EQ(host.programsStarted().back().program, QVRUN_PROGRAM);
    EXPECT_EQ(host.programsStarted().back().args, (std::vector<std::string>{doc}));

    // The form runs: a record is added the way a person adds it.
    const std::string script = dir.file("add.qvs");
    // The script works by control and widget names, as a person clicks and types, and checks that
    // the auto ID caption reads 1 before the last click.
    std::ofstream(script) << "click ControlBar1.EditBtn(1)\n"
                             "type ColumnEdit1.FieldText Ann\n"
                             "type ColumnEdit2.FieldText Paris\n"
                             "click ControlBar1.EditBtn(2)\n"
                             "show ColumnAutoID1.FieldAutoID\n"
                             "expect caption=\"1\"\n"
                             "click ControlBar1.EditBtn(4)\n";
    QProcess run;
    run.start(QVRUN_PROGRAM, {"--headless", "--script", QString::fromStdString(script), QString::fromStdString(doc)});
    // Fails if qvrun has not finished within 60 s; a non-zero exit code reports qvrun's standard
    // error.
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    // ifnull turns a NULL DEL into the text "null", so the row reads Id 1, Ann, Paris and DEL
    // NULL.
    EXPECT_EQ(queryText(db, "SELECT Id || '|' || Name || '|' || City || '|' || ifnull(DEL, 'null') FROM Clients"),
              "1|Ann|Paris|null");
}

TEST_F(DesignerTest, MovesResizesCopiesAndRemovesWithMouseAndKeys)
{
    // At 16,16 px with size 96x40 px the button is at 240,240 twips and 1440x600 twips.
    Extender& b = place("CommandButton", {16, 16, 96, 40});
    EXPECT_EQ(b.Name(), "CommandButton1");
    EXPECT_EQ((std::vector<int>{b.Left(), b.Top(), b.Width(), b.Height()}), (std::vector<int>{240, 240, 1440, 600}));

    // Dragging the body moves it by whole grid steps; the bottom-right handle resizes it.
    drag({40, 30}, {48, 46});
    // The drag moves by 8 and 16 px, 120 and 240 twips, so Left goes from 240 to 360 and Top from
    // 240 to 480.
    EXPECT_EQ(b.Left(), 360);
    EXPECT_EQ(b.Top(), 480);
    const QRect r = window->surface().rectOf(b);
    // Grabbing one pixel inside the corner hits the resize handle; 24 and 16 px more make
    // 1440+360=1800 by 600+240=840 twips.
    drag(r.bottomRight() - QPoint(1, 1), r.bottomRight() + QPoint(24, 16));
    EXPECT_EQ(b.Width(), 1800);
    EXPECT_EQ(b.Height(), 840);

    // Arrow keys move by a grid step; Shift+arrows resize.
    layer()->setFocus();
    // The layer was given the keyboard focus so the keys reach the surface; one step is 120 twips:
    // Right takes Left from 360 to 480, Shift+Down takes Height from 840 to 960.
    QTest::keyClick(layer(), Qt::Key_Right);
    QTest::keyClick(layer(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(b.Left(), 480);
    EXPECT_EQ(b.Height(), 960);

    // The property list shows and edits the selected control.
    auto& list = window->properties();
    EXPECT_EQ(list.target(), &b);
    // The list writes the document's property sheet, read back as text with the & kept.
    list.edit("Caption", "&Hello");
    EXPECT_EQ(window->document().sheet(b).text("Caption"), "&Hello");
    // "12x" is no number: the list shows an error box and the width stays 1800.
    list.edit("Width", "12x");
    ASSERT_FALSE(host.messageBoxes().empty());
    EXPECT_EQ(host.messageBoxes().back().style & 0x70, mb::Critical);
    EXPECT_EQ(b.Width(), 1800);

    // Copy and paste give a fresh name; Delete removes the selection.
    window->action("Copy")->trigger();
    window->action("Paste")->trigger();
    ASSERT_EQ(form().count(), 2);
    EXPECT_EQ(form().item(1).Name(), "CommandButton2");
    EXPECT_EQ(window->document().sheet(form().item(1)).text("Caption"), "&Hello");
    layer()->setFocus();
    // The paste left only the copy selected, so Delete removes it and CommandButton1 remains.
    QTest::keyClick(layer(), Qt::Key_Delete);
    ASSERT_EQ(form().count(), 1);
    EXPECT_EQ(form().item(0).Name(), "CommandButton1");
    EXPECT_TRUE(window->surface().selection().empty());

    // Ctrl+click adds to the selection, a rectangle drawn on the bare form selects what it
    // touches; Delete removes every selected control.
    window->action("Paste")->trigger();
    ASSERT_EQ(form().count(), 2);
    // The second paste selected the new copy; Ctrl+click near b's top-left adds b instead of
    // replacing the selection.
    click(window->surface().rectOf(b).topLeft() + QPoint(2, 2), Qt::ControlModifier);
    EXPECT_EQ(window->surface().selection().size(), 2u);
    // A click on bare form at 400,300 px clears the selection.
    click({400, 300});
    EXPECT_TRUE(window->surface().selection().empty());
    // The rectangle from that empty spot to the copy's centre touches both controls, so both are
    // selected.
    drag({400, 300}, window->surface().rectOf(form().item(1)).center());
    EXPECT_EQ(window->surface().selection().size(), 2u);
    window->action("Delete")->trigger();
    EXPECT_EQ(form().count(), 0);
    // With no control left, the property list has no target.
    EXPECT_EQ(window->properties().target(), nullptr);
}

TEST_F(DesignerTest, FontsAndColoursAreChosenThroughTheirButtons)
{
    Extender& col = place("ColumnEdit", {16, 16, 200, 24});
    auto& list = window->properties();
    std::vector<std::string> asked;
    std::string answer;
    // The chooser answers for the font and colour choice: it records the current value the list
    // passes and returns answer, where "" means cancelled.
    list.chooser = [&](int, const std::string& current) {
        asked.push_back(current);
        return answer;
    };
    const std::string font = window->document().sheet(col).text("Font");
    answer = ""; // cancelled: nothing changes
    list.choose("Font");
    EXPECT_EQ(window->document().sheet(col).text("Font"), font);
    answer = "Arial, 12, Bold";
    list.choose("Font");
    EXPECT_EQ(window->document().sheet(col).text("Font"), "Arial, 12, Bold");
    answer = "&H000000FF&";
    list.choose("ForeColor");
    EXPECT_EQ(window->document().sheet(col).text("ForeColor"), "&H000000FF&");
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], font);
    // Column 2 of the list's table holds the chooser button, present on the Font row and absent on
    // DataField.
    EXPECT_NE(list.table()->cellWidget(list.rowOf("Font"), 2), nullptr) << "the row has its button";
    EXPECT_EQ(list.table()->cellWidget(list.rowOf("DataField"), 2), nullptr);
}

TEST_F(DesignerTest, OpensADocumentInItsFolderAndKeepsItsFormWhenAnotherCannotBeRead)
{
    place("Table", {16, 16, 200, 100});
    const std::string doc = dir.file("shop.json");
    ASSERT_TRUE(window->saveAs(doc));
    // The new document empties the window before the saved one is opened again.
    ASSERT_TRUE(window->newDocument());
    EXPECT_EQ(window->windowTitle().toStdString(), "Untitled - qvdesign");

    // Undoes any directory change saveAs made, so the check below proves open itself moves into
    // the document's folder.
    QDir::setCurrent(cwd);
    ASSERT_TRUE(window->open(doc));
    EXPECT_EQ(form().count(), 1);
    EXPECT_EQ(window->windowTitle().toStdString(), "shop.json - qvdesign");
    // Relative database names resolve where the run time resolves them: beside the document.
    EXPECT_TRUE(std::filesystem::equivalent(QDir::currentPath().toStdString(), dir.file("")));

    const std::string bad = dir.file("bad.json");
    // A file whose controls entry is a number, not a list of controls, so open fails.
    std::ofstream(bad) << "{ \"format\": \"qvkm-form\", \"version\": 1, \"controls\": 7 }";
    EXPECT_FALSE(window->open(bad));
    ASSERT_FALSE(host.messageBoxes().empty());
    // rfind from position 0 tests for a prefix: the error text begins with the bad file's path.
    EXPECT_EQ(host.messageBoxes().back().text.rfind(bad, 0), 0u) << host.messageBoxes().back().text;
    // The failed open leaves the previous document's path and form in place.
    EXPECT_EQ(window->document().path(), doc);
    EXPECT_EQ(form().count(), 1);
}

TEST_F(DesignerTest, TheControlBarSnapsBackAndUnsavedWorkIsAskedFor)
{
    Extender& bar = place("ControlBar", {8, 8, 300, 300});
    const int w = bar.Width(), h = bar.Height();
    // Drawn 300 px wide, the bar still takes the size of its buttons, less than the 4500 twips
    // drawn.
    EXPECT_LT(w, 300 * 15) << "the bar keeps the size of its buttons";
    const QRect r = window->surface().rectOf(bar);
    // Dragging the resize handle 90 px further leaves the bar's size unchanged.
    drag(r.bottomRight() - QPoint(1, 1), r.bottomRight() + QPoint(90, 90));
    EXPECT_EQ(bar.Width(), w);
    EXPECT_EQ(bar.Height(), h);

    // A control drawn from its bottom-right corner to its top-left one lands the same.
    Extender& label = place("Label", QRect(QPoint(300, 200), QPoint(200, 150)));
    // From (300,200) to (200,150) px the rectangle normalises to 200,150 and 100x50 px, i.e. 3000,
    // 2250, 1500 and 750 twips; the expected 3000, 2280, 1560 and 720 are these on 120-twip steps.
    EXPECT_EQ((std::vector<int>{label.Left(), label.Top(), label.Width(), label.Height()}),
              (std::vector<int>{3000, 2280, 1560, 720}));

    // New with unsaved changes asks; Cancel keeps the form.
    host.queueAnswer(mb::Cancel);
    // The answer was queued before the question; Cancel makes newDocument return false and keep
    // both controls.
    EXPECT_FALSE(window->newDocument());
    EXPECT_EQ(form().count(), 2);
    EXPECT_EQ(host.messageBoxes().back().text, "Save changes to Untitled?");
    host.queueAnswer(mb::No);
    // No discards the changes without saving, so the form is emptied.
    EXPECT_TRUE(window->newDocument());
    EXPECT_EQ(form().count(), 0);
}

} // namespace
} // namespace qvkm::test
