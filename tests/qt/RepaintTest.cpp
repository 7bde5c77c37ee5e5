// What a record move or an edit costs the window, and that it stays right: only the widgets
// whose model changed are written to and painted, the Table's list paints the rows that
// changed, and after every step the window on screen is exactly what a full redraw draws.
#include "QtFormFixture.h"

#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/host/TextBox.h"
#include "quorvex/qt/WidgetView.h"

#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QScreen>
#include <QSignalSpy>

#include <map>
#include <set>
#include <string>

namespace qvkm::test {
namespace {

// Every paint of a widget of the window: how often, and what it painted.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    void clear()
    {
        count.clear();
        region.clear();
    }
    std::map<const QWidget*, int> count;
    std::map<const QWidget*, QRegion> region; // all it painted

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && window_->isAncestorOf(static_cast<QWidget*>(o))) {
            const auto* w = static_cast<QWidget*>(o);
            ++count[w];
            region[w] += static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }

private:
    QWidget* window_;
};

class RepaintTest : public QtFormTest {
protected:
    void SetUp() override
    {
        QtFormTest::SetUp();
        if (HasFatalFailure())
            return;
        // A caret that blinks would make two pictures of one state differ.
        QApplication::setCursorFlashTime(0);
        execSql(dir.file("items.db"), R"(
            WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
            INSERT INTO Items (ItemId, Name, Colour, KindId, Note)
              SELECT i, 'Item ' || i, CASE i % 3 WHEN 0 THEN 'Red' WHEN 1 THEN 'Blue' ELSE 'Grey' END, 1 + i % 3,
                     'n' || i FROM n;
        )");
        control<Table>("T1").Refresh();
        settle();
        QTest::mouseClick(qtList()->viewport(), Qt::LeftButton, {}, qtList()->visualItemRect(qtList()->item(0)).center());
        settle();
        log = std::make_unique<PaintLog>(window.get());
    }
    void TearDown() override
    {
        log.reset();
        QApplication::setCursorFlashTime(1000);
        QtFormTest::TearDown();
    }

