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
        transcriptFile.open(transcript, std::ios::binary | std::ios::trunc);
        if (!transcriptFile) {
            err << "qvrun: " << transcript << ": cannot be written\n";
            return false;
        }
    }
    return true;
}

} // namespace qvkm::qvrun
