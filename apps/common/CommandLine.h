#pragma once
// The command line every Quorvex program shares: --help and --version answered on standard
// output with status 0, a wrong command line said on standard error with the usage and
// status 2. Exit statuses: 0 success, 1 a failed script line (or a topic not found), 2 a bad
// command line or unusable input.
#include "quorvex/Version.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace qvkm::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// "qvrun 0.2.0 (Quorvex data controls (QVKM))"
inline std::string versionLine(const std::string& program)
{
    return program + " " + kVersion + " (" + kLibraryTitle + ")";
}

// Adds --version to app and runs parse (which calls app.parse). Returns nullopt when the
// program goes on, else the status it ends with; what was asked for or what was wrong has
// been written to out or err.
inline std::optional<int> parseCommandLine(CLI::App& app, const std::string& program, const std::string& usage,
                                           std::ostream& out, std::ostream& err,
                                           const std::function<void()>& parse)
{
    app.set_version_flag("--version", versionLine(program), "print the version and end");
    try {
        parse();
    } catch (const CLI::CallForVersion&) {
        out << versionLine(program) << "\n";
        return kExitOk;
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kExitOk;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        err << program << ": " << e.what() << "; usage: " << usage << "\n";
        return kExitUsage;
    }
    return std::nullopt;
}

} // namespace qvkm::cli
