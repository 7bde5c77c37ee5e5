/*
 * Reads and checks a run's inputs, and later settles the transcript. read loads the form through a
 * fresh control factory, loads the script when one is named, and opens the transcript file. Each
 * refusal is reported on err as false. endTranscript closes the file or flushes the fallback
 * stream and reports a lost write.
 */
#include "qvrun/RunInputs.h"

#include "quorvex/forms/ControlKinds.h"
#include "quorvex/forms/FormLoader.h"

namespace qvkm::qvrun {

bool RunInputs::read(const std::string& form, const std::string& scriptFile, const std::string& transcript,
                     std::ostream& err)
{
    factory = makeControlFactory();
    try {
        spec = FormLoader::load(form, factory);
        if (!scriptFile.empty())
            script = Script::load(scriptFile);
    } catch (const DocumentError& e) {
        err << "qvrun: " << e.what() << "\n";
        return false;
    } catch (const ScriptError& e) {
        err << "qvrun: " << e.what() << "\n";
        return false;
    }
    if (!transcript.empty()) {
        // trunc empties an existing file, so an older transcript never survives past the new one's
        // end.
        transcriptFile.open(transcript, std::ios::binary | std::ios::trunc);
        if (!transcriptFile) {
            err << "qvrun: " << transcript << ": cannot be written\n";
            return false;
        }
    }
    return true;
}

int RunInputs::endTranscript(int status, std::ostream* fallback, const std::string& name, std::ostream& err)
{
    bool lost = false;
    if (transcriptFile.is_open()) {
        transcriptFile.close(); // keeps a failure of an earlier write, adds one of its own
        lost = transcriptFile.fail();
    } else if (fallback) {
        // The negation tests the stream's failure bits after flushing, so an earlier failed write
        // to the fallback also counts as lost.
        lost = !fallback->flush();
    }
    if (!lost)
        return status;
    err << "qvrun: " << (name.empty() ? std::string("standard output") : name)
        << ": the transcript could not be written in full\n";
    return 3;
}

} // namespace qvkm::qvrun
