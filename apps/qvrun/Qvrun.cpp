/*
 * Turns qvrun's command line into a run. It parses the options, then hands window and screenshot
 * runs to the caller's window mode. Otherwise it reads every input, makes a headless run, drives
 * the form with the script and closes the transcript. The order matters: RunInputs::read refuses a
 * bad document, script or transcript file before any form is loaded or started. endTranscript
 * comes last, so that a transcript that was not written in full can still replace the run's status
 * with 3.
 */
#include "qvrun/Qvrun.h"

#include "common/CommandLine.h"

#include "qvrun/HeadlessRun.h"
#include "qvrun/RunInputs.h"
#include "qvrun/Script.h"
#include "qvrun/ScriptRunner.h"
#include "quorvex/forms/Transcript.h"

#include <CLI/CLI.hpp>

#include <fstream>
#include <optional>

namespace qvkm::qvrun {

namespace {

// Empty strings mean "not given": no script, transcript to standard output, no screenshot.
struct Options {
    bool headless = false;
    std::string script;
    std::string transcript;
    std::string form;
    std::string screenshot;
};

// Parses the command line; nullopt with *exitCode set when the program ends here (--help,
// --version, or a command line that is wrong).
std::optional<Options> parseCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                        int* exitCode)
{
    Options o;
    CLI::App app{"Runs a Quorvex form document. With --headless it runs on the headless host and a script drives "
                 "the form; the transcript records what happened.",
                 "qvrun"};
    app.add_flag("--headless", o.headless, "run without a display, on the headless host");
    app.add_option("--script", o.script, "script of commands to drive the form, one per line");
    app.add_option("--transcript", o.transcript, "file to write the transcript to (default: standard output)");
    app.add_option("--screenshot", o.screenshot,
                   "render the form's window after start-up (and the script) to this PNG file and exit");
    // Being required, a missing form document makes the parse fail, and the program ends through
    // the exit code that cli::parseCommandLine gives.
    app.add_option("FORM.json", o.form, "the form document")->required();
    // CLI11 takes the arguments in reverse order, without the program name.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    // After the reversal the program name is the last element; the guard keeps an empty argument
    // list from popping an empty vector.
    if (!reversed.empty())
        reversed.pop_back();
    if (const auto status = cli::parseCommandLine(
            app, "qvrun", "qvrun [--headless] [--script FILE] [--transcript FILE] [--screenshot FILE] FORM.json", out,
            err, [&] { app.parse(reversed); })) {
        *exitCode = *status;
        return std::nullopt;
    }
    return o;
}

} // namespace

int runQvrun(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const WindowMode& window)
{
    int exitCode = 0;
    const auto options = parseCommandLine(args, out, err, &exitCode);
    if (!options)
        return exitCode;
    // The window mode takes the run when --headless is absent or a screenshot is asked for, and
    // only when a window mode was supplied. Without one, --headless alone decides below and
    // --screenshot is not acted on.
    if ((!options->headless || !options->screenshot.empty()) && window) {
        if (options->headless) {
            err << "qvrun: --headless and --screenshot exclude each other\n";
            return 2;
        }
        // The window mode gets the whole original command line, program name first, along with the
        // parsed paths.
        return window(WindowRequest{args, options->form, options->script, options->transcript, options->screenshot},
                      out, err);
    }
    if (!options->headless) {
        err << "qvrun: the window mode is not available in this build (it comes with the Qt view); "
               "run the form with --headless\n";
        return 2;
    }

    // Inputs are read before the HeadlessRun exists, so a refused input returns 2 with nothing
    // opened.
    RunInputs in;
    if (!in.read(options->form, options->script, options->transcript, err))
        return 2;
    Transcript transcript(in.transcriptSink(&out));

    HeadlessRun run(transcript);
    const int status =
        ScriptRunner::loadStartAndRun(run, in.spec, options->form, in.factory, in.script, options->script, err);
    // Only a warning: the status stays 0. It is checked only when a script was given and ran to
    // its end.
    if (status == 0 && in.script && run.host().pendingAnswers() > 0)
        err << "qvrun: warning: " << run.host().pendingAnswers()
            << " queued answer(s) were not taken by any message box\n";
    // This may replace the run's status with 3 when the transcript lost entries.
    return in.endTranscript(status, &out, options->transcript, err);
}

} // namespace qvkm::qvrun
