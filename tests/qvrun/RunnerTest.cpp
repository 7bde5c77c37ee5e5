// qvrun over small forms: the start-up, each script command as a person's action, the
// transcript, the method calls and the failures of script lines (exit status 1).
#include "QvrunFixture.h"

using namespace qvkm::test;

namespace {

// Clients(ID, Name, DEL) with 30 rows "Name01".."Name30", a bar, a Table, a name column and
// plain controls: a button array Cmd(0..1), a text box, a check box and a label.
const char* kForm = R"J({
  "format": "qvkm-form", "version": 1, "caption": "Clients",
  "controls": [
    { "kind": "ControlBar", "name": "Bar1", "tabIndex": 0, "width": 1200, "height": 3975,
      "properties": { "CloseVisible": true } },
    { "kind": "Table", "name": "Table1", "tabIndex": 1, "left": 1500, "width": 6000, "height": 2000,
      "properties": { "ControlBar": "Bar1", "DatabaseName": "clients.db", "RecordSource": "Clients" } },
    { "kind": "ColumnEdit", "name": "ColName", "tabIndex": 2, "left": 1500, "top": 2400, "width": 3000,
      "properties": { "DataTable": "Table1", "DataField": "Name", "Browsed": true, "BrowseColWidth": 8 } },
    { "kind": "CommandButton", "name": "Cmd", "index": 0, "tabIndex": 3, "properties": { "Caption": "One" } },
    { "kind": "CommandButton", "name": "Cmd", "index": 1, "tabIndex": 4, "properties": { "Caption": "Two" } },
    { "kind": "TextBox", "name": "Note", "tabIndex": 5, "properties": { "Text": "ab" } },
    { "kind": "CheckBox", "name": "Flag", "tabIndex": 6, "properties": { "Caption": "Flag" } },
    { "kind": "Label", "name": "Title", "tabIndex": 7, "properties": { "Caption": "Clients" } }
  ],
  "orders": { "Table1": [ ["By number", "[ID]"], ["Backwards", "[Name] DESC"] ] }
})J";

// A fresh scratch folder per test holds a 30-row SQLite table and the form beside it. The form
// names its database only as "clients.db", and the missing.db test shows that name is looked up in
// this same folder, so the two file names must stay in step.
class Runner : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = dir.file("clients.db");
        // The recursive CTE counts i from 1 to 30, and printf('Name%02d', i) turns 7 into Name07,
        // so each ID equals the number in its name. For example, ID 21 is Name21, which the delete
        // test counts on. DEL stays NULL on every row.
        execSql(db, "CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(20), DEL VARCHAR(1));"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
                    "INSERT INTO Clients (ID, Name) SELECT i, printf('Name%02d', i) FROM n;");
        form = dir.file("clients.json");
        writeFile(form, kForm);
    }

    // Runs the script (lines joined) on the form; the transcript comes back in out.
    RunResult script(const std::string& text)
    {
        // Each call overwrites the same s.qvs, so every failure message starts with this path.
        // Without --transcript, the transcript goes to the in-process output stream and comes back
        // in out.
        const std::string path = dir.file("s.qvs");
        writeFile(path, text);
        return runInProcess({"--headless", "--script", path, form});
    }

    // Declared before db and form, so the folder exists when SetUp asks it for file names.
    ScratchDir dir;
    std::string db, form;
};

// A stream that takes `room` bytes and then fails, as a disk that fills up during the run.
class FillingBuffer : public std::streambuf {
public:
    // room is how many characters the stream accepts before every later write fails.
    explicit FillingBuffer(std::size_t room) : room_(room) {}
    // Holds the characters accepted so far; it never grows past room.
    std::string taken;

protected:
    // No put area is ever set, so each character reaches overflow one by one. A call with eof only
    // asks for a flush and reports success. Once taken holds room characters, returning eof makes
    // the owning ostream set badbit on the next write.
    int_type overflow(int_type c) override
    {
        if (c == traits_type::eof())
            return traits_type::not_eof(c);
        if (taken.size() >= room_)
            return traits_type::eof();
        taken += traits_type::to_char_type(c);
        return c;
    }

private:
    // Stays fixed; only taken grows.
    std::size_t room_;
};

