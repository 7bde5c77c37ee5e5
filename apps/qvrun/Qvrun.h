#pragma once
// The qvrun program as a function, so that tests run it in-process:
//   qvrun [--headless] [--script FILE] [--transcript FILE] FORM.json
// Exit status: 0 when the script ran to its end; 1 when a script line failed (FILE:LINE and
// the reason on err); 2 when the command line, the form document, the script or the
// transcript file cannot be used (a message naming the file and the fault on err; no
// database has been opened then), and in a build without the window mode when --headless is
// missing. The transcript goes to --transcript FILE, or to out.
#include <ostream>
#include <string>
#include <vector>

namespace qvkm::qvrun {

int runQvrun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace qvkm::qvrun
