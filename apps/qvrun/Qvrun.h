#pragma once
// The qvrun program as a function, so that tests run it in-process:
//   qvrun [--headless | --screenshot PNG] [--script FILE] [--transcript FILE] FORM.json
// Exit status: 0 when the script ran to its end; 1 when a script line failed (FILE:LINE and
// the reason on err); 2 when the command line, the form document, the script or the
// transcript file cannot be used (a message naming the file and the fault on err; no
// database has been opened then), and in a build without the window mode when --headless is
// missing. The transcript goes to --transcript FILE, or to out.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qvkm::qvrun {

// A run in a window (without --headless) or rendered to a picture (--screenshot FILE), as the
// program's command line asked for it. The window mode comes from the Qt view; qvrun_core
// itself stays free of Qt and only hands the request over.
struct WindowRequest {
    std::vector<std::string> args; // the whole command line, program name first
    std::string form;
    std::string script;
    std::string transcript;
    std::string screenshot; // "" for a window
};
using WindowMode = std::function<int(const WindowRequest&, std::ostream& out, std::ostream& err)>;

// window: how to run without --headless; empty in a build without the window mode.
int runQvrun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const WindowMode& window = {});

} // namespace qvkm::qvrun