// A transcript that lost an entry ends the run with status 3 and says where, whether it went
// to a file or to standard output; the run itself still went to its end.
TEST_F(Runner, ATranscriptThatCannotBeWrittenEndsWithStatus3)
{
    // A two-line script that clicks one button and dumps the form writes more than 200 bytes of
    // transcript, so each sink below fills up before the run ends.
    const std::string path = dir.file("s.qvs");
    writeFile(path, "click Cmd(1)\ndump\n");
    // /dev/full opens but rejects every write, so the transcript file loses its entries from the
    // first one.
    RunResult r = runInProcess({"--headless", "--script", path, "--transcript", "/dev/full", form});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("qvrun: /dev/full: the transcript could not be written in full"), std::string::npos) << r.err;

    // With room for 200 bytes, exactly 200 must be taken. The run kept writing until the stream
    // failed rather than stopping at the first entry.
    FillingBuffer filling(200);
    std::ostream out(&filling);
    std::ostringstream err;
    EXPECT_EQ(qvkm::qvrun::runQvrun({"qvrun", "--headless", "--script", path, form}, out, err), 3);
    EXPECT_EQ(filling.taken.size(), 200u);
    EXPECT_NE(err.str().find("qvrun: standard output: the transcript could not be written in full"),
              std::string::npos) << err.str();

    // Here the built program's own standard output is /dev/full. runProgram leaves r.out empty in
    // this case, so only the error text is checked.
    r = runProgram(dir, {"--headless", "--script", path, form}, "/dev/full");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("standard output: the transcript could not be written in full"), std::string::npos) << r.err;

    // A transcript file that takes everything: status 0, every entry there.
    const std::string file = dir.file("t.txt");
    // The same script with a transcript file that has room is the control case: status 0.
    r = runInProcess({"--headless", "--script", path, "--transcript", file, form});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(readFile(file).find("event Cmd(1) Click"), std::string::npos);
}

TEST_F(Runner, StartsTheFormAndOpensTheTableBeforeTheScript)
{
    // dump alone is enough, because the start-up entries come before any script line.
    const RunResult r = script("dump\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The Table opened in the first declared order; the first tab stop that can take the
    // focus has it; the bar shows the browse buttons.
    EXPECT_TRUE(inOrder(r.out, {"event Table1 TableActivated", "event Table1 TableReposition",
                                "form caption=\"Clients\" controls=8 focus=Bar1.",
                                "show Bar1.EditBtn(1) CommandButton caption=\"&Add\" visible=True",
                                "show Bar1.SortCombo ComboBox text=\"By number\"",
                                "show Table1.V_List ListBox count=", "row 0 \" Name21   \"", "show Cmd(0).CommandButton",
                                "show Note.TextBox TextBox text=\"ab\"", "show Title.Label Label caption=\"Clients\""}));
    // The list window holds ten rows; here they are Name21 to Name30, with the last record
    // selected.
    EXPECT_NE(r.out.find("row 9 \" Name30   \" selected"), std::string::npos) << r.out;
}

TEST_F(Runner, PlainControlsRaiseTheirEventsToTheTranscript)
{
    // Each command names its own control, and focus moves as a person's would. The click on Cmd(1)
    // gives it GotFocus, and typing into Note makes it lose the focus again.
    const RunResult r = script("click Cmd(1)\n"
                               "type Note cd\n"
                               "show Note\n"
                               "key Note Left+Shift\n"
                               "clear Note\n"
                               "show Note\n"
                               "click Flag\n"
                               "show Flag\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // KeyDown carries the key code and the shift state: "c" gives 67 with shift 0, and Left+Shift
    // gives 37 with shift 1. KeyPress carries the character code, 99 for "c". Each typed character
    // that changes the text raises Change.
    EXPECT_TRUE(inOrder(r.out, {"event Cmd(1) GotFocus", "event Cmd(1) Click", "event Cmd(1) LostFocus",
                                "event Note GotFocus", "event Note KeyDown(67, 0)", "event Note KeyPress(99)",
                                "event Note Change", "event Note KeyPress(100)",
                                "show Note.TextBox TextBox text=\"abcd\"", "event Note KeyDown(37, 1)",
                                "event Note KeyDown(46, 0)", "event Note Change",
                                "show Note.TextBox TextBox text=\"\"", "event Flag Click",
                                "show Flag.CheckBox CheckBox caption=\"Flag\" value=1"}));
}

TEST_F(Runner, TheListAndTheScrollBarMoveTheTable)
{
    // Clicking row 0 selects the top visible record, Name21. Home goes to the first record,
    // Name01. Scrolling the bar to 14 lands on Name15, which AbsolutePosition then reports as 14.
    // After picking the Backwards order ([Name] DESC), Home reaches Name30.
    const RunResult r = script("click Table1.V_List 0\n"
                               "show ColName.FieldText\n"
                               "key Table1.V_List Home\n"
                               "show ColName.FieldText\n"
                               "scroll Table1.S_Position 14\n"
                               "show ColName.FieldText\n"
                               "call Table1 Recordset.AbsolutePosition\n"
                               "pick Bar1.SortCombo Backwards\n"
                               "key Table1.V_List Home\n"
                               "show ColName.FieldText\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(inOrder(r.out, {"text=\"Name21\"", "text=\"Name01\"", "text=\"Name15\"",
                                "call Table1 Recordset.AbsolutePosition -> 14", "text=\"Name30\""}));
}

