// The view over a running form: every kind rendered by its Qt widget, and Qt input reaching the
// models exactly once and, through them, the database.
#include "QtFormFixture.h"

#include "quorvex/base/Error.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/PlainControls.h"
#include "quorvex/host/TextBox.h"
#include "quorvex/qt/QtConvert.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace qvkm::test {
namespace {

// One Qt widget to check: the control's name, its widget's name, the index within a control array
// or -1, and the Qt class expected to render it.
struct KindCase {
    const char* control;
    const char* widget; // "" for a plain control's only widget
    int index;
    const char* qtClass;
};

// Runs one QtFormTest per KindCase listed below.
class EveryKind : public QtFormTest, public testing::WithParamInterface<KindCase> {};

Widget& widgetOf(Form& form, const KindCase& c)
{
    Control& ctl = form.find(c.control)->object();
    // For a plain control the first of its widgets is taken; otherwise the named widget at the
    // given index.
    return *(std::string(c.widget).empty() ? ctl.widgets().front() : ctl.widget(c.widget, c.index));
}

TEST_P(EveryKind, IsRenderedByItsQtWidgetAtItsPlace)
{
    const KindCase& c = GetParam();
    Widget& w = widgetOf(*form, c);
    QWidget* q = qtOf(w);
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q->metaObject()->className(), c.qtClass);
    // Visibility is taken relative to the window, so a hidden ancestor also counts as hiding it.
    EXPECT_EQ(q->isVisibleTo(window.get()), w.Visible());
    // Model sizes are in twips; QtConvert gives the pixel width the view must use.
    EXPECT_EQ(q->width(), qt::QtConvert::pixelsX(w.Width()));
    const Extender& e = *form->find(c.control);
    // Only widgets placed directly in the control's frame are checked for position; others, such
    // as a label inside a picture box, sit in another parent.
    if (q->parentWidget() == window->view().frameOf(e)) {
        // The position in the view is the control's offset plus the widget's offset, each
        // converted to pixels on its own.
        EXPECT_EQ(q->mapTo(&window->view(), QPoint(0, 0)),
                  QPoint(qt::QtConvert::pixelsX(e.Left()) + qt::QtConvert::pixelsX(w.Left()),
                         qt::QtConvert::pixelsY(e.Top()) + qt::QtConvert::pixelsY(w.Top())));
    }
}

INSTANTIATE_TEST_SUITE_P(
    QtView, EveryKind,
    testing::Values(KindCase{"T1", "V_List", -1, "QListWidget"}, KindCase{"T1", "S_Position", -1, "QScrollBar"},
                    KindCase{"Bar1", "EditBtn", 1, "QToolButton"}, KindCase{"Bar1", "Quit", -1, "QPushButton"},
                    KindCase{"Bar1", "SortCombo", -1, "QComboBox"}, KindCase{"Bar1", "ModeLabel", -1, "QLabel"},
                    KindCase{"ColId", "FieldAutoID", -1, "QLabel"}, KindCase{"ColName", "FieldText", -1, "QPlainTextEdit"},
                    KindCase{"ColNote", "FieldLabel", -1, "QLabel"}, KindCase{"ColColour", "SelectCombo", -1, "QComboBox"},
                    KindCase{"ColColour", "SelectPicture", -1, "QFrame"}, KindCase{"ColKind", "SelectCodeCombo", -1, "QComboBox"},
                    KindCase{"BtnHello", "", -1, "QPushButton"}, KindCase{"Lbl", "", -1, "QLabel"},
                    KindCase{"Txt", "", -1, "QLineEdit"}, KindCase{"Chk", "", -1, "QCheckBox"}),
    [](const testing::TestParamInfo<KindCase>& i) {
        // Test names join control and widget, e.g. T1_V_List, Bar1_EditBtn1, or BtnHello_widget
        // for a plain control.
        return std::string(i.param.control) + "_" + (std::string(i.param.widget).empty() ? "widget" : i.param.widget) +
               (i.param.index >= 0 ? std::to_string(i.param.index) : "");
    });

