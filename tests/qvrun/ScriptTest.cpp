/*
 * Tests two things: Script turning script text into numbered ScriptLine records, and Transcript
 * writing entries. Script::parse skips blank and comment lines but keeps physical line numbers. It
 * splits each line into a command, a target (control and widget, each with an optional index), and
 * a value, text, call arguments or key fields. A bad line throws ScriptError, and its message
 * starts with "file:line: ". Transcript::quote and value set how text and values look in the
 * transcript. A Transcript given a sink writes each entry there and keeps only the last one; one
 * without a sink keeps them all.
 */
#include "qvrun/Script.h"
#include "quorvex/forms/Transcript.h"

#include "quorvex/host/Keys.h"

#include <gtest/gtest.h>

using namespace qvkm;
using namespace qvkm::qvrun;

namespace {

// Parses a single line and expects exactly one record. If parsing yields none, it returns a
// default ScriptLine, so the field checks that follow fail instead of reading past an empty
// vector.
ScriptLine one(const std::string& line)
{
    const Script s = Script::parse(line + "\n", "t.qvs");
    EXPECT_EQ(s.lines().size(), 1u) << line;
    return s.lines().empty() ? ScriptLine{} : s.lines().front();
}

TEST(Script, SkipsBlankAndCommentLinesAndNumbersTheRest)
{
    const Script s = Script::parse("# heading\n\n   \n  # indented comment\r\ndump\r\n\nwait 100", "t.qvs");
    ASSERT_EQ(s.lines().size(), 2u);
    EXPECT_EQ(s.lines()[0].number, 5);
    EXPECT_EQ(s.lines()[0].command, Command::Dump);
    EXPECT_EQ(s.lines()[1].number, 7);
    EXPECT_EQ(s.lines()[1].value, 100);
}

// Expected parse of one target line. An index of -1 means the line gave none.
struct TargetCase {
    const char* line;
    const char* control;
    int controlIndex;
    const char* widget;
    int widgetIndex;
    // The row is stored in value, and hasValue must be true exactly when a row was given.
    long row; // -1: none
};

class ScriptTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(ScriptTargets, ReadTheControlTheWidgetTheirIndexesAndTheRow)
{
    const auto& c = GetParam();
    const ScriptLine l = one(c.line);
    EXPECT_EQ(l.target.control, c.control);
    EXPECT_EQ(l.target.controlIndex, c.controlIndex);
    EXPECT_EQ(l.target.widget, c.widget);
    EXPECT_EQ(l.target.widgetIndex, c.widgetIndex);
    EXPECT_EQ(l.hasValue, c.row >= 0);
    if (c.row >= 0) {
        EXPECT_EQ(l.value, c.row);
    }
}

// An index can follow the control, the widget or both, as in Grid(2).Cell(14). A trailing number
// after the target is the row. Extra blanks before the target are accepted.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptTargets,
    ::testing::Values(TargetCase{"click Bar1.EditBtn(1)", "Bar1", -1, "EditBtn", 1, -1},
                      TargetCase{"click Table1.V_List 12", "Table1", -1, "V_List", -1, 12},
                      TargetCase{"dblclick Cmd(3)", "Cmd", 3, "", -1, -1},
                      TargetCase{"focus Grid(2).Cell(14)", "Grid", 2, "Cell", 14, -1},
                      TargetCase{"show  Title.FieldText", "Title", -1, "FieldText", -1, -1}));

TEST(Script, TypedTextIsTheRestOfTheLineAfterOneBlank)
{
    // Only the one blank after the target is a separator. A second blank and trailing blanks
    // belong to the text, which is how " & Waltz " keeps both its spaces. expect has no target, so
    // its text starts right after the command.
    EXPECT_EQ(one("type ColName.FieldText  & Waltz ").text, " & Waltz ");
    EXPECT_EQ(one("pick Bar1.SortCombo By name").text, "By name");
    EXPECT_EQ(one("expect row 9 \" 25   Opera").text, "row 9 \" 25   Opera");
}