    ListBox& list() { return control<Table>("T1").V_List(); }
    QListWidget* qtList() { return qtAs<QListWidget>(list()); }
    void settle()
    {
        window->view().flush();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // A copy of the pixels (a grab of the whole window may share them with the backing store).
    QImage onScreen() { return window->screen()->grabWindow(window->winId()).toImage().copy(); }
    // The window as it is on screen, then drawn anew from nothing: the same picture.
    void expectScreenIsAFullRedraw(const std::string& step)
    {
        settle();
        const QImage shown = onScreen();
        // Every widget's paint events run again into a new picture (not the screen's pixels).
        const QImage anew = window->grab().toImage().convertToFormat(shown.format());
        ASSERT_EQ(shown.size(), anew.size());
        int differing = 0;
        QPoint first(-1, -1);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != anew.pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
        EXPECT_EQ(differing, 0) << step << ": the screen differs from a full redraw, first at " << first.x() << ","
                                << first.y() << " ("
                                << modelOf(window->childAt(first)) << ")";
    }
    // The widget model a Qt widget (or a part of it, as a list's viewport) shows; "" for the
    // frames and the form, which draw nothing of their own.
    std::string modelOf(const QWidget* q)
    {
        for (; q; q = q->parentWidget())
            for (int i = 0; i < form->count(); ++i)
                for (Widget* w : form->item(i).object().widgets())
                    if (qtOf(*w) == q)
                        return w->title();
        return "";
    }
    std::set<std::string> painted()
    {
        std::set<std::string> names;
        for (const auto& [w, n] : log->count)
            if (const std::string name = modelOf(w); !name.empty())
                names.insert(name);
        return names;
    }
    std::string paintedNames()
    {
        std::string s;
        for (const auto& n : painted())
            s += n + " ";
        return s;
    }
    // The rows of the list Qt painted (each row touched by what was painted is drawn whole).
    int listRowsPainted()
    {
        const auto it = log->region.find(qtList()->viewport());
        if (it == log->region.end())
            return 0;
        int rows = 0;
        for (int i = 0; i < qtList()->count(); ++i)
            rows += it->second.intersects(qtList()->visualItemRect(qtList()->item(i))) ? 1 : 0;
        return rows;
    }
    // The widgets (by name) whose model told of a change while `step` ran.
    std::set<std::string> changedModels(const std::function<void()>& step)
    {
        std::set<std::string> changed;
        std::vector<std::pair<Widget*, int>> tokens;
        for (int i = 0; i < form->count(); ++i)
            for (Widget* w : form->item(i).object().widgets())
                tokens.emplace_back(w, w->addObserver([&changed, w](Widget&) { changed.insert(w->title()); }));
        step();
        for (auto& [w, t] : tokens)
            w->removeObserver(t);
        return changed;
    }

    std::unique_ptr<PaintLog> log;
};

TEST_F(RepaintTest, ADownInsideTheListPaintsTheTwoRowsAndTheFieldsThatChanged)
{
    log->clear();
    std::set<std::string> changed = changedModels([&] { form->userKey(key::Down); });
    settle();
    EXPECT_LE(listRowsPainted(), 2) << "the list painted more than the rows whose marking changed";
    // Nothing is painted that no model changed; the list, the name and the other fields did.
    for (const std::string& name : painted())
        EXPECT_TRUE(changed.count(name)) << name << " was painted, but its model did not change; painted: "
                                         << paintedNames();
    EXPECT_TRUE(painted().count("FieldText")) << paintedNames();
    expectScreenIsAFullRedraw("down");

    // A Down on the last row shown scrolls the records by one: the row that came in (marked)
    // and the one that lost the marking are painted, the others moved.
    while (list().ListIndex() < list().visibleRows() - 1) {
        form->userKey(key::Down);
        settle();
    }
    for (int i = 0; i < 3; ++i) {
        log->clear();
        form->userKey(key::Down);
        settle();
        EXPECT_LE(listRowsPainted(), 2) << "a scroll by one record painted more than the new row and the marked one";
        expectScreenIsAFullRedraw("down past the last row");
    }
}

TEST_F(RepaintTest, RowsUnderAControlPlacedOverTheListAreDrawnWhenTheRecordsScroll)
{
    // A button over the list's last rows (drawn over it, not hiding all of its place): the rows
    // above it still move as pixels, those under it are drawn anew, and the screen stays right.
    Extender& button = *form->find("BtnHello");
    Extender& table = *form->find("T1");
    button.Move(table.Left() + 600, table.Top() + table.Height() - 1000, 1500, 900);
    settle();
    while (list().ListIndex() < list().visibleRows() - 1) {
        form->userKey(key::Down);
        settle();
    }
    expectScreenIsAFullRedraw("before the scroll");
    for (int i = 0; i < 3; ++i) {
        log->clear();
        form->userKey(key::Down);
        settle();
        EXPECT_LT(listRowsPainted(), list().visibleRows()) << "the whole list was painted";
        expectScreenIsAFullRedraw("down past the last row " + std::to_string(i));
    }
    for (const int k : {key::Up, key::PageDown, key::Up, key::Home}) {
        form->userKey(k);
        expectScreenIsAFullRedraw("key " + std::to_string(k));
    }
}

TEST_F(RepaintTest, AViewPushedWithoutAChangeWritesNothing)
{
    // Every view told its model changed when it did not: no Qt widget is painted again, and the
    // combo boxes do not show their lists again.
    auto& select = control<ColumnSelect>("ColColour");
    auto* combo = qtAs<QComboBox>(*select.widget("SelectCombo"));
    QSignalSpy resets(combo->model(), &QAbstractItemModel::modelReset);
    settle();
    log->clear();
    for (int i = 0; i < form->count(); ++i)
        for (Widget* w : form->item(i).object().widgets())
            if (qt::WidgetView* v = window->view().viewOf(*w))
                v->markDirty();
    settle();
    EXPECT_TRUE(painted().empty()) << "painted: " << paintedNames();
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(RepaintTest, TheScreenIsAFullRedrawAfterMovesAndEdits)
{
    // Moves of every kind, then an edit, an add and a pick, each checked against a full redraw.
    const std::pair<int, const char*> moves[] = {
        {key::Down, "down"}, {key::PageDown, "page down"}, {key::Down, "down after the page"},
        {key::Up, "up"},     {key::PageUp, "page up"},     {key::End, "end"},
        {key::Up, "up from the end"}, {key::Home, "home"},
    };
    for (const auto& [k, step] : moves) {
        form->userKey(k);
        expectScreenIsAFullRedraw(step);
    }
    auto& bar = control<ControlBar>("Bar1");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnEdit)), Qt::LeftButton);
    expectScreenIsAFullRedraw("edit mode");
    control<ColumnEdit>("ColName").FieldText().setText("Edited here, ünïcode");
    expectScreenIsAFullRedraw("name typed");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnSave)), Qt::LeftButton);
    expectScreenIsAFullRedraw("saved");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnAdd)), Qt::LeftButton);
    expectScreenIsAFullRedraw("add mode");
    control<ColumnEdit>("ColName").FieldText().setText("Added");
    auto& colour = static_cast<ComboBox&>(*control<ColumnSelect>("ColColour").widget("SelectCombo"));
    colour.setText("Grey");
    expectScreenIsAFullRedraw("a colour chosen");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnSave)), Qt::LeftButton);
    expectScreenIsAFullRedraw("added");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnDone)), Qt::LeftButton);
    expectScreenIsAFullRedraw("done");
    form->userKey(key::End);
    expectScreenIsAFullRedraw("end after the add");
}