TEST_F(QtFormTest, ShowsTheModelsState)
{
    auto& table = control<Table>("T1");
    auto* list = qtAs<QListWidget>(table.V_List());
    // The Qt list mirrors the model's items and current row one for one.
    ASSERT_EQ(list->count(), table.V_List().ListCount());
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->text().toStdString(), table.V_List().List(i));
    EXPECT_EQ(list->currentRow(), table.V_List().ListIndex());
    EXPECT_EQ(qtAs<QPlainTextEdit>(control<ColumnEdit>("ColName").FieldText())->toPlainText().toStdString(),
              control<ColumnEdit>("ColName").FieldText().Text());
    // A label inside a picture box is drawn inside it, and captions show without their "&".
    auto& colour = control<ColumnSelect>("ColColour");
    EXPECT_EQ(qtOf(*colour.widget("SelectLabel"))->parentWidget(), qtOf(*colour.widget("SelectPicture")));
    EXPECT_EQ(qtAs<QLabel>(control<PlainControl<Label>>("Lbl").widget())->text(), "Notes:");
    // The fixed-pitch font of the lists is a fixed-pitch font on screen too.
    EXPECT_TRUE(QFontInfo(list->font()).fixedPitch());
}

TEST_F(QtFormTest, AQtButtonClickRunsTheCommandOnce)
{
    auto& bar = control<ControlBar>("Bar1");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnAdd)), Qt::LeftButton);
    // events counts fired events by control and event name; exactly one ControlBarAdd shows the
    // click did not arrive twice.
    EXPECT_EQ(events["T1.ControlBarAdd"], 1);
    EXPECT_EQ(control<Table>("T1").QVCurrentState(), StateAdd);
    // The view shows the bar the model now has: the buttons of Add mode, the mode label.
    EXPECT_FALSE(qtOf(bar.EditBtn(ControlBar::BtnAdd))->isVisibleTo(window.get()));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(qtOf(bar.EditBtn(i))->isVisibleTo(window.get()), bar.EditBtn(i).Visible()) << i;
    EXPECT_EQ(qtAs<QLabel>(bar.ModeLabel())->text(), "Add mode");
}

