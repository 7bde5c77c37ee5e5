// The property-page frame in a real dialog: the frame of a Table on a form in design mode, over a
// SQLite file made here, its pages rendered by the form's widget views, Qt input reaching the
// page models, and the OK, Cancel and Apply buttons driving the frame. Boxes go to the headless
// host, which answers them.
#include "support/FormBuilder.h"
#include "support/SqliteFixture.h"

#include "quorvex/design/PageFrame.h"
#include "quorvex/design/PageTable.h"
#include "quorvex/design/PageTree.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/qt/PageFrameView.h"
#include "quorvex/qt/PageView.h"
#include "quorvex/qt/QtConvert.h"
#include "quorvex/qt/ViewSurface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <string>

namespace qvkm::test {
namespace {

class PageFrameViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        db = dir.file("shop.db");
        execSql(db, R"(
            CREATE TABLE Orders (OrderId INTEGER, Item VARCHAR(20), DEL VARCHAR(1));
            CREATE TABLE Customers (CustomerId INTEGER, Name VARCHAR(30), DEL VARCHAR(1));
        )");
        b.form().setUserMode(false);
        b.bar("Bar1");
        tableExt = &b.table("Table1", "Bar1");
        table().setConnect("Access");
        table().setDatabaseName(db);
        table().setRecordSource("Orders");
        frame = PageFrame::openFor(*tableExt);
        page = frame->find<PageTable>();
        ASSERT_NE(page, nullptr);
        view = std::make_unique<qt::PageFrameView>(*frame);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        view->flush();
    }
    void TearDown() override { view.reset(); }

    Table& table() { return control<Table>(*tableExt); }
    template <class Q>
    Q* qtAs(const Widget& w)
    {
        return qobject_cast<Q*>(view->qtWidgetOf(w));
    }

    HeadlessHost host;
    ScratchDir dir;
    std::string db;
    FormBuilder b;
    Extender* tableExt = nullptr;
    std::unique_ptr<PageFrame> frame;
    PageTable* page = nullptr;
    std::unique_ptr<qt::PageFrameView> view;
};

TEST_F(PageFrameViewTest, ShowsOneTabPerPageRenderedByTheWidgetViews)
{
    EXPECT_EQ(view->windowTitle(), "Property Pages - Table1");
    ASSERT_EQ(view->tabs()->count(), 2);
    EXPECT_EQ(view->tabs()->tabText(0), "Selected Control");
    EXPECT_EQ(view->tabs()->tabText(1), "Whole Construction");
    EXPECT_FALSE(view->applyButton()->isEnabled());
    EXPECT_TRUE(view->okButton()->isEnabled());

    // The page's widgets at their places in twips, drawn by the form's views.
    auto* chk = qtAs<QCheckBox>(page->chkEnableDel);
    ASSERT_NE(chk, nullptr);
    EXPECT_EQ(chk->parentWidget(), &view->pageView(0));
    EXPECT_EQ(chk->geometry(), QRect(qt::QtConvert::pixelsX(2760), qt::QtConvert::pixelsY(1080),
                                     qt::QtConvert::pixelsX(2400), qt::QtConvert::pixelsY(255)));
    EXPECT_EQ(chk->text(), "Enable Delete  Record");
    EXPECT_EQ(chk->checkState(), Qt::Checked);
    auto* source = qtAs<QComboBox>(page->cboRecordSource);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->lineEdit(), nullptr);
    EXPECT_EQ(source->lineEdit()->text(), "Orders");
    EXPECT_EQ(qtAs<QLineEdit>(page->txtDatabaseName)->text(), qt::QtConvert::text(db));
    EXPECT_TRUE(qtAs<QLineEdit>(page->txtDatabaseName)->isEnabled()); // a name may be typed

    // A change made by code is shown when the views are flushed, as the host flushes every
    // view (forms and pages) before a modal box.
    page->chkEnableRecall.setValue(CheckBox::Unchecked);
    qt::ViewSurface::flushAll();
    EXPECT_EQ(qtAs<QCheckBox>(page->chkEnableRecall)->checkState(), Qt::Unchecked);

    // The dialog holds the largest page and the button row below it.
    const QRect cmd = view->qtWidgetOf(page->cmdOpenDB)->geometry();
    EXPECT_GE(view->pageView(0).width(), cmd.right());
    EXPECT_GE(view->pageView(0).height(), source->geometry().bottom());
    EXPECT_GT(view->okButton()->mapTo(view.get(), QPoint(0, 0)).y(),
              view->tabs()->mapTo(view.get(), QPoint(0, 0)).y() + view->tabs()->height() - 1);

    // The second tab shows the construction listing; choosing it makes it the active page.
    auto* tree = frame->find<PageTree>();
    auto* chart = qtAs<QListWidget>(tree->lstChart);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->count(), tree->lstChart.ListCount());
    EXPECT_EQ(chart->item(0)->text(), qt::QtConvert::text(tree->lstChart.List(0)));
    view->tabs()->setCurrentIndex(1);
    EXPECT_EQ(frame->activePage(), 1);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_FALSE(chk->isVisible());
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(PageFrameViewTest, AClickEditsThePageAndApplyWritesTheTable)
{
    auto* chk = qtAs<QCheckBox>(page->chkEnableDel);
    QTest::mouseClick(chk, Qt::LeftButton);
    EXPECT_EQ(page->chkEnableDel.Value(), CheckBox::Unchecked);
    EXPECT_EQ(chk->checkState(), Qt::Unchecked);
    EXPECT_EQ(page->focusedWidget(), &page->chkEnableDel);
    EXPECT_EQ(QApplication::focusWidget(), chk); // the Qt focus follows the page's
    EXPECT_TRUE(page->Changed());
    EXPECT_TRUE(view->applyButton()->isEnabled());
    EXPECT_TRUE(table().EnableDel()); // nothing written before Apply

    QTest::mouseClick(view->applyButton(), Qt::LeftButton);
    EXPECT_FALSE(table().EnableDel());
    EXPECT_FALSE(view->applyButton()->isEnabled());
    EXPECT_TRUE(frame->isOpen());
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(PageFrameViewTest, TypingReachesTheRecordSourceAndOkAppliesAndCloses)
{
    auto* combo = qtAs<QComboBox>(page->cboRecordSource);
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    ASSERT_EQ(page->focusedWidget(), &page->cboRecordSource);
    // Taking the focus filled the list with the database's tables.
    EXPECT_TRUE(page->SourcesLoaded());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_FALSE(page->Changed());

    QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier); // native: selects all
    QTest::keyClicks(combo->lineEdit(), "Customers");
    EXPECT_EQ(page->cboRecordSource.Text(), "Customers");
    EXPECT_EQ(combo->lineEdit()->text(), "Customers");
    EXPECT_TRUE(view->applyButton()->isEnabled());

    // Enter goes to the focused widget, not to the dialog's OK.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(table().RecordSource(), "Orders");

    QTest::mouseClick(view->okButton(), Qt::LeftButton);
    EXPECT_EQ(table().RecordSource(), "Customers");
    EXPECT_FALSE(frame->isOpen());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->result(), QDialog::Accepted);
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(PageFrameViewTest, TextAnInputMethodCommitsReachesThePage)
{
    auto* combo = qtAs<QComboBox>(page->cboRecordSource);
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QInputMethodEvent composing(QString::fromUtf8("¨"), {});
    QApplication::sendEvent(combo->lineEdit(), &composing);
    EXPECT_EQ(page->cboRecordSource.Text(), "Orders");
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("Kündén"));
    QApplication::sendEvent(combo->lineEdit(), &commit);
    EXPECT_EQ(page->cboRecordSource.Text(), "Kündén");
    EXPECT_EQ(combo->lineEdit()->text(), QString::fromUtf8("Kündén"));
    EXPECT_TRUE(view->applyButton()->isEnabled());
}

