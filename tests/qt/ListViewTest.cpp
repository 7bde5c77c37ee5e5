// How lists reach Qt: a combo box's entries are shown again only when they changed, however
// long the list; a list-style combo is as wide as its longest entry where the form has room;
// a Table's list that scrolls its window of records moves the rows Qt shows and draws only the
// new ones, and what is on screen stays what the model holds.
#include "QtFormFixture.h"

#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/qt/QtConvert.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <string>

namespace qvkm::test {
namespace {

class ListViewTest : public QtFormTest {
protected:
    ListBox& list() { return control<Table>("T1").V_List(); }
    QListWidget* qtList() { return qtAs<QListWidget>(list()); }
    // Runs the event loop until the window painted what is pending.
    void settle()
    {
        window->view().flush();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // The list as it is on screen (the window's backing store), and as a full new drawing.
    QImage onScreen()
    {
        QWidget* v = qtList()->viewport();
        const QPoint at = v->mapTo(window.get(), QPoint(0, 0));
        return window->screen()->grabWindow(window->winId(), at.x(), at.y(), v->width(), v->height()).toImage();
    }
    QImage drawnAnew()
    {
        qtList()->viewport()->repaint();
        return onScreen();
    }
    void expectShownAsTheModel(const std::string& step)
    {
        settle();
        ASSERT_EQ(qtList()->count(), list().ListCount()) << step;
        for (int i = 0; i < list().ListCount(); ++i)
            EXPECT_EQ(qtList()->item(i)->text().toStdString(), list().List(i)) << step << " row " << i;
        EXPECT_EQ(qtList()->currentRow(), list().ListIndex()) << step;
        const QImage shown = onScreen();
        const QImage anew = drawnAnew();
        EXPECT_TRUE(shown == anew) << step << ": the screen shows other rows than the model";
    }
};

TEST_F(ListViewTest, TheRowsOnScreenFollowTheRecordsThroughScrollsPagesAndEdits)
{
    execSql(dir.file("items.db"), R"(
        WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
        INSERT INTO Items (ItemId, Name, Colour, KindId, Note) SELECT i, 'Item ' || i, 'Red', 1, 'n' FROM n;
    )");
    auto& table = control<Table>("T1");
    table.Refresh();
    window->view().flush();
    const int rows = list().visibleRows();
    ASSERT_EQ(list().ListCount(), rows);
    QTest::mouseClick(qtList()->viewport(), Qt::LeftButton, {}, qtList()->visualItemRect(qtList()->item(0)).center());
    expectShownAsTheModel("first click");

    const auto press = [&](int key, const std::string& step) {
        form->userKey(key);
        expectShownAsTheModel(step);
    };
    for (int i = 0; i < rows + 3; ++i)
        press(key::Down, "down " + std::to_string(i));
    const std::string bottom = list().List(list().ListIndex());
    press(key::PageDown, "page down");
    press(key::Down, "down after the page");
    for (int i = 0; i < rows + 3; ++i)
        press(key::Up, "up " + std::to_string(i));
    press(key::PageUp, "page up");
    press(key::End, "end");
    press(key::Home, "home");
    EXPECT_NE(bottom, list().List(list().ListIndex()));

    // A shown row edited and saved: that row is drawn anew.
    auto& bar = control<ControlBar>("Bar1");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnEdit)), Qt::LeftButton);
    auto& name = control<ColumnEdit>("ColName").FieldText();
    name.setText("Edited here");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnSave)), Qt::LeftButton);
    expectShownAsTheModel("edit saved");
    EXPECT_NE(list().List(list().ListIndex()).find("Edited here"), std::string::npos);
}

TEST_F(ListViewTest, AComboShowsItsEntriesAgainOnlyWhenTheyChange)
{
    auto& select = control<ColumnSelect>("ColColour");
    auto& box = static_cast<ComboBox&>(*select.widget("SelectCombo"));
    auto* combo = qtAs<QComboBox>(box);
    ASSERT_EQ(combo->count(), box.ListCount());
    QSignalSpy resets(combo->model(), &QAbstractItemModel::modelReset);
    auto& list = this->list();
    QTest::mouseClick(qtList()->viewport(), Qt::LeftButton, {}, qtList()->visualItemRect(qtList()->item(0)).center());
    for (int i = 0; i < 5; ++i) {
        form->userKey(key::Down);
        settle();
    }
    EXPECT_EQ(resets.count(), 0) << "moving through records showed the unchanged list again";
    EXPECT_GT(list.ListIndex(), 0);

    // A changed list shows, with its new entry where the model put it.
    box.AddItem("Aquamarine");
    settle();
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(combo->count(), box.ListCount());
    for (int i = 0; i < box.ListCount(); ++i)
        EXPECT_EQ(combo->itemText(i).toStdString(), box.List(i));
    box.setList(0, "Azure");
    settle();
    EXPECT_EQ(combo->itemText(0), "Azure");
    box.Clear();
    settle();
    EXPECT_EQ(combo->count(), 0);
}