TEST_F(QtFormTest, AltAndTheAccessKeyClickTheButtonOnce)
{
    int clicks = 0;
    form->on("BtnHello", "Click", [&](FormEvent&) { ++clicks; });
    auto* list = qtOf(control<Table>("T1").V_List());
    // The key goes to the list, not the button, so only the form's access-key handling can reach
    // BtnHello.
    QTest::keyClick(list, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
}

TEST_F(QtFormTest, AnErrorNoHandlerCaughtIsShownAsARunTimeErrorAndTheFormGoesOn)
{
    // The handler raises and nothing catches the error before the view.
    form->on("BtnHello", "Click", [&](FormEvent&) { raise(err::InvalidProcedureCall, "The greeting failed"); });
    QTest::mouseClick(qtOf(control<PlainControl<CommandButton>>("BtnHello").widget()), Qt::LeftButton);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    // The message carries the error number, 5 for err::InvalidProcedureCall, and the handler's
    // text.
    EXPECT_EQ(host.messageBoxes()[0].text, "Run-time error '5':\n\nThe greeting failed");
    EXPECT_EQ(mb::iconOf(host.messageBoxes()[0].style), mb::Critical);
    // The form still answers.
    QTest::mouseClick(qtOf(control<ControlBar>("Bar1").EditBtn(ControlBar::BtnAdd)), Qt::LeftButton);
    EXPECT_EQ(control<Table>("T1").QVCurrentState(), StateAdd);
}

// name only labels the test; key is sent to the list with startRow selected, and expectedRow must
// be selected after.
struct ListKeyCase {
    const char* name;
    int key;
    int startRow;
    int expectedRow;
};

class ListKeys : public QtFormTest, public testing::WithParamInterface<ListKeyCase> {};

TEST_P(ListKeys, AKeyInTheQtListMovesTheSelectionOnce)
{
    const ListKeyCase& c = GetParam();
    auto& table = control<Table>("T1");
    ListBox& model = table.V_List();
    auto* list = qtAs<QListWidget>(model);
    const QRect row = list->visualItemRect(list->item(c.startRow));
    // Clicking the row selects it and gives the list the focus, on which model and Qt must agree
    // before the key.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(model.ListIndex(), c.startRow);
    ASSERT_TRUE(model.hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), list);

    int keyDowns = 0;
    // The model's own handler is kept and called, so counting leaves the key handling as it was.
    auto handler = model.onKeyDown;
    model.onKeyDown = [&](int& k, int s) {
        ++keyDowns;
        handler(k, s);
    };
    QTest::keyClick(list, static_cast<Qt::Key>(c.key));
    // One KeyDown shows the key was not delivered a second time; UpAtTheTop keeps row 0.
    EXPECT_EQ(keyDowns, 1);
    EXPECT_EQ(model.ListIndex(), c.expectedRow);
    EXPECT_EQ(list->currentRow(), c.expectedRow);
    // The columns follow the record under the selection.
    const std::string shown = model.List(model.ListIndex());
    EXPECT_NE(shown.find(control<ColumnEdit>("ColName").FieldText().Text()), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(QtView, ListKeys,
                         testing::Values(ListKeyCase{"Down", Qt::Key_Down, 1, 2}, ListKeyCase{"Up", Qt::Key_Up, 2, 1},
                                         ListKeyCase{"UpAtTheTop", Qt::Key_Up, 0, 0}),
                         [](const testing::TestParamInfo<ListKeyCase>& i) { return std::string(i.param.name); });

TEST_F(QtFormTest, TabMovesTheFocusInTheFormsOrder)
{
    auto& table = control<Table>("T1");
    auto* list = qtOf(table.V_List());
    // A click on the first row gives the list the focus.
    QTest::mouseClick(qtAs<QListWidget>(table.V_List())->viewport(), Qt::LeftButton, {},
                      qtAs<QListWidget>(table.V_List())->visualItemRect(qtAs<QListWidget>(table.V_List())->item(0)).center());
    ASSERT_TRUE(table.V_List().hasFocus());
    // The expected next widget comes from the form's own tab order: the first after the list that
    // can take the focus; the ASSERT fails when none follows.
    const auto order = form->tabOrder();
    const auto here = std::find(order.begin(), order.end(), &table.V_List());
    ASSERT_NE(here, order.end());
    Widget* next = nullptr;
    for (auto it = here + 1; it != order.end() && !next; ++it)
        if ((*it)->canReceiveFocus())
            next = *it;
    ASSERT_NE(next, nullptr);
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
    // Model and Qt must agree on where the focus went.
    EXPECT_EQ(QApplication::focusWidget(), qtOf(*next));
}

// Adds a record through the Qt widgets only: Add, the name typed, a kind and a colour picked
// from the Qt combo boxes, Save, Done; the record is in the database.
TEST_F(QtFormTest, AddingThroughQtWidgetsReachesTheDatabase)
{
    auto& bar = control<ControlBar>("Bar1");
    auto& name = control<ColumnEdit>("ColName");
    auto& kind = control<ColumnCode>("ColKind");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnAdd)), Qt::LeftButton);
    ASSERT_EQ(control<Table>("T1").QVCurrentState(), StateAdd);

    // Typing: the click gives the box the focus; Ctrl+A selects natively, the letters replace
    // the selection in the model, one character each.
    auto* text = qtAs<QPlainTextEdit>(name.FieldText());
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    ASSERT_TRUE(name.FieldText().hasFocus());
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    int changes = 0;
    // The original onChange is kept and chained so the count changes nothing.
    auto onChange = name.FieldText().onChange;
    name.FieldText().onChange = [&] {
        ++changes;
        onChange();
    };
    QTest::keyClicks(text, "Polka");
    EXPECT_EQ(name.FieldText().Text(), "Polka");
    EXPECT_EQ(text->toPlainText(), "Polka");
    // Five letters, five changes: one per character.
    EXPECT_EQ(changes, 5);

    // Picking: the mouse opens the list (DropDown once), a click on an entry picks it.
    ComboBox& codes = kind.SelectCodeCombo();
    int dropDowns = 0, clicks = 0;
    // These handlers may be empty, hence the checks before calling them.
    auto onDropDown = codes.onDropDown;
    codes.onDropDown = [&] {
        ++dropDowns;
        if (onDropDown)
            onDropDown();
    };
    auto onClick = codes.onClick;
    codes.onClick = [&] {
        ++clicks;
        if (onClick)
            onClick();
    };
    auto* combo = qtAs<QComboBox>(codes);
    // A click on the closed combo opens its list, which must raise DropDown once.
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(codes.DroppedDown());
    EXPECT_EQ(dropDowns, 1);
    ASSERT_TRUE(combo->view()->isVisible());
    int toolRow = -1;
    // The row is found by its text, so the test does not rest on the order of the codes.
    for (int i = 0; i < codes.ListCount(); ++i)
        if (codes.List(i) == "Tool")
            toolRow = i;
    ASSERT_GE(toolRow, 0);
    const QModelIndex item = combo->model()->index(toolRow, 0);
    // Qt takes a release only once the pointer moved away from where the list was opened.
    QTest::mouseMove(combo->view()->viewport(), combo->view()->visualRect(item).center());
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, combo->view()->visualRect(item).center());
    QApplication::processEvents();
    // The pick closes the list without a second DropDown and raises Click once; the column's value
    // becomes the code of Tool, 2.
    EXPECT_EQ(codes.ListIndex(), toolRow);
    EXPECT_FALSE(codes.DroppedDown());
    EXPECT_EQ(dropDowns, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(kind.DataValue().toInt32(), 2);

    // The colour is typed into the editable combo box of the pick-list column (its list opens
    // when it takes the focus).
    auto& colour = control<ColumnSelect>("ColColour");
    auto* colourCombo = qtAs<QComboBox>(colour.SelectCombo());
    // Clicking into the line edit gives the combo the focus.
    QTest::mouseClick(colourCombo->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(colour.SelectCombo().hasFocus());
    QTest::keyClick(colourCombo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(colourCombo->lineEdit(), "Green");
    EXPECT_EQ(colour.SelectCombo().Text(), "Green");
    QTest::keyClick(colourCombo->lineEdit(), Qt::Key_Return); // Enter takes the typed text
    // Only Enter makes the typed colour the column's value.
    EXPECT_EQ(colour.DataValue().toString(), "Green");

    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnSave)), Qt::LeftButton);
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnDone)), Qt::LeftButton);
    // Save then Done must leave the table browsing again.
    EXPECT_EQ(control<Table>("T1").QVCurrentState(), StateBrowse);
    const std::string db = dir.file("items.db");
    // Reads the added row back as name, kind code and colour.
    EXPECT_EQ(queryText(db, "SELECT Name || '/' || KindId || '/' || Colour FROM Items WHERE ItemId = 10"),
              "Polka/2/Green");
}

