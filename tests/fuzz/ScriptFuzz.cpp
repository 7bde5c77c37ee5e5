// The qvrun script parser: any text is either read or refused with a ScriptError naming the
// line; a script that is read has only lines with a number inside the text.
#include "FuzzTarget.h"

#include "qvrun/Script.h"

#include <algorithm>

QVKM_FUZZ_TARGET(script)
{
    using namespace qvkm::qvrun;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Script s = Script::parse(text, "fuzz.qvs");
        const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
        for (const ScriptLine& l : s.lines())
            if (l.number < 1 || l.number > lines)
                qvkm::fuzz::oracleFailed("a line number outside the script: " + std::to_string(l.number));
    } catch (const ScriptError& e) {
        if (std::string(e.what()).rfind("fuzz.qvs:", 0) != 0)
            qvkm::fuzz::oracleFailed(std::string("a fault that does not name the script: ") + e.what());
    }
    return 0;
}
