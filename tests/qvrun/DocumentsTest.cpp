// What qvrun refuses before it opens anything (exit status 2), and how a document's relative
// database names resolve.
#include "QvrunFixture.h"

#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/forms/ControlKinds.h"
#include "quorvex/forms/FormLoader.h"

using namespace qvkm;
using namespace qvkm::test;

namespace {

// A valid form with a ControlBar, a Table bound to it and one column. The refusal cases are built
// by editing this text with replaced().
const char* kGood = R"J({
  "format": "qvkm-form", "version": 1,
  "controls": [
    { "kind": "ControlBar", "name": "Bar1" },
    { "kind": "Table", "name": "Table1",
      "properties": { "ControlBar": "Bar1", "DatabaseName": "clients.db", "RecordSource": "Clients" } },
    { "kind": "ColumnEdit", "name": "ColName",
      "properties": { "DataTable": "Table1", "DataField": "Name", "Browsed": true, "BrowseColWidth": 8 } }
  ]
})J";

// Only the first occurrence is replaced. If from is absent, find gives npos and
// std::string::replace throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

struct Refusal {
    const char* name;
    // An empty document leaves no file, which is the MissingDocument case.
    std::string document;                 // "" : no document written
    std::string script;                   // "" : no --script
    std::vector<std::string> extraArgs;   // before the document
    std::string message;                  // with {dir} for the scratch folder
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class Refusals : public ::testing::TestWithParam<Refusal> {};

// The database is the one kGood's relative DatabaseName resolves to, since the form lies in the
// same folder. Its bytes are kept so the test can show that a refusal never writes to it.
TEST_P(Refusals, EndWithStatus2AMessageNamingTheFileAndAnUntouchedDatabase)
{
    const auto& c = GetParam();
    ScratchDir dir;
    const std::string db = dir.file("clients.db");
    execSql(db, "CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(20), DEL VARCHAR(1));"
                "INSERT INTO Clients (Name) VALUES ('Ann'), ('Bob');");
    const std::string before = readFile(db);
    const std::string form = dir.file("form.json");
    // The path is passed to qvrun even when no file was written there.
    if (!c.document.empty())
        writeFile(form, c.document);
    // The arguments go in this order: --headless, then --script and its file, then the case's
    // extras, with the document always last.
    std::vector<std::string> args{"--headless"};
    if (!c.script.empty()) {
        writeFile(dir.file("s.qvs"), c.script);
        args.insert(args.end(), {"--script", dir.file("s.qvs")});
    }
    args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
    args.push_back(form);

    // qvrun runs inside the test process, and its status, stdout and stderr are captured.
    const RunResult r = runInProcess(args);
    EXPECT_EQ(r.code, 2);
    std::string message = c.message;
    // Every {dir} is replaced in turn, each search starting again from the beginning of the
    // message.
    for (auto at = message.find("{dir}"); at != std::string::npos; at = message.find("{dir}"))
        message.replace(at, 5, dir.file(""));
    // The whole message (only the start of the JSON parser's own wording), on one line.
    EXPECT_EQ(r.err.substr(0, message.size()), message) << r.err;
    // The first newline must be the last character, so the message is one line ending in a
    // newline.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.out, "");
    // The database bytes are unchanged, and no write-ahead log file was left beside it.
    EXPECT_EQ(readFile(db), before);
    EXPECT_FALSE(std::filesystem::exists(db + "-wal"));
}

// UnknownKind, OrdersOfNoTable and PropertyRefused edit kGood. For example, "BrowseColWidth":
// "wide" makes controls[2] be refused with error 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        Refusal{"MissingDocument", "", "", {}, "qvrun: {dir}form.json: cannot be opened"},
        Refusal{"NotJson", "{ \"format\": ", "", {}, "qvrun: {dir}form.json: not valid JSON ("},
        Refusal{"FormatNotText", "{\"format\": 5}", "", {},
                "qvrun: {dir}form.json: format: \"qvkm-form\" is expected"},
        Refusal{"NumberBeyondDouble", "{\"format\": \"qvkm-form\", \"version\": 1, \"width\": 1e999}", "", {},
                "qvrun: {dir}form.json: not valid JSON ("},
        Refusal{"UnknownKind", replaced(kGood, "\"ColumnEdit\"", "\"ColumnEdt\""), "", {},
                "qvrun: {dir}form.json: controls[2]: unknown control kind 'ColumnEdt'"},
        Refusal{"OrdersOfNoTable", replaced(kGood, "\n}", ", \"orders\": { \"Table2\": [[\"By name\", \"[Name]\"]] }\n}"),
                "", {}, "qvrun: {dir}form.json: orders.Table2: the form has no Table named Table2"},
        Refusal{"PropertyRefused", replaced(kGood, "\"BrowseColWidth\": 8", "\"BrowseColWidth\": \"wide\""), "", {},
                "qvrun: {dir}form.json: controls[2] (ColName): its properties were refused: error 13: Type mismatch"},
        Refusal{"ScriptFault", kGood, "dump\npress Bar1.Quit\n", {},
                "qvrun: {dir}s.qvs:2: unknown command 'press': use click, dblclick, focus, type, clear, key, pick, "
                "scroll, answer, wait, show, dump, call, event or expect"},
        Refusal{"MissingScript", kGood, "", {"--script", "/nonexistent/s.qvs"},
                "qvrun: /nonexistent/s.qvs: cannot be opened"},
        Refusal{"TranscriptNotWritable", kGood, "", {"--transcript", "/nonexistent/t.txt"},
                "qvrun: /nonexistent/t.txt: cannot be written"},
        Refusal{"UnknownOption", kGood, "", {"--fast"},
                "qvrun: The following argument was not expected: --fast; "
                "usage: qvrun [--headless] [--script FILE] [--transcript FILE] [--screenshot FILE] FORM.json"}),
    [](const auto& info) { return std::string(info.param.name); });