TEST_F(Runner, MessageBoxesRecordTheirAnswerQueuedOrDefault)
{
    // Row 0 is Name21 (ID 21), which DeleteBtn(0) marks as deleted. The queued "No" answers the
    // first removal box. The second click finds the queue empty, so the box takes its default,
    // Yes, and the marked record is erased.
    const RunResult r = script("click Table1.V_List 0\n"
                               "click Bar1.DeleteBtn(0)\n"
                               "answer No\n"
                               "click Bar1.DeleteBtn(2)\n"
                               "click Bar1.DeleteBtn(2)\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The count in the text is the number of marked records; one record was marked, so it reads
    // "all 1".
    const std::string box = "box title=\"Quorvex\" icon=Question buttons=Yes,No text=\"Do You want to remove all 1 "
                            "deleted records from Data Base?\" answer=";
    EXPECT_TRUE(inOrder(r.out, {"event Table1 ValidDelete(True)", box + "No", box + "Yes (default)"}));
    // An answer taken from the queue is written without "(default)"; only an unanswered box shows
    // that tag.
    EXPECT_EQ(r.out.find(box + "No (default)"), std::string::npos);
    EXPECT_EQ(queryText(db, "SELECT COUNT(*) FROM Clients"), "29");
    EXPECT_EQ(queryText(db, "SELECT COUNT(*) FROM Clients WHERE ID = 21"), "0");
}

TEST_F(Runner, RefusedEventsKeepTheRecordUnsavedUntilAccepted)
{
    // The refuse line arms ColName's next Validate so that it comes back with OK False. The first
    // save (EditBtn(2)) fails, and the record stays in editing. After accept, the second save
    // succeeds. The typed X is appended to the selected record, ID 30.
    const RunResult r = script("event ColName Validate refuse\n"
                               "click Bar1.EditBtn(0)\n"
                               "type ColName.FieldText X\n"
                               "click Bar1.EditBtn(2)\n"
                               "expect event ColName Validate(False)\n"
                               "event ColName Validate accept\n"
                               "click Bar1.EditBtn(2)\n"
                               "click Bar1.EditBtn(4)\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(inOrder(r.out, {"event Table1 ControlBarEdit", "event ColName Validate(False)",
                                "event ColName Validate(True)", "event Table1 ValidSave(True)",
                                "event Table1 ValidDone(True)"}));
    EXPECT_EQ(queryText(db, "SELECT Name FROM Clients WHERE ID = 30"), "Name30X");
}

