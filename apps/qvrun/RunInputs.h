#pragma once
// What every run of qvrun reads before it makes the form, headless, in a window or for a
// screenshot: the form document (checked, paths resolved), the script, and the transcript's
// file. Everything that can be refused is read here, so that nothing is opened before.
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/FormDocument.h"
#include "qvrun/Script.h"

#include <fstream>
#include <optional>
#include <ostream>
#include <string>

namespace qvkm::qvrun {

struct RunInputs {
    ControlFactory factory;
    FormSpec spec;
    std::optional<Script> script; // none without --script
    std::ofstream transcriptFile; // open when --transcript named a file

    // Reads the document `form` and the script (when named) and opens the transcript file
    // (when named). False when one of them is refused, the reason written to err: the run ends
    // with exit status 2.
    bool read(const std::string& form, const std::string& scriptFile, const std::string& transcript,
              std::ostream& err);
    // Where the transcript goes: the file, or `fallback` when none was named.
    std::ostream* transcriptSink(std::ostream* fallback) { return transcriptFile.is_open() ? &transcriptFile : fallback; }
    // Ends the run's transcript: closes the file (or flushes `fallback`, when given and the
    // transcript went there) and gives the run's status, or 3 when an entry could not be
    // written (a full disk, a closed pipe), the reason on err: a transcript with entries
    // missing is never passed off as the record of the run. `name` is the --transcript file.
    int endTranscript(int status, std::ostream* fallback, const std::string& name, std::ostream& err);
};

} // namespace qvkm::qvrun
