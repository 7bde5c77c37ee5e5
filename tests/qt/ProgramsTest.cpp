// The windowed programs as processes: qvrun --screenshot and the help viewer.
#include "QtFormFixture.h"

#include "qvhelp/HelpViewer.h"

#include <QImage>
#include <QProcess>

namespace qvkm::test {
namespace {

// code holds the exit code, or -1 when the process did not exit normally, for example after a
// crash.
struct ProcessResult {
    int code;
    std::string out, err;
};

// Waits with no time limit (-1), then reads everything the program wrote to standard output and
// standard error once it has ended.
ProcessResult run(const char* program, const QStringList& args)
{
    QProcess p;
    p.start(program, args); // no shell: the arguments go as they are
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// Runs qvrun twice, once with no script and once with a script that clicks edit button 1 and
// checks the caption of the mode label.
TEST(Qvrun, TheScreenshotModeWritesThePictureOfTheWindow)
{
    ScratchDir dir;
    makeItemsDatabase(dir.file("items.db"));
    std::ofstream(dir.file("items.json")) << kFormJson;
    std::ofstream(dir.file("add.qvs")) << "click Bar1.EditBtn(1)\nshow Bar1.ModeLabel\nexpect caption=\"Add mode\"\n";
    for (const QStringList& extra : {QStringList{}, QStringList{"--script", QString::fromStdString(dir.file("add.qvs"))}}) {
        const std::string png = dir.file("shot.png");
        // The picture from the first pass is removed, so it cannot satisfy the checks of the
        // second pass.
        std::filesystem::remove(png);
        QStringList args{"--screenshot", QString::fromStdString(png)};
        args << extra << QString::fromStdString(dir.file("items.json"));
        const ProcessResult r = run(QVRUN_PROGRAM, args);
        ASSERT_EQ(r.code, 0) << r.err;
        const QImage image(QString::fromStdString(png));
        ASSERT_FALSE(image.isNull());
        // 7200 by 4500 twips at 15 twips a pixel (1440 / 96) gives 480 by 300 pixels.
        EXPECT_EQ(image.size(), QSize(7200 / 15, 4500 / 15)); // the form's size at 96 dpi
    }
}

// The script names a button Bar1 does not have. The run must end with status 1 and write no
// picture.
TEST(Qvrun, AFailingScriptLineEndsTheScreenshotRunWithStatus1)
{
    ScratchDir dir;
    makeItemsDatabase(dir.file("items.db"));
    std::ofstream(dir.file("items.json")) << kFormJson;
    std::ofstream(dir.file("bad.qvs")) << "click Bar1.NoSuchButton\n";
    const ProcessResult r = run(QVRUN_PROGRAM, {"--screenshot", QString::fromStdString(dir.file("x.png")), "--script",
                                      QString::fromStdString(dir.file("bad.qvs")), QString::fromStdString(dir.file("items.json"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
}

// name becomes the suffix of the test's name; code and file make up the request.
struct HelpCase {
    const char* name;
    const char* code;
    const char* file;
    bool found;
    const char* expected; // in the heading (found) or the text (not found)
};

class HelpViewer : public testing::TestWithParam<HelpCase> {};

TEST_P(HelpViewer, LooksUpTheTopic)
{
    const HelpCase& c = GetParam();
    help::HelpRequest request;
    request.code = c.code;
    request.file = c.file;
    // Help files are looked up in the directory holding qvhelp, so the bare "QVKM.HLP" is found
    // beside the program.
    const help::HelpPage page = help::lookUp(request, std::filesystem::path(QVHELP_PROGRAM).parent_path().string());
    EXPECT_EQ(page.found, c.found);
    EXPECT_NE((c.found ? page.heading : page.text).find(c.expected), std::string::npos) << page.text;
}

// The last argument names each instance after its case, as in
// Qvhelp/HelpViewer.LooksUpTheTopic/ANumberedTopic.
INSTANTIATE_TEST_SUITE_P(
    Qvhelp, HelpViewer,
    testing::Values(HelpCase{"ACodeBesideTheProgram", "FIELD_NOT_FOUND", "QVKM.HLP", true, "Data Field not found"},
                    HelpCase{"ANumberedTopic", "2025", "QVKM.HLP", true, "Record source is not a table"},
                    HelpCase{"AnUnknownTopic", "NO_SUCH_TOPIC", "QVKM.HLP", false, "has no topic \"NO_SUCH_TOPIC\""},
                    HelpCase{"AMissingFile", "FIELD_NOT_FOUND", "/nonexistent/NOPE.HLP", false, "was not found"}),
    [](const testing::TestParamInfo<HelpCase>& i) { return std::string(i.param.name); });

TEST(Qvhelp, TheProgramTakesItsArgumentsOneByOne)
{
    const ProcessResult shown = run(QVHELP_PROGRAM, {"-I", "TABLE_NOT_FOUND", "-W", "DError", "QVKM.HLP", "--print"});
    EXPECT_EQ(shown.code, 0) << shown.err;
    // rfind with position 0 checks that the output begins with the heading followed by a blank
    // line.
    EXPECT_EQ(shown.out.rfind("Table not found\n\n", 0), 0u) << shown.out;
    // A code that looks like a shell command is only a code that names no topic.
    const ProcessResult odd = run(QVHELP_PROGRAM, {"-I", "X; touch /tmp/qvhelp_pwned", "QVKM.HLP", "--print"});
    EXPECT_EQ(odd.code, 1);
    EXPECT_NE(odd.err.find("has no topic"), std::string::npos) << odd.err;
    // The file's absence shows the text after the semicolon was never run as a command.
    EXPECT_FALSE(std::filesystem::exists("/tmp/qvhelp_pwned"));
}

} // namespace
} // namespace qvkm::test
