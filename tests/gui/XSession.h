#pragma once
// A private X display for tests that drive the windowed programs as a person does: Xvfb on a
// display number it picks itself (-displayfd, so parallel tests never collide), a small window
// manager (so windows are activated and focused as on a desktop), the programs started on it,
// and real key and mouse events sent with xdotool. Every wait is bounded; nothing sleeps a
// fixed long time.
#include <sys/types.h>

#include <ctime>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace qvkm::test::gui {

struct Output {
    int code = -1; // -1: killed after its time ran out, or did not start
    std::string out;
};

// Runs a program (no shell: the arguments go as they are) with extra environment entries and
// waits at most `limit` for it; then it is killed.
Output runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(20));

// A started program; killed (with its process group) when the handle goes.
class Process {
public:
    Process() = default;
    Process(const std::vector<std::string>& args, const std::vector<std::string>& env);
    ~Process();
    Process(Process&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    Process& operator=(Process&&) = delete;
    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the program's end; its exit code, or nullopt when it still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class XSession {
public:
    // Starts Xvfb and the window manager; available() says whether that worked, and why not.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool available() const { return !display_.empty(); }
    const std::string& whyNot() const { return whyNot_; }
    const std::string& display() const { return display_; }

    // A program on this display (DISPLAY set, the xcb platform, a private runtime folder).
    Process start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) const;
    // xdotool with these arguments on this display; its standard output.
    Output xdotool(const std::vector<std::string>& args, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

    // The visible window whose title matches the regular expression, waited for (bounded);
    // empty when none came.
    std::string waitForWindow(const std::string& titleRegex, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Waits until no visible window has a title matching it; false when one stays.
    bool waitForWindowGone(const std::string& titleRegex, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The visible windows of a program (popups included).
    std::vector<std::string> windowsOf(pid_t pid) const;
    Geometry geometry(const std::string& window) const;
    // Raises and focuses the window (retried until the window manager has it).
    bool activate(const std::string& window) const;

    // Real input. Coordinates are relative to the window's top left corner.
    void click(const std::string& window, int x, int y, int button = 1) const;
    void doubleClick(const std::string& window, int x, int y) const;
    // Types the text into the focused window, character by character, as a keyboard would.
    void type(const std::string& text) const;
    // One key or chord per argument, in X names ("Tab", "alt+s", "shift+Tab", "Down").
    void keys(const std::vector<std::string>& names) const;

    // The window's contents as shown (through xwd); a null image when it cannot be read.
    QImage grab(const std::string& window) const;

private:
    std::vector<std::string> environment() const;

    std::string display_;
    std::string whyNot_;
    std::string runtimeDir_;
    pid_t xvfb_ = -1;
    std::optional<Process> windowManager_;
};

// Polls `done` until it is true or `limit` passed; true when it became true.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        struct timespec ts{0, 50'000'000};
        nanosleep(&ts, nullptr);
    }
}

} // namespace qvkm::test::gui
