#pragma once
// Runs qvrun in-process (runQvrun) or as the built program, over form documents and scripts
// written into a scratch folder.
#include "support/SqliteFixture.h"

#include "qvrun/Qvrun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qvkm::test {

struct RunResult {
    int code = -1;
    std::string out; // the transcript when it went to standard output
    std::string err;
};

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// qvrun in this process; args without the program name.
inline RunResult runInProcess(std::vector<std::string> args)
{
    args.insert(args.begin(), "qvrun");
    std::ostringstream out, err;
    RunResult r;
    r.code = qvrun::runQvrun(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The built program, started without a shell; its output goes to files of the folder (its
// standard output to stdoutPath when one is given, e.g. /dev/full).
inline RunResult runProgram(const ScratchDir& dir, const std::vector<std::string>& args,
                            const std::string& stdoutPath = {})
{
    const std::string outFile = stdoutPath.empty() ? dir.file("program.out") : stdoutPath;
    const std::string errFile = dir.file("program.err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{QVRUN_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    RunResult r;
    if (posix_spawn(&pid, QVRUN_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = stdoutPath.empty() ? readFile(outFile) : std::string();
    r.err = readFile(errFile);
    return r;
}

// The transcript split into its entries.
inline std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Whether the entries hold each of `wanted` (each a substring of one entry) in that order.
inline ::testing::AssertionResult inOrder(const std::string& transcript, const std::vector<std::string>& wanted)
{
    const auto entries = lines(transcript);
    std::size_t at = 0;
    for (const auto& w : wanted) {
        while (at < entries.size() && entries[at].find(w) == std::string::npos)
            ++at;
        if (at == entries.size())
            return ::testing::AssertionFailure() << "no entry containing [" << w << "] in order in:\n" << transcript;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

} // namespace qvkm::test
