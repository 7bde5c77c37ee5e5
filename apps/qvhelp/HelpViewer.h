#pragma once
// The qvhelp program as a function:
//   qvhelp -I CODE [-W WINDOW] FILE [--print]
// shows the topic CODE of the help topics file FILE (found as given, beside the program or in
// the current folder) in a small window, or prints it with --print. A missing file or topic is
// said plainly, in the window and on err. Exit status: 0 shown, 1 file or topic missing, 2 a
// wrong command line.
#include <ostream>
#include <string>
#include <vector>

namespace qvkm::help {

struct HelpRequest {
    std::string code;
    std::string window = "DError";
    std::string file = "QVKM.HLP";
    bool print = false;
};

// What the viewer shows: the window title and the text (the topic, or why there is none).
struct HelpPage {
    bool found = false;
    std::string title;
    std::string heading;
    std::string text;
};

HelpPage lookUp(const HelpRequest& request, const std::string& programFolder);

// Runs the program; args[0] is the program's name. Needs no QApplication for --print.
int runQvhelp(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace qvkm::help
