// A contacts form (an auto number, a name, a city picked from a list) built in the designer
// window from nothing, on the offscreen platform: a new database named in the Table page's
// save-style dialog, the pick list set up on its page with the mouse (a click on the covering
// label opens the box below it), an order declared, the commands undone and redone, the form
// saved and run by qvrun, headless, to add a record that is then checked in the database.
#include "support/SqliteFixture.h"

#include "quorvex/controls/table/Table.h"
#include "quorvex/design/PageColumn.h"
#include "quorvex/design/PageColumnSelect.h"
#include "quorvex/design/PageFrame.h"
#include "quorvex/design/PageTable.h"
#include "quorvex/forms/ControlKinds.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/qt/PageFrameView.h"
#include "qvdesign/DesignDocument.h"
#include "qvdesign/window/DesignSurface.h"
#include "qvdesign/window/DesignerWindow.h"
#include "qvdesign/window/OrdersDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace qvkm::test {
namespace {

using qvdesign::DesignerWindow;

// Each test builds a fresh DesignerWindow from factory. cwd, host, dir and factory are declared
// before window, so they are constructed before it and outlive it.
class DesignerContactsTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<DesignerWindow>(factory);
        window->show();
        // Lets the shown window lay out before mouse events are sent to its surface.
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The window is destroyed before the working directory captured at construction is
        // restored.
        window.reset();
        QDir::setCurrent(cwd);
    }

    // The surface widget that takes every mouse event sent by send.
    QWidget* layer() const { return window->surface().layer(); }
    Form& form() const { return window->document().form(); }
    Extender& control(const std::string& name) const
    {
        Extender* e = form().find(name);
        if (!e)
            throw std::runtime_error("no control " + name);
        return *e;
    }
    // at is relative to the layer, and the global point is mapped from it. button is Left for a
    // press or release and NoButton for a move. held gives the buttons down after the event.
    // sendEvent delivers the event at once, without the event loop.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at, layer()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(layer(), &e);
    }
    // The move to the midpoint lets the surface see movement before the release. For the
    // ControlBar rect {8, 8, 60, 200}, bottomRight is (67, 207), so the midpoint is (37, 107).
    void drag(QPoint from, QPoint to)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    void click(QPoint at)
    {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Triggering the palette action arms the tool, and the drag draws the control. The new control
    // is expected to be the front of the selection.
    Extender& place(const std::string& kind, QRect r)
    {
        window->paletteAction(kind)->trigger();
        drag(r.topLeft(), r.bottomRight());
        return *window->surface().selection().front();
    }
    // The click at the centre of the control's rect selects it, so the property pages that open
    // are its pages. flush brings them up to date before they are read.
    qt::PageFrameView& pagesOf(const std::string& name)
    {
        click(window->surface().rectOf(control(name)).center());
        window->showPropertyPages();
        qt::PageFrameView* v = window->pageFrameView();
        if (!v)
            throw std::runtime_error("no page frame for " + name);
        v->flush();
        return *v;
    }
    // The enabled check turns a disabled button into a clear failure; a click on it would do
    // nothing. processEvents lets the click's effects run before the test goes on.
    void press(QPushButton* b)
    {
        ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // The serialized form spec, compared before and after undo and redo.
    std::string json() const { return FormDocument::toJson(window->document().spec()); }

    const QString cwd = QDir::currentPath();
    HeadlessHost host;
    ScratchDir dir;
    const ControlFactory factory = makeControlFactory();
    std::unique_ptr<DesignerWindow> window;
};

TEST_F(DesignerContactsTest, BuildsTheContactsFormFromNothingAndRunsIt)
{
    place("ControlBar", {8, 8, 60, 200});
    place("Table", {120, 8, 400, 120});
    place("ColumnAutoID", {120, 152, 80, 24});
    place("ColumnEdit", {120, 192, 200, 24});
    place("ColumnSelect", {120, 232, 200, 24});
    ASSERT_EQ(form().count(), 5);

    // The Table: a database that does not exist yet, named in the save-style dialog.
    const std::string db = dir.file("contacts.db");
    {
        qt::PageFrameView& v = pagesOf("Table1");
        auto* page = v.frame().find<PageTable>();
        // The ControlBar is picked before the database is opened.
        page->cboControlBar.userPick("ControlBar1");
        EXPECT_TRUE(v.qtWidgetOf(page->txtDatabaseName)->isEnabled()) << "the name can be typed";
        // The file name is queued before the click that opens the dialog. The dialog must have
        // been the save kind, since the file does not yet exist.
        host.queueFileName(db);
        page->cmdOpenDB.userClick();
        ASSERT_TRUE(host.fileDialogs().back().save);
        page->cboRecordSource.SetFocus();
        page->cboRecordSource.userType("Contacts");
        v.flush();
        // The answer is queued before OK, because OK asks whether to create the database. A closed
        // page frame shows the pages were accepted.
        host.queueAnswer(mb::Yes); // "Database '...' not found. Create?"
        press(v.okButton());
        ASSERT_EQ(window->pageFrameView(), nullptr);
        EXPECT_EQ(host.messageBoxes().back().text, "Database '" + db + "' not found. Create?");
    }
    ASSERT_GT(std::filesystem::file_size(db), 0u);
    // The list of cities comes from another tool, as directories usually do.
    execSql(db, "CREATE TABLE Cities (City VARCHAR(40), DEL VARCHAR(1));"
                "INSERT INTO Cities (City) VALUES ('Paris'), ('Kraków'), ('Zürich');");

    // AutoID gets type Long and no length. The length box is filled only while it is shown.
    // Browsed is clicked only when unset, because a click toggles it.
    for (auto [column, field, type, length] :
         {std::tuple{"ColumnAutoID1", "Id", "Long", ""}, std::tuple{"ColumnEdit1", "Name", "Text", "30"}}) {
        qt::PageFrameView& v = pagesOf(column);
        auto* page = v.frame().find<PageColumn>();
        page->cboTable.userPick("Table1");
        page->cboName.SetFocus();
        page->cboName.userType(field);
        page->cboType.userPick(type);
        if (page->txtLen.Visible()) {
            page->txtLen.setText("");
            page->txtLen.userType(length);
        }
        if (page->chkBrowsed.Value() == 0)
            page->chkBrowsed.userClick();
        v.flush();
        host.queueAnswer(mb::Yes); // the new field
        press(v.okButton());
        ASSERT_EQ(window->pageFrameView(), nullptr) << column;
    }

    // The pick list: the directory chosen with the mouse through the covering labels.
    {
        qt::PageFrameView& v = pagesOf("ColumnSelect1");
        auto* page = v.frame().find<PageColumnSelect>();
        page->cboTable.userPick("Table1");
        page->cboName.SetFocus();
        page->cboName.userType("City");
        v.flush();
        QWidget* label = v.qtWidgetOf(page->lblRecordSource);
        ASSERT_NE(label, nullptr);
        // The click lands 5 px in from the left edge of the label covering cboRecordSource, at
        // half its height.
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, label->height() / 2));
        v.flush();
        EXPECT_TRUE(page->cboRecordSource.DroppedDown()) << "the click reached the box below the label";
        page->cboRecordSource.userPick("Cities");
        page->cboStrField.userPick("City");
        v.flush();
        EXPECT_EQ(page->lblRecordSource.Caption(), "Cities");
        // The drop-down button lies outside the covering picture.
        const QRect picture = v.qtWidgetOf(page->Picture1)->geometry();
        const QRect combo = v.qtWidgetOf(page->cboStrField)->geometry();
        // The covering picture ends at least 8 px left of the combo's right edge, so the drop-down
        // button stays uncovered.
        EXPECT_LT(picture.right(), combo.right() - 8);
        host.queueAnswer(mb::Yes);
        press(v.okButton());
        ASSERT_EQ(window->pageFrameView(), nullptr);
    }
    // Name has the typed length 30. City matches the VARCHAR(40) of Cities.City.
    EXPECT_EQ(queryText(db, "SELECT group_concat(name || ' ' || type, ', ') FROM pragma_table_info('Contacts')"),
              "DEL VARCHAR(1), Id INTEGER, Name VARCHAR(30), City VARCHAR(40)");

    // An order for the sort list.
    {
        click(window->surface().rectOf(control("Table1")).center());
        qvdesign::OrdersDialog orders(window->document(), control("Table1"), window.get());
        orders.addOrder("By city", "[Town]");
        // The order is refused because its field is unknown. removeCurrent drops it before the
        // valid orders are added.
        EXPECT_FALSE(orders.commit()) << "Town is no field of Contacts";
        orders.removeCurrent();
        orders.addOrder("By name", "[Name]");
        orders.addOrder("By city", "[City], [Name]");
        // Moves "By city", the current order, above "By name", as the later check shows.
        orders.moveCurrent(-1);
        orders.accept();
        EXPECT_EQ(orders.result(), QDialog::Accepted);
    }
    EXPECT_EQ(window->document().orders("Table1"), (OrderList{{"By city", "[City], [Name]"}, {"By name", "[Name]"}}));

    // Every one of these commands is undone and redone in the window.
    const std::string built = json();
    // SelectAll and setSelection only change the selection. Four undos therefore return the form
    // to built.
    window->action("SelectAll")->trigger();
    EXPECT_EQ(window->surface().selection().size(), 5u);
    window->surface().setSelection({&control("ColumnEdit1"), &control("ColumnAutoID1")});
    window->action("AlignRight")->trigger();
    // ColumnAutoID1's left and width change. Both values are in the form's units, not the pixels
    // of place.
    EXPECT_EQ(control("ColumnAutoID1").Left(), 3600);
    window->action("SameWidth")->trigger();
    EXPECT_EQ(control("ColumnAutoID1").Width(), 3000);
    window->action("BringToFront")->trigger();
    EXPECT_EQ(window->surface().selection().size(), 2u) << "the selection follows the form made again";
    window->action("Cut")->trigger();
    EXPECT_EQ(form().count(), 3);
    for (int i = 0; i < 4; ++i) // cut, z-order, size, alignment
        window->action("Undo")->trigger();
    EXPECT_EQ(json(), built);
    // Redo after the undos reapplies the cut, so the stack is kept. One more undo restores built.
    window->action("Redo")->trigger();
    EXPECT_NE(json(), built);
    window->action("Undo")->trigger();
    EXPECT_EQ(json(), built);

    // Saved beside its database: the name is relative, so the folder can move.
    const std::string doc = dir.file("contacts.json");
    ASSERT_TRUE(window->saveAs(doc));
    const FormSpec spec = FormDocument::load(doc, &factory);
    // controls[1] is Table1, the second control placed. Its database, chosen by full path, is
    // stored relative to the saved form.
    EXPECT_EQ(spec.controls[1].properties.ReadProperty("DatabaseName", Variant("")).toString(), "contacts.db");
    // One entry: only Table1 has orders.
    ASSERT_EQ(spec.orders.size(), 1u);

    // Run: qvrun adds a contact the way a person does, the city picked from the list.
    const std::string script = dir.file("add.qvs");
    std::ofstream(script) << "pick ControlBar1.SortCombo By name\n"
                             "click ControlBar1.EditBtn(1)\n"
                             "type ColumnEdit1.FieldText Łucja\n"
                             "pick ColumnSelect1.SelectCombo Kraków\n"
                             "click ControlBar1.EditBtn(2)\n"
                             "click ControlBar1.EditBtn(4)\n";
    QProcess run;
    // qvrun runs headless and plays the script against the saved form. stderr and stdout are
    // printed if it fails or exceeds the 60-second wait.
    run.start(QVRUN_PROGRAM, {"--headless", "--script", QString::fromStdString(script), QString::fromStdString(doc)});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString() << run.readAllStandardOutput().toStdString();
    // Id 1 comes from the auto number. DEL, which no control fills, stays NULL.
    EXPECT_EQ(queryText(db, "SELECT Id || '|' || Name || '|' || City || '|' || ifnull(DEL, 'null') FROM Contacts"),
              "1|Łucja|Kraków|null");
}

TEST_F(DesignerContactsTest, TheHelpMenuListsTheTopicsOfTheHelpFile)
{
    ASSERT_NE(window->action("HelpTopics"), nullptr);
    ASSERT_NE(window->action("About"), nullptr);
    // The help file is read from the path relative to the resources directory. A missing file
    // yields an empty list, not an error.
    const auto topics = DesignerWindow::helpTopics(std::string(QVKM_RESOURCES_DIR) + "/../help/QVKM.HLP");
    ASSERT_GE(topics.size(), 2u);
    EXPECT_EQ(topics[0], (std::pair<std::string, std::string>{"CONTROLBAR_NOT_DEFINED", "Table not linked with a ControlBar"}));
    EXPECT_TRUE(DesignerWindow::helpTopics(dir.file("missing.hlp")).empty());
}

} // namespace
} // namespace qvkm::test