TEST(Script, CallArgumentsMayBeQuoted)
{
    // The method goes to text and its arguments to args. Inside quotes, a blank stays in the
    // argument, and a backslash escapes a quote or a backslash, so the second argument ends in a
    // quote mark, an x, a quote and one backslash.
    const ScriptLine l = one(R"(call Table1 AddOrder "By name" "[Name] & \"x\\" plain)");
    EXPECT_EQ(l.target.control, "Table1");
    EXPECT_EQ(l.text, "AddOrder");
    EXPECT_EQ(l.args, (std::vector<std::string>{"By name", "[Name] & \"x\\", "plain"}));
    EXPECT_TRUE(one("call Table1 Refresh").args.empty());
}

struct KeyCase {
    const char* word;
    int code;
    int shift;
    bool character;
};

class ScriptKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ScriptKeys, ReadNamesCharactersAndModifiers)
{
    const auto& c = GetParam();
    const ScriptLine l = one(std::string("key Table1.V_List ") + c.word);
    EXPECT_EQ(l.keyCode, c.code);
    EXPECT_EQ(l.shift, c.shift);
    EXPECT_EQ(l.keyIsCharacter, c.character);
}

// Key names ignore case ("pagedown"). F12 is F1 + 11. Modifiers after "+" OR together into shift.
// A single character is read as a character with its code; "+" alone is the plus sign, and in
// "++Ctrl" the first "+" is the key. "é" is read from UTF-8 as code 0xE9.
INSTANTIATE_TEST_SUITE_P(
    Words, ScriptKeys,
    ::testing::Values(KeyCase{"Enter", key::Return, 0, false}, KeyCase{"pagedown", key::PageDown, 0, false},
                      KeyCase{"F12", key::F1 + 11, 0, false}, KeyCase{"Tab+Shift", key::Tab, key::ShiftMask, false},
                      KeyCase{"Down+Alt+Ctrl", key::Down, key::AltMask | key::CtrlMask, false},
                      KeyCase{"a", 'a', 0, true}, KeyCase{"+", '+', 0, true},
                      KeyCase{"++Ctrl", '+', key::CtrlMask, true}, KeyCase{"é", 0xE9, 0, true}));

TEST(Script, EventAnswerAndWaitLines)
{
    const ScriptLine refuse = one("event Table1 ValidSave refuse");
    EXPECT_EQ(refuse.target.control, "Table1");
    EXPECT_EQ(refuse.text, "ValidSave");
    EXPECT_TRUE(refuse.refuse);
    EXPECT_FALSE(one("event Table1 ValidSave accept").refuse);
    // Answer words ignore case and are stored as a number in value.
    EXPECT_EQ(one("answer no").value, 7);
    EXPECT_EQ(one("scroll Table1.S_Position -5").value, -5);
}

struct FaultCase {
    const char* line;
    const char* fault;
};

class ScriptFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ScriptFaults, AreRefusedWithFileLineAndReason)
{
    const auto& c = GetParam();
    try {
        (void)Script::parse(std::string("dump\n# comment\n") + c.line + "\n", "s.qvs");
        FAIL() << "accepted: " << c.line;
    } catch (const ScriptError& e) {
        const std::string what = e.what();
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ(what.rfind("s.qvs:3: ", 0), 0u) << what;
        EXPECT_NE(what.find(c.fault), std::string::npos) << what;
    }
}

