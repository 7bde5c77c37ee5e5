/*
 * Checks TextBox editing: MaxLength and selection counted in code points, Change on every kind of
 * change, and Enter and key consumption through KeyDown and KeyPress. It also covers caret moves
 * across CRLF line breaks, Locked boxes, and edits coming back from the view. The Box fixture is
 * multi-line and records the text at each Change.
 */
#include "quorvex/host/TextBox.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace qvkm {
namespace {

struct Box {
    TextBox box{"FieldText"};
    std::vector<std::string> changes;
    Box()
    {
        box.setMultiLine(true);
        box.onChange = [this] { changes.push_back(box.Text()); };
    }
};

struct LimitCase {
    const char* start;
    int maxLength;
    const char* typed;
    const char* expected;
};

// Google Test calls PrintTo to show a parameter in failure messages, giving for example "" +
// "abcd" within 3.
void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << '"' << c.start << "\" + \"" << c.typed << "\" within " << c.maxLength;
}

class TextBoxMaxLength : public ::testing::TestWithParam<LimitCase> {};

TEST_P(TextBoxMaxLength, RefusesTypingPastTheLimitInCodePoints)
{
    const LimitCase c = GetParam();
    Box t;
    t.box.setText(c.start);
    t.box.setMaxLength(c.maxLength);
    // SelStart clamps to the end of the text, so typing appends.
    t.box.setSelStart(1000);
    t.box.userType(c.typed);
    EXPECT_EQ(t.box.Text(), c.expected);
}

// Each "é" is one code point though two UTF-8 bytes, so three fit a limit of 3. MaxLength 0 means
// no limit. Text already past the limit is kept, but further typing is refused.
INSTANTIATE_TEST_SUITE_P(
    Native, TextBoxMaxLength,
    ::testing::Values(LimitCase{"", 3, "abcd", "abc"}, LimitCase{"é", 3, "éééé", "ééé"},
                      LimitCase{"日本", 3, "語語", "日本語"}, LimitCase{"", 0, "abcdef", "abcdef"},
                      LimitCase{"abcd", 2, "x", "abcd"}));

// Replacing one selected code point with one typed code point keeps the length at 3, so the limit
// does not block it. The caret lands after the inserted character.
TEST(TextBox, TypingReplacesTheSelectionEvenAtTheLimit)
{
    Box t;
    t.box.setText("abc");
    t.box.setMaxLength(3);
    t.box.setSelStart(1);
    t.box.setSelLength(1);
    t.box.userType("é");
    EXPECT_EQ(t.box.Text(), "aéc");
    EXPECT_EQ(t.box.SelStart(), 2);
}

// MaxLength limits only typing; text set by the program is kept whole, and the caret goes to 0.
TEST(TextBox, ProgramTextIsNotCutByMaxLength)
{
    Box t;
    t.box.setMaxLength(2);
    t.box.setText("longer text");
    EXPECT_EQ(t.box.Text(), "longer text");
    EXPECT_EQ(t.box.SelStart(), 0);
}

TEST(TextBox, ChangeIsRaisedForEveryKindOfChange)
{
    Box t;
    // Trace: "ab" from the program, "abc" typed, Backspace gives "ab", Home then Delete gives "b",
    // Delete gives "", and the last Delete changes nothing.
    t.box.setText("ab");     // program
    t.box.setText("ab");     // same text: nothing
    t.box.setSelStart(2);
    t.box.userType("c");     // typing
    t.box.userKey(key::Back); // Backspace
    t.box.userKey(key::Home);
    t.box.userKey(key::Delete); // Delete key
    t.box.userKey(key::Delete);
    t.box.userKey(key::Delete); // nothing left to delete
    EXPECT_EQ(t.changes, (std::vector<std::string>{"ab", "abc", "ab", "b", ""}));
}

TEST(TextBox, EnterInsertsALineBreakInAMultiLineBoxUnlessKeyPressConsumesIt)
{
    Box t;
    // Return inserts CR LF in a multi-line box.
    t.box.userType("a");
    t.box.userKey(key::Return);
    t.box.userType("b");
    EXPECT_EQ(t.box.Text(), "a\r\nb");
    // Setting the character 13 to 0 in KeyPress consumes Return even with Shift held.
    t.box.onKeyPress = [](int& ascii) {
        if (ascii == 13)
            ascii = 0;
    };
    t.box.userKey(key::Return, key::ShiftMask);
    EXPECT_EQ(t.box.Text(), "a\r\nb");

    // A single-line box inserts nothing for Return.
    TextBox single("Single");
    single.userType("a");
    single.userKey(key::Return);
    EXPECT_EQ(single.Text(), "a");
}

