// What a person types reaches the models whatever key made it: punctuation and letters beyond
// ASCII that have no key code of their own, and the text a dead key, compose or an input method
// commits. Labels that show data keep their "&".
#include "QtFormFixture.h"

#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/PlainControls.h"
#include "quorvex/host/TextBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace qvkm::test {
namespace {

// A key press as the platform delivers it: the key (0 or a key the models have no code for)
// with the text the keyboard layout made of it.
void press(QWidget* w, int key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &up);
}

TEST_F(QtFormTest, EveryTypedCharacterReachesTheTextBox)
{
    auto& txt = control<PlainControl<TextBox>>("Txt").widget();
    auto* q = qtAs<QLineEdit>(txt);
    QTest::mouseClick(q, Qt::LeftButton);
    const QString typed = QString::fromUtf8("Live (2024): Café-Bar, 3.5/5 & O'Neil! Zürich [%]=;ß€");
    for (const QChar c : typed) {
        // Letters and digits come with their own key; the others as the layout gives them.
        const int key = c.isLetterOrNumber() && c.unicode() < 0x80 ? QChar(c).toUpper().unicode()
                        : c == u' '                               ? int(Qt::Key_Space)
                        : c.unicode() < 0x80                      ? int(c.unicode())
                                                                  : 0;
        press(q, key, QString(c));
    }
    EXPECT_EQ(txt.Text(), typed.toStdString());
    EXPECT_EQ(q->text(), typed);
}

// What an input method sends the focused field: a composition shown (no text yet), then the
// committed text, possibly replacing text around the caret.
void compose(QWidget* w, const QString& preedit)
{
    QInputMethodEvent e(preedit, {});
    QApplication::sendEvent(w, &e);
}
void commit(QWidget* w, const QString& text, int replaceFrom = 0, int replaceLength = 0)
{
    QInputMethodEvent e;
    e.setCommitString(text, replaceFrom, replaceLength);
    QApplication::sendEvent(w, &e);
}

TEST_F(QtFormTest, TextAnInputMethodCommitsIsTypedIntoTheModel)
{
    auto& txt = control<PlainControl<TextBox>>("Txt").widget();
    auto* q = qtAs<QLineEdit>(txt);
    QTest::mouseClick(q, Qt::LeftButton);
    QTest::keyClicks(q, "abcdef");
    // A selection replaced by a commit; the caret follows the committed text.
    txt.setSelStart(1);
    txt.setSelLength(2);
    window->view().flush();
    compose(q, QString::fromUtf8("´"));
    EXPECT_EQ(txt.Text(), "abcdef") << "a composition in progress is no text yet";
    commit(q, QString::fromUtf8("Ünï"));
    EXPECT_EQ(txt.Text(), "aÜnïdef");
    EXPECT_EQ(txt.SelStart(), 4);
    EXPECT_EQ(txt.SelLength(), 0);
    EXPECT_EQ(q->text(), QString::fromUtf8("aÜnïdef"));
    EXPECT_EQ(q->cursorPosition(), 4);
    // A method that re-converts the two characters before the caret.
    commit(q, QString::fromUtf8("漢字"), -2, 2);
    EXPECT_EQ(txt.Text(), "aÜ漢字def");
    EXPECT_EQ(q->text(), QString::fromUtf8("aÜ漢字def"));
    // The model's rules apply to committed text as to keys: MaxLength cuts it.
    txt.setText("");
    txt.setMaxLength(3);
    window->view().flush();
    commit(q, QString::fromUtf8("äöüß"));
    EXPECT_EQ(txt.Text(), "äöü");
    EXPECT_EQ(q->text(), QString::fromUtf8("äöü"));
}

TEST_F(QtFormTest, ALabelShowingDataKeepsItsAmpersand)
{
    auto& note = control<ColumnNoEdit>("ColNote");
    note.FieldLabel().setCaption("Tony Levin & Steve Stevens");
    window->view().flush();
    EXPECT_EQ(qtAs<QLabel>(note.FieldLabel())->text(), QString("Tony Levin & Steve Stevens"));
    EXPECT_EQ(note.FieldLabel().mnemonic(), 0);
}

} // namespace
} // namespace qvkm::test
