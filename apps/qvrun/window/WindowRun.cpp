/*
 * Runs qvrun's window mode. runWindow refuses unsupported requests, chooses a display, reads the
 * inputs and creates the transcript and the QApplication. It then either renders a picture after a
 * headless scripted run, or shows the form in a live Qt window until the form unloads or the
 * window closes. Either way, the transcript is ended with the resulting status.
 */
#include "qvrun/window/WindowRun.h"

#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/qt/FormView.h"
#include "quorvex/qt/FormWindow.h"
#include "quorvex/qt/QtHost.h"
#include "quorvex/forms/ControlKinds.h"
#include "quorvex/forms/FormLoader.h"
#include "qvrun/HeadlessRun.h"
#include "qvrun/RunInputs.h"
#include "qvrun/Script.h"
#include "qvrun/ScriptRunner.h"
#include "quorvex/forms/Transcript.h"

#include <ostream>

#include <QApplication>
#include <QPixmap>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace qvkm::qvrun {

namespace {

// True only when the variable is set and not empty.
bool set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

// QApplication keeps references to argc and argv for its whole life.
struct QtArguments {
    // argv points into strings' buffers, so strings must not change afterwards. An empty list gets
    // a program name: {} gives argc 1 and argv {"qvrun", nullptr}.
    explicit QtArguments(const std::vector<std::string>& args) : strings(args)
    {
        if (strings.empty())
            strings.push_back("qvrun");
        for (auto& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(strings.size());
    }
    std::vector<std::string> strings;
    std::vector<char*> argv;
    int argc = 0;
};

int screenshot(const WindowRequest& r, const FormSpec& spec, const ControlFactory& factory,
               const std::optional<Script>& script, Transcript& transcript, std::ostream& err)
{
    HeadlessRun run(transcript);
    // A non-zero status from loading, start-up or the script is returned before any window is
    // made.
    if (const int status = ScriptRunner::loadStartAndRun(run, spec, r.form, factory, script, r.script, err))
        return status;
    qt::FormWindow window(run.form());
    window.show();
    if (!window.savePicture(r.screenshot)) {
        err << "qvrun: " << r.screenshot << ": cannot be written\n";
        return 2;
    }
    return 0;
}

int windowed(const WindowRequest& r, const FormSpec& spec, const ControlFactory& factory, Transcript& transcript,
             std::ostream& err)
{
    // The host is declared before the form, so it is destroyed after it.
    qt::QtHost host;
    std::unique_ptr<Form> form;
    try {
        form = FormLoader::build(spec, r.form, factory);
    } catch (const DocumentError& e) {
        err << "qvrun: " << e.what() << "\n";
        return 2;
    }
    FormLoader::applyOrders(*form, spec, transcript);
    {
        qt::FormWindow window(*form);
        // The dialog parent is cleared before the window is destroyed at the end of the block.
        host.setDialogParent(&window);
        window.show();
        window.view().run([&] { form->show(); });
        // When the start-up already unloaded the form, the event loop is never entered.
        if (!form->unloaded())
            QApplication::exec();
        host.setDialogParent(nullptr);
    }
    form.reset(); // before the host: its timers tell the host they go away
    return 0;
}

} // namespace

bool displayAvailable() { return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"); }

int runWindow(const WindowRequest& r, std::ostream&, std::ostream& err)
{
    if (r.screenshot.empty() && !r.script.empty()) {
        err << "qvrun: --script drives a form with --headless or --screenshot, not in a window\n";
        return 2;
    }
    if (!displayAvailable()) {
        if (r.screenshot.empty()) {
            err << "qvrun: no display to open a window on ($DISPLAY and $WAYLAND_DISPLAY are empty); run the form "
                   "with --headless, or render it with --screenshot FILE\n";
            return 2;
        }
        // Only a screenshot may fall back to offscreen rendering. This must happen before the
        // QApplication is built, since Qt picks its platform then.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    RunInputs in;
    if (!in.read(r.form, r.script, r.transcript, err))
        return 2;
    // Without --transcript a window's entries go nowhere: a null stream keeps none in memory
    // however long the person works.
    std::ostream discard(nullptr);
    Transcript transcript(in.transcriptSink(&discard));

    QtArguments args(r.args);
    // args is declared before app, so the arguments outlive it.
    QApplication app(args.argc, args.argv.data());
    const int status = !r.screenshot.empty() ? screenshot(r, in.spec, in.factory, in.script, transcript, err)
                                             : windowed(r, in.spec, in.factory, transcript, err);
    return in.endTranscript(status, nullptr, r.transcript, err);
}

} // namespace qvkm::qvrun