TEST(TextBox, AKeyConsumedInKeyDownNeverReachesKeyPress)
{
    Box t;
    std::vector<int> pressed;
    // Return is consumed in KeyDown, and Delete produces no character, so KeyPress never runs and
    // the text stays empty.
    t.box.onKeyDown = [](int& code, int shift) {
        if (code == key::Return && shift == 0)
            code = 0;
    };
    t.box.onKeyPress = [&](int& ascii) { pressed.push_back(ascii); };
    t.box.userKey(key::Return);
    t.box.userKey(key::Delete);
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(t.box.Text(), "");
}

TEST(TextBox, LineBreaksAreOneStepForTheCaretAndForDeletion)
{
    Box t;
    // SelStart counts CR and LF separately, so 4 is just after the break. Left jumps to 2 over
    // both characters, and Delete or Backspace removes the pair.
    t.box.setText("ab\r\ncd");
    t.box.setSelStart(4); // after the break
    t.box.userKey(key::Left);
    EXPECT_EQ(t.box.SelStart(), 2);
    t.box.userKey(key::Delete);
    EXPECT_EQ(t.box.Text(), "abcd");
    t.box.setText("ab\r\ncd");
    t.box.setSelStart(4);
    t.box.userKey(key::Back);
    EXPECT_EQ(t.box.Text(), "abcd");
}

TEST(TextBox, CaretKeysAndShiftSelection)
{
    Box t;
    // Line two starts at 5, so Down from column 1 lands at 6. Shift+End selects "wo2", Home clears
    // the selection at 5, and Up returns to 0. Ctrl+Shift+End selects from 0 to the end.
    t.box.setText("one\r\ntwo2");
    t.box.setSelStart(1);
    t.box.userKey(key::Down);
    EXPECT_EQ(t.box.SelStart(), 6);
    t.box.userKey(key::End, key::ShiftMask);
    EXPECT_EQ(t.box.SelText(), "wo2");
    t.box.userKey(key::Home);
    EXPECT_EQ(t.box.SelStart(), 5);
    EXPECT_EQ(t.box.SelLength(), 0);
    t.box.userKey(key::Up);
    EXPECT_EQ(t.box.SelStart(), 0);
    t.box.userKey(key::End, key::CtrlMask | key::ShiftMask);
    EXPECT_EQ(t.box.SelText(), "one\r\ntwo2");
}

TEST(TextBox, LockedBoxRefusesEditingButMovesTheCaret)
{
    Box t;
    t.box.setText("abc");
    // Typing and Backspace are refused, but End still moves the caret to 3. The only Change comes
    // from setText.
    t.box.setLocked(true);
    t.box.userType("x");
    t.box.userKey(key::End);
    t.box.userKey(key::Back);
    EXPECT_EQ(t.box.Text(), "abc");
    EXPECT_EQ(t.box.SelStart(), 3);
    EXPECT_EQ(t.changes, std::vector<std::string>{"abc"});
}

TEST(TextBox, SelectionPropertiesCountCodePoints)
{
    Box t;
    // SelStart 2 with length 3 selects "ïve". The four code point replacement leaves the caret at
    // 2 + 4 = 6. The new text is 11 code points, so 100 clamps to 11. Each of the three setters
    // rejects -1 with 380.
    t.box.setText("naïve café");
    t.box.setSelStart(2);
    t.box.setSelLength(3);
    EXPECT_EQ(t.box.SelText(), "ïve");
    t.box.setSelText("ÏVE!");
    EXPECT_EQ(t.box.Text(), "naÏVE! café");
    EXPECT_EQ(t.box.SelStart(), 6);
    t.box.setSelStart(100);
    EXPECT_EQ(t.box.SelStart(), 11);
    for (auto set : {&TextBox::setSelStart, &TextBox::setSelLength, &TextBox::setMaxLength}) {
        try {
            (t.box.*set)(-1);
            FAIL();
        } catch (const Error& e) {
            EXPECT_EQ(e.number(), 380);
        }
    }
}

TEST(TextBox, ViewEditsComeBackAsUserInput)
{
    Box t;
    // userEdit passes the view's whole text and caret back. Repeating the same text raises no
    // Change but still moves the caret to 2, and a disabled box ignores the edit.
    t.box.userEdit("typed", 5);
    t.box.userEdit("typed", 2);
    EXPECT_EQ(t.changes, std::vector<std::string>{"typed"});
    EXPECT_EQ(t.box.SelStart(), 2);
    t.box.setEnabled(false);
    t.box.userEdit("ignored", 0);
    EXPECT_EQ(t.box.Text(), "typed");
}

} // namespace
} // namespace qvkm
