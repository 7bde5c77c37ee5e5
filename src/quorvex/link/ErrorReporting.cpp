/*
 * Reports trouble to the person through the current Host. A configuration error shows a warning
 * box that can start the help viewer on a topic, and then throws. Handler errors, a lost
 * connection and plain messages each get a box of their own. One process-wide value records which
 * application instance has already reported a configuration error, so RaiseConfigurationError
 * shows its box only the first time and afterwards only throws.
 */
#include "quorvex/link/ErrorReporting.h"

#include "quorvex/Version.h"

#include "quorvex/host/ControlName.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Host.h"

namespace qvkm {

namespace {
// Outlives every control: one report per application instance.
std::int64_t g_configErrorInstance = 0;
} // namespace

std::int64_t configErrorInstance() { return g_configErrorInstance; }
void setConfigErrorInstance(std::int64_t v) { g_configErrorInstance = v; }
bool configErrorReported() { return g_configErrorInstance == Host::current().hInstance(); }
void markConfigErrorReported() { g_configErrorInstance = Host::current().hInstance(); }

void ShowConfigurationError(const std::string& text, const std::string& code)
{
    Host& host = Host::current();
    host.doEvents();
    MessageBoxRequest box;
    box.text = text + "\n\nClick 'OK' for more instructions";
    box.style = mb::OKCancel | mb::Exclamation;
    // Only OK starts the viewer; Cancel just closes the box.
    if (host.messageBox(box) == mb::OK) {
        // The viewer gets its arguments one by one; nothing passes through a shell, so a
        // topic code can never become part of a command.
        const std::string viewer = host.appPath().empty() ? std::string(kHelpViewerProgram)
                                                          : AddBackslash(host.appPath()) + kHelpViewerProgram;
        // With an empty appPath the bare program name is started; otherwise an appPath of "C:\App
        // " is trimmed and given a backslash, so the program is "C:\App\qvhelp".
        host.startProgram(viewer, {"-I", code, "-W", kHelpWindowName, kHelpFileName});
    }
    host.doEvents();
}

void RaiseConfigurationError(const std::string& text, const std::string& code)
{
    Host& host = Host::current();
    // The first error in an instance shows the box and throws with the explanatory description;
    // every later one throws only the bare error number, without a box.
    if (g_configErrorInstance != host.hInstance()) {
        // The instance is recorded before the box, so a viewer that fails to start still counts as
        // the one report, although its failure reaches the caller instead of this error.
        g_configErrorInstance = host.hInstance();
        ShowConfigurationError(text, code);
        throw Error(err::ConfigurationError, kConfigErrorDescription);
    }
    throw Error(err::ConfigurationError);
}

void ReportControlBarLinkError(const std::string& name, const std::string& title)
{
    // Each call throws, so the "not found" text is built only for a non-empty link name.
    if (name.empty())
        RaiseConfigurationError(title + ": not linked with a ControlBar control", "CONTROLBAR_NOT_DEFINED");
    RaiseConfigurationError(title + ": ControlBar '" + name + "' not found", "CONTROLBAR_NOT_FOUND");
}

void ReportTableLinkError(const std::string& name, const std::string& title)
{
    if (name.empty())
        RaiseConfigurationError(title + ": not linked with a Table control", "TABLE_NOT_DEFINED");
    RaiseConfigurationError(title + ": Table '" + name + "' not found", "TABLE_NOT_FOUND");
}

std::string ControlTitle(const Extender& control)
{
    // A control outside an array passes -1, which gives the bare name.
    return ControlTitle(control.Name(), control.isArrayMember() ? control.Index() : -1);
}

std::string NullToEmpty(const Variant& value)
{
    return value.isNull() ? std::string() : value.toString();
}

std::string AddBackslash(const std::string& path)
{
    // Only blanks are trimmed, and an empty or all-blank path gives "". Backslash is kept only for
    // a path with backslashes and no slash: "C:\App" gives "C:\App\", "/opt/app" gives
    // "/opt/app/", and a mixed "C:\a/b" gives "C:\a/b/".
    const auto first = path.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = path.find_last_not_of(' ');
    std::string p = path.substr(first, last - first + 1);
    const bool backslashStyle = p.find('\\') != std::string::npos && p.find('/') == std::string::npos;
    const char sep = backslashStyle ? '\\' : '/';
    // p has at least one character here, and a path already ending in either separator is left as
    // it is.
    if (p.back() != '\\' && p.back() != '/')
        p += sep;
    return p;
}

bool IsConnectionLost(const Error& e) { return e.number() == err::OdbcConnectionFailed; }

void ShowConnectionLost(const std::string& title, bool changesKept)
{
    MessageBoxRequest box;
    box.text = changesKept ? kConnectionLostEditText : kConnectionLostText;
    box.style = mb::OKOnly | mb::Exclamation;
    box.title = title;
    Host::current().messageBox(box);
}

void ShowHandlerError(const Error& e, const Extender& control, const std::string& locationCode)
{
    if (IsConnectionLost(e)) {
        ShowConnectionLost(ControlTitle(control), false);
        return;
    }
    MessageBoxRequest box;
    // The location code is appended directly, with no separator between it and the description.
    box.text = e.description() + locationCode;
    box.style = mb::OKOnly | mb::Critical;
    box.title = ControlTitle(control);
    Host::current().messageBox(box);
}

void ShowDesignError(const std::string& text) { ShowPlainMessage(text); }

void ShowPlainMessage(const std::string& text)
{
    MessageBoxRequest box;
    box.text = text;
    box.style = mb::OKOnly;
    Host::current().messageBox(box);
}

void ShowLibraryAbout() { Host::current().showAbout(kLibraryTitle, std::string("Version ") + kVersion); }

// An empty or blank appPath gives the bare file name.
std::string helpFilePath() { return AddBackslash(Host::current().appPath()) + kHelpFileName; }

} // namespace qvkm