// The pick list's entries reach Qt through a model over the list, laid out by Qt only when it
// must: entries the form's code adds while the list is dropped down must still be shown, laid
// out (a click on the last one picks it), marked by the keys, as wide as the widest, and text
// beyond ASCII must come through as typed.
TEST_F(ListViewTest, AnOpenedPickListShowsEntriesTheFormsCodeAddsAndPicksThemBeyondAscii)
{
    auto& bar = control<ControlBar>("Bar1");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnEdit)), Qt::LeftButton);
    auto& select = control<ColumnSelect>("ColColour");
    ComboBox& box = select.SelectCombo();
    auto* combo = qtAs<QComboBox>(box);
    EXPECT_EQ(combo->font(), qt::QtConvert::font(*box.Font()));
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton); // the list opens as the box takes the focus
    settle();
    ASSERT_TRUE(box.DroppedDown());
    ASSERT_TRUE(combo->view()->isVisible());

    // Latin beyond ASCII, combining marks, and a script drawn from another font: the list is
    // as wide as the widest of them, whichever way its width is found.
    const std::string polish = "\xC5\xBB\xC3\xB3\xC5\x82ty jak s\xC5\x82o\xC5\x84" "ce w po\xC5\x82udnie";
    std::string combining;
    for (int i = 0; i < 12; ++i)
        combining += "e\xCC\x81";
    const std::string chinese = "\xE6\xBC\xA2\xE5\xAD\x97\xE7\x9A\x84\xE9\xA1\x8F\xE8\x89\xB2"; // sorts last
    box.AddItem("\xC3\x89meraude");
    for (int i = 0; i < 200; ++i)
        box.AddItem("Shade " + std::to_string(1000 + i));
    box.AddItem(polish);
    box.AddItem(combining);
    box.AddItem(chinese);
    settle();
    ASSERT_TRUE(combo->view()->isVisible()) << "the list closed when entries were added";
    ASSERT_EQ(combo->count(), box.ListCount());
    for (int i = 0; i < box.ListCount(); ++i)
        ASSERT_EQ(combo->itemText(i), QString::fromStdString(box.List(i))) << "entry " << i;
    const int last = box.ListCount() - 1;
    ASSERT_EQ(box.List(last), chinese) << "sorted after every entry below it in UTF-8";
    const QFontMetrics fm(combo->view()->font());
    int widest = 0;
    for (int i = 0; i < box.ListCount(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(combo->itemText(i)));
    EXPECT_GE(combo->view()->width(), widest) << "the opened list is narrower than its widest entry";
    EXPECT_GE(widest, fm.horizontalAdvance(QString::fromStdString(polish)));

    // Keys in the opened list move the model's choice, and the list marks it.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    settle();
    ASSERT_GE(box.ListIndex(), 0);
    EXPECT_EQ(combo->view()->currentIndex().row(), box.ListIndex());

    // The last entry, added while the list showed, is laid out where a click finds it.
    const QModelIndex item = combo->model()->index(last, 0);
    combo->view()->scrollTo(item);
    const QRect place = combo->view()->visualRect(item);
    ASSERT_TRUE(combo->view()->viewport()->rect().contains(place.center())) << "the new entry has no place in the list";
    QTest::mouseMove(combo->view()->viewport(), place.center());
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, place.center());
    settle();
    EXPECT_FALSE(box.DroppedDown());
    EXPECT_EQ(box.ListIndex(), last);
    EXPECT_EQ(box.Text(), chinese);
    EXPECT_EQ(combo->lineEdit()->text(), QString::fromStdString(chinese));
    EXPECT_EQ(select.DataValue().toString(), chinese);
}

TEST_F(ListViewTest, AListStyleComboIsAsWideAsItsLongestEntryWhereTheFormHasRoom)
{
    // The sort list (80 pixels in its bar) with an order name longer than that.
    auto& bar = control<ControlBar>("Bar1");
    auto& sort = static_cast<ComboBox&>(*bar.widget("SortCombo"));
    sort.setVisible(true);
    sort.Clear();
    sort.AddItem("By number");
    sort.AddItem("By name and colour of the item");
    sort.setListIndex(0);
    settle();
    settle();
    auto* combo = qtAs<QComboBox>(sort);
    EXPECT_GT(combo->width(), qt::QtConvert::pixelsX(sort.Width())) << "not widened for its entries";
    // The chosen entry's text is drawn whole.
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.frame = true;
    const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    EXPECT_GE(text.width(), QFontMetrics(combo->font()).horizontalAdvance("By number"));
    // Never over the Table to its right.
    QWidget* tableList = qtOf(control<Table>("T1").V_List());
    EXPECT_LT(combo->mapTo(window.get(), QPoint(combo->width(), 0)).x(),
              tableList->mapTo(window.get(), QPoint(0, 0)).x());
}

} // namespace
} // namespace qvkm::test