TEST_F(Runner, CallsReachTheFormsMethodsAndWriteTheirErrors)
{
    // The calls run in order against the same recordset. FindFirst lands on Name07, so Fields ID
    // gives 7. Move -3 is relative, 7 - 3 = 4, so the next read gives Name04. Unquoted arguments
    // come back quoted in the transcript, for example "ID".
    const RunResult r = script("call Table1 Recordset.RecordCount\n"
                               "call Table1 Recordset.FindFirst \"Name = 'Name07'\"\n"
                               "call Table1 Recordset.NoMatch\n"
                               "call ColName DataValue\n"
                               "call Table1 Recordset.Fields ID\n"
                               "call Table1 Recordset.Move -3\n"
                               "call Table1 Recordset.Fields Name\n"
                               "call Table1 Recordset.Fields Nope\n"
                               "call Table1 RecordSource\n"
                               "call Table1 About\n"
                               "call ColName DataValue \"Z\"\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // A failed call is written as "-> error" followed by its number. The script then goes on, so
    // the run still ends with status 0.
    EXPECT_TRUE(inOrder(r.out, {"call Table1 Recordset.RecordCount -> 30",
                                "call Table1 Recordset.FindFirst \"Name = 'Name07'\" -> done",
                                "call Table1 Recordset.NoMatch -> False", "call ColName DataValue -> \"Name07\"",
                                "call Table1 Recordset.Fields \"ID\" -> 7", "call Table1 Recordset.Move \"-3\" -> done",
                                "call Table1 Recordset.Fields \"Name\" -> \"Name04\"",
                                "call Table1 Recordset.Fields \"Nope\" -> error 3265 ",
                                "call Table1 RecordSource -> \"Clients\"", "about \"Quorvex",
                                "call Table1 About -> done",
                                // A DataValue write while browsing is a configuration error.
                                "box title=\"Quorvex\" icon=Exclamation buttons=OK,Cancel", "program \"qvhelp\" \"-I\"",
                                "call ColName DataValue \"Z\" -> error 32767 "}));
    // The refused DataValue write left no row named Z.
    EXPECT_EQ(queryText(db, "SELECT COUNT(*) FROM Clients WHERE Name = 'Z'"), "0");
}

TEST_F(Runner, ClosingUnloadsTheFormAndLaterActionsFail)
{
    const RunResult r = script("click Bar1.Quit\nshow Bar1.Quit\nclick Cmd(0)\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(inOrder(r.out, {"event Table1 ValidClose(True)", "form unloaded", "show Bar1.Quit"}));
    // Nothing has the focus on an unloaded form.
    EXPECT_NE(r.out.find("form unloaded\nshow Bar1.Quit CommandButton caption=\"C&lose\" visible=True enabled=True\n"),
              std::string::npos)
        << r.out;
    // Errors read "file:line: reason"; 3 is the click on Cmd(0).
    EXPECT_EQ(r.err, dir.file("s.qvs") + ":3: the form has been unloaded\n");
}

TEST_F(Runner, AnswersAtTheTopOfTheScriptAnswerTheStartUpBoxes)
{
    // Replaces the first "clients.db" (10 characters) with "missing.db", so the Table fails to
    // find its database while the form starts.
    writeFile(form, std::string(kForm).replace(std::string(kForm).find("clients.db"), 10, "missing.db"));
    // The answer is queued before any box appears. It is used up by the start-up box, and expect
    // then checks that box's entry.
    const RunResult r = script("answer Cancel\nexpect answer=Cancel\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(inOrder(r.out, {"box title=\"Quorvex\" icon=Exclamation buttons=OK,Cancel text=\"Table1: Database '" +
                                    dir.file("missing.db") + "' not found\\n\\nClick 'OK' for more instructions\" "
                                                             "answer=Cancel"}));
    // Once the box is answered Cancel, no "program" entry is written.
    EXPECT_EQ(r.out.find("program "), std::string::npos);
}

// One script that fails, with the exact reason expected after "file:line: ".
struct LineFailure {
    const char* name;
    const char* script; // the failing line is the last one
    const char* reason;
};
// gtest prints a parameter with this, so a failing case shows its name instead of raw bytes.
void PrintTo(const LineFailure& c, std::ostream* os) { *os << c.name; }

// Built on Runner, so each case gets its own fresh database and form.
class RunnerFailures : public Runner, public ::testing::WithParamInterface<LineFailure> {};