TEST_F(PageFrameViewTest, EscapeGoesToTheFocusedWidgetAndCancelClosesWithoutApplying)
{
    QTest::mouseClick(qtAs<QCheckBox>(page->chkEnableAdd), Qt::LeftButton);
    ASSERT_TRUE(page->Changed());
    // Escape with a page widget focused is that widget's key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(view->isVisible());
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(frame->isOpen());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->result(), QDialog::Rejected);
    EXPECT_TRUE(table().EnableAdd());
}

TEST_F(PageFrameViewTest, EscapeWithoutAFocusedWidgetAndTheCloseButtonCancel)
{
    ASSERT_EQ(page->focusedWidget(), nullptr);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(frame->isOpen());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(view->result(), QDialog::Rejected);

    frame->setSelection({tableExt}); // opened again, shown again
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QTest::mouseClick(qtAs<QCheckBox>(page->chkEnableErase), Qt::LeftButton);
    ASSERT_TRUE(view->applyButton()->isEnabled());
    view->close();
    EXPECT_FALSE(frame->isOpen());
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(table().EnableErase());
}

TEST_F(PageFrameViewTest, TabMovesThePageFocusThroughItsWidgets)
{
    ASSERT_EQ(page->focusedWidget(), nullptr);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(page->focusedWidget(), &page->cboControlBar);
    EXPECT_EQ(QApplication::focusWidget(), view->qtWidgetOf(page->cboControlBar));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page->focusedWidget(), &page->chkEnableAdd);
    EXPECT_EQ(QApplication::focusWidget(), view->qtWidgetOf(page->chkEnableAdd));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(page->focusedWidget(), &page->cboControlBar);

    // The connection box's Tab reaches the database name (it is typed), then the button.
    page->cboConnect.SetFocus();
    view->flush();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page->focusedWidget(), &page->txtDatabaseName);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page->focusedWidget(), &page->cmdOpenDB);
    EXPECT_EQ(QApplication::focusWidget(), view->qtWidgetOf(page->cmdOpenDB));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page->focusedWidget(), &page->cboRecordSource);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page->focusedWidget(), &page->cboDataSource);
    // The connect string is disabled for a file; from the last widget, Tab wraps around.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(page->focusedWidget(), &page->cboControlBar);
    EXPECT_TRUE(view->isVisible());
}

} // namespace
} // namespace qvkm::test
