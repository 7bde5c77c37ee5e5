// The form document loader: any bytes are either read or refused with a DocumentError naming
// the file; a document that is read is written back to a text that reads as the same document,
// and its form can be made in design mode (a control refusing a value is a DocumentError too).
#include "FuzzTarget.h"

#include "quorvex/base/Error.h"
#include "quorvex/forms/ControlKinds.h"
#include "quorvex/forms/FormLoader.h"
#include "quorvex/host/ControlFactory.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/host/HeadlessHost.h"

QVKM_FUZZ_TARGET(form_document)
{
    using namespace qvkm;
    static const ControlFactory factory = makeControlFactory();
    const std::string text(reinterpret_cast<const char*>(data), size);
    FormSpec spec;
    try {
        spec = FormLoader::parse(text, "fuzz.json", "/nonexistent-folder", factory);
    } catch (const DocumentError& e) {
        if (std::string(e.what()).rfind("fuzz.json: ", 0) != 0)
            fuzz::oracleFailed(std::string("a fault that does not name the file: ") + e.what());
        return 0;
    }
    const std::string written = FormDocument::toJson(spec);
    try {
        const FormSpec again = FormDocument::parse(written, "again.json", &factory);
        if (FormDocument::toJson(again) != written)
            fuzz::oracleFailed("a document written back reads as another document");
    } catch (const DocumentError& e) {
        fuzz::oracleFailed(std::string("a document written back is refused: ") + e.what());
    }
    // Making the form runs every control's reading of its properties; design mode opens no
    // database. Large documents only cost time here.
    if (spec.controls.size() <= 16) {
        HeadlessHost host;
        try {
            auto form = FormDocument::build(spec, factory, false, "fuzz.json");
        } catch (const DocumentError&) {
        }
    }
    return 0;
}