TEST_P(RunnerFailures, StopTheScriptWithTheLineAndTheReason)
{
    const auto& c = GetParam();
    const RunResult r = script(c.script);
    EXPECT_EQ(r.code, 1);
    // The failing line is the last one, so its number is the count of script lines. For example,
    // "dump\nclick Nobody\n" splits into 2 lines, so the expected prefix is ":2: ".
    const std::string line = std::to_string(lines(c.script).size());
    EXPECT_EQ(r.err, dir.file("s.qvs") + ":" + line + ": " + c.reason + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunnerFailures,
    ::testing::Values(
        LineFailure{"UnknownControl", "dump\nclick Nobody\n", "the form has no control Nobody"},
        LineFailure{"ArrayWithoutIndex", "click Cmd\n", "Cmd is a control array: name a member, Cmd(0) say"},
        LineFailure{"IndexOutsideArray", "click Cmd(7)\n", "the form has no control Cmd(7)"},
        LineFailure{"UnknownWidget", "click Table1.List\n",
                    "Table1 has no widget List; its widgets are V_List, S_Position"},
        LineFailure{"ControlWithManyWidgets", "click Table1\n",
                    "Table1 has 2 widgets; name one of them: V_List, S_Position"},
        LineFailure{"HiddenButton", "click Bar1.EditBtn(2)\n",
                    "Bar1.EditBtn(2) is hidden: a person cannot reach it"},
        LineFailure{"RowBeyondList", "click Table1.V_List 10\n", "row 10 is beyond the 10 rows of Table1.V_List"},
        LineFailure{"MissingEntry", "pick Bar1.SortCombo Sideways\n", "Bar1.SortCombo has no entry \"Sideways\""},
        LineFailure{"PickOnList", "pick Table1.V_List Name01\n", "pick needs a combo box; Table1.V_List is a ListBox"},
        LineFailure{"LabelFocus", "focus Title\n", "Title.Label cannot take the focus"},
        LineFailure{"ClearOnButton", "clear Cmd(0)\n", "clear needs a text box or an editable combo box; "
                                                       "Cmd(0).CommandButton is a CommandButton"},
        LineFailure{"ExpectMismatch", "call Table1 Recordset.RecordCount\nexpect -> 31\n",
                    "expected the last transcript entry to contain \"-> 31\"; the last entry is: "
                    "call Table1 Recordset.RecordCount -> 30"},
        LineFailure{"UnknownMethod", "call Table1 Sort\n",
                    "Table1 (Table) has no method 'Sort'; it offers About, Refresh, AddOrder, RecordSource, "
                    "Recordset.MoveFirst, Recordset.MoveLast, Recordset.MoveNext, Recordset.MovePrevious, "
                    "Recordset.Move, Recordset.FindFirst, Recordset.FindLast, Recordset.FindNext, "
                    "Recordset.FindPrevious, Recordset.NoMatch, Recordset.RecordCount, "
                    "Recordset.AbsolutePosition, Recordset.EOF, Recordset.BOF, Recordset.Fields"},
        LineFailure{"WrongArgumentCount", "call Table1 AddOrder x\n", "Table1.AddOrder takes 2 arguments, not 1"},
        LineFailure{"NotANumber", "call Table1 Recordset.Move two\n", "ROWS must be a whole number, not 'two'"},
        LineFailure{"MethodOfPlainControl", "call Note Refresh\n", "Note (TextBox) has no method 'Refresh'"},
        LineFailure{"RefusalWithoutOK", "event Cmd Click refuse\nclick Cmd(0)\n",
                    "event Cmd Click was to be refused, but it has no OK argument"},
        LineFailure{"EventOfUnknownControl", "event Table2 ValidSave refuse\n", "the form has no control Table2"},
        LineFailure{"AnswerNotOffered", "click Table1.V_List 0\nclick Bar1.DeleteBtn(0)\nanswer Retry\n"
                                        "click Bar1.DeleteBtn(2)\n",
                    "queued answer 'Retry' is not offered by the box \"Do You want to remove all 1 deleted records "
                    "from Data Base?\""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