TEST_F(QtFormTest, APlainCheckBoxAndTextBoxFollowTheirModels)
{
    auto& chk = control<PlainControl<CheckBox>>("Chk").widget();
    auto* qchk = qtAs<QCheckBox>(chk);
    // One click checks the box in both the model and Qt.
    QTest::mouseClick(qchk, Qt::LeftButton);
    EXPECT_EQ(chk.Value(), CheckBox::Checked);
    EXPECT_EQ(qchk->checkState(), Qt::Checked);

    auto& txt = control<PlainControl<TextBox>>("Txt").widget();
    auto* qtxt = qtAs<QLineEdit>(txt);
    QTest::mouseClick(qtxt, Qt::LeftButton);
    QTest::keyClicks(qtxt, "abc");
    // Left moves the cursor before c, so X goes there: the model follows the cursor, not only the
    // text.
    QTest::keyClick(qtxt, Qt::Key_Left);
    QTest::keyClicks(qtxt, "X");
    EXPECT_EQ(txt.Text(), "abXc");
    EXPECT_EQ(qtxt->text(), "abXc");
}

TEST_F(QtFormTest, TheCloseButtonUnloadsTheFormAndClosesTheWindow)
{
    // Quit unloads the form and hides the window.
    QTest::mouseClick(qtOf(control<ControlBar>("Bar1").Quit()), Qt::LeftButton);
    EXPECT_TRUE(form->unloaded());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QtFormTest, ClosingTheWindowUnloadsTheForm)
{
    // Closing the window goes through the form, which is unloaded.
    window->close();
    EXPECT_TRUE(form->unloaded());
}

TEST_F(QtFormTest, TheCloseBoxKeepsTheFormWhileAnEditIsUnsaved)
{
    auto& bar = control<ControlBar>("Bar1");
    auto& name = control<ColumnEdit>("ColName");
    const std::string db = dir.file("items.db");
    // The names before the edit, to show nothing reaches the database until Save.
    const std::string before = queryText(db, "SELECT group_concat(Name, '/') FROM Items");
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnEdit)), Qt::LeftButton);
    auto* text = qtOf(name.FieldText());
    QTest::mouseClick(text, Qt::LeftButton);
    // Key code 0 with only text, so the view must take each character from the event's text; ß and
    // 東 are outside ASCII.
    for (const QChar c : QString::fromUtf8("ß東")) { // as a keyboard layout delivers them
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text, &up);
    }

    // The close box asks the person to save or cancel first, and the form stays as it was.
    host.clearMessageBoxes();
    // With the class list cleared first, exactly one box is expected; close returns false because
    // it was refused.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(form->unloaded());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Save or cancel the changes before closing the form.");
    // The typed text is still in the box, unsaved.
    EXPECT_NE(name.FieldText().Text().find("ß東"), std::string::npos);
    EXPECT_EQ(queryText(db, "SELECT group_concat(Name, '/') FROM Items"), before);

    // Once the change is saved the close box closes the form.
    QTest::mouseClick(qtOf(bar.EditBtn(ControlBar::BtnSave)), Qt::LeftButton);
    // After Save the same close succeeds and the text reaches the database.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(form->unloaded());
    EXPECT_NE(queryText(db, "SELECT group_concat(Name, '/') FROM Items").find("ß東"), std::string::npos);
}

} // namespace
} // namespace qvkm::test