// A valid document with no --headless still ends with status 2, with this exact one-line message.
TEST(Refusals, WithoutHeadlessTheWindowModeIsNotOffered)
{
    ScratchDir dir;
    writeFile(dir.file("form.json"), kGood);
    const RunResult r = runInProcess({dir.file("form.json")});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qvrun: the window mode is not available in this build (it comes with the Qt view); run the "
                     "form with --headless\n");
}

struct PathCase {
    const char* kind;
    const char* key;
    // Text put before the key inside "properties"; it must end with ", " when it is not empty.
    const char* extra; // further properties
    const char* value;
    const char* resolved;
};

class RelativeNames : public ::testing::TestWithParam<PathCase> {};

TEST_P(RelativeNames, ResolveAgainstTheDocumentsFolder)
{
    const auto& c = GetParam();
    // A document with one control, C1, holding the extra properties followed by the key under
    // test.
    const std::string doc = std::string(R"({ "format": "qvkm-form", "version": 1, "controls": [ { "kind": ")") +
                            c.kind + R"(", "name": "C1", "properties": { )" + c.extra + "\"" + c.key + "\": \"" +
                            c.value + "\" } } ] }";
    // The text is parsed directly with "/data/forms" as the document's folder, so no file is read
    // and the folder need not exist.
    const FormSpec spec = FormLoader::parse(doc, "f.json", "/data/forms", makeControlFactory());
    // Relative database names are joined to the folder and normalised ("../db/genres.db" becomes
    // "/data/db/genres.db"). Absolute names are kept. An ODBC Connect leaves the name as it is.
    // DataField is not a path, so "a/b" stays "a/b".
    EXPECT_EQ(spec.controls.at(0).properties.ReadProperty(c.key).toString(), c.resolved);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelativeNames,
    ::testing::Values(PathCase{"Table", "DatabaseName", "", "genres.db", "/data/forms/genres.db"},
                      PathCase{"Table", "DatabaseName", "", "../db/genres.db", "/data/db/genres.db"},
                      PathCase{"Table", "DatabaseName", "", "/srv/genres.db", "/srv/genres.db"},
                      PathCase{"Table", "DatabaseName", "\"Connect\": \"Access\", ", "g.db", "/data/forms/g.db"},
                      PathCase{"Table", "DatabaseName", "\"Connect\": \"ODBC;DSN=shop\", ", "shop", "shop"},
                      // One rule for "is this ODBC": a blank before the label, the bare label
                      // and a blank before the ';' are ODBC; a longer label is another format.
                      PathCase{"Table", "DatabaseName", "\"Connect\": \" ODBC;DSN=shop\", ", "shop", "shop"},
                      PathCase{"Table", "DatabaseName", "\"Connect\": \"ODBC\", ", "shop", "shop"},
                      PathCase{"Table", "DatabaseName", "\"Connect\": \"ODBC ;DSN=shop\", ", "shop", "shop"},
                      PathCase{"Table", "DatabaseName", "\"Connect\": \"ODBCX;DSN=shop\", ", "shop",
                               "/data/forms/shop"},
                      PathCase{"ColumnCode", "DirDataBase", "", "dir.db", "/data/forms/dir.db"},
                      PathCase{"ColumnSelect", "DirDataBase", "", "dir.db", "/data/forms/dir.db"},
                      PathCase{"ColumnEdit", "DataField", "", "a/b", "a/b"}));

// Each kind named in the list must be known to the factory, and create must return an object whose
// kind() is the same name.
TEST(FormLoader, TheFactoryKnowsEveryKindADocumentMayName)
{
    HeadlessHost host;
    const ControlFactory f = makeControlFactory();
    for (const char* kind : {"Table", "ControlBar", "ColumnEdit", "ColumnNoEdit", "ColumnAutoID", "ColumnSelect",
                             "ColumnCode", "CommandButton", "Label", "TextBox", "CheckBox"}) {
        ASSERT_TRUE(f.knows(kind)) << kind;
        EXPECT_EQ(f.create(kind)->kind(), kind);
    }
}

} // namespace
