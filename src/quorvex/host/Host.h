#pragma once
// The services a control expects of its host: message boxes, the message loop, starting
// programs, timers, screen metrics and the application object. One implementation drives tests
// and scripted runs (HeadlessHost); the Qt view brings the other.
#include <cstdint>
#include <string>
#include <vector>

namespace qvkm {

class Error;
class Timer;
class FileDialog;

// Message box style flags and answers (the desktop values, combined with |).
namespace mb {
inline constexpr int OKOnly = 0;
inline constexpr int OKCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;
inline constexpr int DefaultButton3 = 512;
inline constexpr int HelpButton = 16384;

inline constexpr int OK = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;

inline constexpr int buttonsOf(int style) { return style & 7; }
inline constexpr int iconOf(int style) { return style & 0x70; }
// The answer a box gives when the user just presses Enter.
int defaultAnswer(int style);
// "OK", "Cancel", "Yes" ... for an answer; "" for an unknown one.
const char* answerName(int answer);
// The answers a style offers, in button order.
std::vector<int> answersOf(int style);
} // namespace mb

struct MessageBoxRequest {
    std::string text;
    int style = mb::OKOnly;
    std::string title; // "" means the host's default title (the application's title)
    std::string helpFile;
    int helpContext = 0;
};

// Mouse pointer values a control sets while it works.
namespace pointer {
inline constexpr int Default = 0;
inline constexpr int Hourglass = 11;
} // namespace pointer

class Host {
public:
    virtual ~Host();

    // The host the controls of this process use. A host installs itself on construction and
    // restores the previous one when destroyed.
    static Host& current();

    // Shows a modal message box; returns the answer (mb::OK ...).
    virtual int messageBox(const MessageBoxRequest& request) = 0;
    // Lets pending events run (paint, focus), as yielding to the message loop does.
    virtual void doEvents() = 0;
    // Starts a separate program with the arguments as given (no shell); does not wait. Raises
    // an Error (53) when it cannot be started.
    virtual void startProgram(const std::string& program, const std::vector<std::string>& args) = 0;
    // Runs the file-open dialog modally; false when the user cancelled.
    virtual bool showFileDialog(FileDialog& dialog) = 0;
    // Shows the library's About dialog modally.
    virtual void showAbout(const std::string& libraryName, const std::string& versionLine) = 0;
    // Sounds the warning beep (a key refused by a box that takes digits only, say).
    virtual void beep() {}

    // A timer's Enabled or Interval changed, or it is going away (enabled false).
    virtual void timerChanged(Timer& timer) = 0;
    virtual void timerDestroyed(Timer& timer) = 0;

    virtual int scrollBarWidthPixels() const { return 17; }
    virtual int twipsPerPixelX() const { return 15; }
    virtual int twipsPerPixelY() const { return 15; }
    int mousePointer() const { return mousePointer_; }
    virtual void setMousePointer(int value) { mousePointer_ = value; }

    // The application object.
    std::int64_t hInstance() const { return hInstance_; }
    void setHInstance(std::int64_t v) { hInstance_ = v; }
    const std::string& appPath() const { return appPath_; }
    void setAppPath(std::string p) { appPath_ = std::move(p); }
    const std::string& helpFile() const { return helpFile_; }
    void setHelpFile(std::string f) { helpFile_ = std::move(f); }
    const std::string& appTitle() const { return appTitle_; }
    void setAppTitle(std::string t) { appTitle_ = std::move(t); }

protected:
    Host();

private:
    Host* previous_ = nullptr;
    int mousePointer_ = pointer::Default;
    std::int64_t hInstance_ = 1;
    std::string appPath_;
    std::string helpFile_;
    std::string appTitle_ = "Quorvex";
};

// Shows an error that no handler caught (one raised in a user action, a timer or a help
// request): a critical box "Run-time error 'N':" with the description, through the current host.
// Every view and host reports such errors through this one function, so they read alike.
void showUnhandledError(const Error& error);

} // namespace qvkm
