#pragma once
// How the controls report trouble: fatal configuration errors (shown once per application
// instance, then run-time error 32767), error boxes of user-interface handlers, design-error
// boxes, and the small helpers they share.
#include "quorvex/base/Error.h"
#include "quorvex/base/Variant.h"
#include "quorvex/host/ControlName.h"

#include <cstdint>
#include <string>

namespace qvkm {

class Extender;

inline constexpr const char* kHelpFileName = "QVKM.HLP";
inline constexpr const char* kHelpWindowName = "DError";
inline constexpr const char* kHelpViewerProgram = "qvhelp";
inline constexpr const char* kConfigErrorDescription =
    "After the previous error QVKM cannot continue work in run-time";

// ConfigErrorInstance: the App.hInstance of the last reported fatal configuration error.
std::int64_t configErrorInstance();
void setConfigErrorInstance(std::int64_t v);
// A fatal configuration error has been reported in this application instance.
bool configErrorReported();
// Marks this application instance as having reported one (a Table's Show does this after
// showing a start-up error itself).
void markConfigErrorReported();

// Shows the warning (the first time in this application instance), offers the help topic
// `code`, and raises error 32767. If the help viewer cannot be started, that failure is raised
// instead.
[[noreturn]] void RaiseConfigurationError(const std::string& text, const std::string& code);
// The same warning and help offer, shown whether or not one was shown before in this
// application instance; raises nothing. For a failure the person must hear about although an
// earlier configuration error was shown (a record source that fails to open again).
void ShowConfigurationError(const std::string& text, const std::string& code);
// name: the link property's value; title: the ControlTitle of the control whose link failed.
[[noreturn]] void ReportControlBarLinkError(const std::string& name, const std::string& title);
[[noreturn]] void ReportTableLinkError(const std::string& name, const std::string& title);

// A control's name as the container shows it: Name, or Name(Index) in a control array.
std::string ControlTitle(const Extender& control);
std::string NullToEmpty(const Variant& value);
// The path with a separator at its end ("" stays ""). The separator is "\" for a path written
// with backslashes and "/" otherwise, so that both path styles work.
std::string AddBackslash(const std::string& path);

// The error box of a user-interface handler: description + location code, critical icon, OK,
// titled with the control's ControlTitle. An empty code gives the description alone. A lost
// connection shows ShowConnectionLost's box instead.
void ShowHandlerError(const Error& e, const Extender& control, const std::string& locationCode);
// The connection to a database server was lost (3151). The person gets a box of its own
// instead of the engine's text (which names the data source and the driver's reason):
// nothing was changed on the server, and with changesKept, what they typed is still on the
// form to be saved again. The database connects again by itself at the next step. Exclamation
// icon, OK, titled title.
bool IsConnectionLost(const Error& e);
void ShowConnectionLost(const std::string& title, bool changesKept);
inline constexpr const char* kConnectionLostText =
    "The connection to the database server was lost. Nothing was changed on the server. "
    "Try again when the server can be reached.";
inline constexpr const char* kConnectionLostEditText =
    "The connection to the database server was lost. Your changes were not saved; they are kept "
    "on the form. Save again when the server can be reached.";

// The design-error box: the text, OK, no icon, the host's default title.
void ShowDesignError(const std::string& text);
// A plain box: OK, no icon, the host's default title.
void ShowPlainMessage(const std::string& text);

// The About box every control of the library shows: the library's title and its version.
void ShowLibraryAbout();

// The path of the help file as the ControlBar sets it: AddBackslash(App.Path) + "QVKM.HLP".
std::string helpFilePath();

} // namespace qvkm