TEST_F(RepaintTest, RowsBeyondAsciiScrollWithTheFieldsShowingTheirRecord)
{
    // Names with accents, CJK, emoji and a right-to-left script scroll through the list: the
    // rows moved as pixels, the row that came in and the name field show the record's text.
    execSql(dir.file("items.db"), R"(
        UPDATE Items SET Name = CASE ItemId % 4 WHEN 0 THEN 'Crème brûlée ' || ItemId WHEN 1 THEN '漢字かな ' || ItemId
                                               WHEN 2 THEN 'Emoji 😀👍🏽 ' || ItemId ELSE 'שלום ' || ItemId END;
    )");
    control<Table>("T1").Refresh();
    settle();
    auto* name = qtAs<QPlainTextEdit>(control<ColumnEdit>("ColName").FieldText());
    ASSERT_NE(name, nullptr);
    while (list().ListIndex() < list().visibleRows() - 1) {
        form->userKey(key::Down);
        settle();
    }
    for (int i = 0; i < 6; ++i) {
        form->userKey(key::Down);
        expectScreenIsAFullRedraw("down past the last row " + std::to_string(i));
        const std::string step = "after " + std::to_string(i + 1) + " scrolls";
        for (int row = 0; row < list().ListCount(); ++row)
            EXPECT_EQ(qtList()->item(row)->text().toStdString(), list().List(row)) << step << ", row " << row;
        EXPECT_EQ(name->toPlainText().toStdString(), control<ColumnEdit>("ColName").FieldText().Text()) << step;
        EXPECT_EQ(name->textCursor().position(), 0) << step;
        EXPECT_FALSE(name->document()->isUndoAvailable()) << step << ": a record's text is not an edit to undo";
    }
}

TEST_F(RepaintTest, AFieldScrolledToItsEndShowsTheNextRecordFromItsFirstLine)
{
    // Names that wrap over many lines: with the caret at the end of one the field scrolls
    // down; the record moved onto shows from its first line, caret at 0.
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += " word" + std::to_string(i);
    execSql(dir.file("items.db"), "UPDATE Items SET Name = 'Record ' || ItemId || '" + longName + "';");
    control<Table>("T1").Refresh();
    settle();
    form->userKey(key::Home);
    settle();
    TextBox& field = control<ColumnEdit>("ColName").FieldText();
    auto* name = qtAs<QPlainTextEdit>(field);
    ASSERT_NE(name, nullptr);
    const std::string before = field.Text();
    field.setSelStart(static_cast<int>(before.size()));
    settle();
    ASSERT_GT(name->verticalScrollBar()->value(), 0) << "the field did not scroll to its caret";
    list().SetFocus();
    const std::pair<int, bool> steps[] = {{key::Down, false}, {key::Up, true}}; // key, back on the first record
    for (const auto& [k, back] : steps) {
        form->userKey(k);
        expectScreenIsAFullRedraw("key " + std::to_string(k));
        EXPECT_EQ(field.Text() == before, back) << field.Text();
        EXPECT_EQ(name->toPlainText().toStdString(), field.Text());
        EXPECT_EQ(name->textCursor().position(), 0);
        EXPECT_EQ(name->verticalScrollBar()->value(), 0) << "the new text shows scrolled as the old one was";
    }
    // Scrolled by the wheel, the caret left at the start: the next record shows from the top too.
    name->verticalScrollBar()->setValue(name->verticalScrollBar()->maximum());
    ASSERT_GT(name->verticalScrollBar()->value(), 0);
    form->userKey(key::Down);
    expectScreenIsAFullRedraw("down from a field scrolled by the wheel");
    EXPECT_NE(field.Text(), before);
    EXPECT_EQ(name->verticalScrollBar()->value(), 0) << "the new text shows scrolled as the old one was";
}

TEST_F(RepaintTest, TheScrollBarPaintsWhenItsThumbMovesOnly)
{
    // Over 3,000 records the bar's thumb moves a pixel every few dozen records: a Down that
    // leaves it where it was does not paint the bar; End moves it, and the bar shows it.
    execSql(dir.file("items.db"), R"(
        WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 3100)
        INSERT INTO Items (ItemId, Name, Colour, KindId, Note) SELECT i, 'Row ' || i, 'Red', 1, 'n' FROM n;
    )");
    control<Table>("T1").Refresh();
    settle();
    QWidget* bar = qtOf(control<Table>("T1").S_Position());
    ASSERT_NE(bar, nullptr);
    for (int i = 0; i < 3; ++i) {
        form->userKey(key::Down);
        settle();
    }
    // (A full redraw paints every widget: the paints are counted before it.)
    int barPaints = 0;
    for (int i = 0; i < 5; ++i) {
        log->clear();
        form->userKey(key::Down);
        settle();
        barPaints += log->count[bar];
        expectScreenIsAFullRedraw("down " + std::to_string(i));
    }
    EXPECT_LE(barPaints, 1) << "the bar was painted on moves that left its thumb in place";
    log->clear();
    form->userKey(key::End);
    settle();
    EXPECT_GE(log->count[bar], 1) << "the thumb moved to the end without the bar being painted";
    expectScreenIsAFullRedraw("end");
    EXPECT_EQ(qobject_cast<QScrollBar*>(bar)->value(), control<Table>("T1").S_Position().Value());
    form->userKey(key::Home);
    expectScreenIsAFullRedraw("home");
}

} // namespace
} // namespace qvkm::test