// Commands are case-sensitive ("Click" is refused) while key names are not. Scroll values must fit
// between -32768 and 32767. An event line names an array by its name alone, without an index. The
// last two cases feed a raw control byte and a broken UTF-8 sequence.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptFaults,
    ::testing::Values(FaultCase{"press Bar1.Quit", "unknown command 'press'"},
                      FaultCase{"Click Bar1.Quit", "unknown command 'Click'"},
                      FaultCase{"click", "click needs a target"},
                      FaultCase{"click Bar1..Quit", "is not a target"},
                      FaultCase{"click Bar1.EditBtn(x)", "an index must be a whole number"},
                      FaultCase{"click Bar1.EditBtn(1", "no closing parenthesis"},
                      FaultCase{"click Table1.V_List -1", "the row must be a whole number"},
                      FaultCase{"click Table1.V_List 1 2", "unexpected '2'"},
                      FaultCase{"type ColName.FieldText", "type needs a text"},
                      FaultCase{"key Table1.V_List Enterr", "unknown key 'Enterr'"},
                      FaultCase{"key Table1.V_List Up+Meta", "unknown modifier '+Meta'"},
                      FaultCase{"key Table1.V_List Up+Shift+Shift", "given twice"},
                      FaultCase{"scroll Table1.S_Position 40000", "from -32768 to 32767"},
                      FaultCase{"answer Maybe", "unknown answer 'Maybe'"},
                      FaultCase{"wait soon", "the wait in milliseconds"},
                      FaultCase{"dump Table1", "unexpected 'Table1'"},
                      FaultCase{"call Table1", "needs a method"},
                      FaultCase{"call Table1.V_List Refresh", "names a widget"},
                      FaultCase{"call Table1 AddOrder \"By name", "no closing quote"},
                      FaultCase{"event Table1 ValidSave", "refuse or accept"},
                      FaultCase{"event Cmd(1) Click refuse", "by its name alone"},
                      FaultCase{"expect", "expect needs a text"},
                      FaultCase{"type X.Y a\x01", "control character"},
                      FaultCase{"type X.Y \xC3(", "not valid UTF-8"}));

TEST(Script, AMissingFileIsNamed)
{
    try {
        (void)Script::load("/nonexistent/tour.qvs");
        FAIL();
    } catch (const ScriptError& e) {
        // A file that cannot be opened is reported by path alone, since there is no line to name.
        EXPECT_STREQ(e.what(), "/nonexistent/tour.qvs: cannot be opened");
    }
}

TEST(Transcript, QuotesTextSoThatEveryEntryIsOneLine)
{
    // quote wraps the text in quotes and escapes quotes, backslashes, newline and tab. Other
    // control bytes become \x followed by two hex digits, and non-ASCII characters pass through
    // unchanged.
    EXPECT_EQ(Transcript::quote("a \"b\" \\ c\nd\te\x01 é"), R"("a \"b\" \\ c\nd\te\x01 é")");
    std::ostringstream sink;
    Transcript t(&sink);
    // add escapes the newline without adding quotes, so one entry is always one output line, and
    // last returns it escaped.
    t.add("first\nsecond");
    EXPECT_EQ(sink.str(), "first\\nsecond\n");
    EXPECT_EQ(t.last(), "first\\nsecond");
}

TEST(Transcript, StreamsToItsSinkAndKeepsOnlyTheLastEntry)
{
    std::ostringstream sink;
    Transcript streamed(&sink);
    Transcript kept;
    for (int i = 0; i < 1000; ++i) {
        streamed.add("entry " + std::to_string(i));
        kept.add("entry " + std::to_string(i));
    }
    // With a sink, entries are written rather than stored. size still counts all 1000, and last
    // still holds entry 999.
    EXPECT_TRUE(streamed.entries().empty()) << "written, not kept";
    EXPECT_EQ(streamed.size(), 1000u);
    EXPECT_EQ(streamed.last(), "entry 999");
    EXPECT_EQ(sink.str().substr(0, 16), "entry 0\nentry 1\n");
    ASSERT_EQ(kept.entries().size(), 1000u);
    EXPECT_EQ(kept.entries()[10], "entry 10");
    EXPECT_EQ(kept.last(), "entry 999");
}

TEST(Transcript, WritesValuesByKind)
{
    // Each Variant kind has its own form: booleans as True or False, a null as Null, a default
    // Variant as Empty, numbers bare, and strings quoted.
    EXPECT_EQ(Transcript::value(Variant(true)), "True");
    EXPECT_EQ(Transcript::value(Variant(false)), "False");
    EXPECT_EQ(Transcript::value(Variant::null()), "Null");
    EXPECT_EQ(Transcript::value(Variant()), "Empty");
    EXPECT_EQ(Transcript::value(Variant(2.5)), "2.5");
    EXPECT_EQ(Transcript::value(Variant(-7)), "-7");
    EXPECT_EQ(Transcript::value(Variant("x")), "\"x\"");
}

} // namespace
