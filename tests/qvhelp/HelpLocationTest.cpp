// Where the help viewer reads its topics: beside the programs, or the file its command line
// names with a folder; a file of the same name in the current folder is never read.
#include "qvhelp/HelpTopics.h"
#include "support/SqliteFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvkm;
namespace fs = std::filesystem;

namespace {

class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& p) : old_(fs::current_path()) { fs::current_path(p); }
    ~CurrentFolder() { fs::current_path(old_); }

private:
    fs::path old_;
};

void write(const fs::path& p) { std::ofstream(p) << "# topics\n"; }

TEST(HelpLocation, ABareNameIsTheFileBesideTheProgramsNeverTheCurrentFolder)
{
    test::ScratchDir dir;
    const fs::path programs = dir.file("bin"), elsewhere = dir.file("work"), empty = dir.file("empty");
    for (const auto& p : {programs, elsewhere, empty})
        fs::create_directories(p);
    write(programs / "QVKM.HLP");
    write(elsewhere / "QVKM.HLP");
    CurrentFolder cd(elsewhere);

    std::vector<std::string> searched;
    EXPECT_EQ(help::HelpTopics::locate("QVKM.HLP", programs.string(), &searched), (programs / "QVKM.HLP").string());
    EXPECT_EQ(searched, (std::vector<std::string>{(programs / "QVKM.HLP").string()}));
    // Not beside the programs: not found, although the current folder holds one.
    EXPECT_EQ(help::HelpTopics::locate("QVKM.HLP", empty.string()), std::nullopt);
    EXPECT_EQ(help::HelpTopics::locate("QVKM.HLP", ""), std::nullopt);
    // Named with a folder, the file is the one the caller chose, the current folder included.
    EXPECT_EQ(help::HelpTopics::locate("./QVKM.HLP", empty.string()), "./QVKM.HLP");
    EXPECT_EQ(help::HelpTopics::locate((elsewhere / "QVKM.HLP").string(), programs.string()),
              (elsewhere / "QVKM.HLP").string());
    EXPECT_EQ(help::HelpTopics::locate("/nonexistent/QVKM.HLP", programs.string()), std::nullopt);
}

} // namespace
