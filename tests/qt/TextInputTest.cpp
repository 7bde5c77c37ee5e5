// What a person types reaches the models whatever key made it: punctuation and letters beyond
// ASCII that have no key code of their own. Labels that show data keep their "&".
#include "QtFormFixture.h"

#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/PlainControls.h"
#include "quorvex/host/TextBox.h"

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
