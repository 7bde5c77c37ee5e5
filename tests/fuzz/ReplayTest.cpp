// Every fuzz target replays its seed corpus and the crashers found so far, so that whatever a
// campaign once found stays found by the ordinary test run.
#include "FuzzTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gathers a target's inputs from its corpus and crashers folders under QVKM_FUZZ_DIR, skipping a
// missing folder and files whose names start with '.'.
std::vector<fs::path> inputsOf(const std::string& target)
{
    std::vector<fs::path> files;
    for (const char* kind : {"corpus", "crashers"}) {
        const fs::path dir = fs::path(QVKM_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
                files.push_back(entry.path());
    }
    // Sorting gives a fixed replay order, since directory iteration order is unspecified.
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const fs::path& p)
{
    // Read in binary so that bytes such as '\r' or NUL reach the target unchanged.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Replay : public testing::TestWithParam<qvkm::fuzz::Target> {};

TEST_P(Replay, EveryCorpusAndCrasherInputIsHandled)
{
    const auto& target = GetParam();
    const auto files = inputsOf(target.name);
    // Fails a target with no inputs, so it cannot pass by replaying nothing.
    ASSERT_FALSE(files.empty()) << "no seed corpus for " << target.name;
    for (const auto& file : files) {
        const std::string data = contents(file);
        try {
            // The return value is ignored; oracle failures and other escaping std::exceptions are
            // each reported with their file, and the loop goes on.
            target.run(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        } catch (const qvkm::fuzz::OracleFailure& e) {
            ADD_FAILURE() << file << ": " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << file << ": escaped: " << e.what();
        }
    }
}

// One test for each registered target, named after that target.
INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, testing::ValuesIn(qvkm::fuzz::targets()),
                         [](const testing::TestParamInfo<qvkm::fuzz::Target>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
