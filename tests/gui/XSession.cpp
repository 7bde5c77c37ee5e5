#include "gui/XSession.h"

#include <QImage>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace qvkm::test::gui {

namespace {

using namespace std::chrono_literals;

std::vector<char*> argv(const std::vector<std::string>& args)
{
    std::vector<char*> v;
    for (const auto& a : args)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// The child's side of a start: its own process group (so it is ended with all it started),
// the extra environment, standard output to `out` (or discarded), standard input closed.
[[noreturn]] void exec(const std::vector<std::string>& args, const std::vector<std::string>& env, int out)
{
    ::setpgid(0, 0);
    for (const auto& e : env) {
        const auto eq = e.find('=');
        ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(out >= 0 ? out : null, 1);
    if (std::getenv("QVKM_GUI_VERBOSE") == nullptr)
        ::dup2(null, 2);
    auto v = argv(args);
    ::execvp(v[0], v.data());
    ::_exit(127);
}

bool reap(pid_t pid, int& status, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || r < 0)
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(10ms);
    }
}

void endGroup(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    int status = 0;
    if (!reap(pid, status, 3s)) {
        ::kill(-pid, SIGKILL);
        reap(pid, status, 3s);
    }
}

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            v.push_back(l);
    return v;
}

} // namespace

Output runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                  std::chrono::milliseconds limit)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        exec(args, env, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    Output result;
    const auto end = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    if (timedOut) {
        endGroup(pid);
        return result;
    }
    int status = 0;
    if (!reap(pid, status, std::chrono::duration_cast<std::chrono::milliseconds>(limit))) {
        endGroup(pid);
        return result;
    }
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

Process::Process(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    pid_ = ::fork();
    if (pid_ == 0)
        exec(args, env, -1);
    ::setpgid(pid_, pid_);
}

Process::~Process()
{
    if (pid_ > 0)
        endGroup(pid_);
}

bool Process::running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

std::optional<int> Process::wait(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return std::nullopt;
    int status = 0;
    if (!reap(pid_, status, limit))
        return std::nullopt;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

XSession::XSession()
{
    // Xvfb writes the display number it took to the descriptor it is given.
    int fds[2];
    if (::pipe(fds) != 0) {
        whyNot_ = "no pipe for Xvfb";
        return;
    }
    xvfb_ = ::fork();
    if (xvfb_ == 0) {
        ::close(fds[0]);
        exec({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              "-dpi", "96", "-noreset"},
             {}, -1);
    }
    ::close(fds[1]);
    ::setpgid(xvfb_, xvfb_);
    std::string number;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) {
            if (::waitpid(xvfb_, nullptr, WNOHANG) != 0)
                break; // Xvfb ended (not installed, or it could not start)
            continue;
        }
        char buf[64];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    ::close(fds[0]);
    number = trimmed(number);
    if (number.empty()) {
        whyNot_ = "Xvfb could not start (is the xvfb package installed?)";
        endGroup(xvfb_);
        xvfb_ = -1;
        return;
    }
    display_ = ":" + number;
    if (runProgram({"xdotool", "getmouselocation"}, {"DISPLAY=" + display_}).code != 0) {
        whyNot_ = "xdotool is missing";
        display_.clear();
        return;
    }
    // Keys for letters beyond ASCII, dead keys and a compose key, as a European layout has them. Without them xdotool binds
    // a spare key for each such letter just while it types it, and a program that reads the
    // keyboard map after the key came sees no letter on it.
    runProgram({"xmodmap", "-e", "keycode 247 = eacute Eacute", "-e", "keycode 248 = udiaeresis Udiaeresis", "-e",
                "keycode 249 = odiaeresis Odiaeresis", "-e", "keycode 250 = adiaeresis Adiaeresis", "-e",
                "keycode 251 = ssharp", "-e", "keycode 252 = dead_acute", "-e", "keycode 253 = dead_diaeresis", "-e",
                "keycode 254 = Multi_key"},
               {"DISPLAY=" + display_});
    char dir[] = "/tmp/qvkm_gui_XXXXXX";
    if (::mkdtemp(dir))
        runtimeDir_ = dir;
    // The window manager: windows are activated and focused as on a desktop (activate waits
    // until it has them).
    windowManager_.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, environment());
    // A window mapped while the window manager is still taking over the screen stays unmapped,
    // so no test starts a program before it has announced its desktops.
    if (!eventually([&] {
            const auto o = xdotool({"get_num_desktops"}, 2s);
            return o.code == 0 && !o.out.empty() && o.out[0] != '0';
        }))
        std::fprintf(stderr, "The window manager (openbox) did not announce its desktops; windows may stay unmapped.\n");
}

XSession::~XSession()
{
    windowManager_.reset();
    if (xvfb_ > 0)
        endGroup(xvfb_);
    if (!runtimeDir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtimeDir_, ec);
    }
}

std::vector<std::string> XSession::environment() const
{
    return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtimeDir_, "WAYLAND_DISPLAY="};
}

Process XSession::start(const std::vector<std::string>& args, const std::vector<std::string>& env) const
{
    auto all = environment();
    all.insert(all.end(), env.begin(), env.end());
    return Process(args, all);
}

Output XSession::xdotool(const std::vector<std::string>& args, std::chrono::milliseconds limit) const
{
    std::vector<std::string> all{"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    return runProgram(all, environment(), limit);
}

std::string XSession::waitForWindow(const std::string& titleRegex, std::chrono::milliseconds limit) const
{
    std::string id;
    eventually(
        [&] {
            const auto found = lines(xdotool({"search", "--onlyvisible", "--name", titleRegex}, 5s).out);
            if (!found.empty())
                id = found.back();
            return !id.empty();
        },
        limit);
    return id;
}

bool XSession::waitForWindowGone(const std::string& titleRegex, std::chrono::milliseconds limit) const
{
    return eventually([&] { return lines(xdotool({"search", "--onlyvisible", "--name", titleRegex}, 5s).out).empty(); },
                      limit);
}

std::vector<std::string> XSession::windowsOf(pid_t pid) const
{
    return lines(xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}, 5s).out);
}

Geometry XSession::geometry(const std::string& window) const
{
    Geometry g;
    for (const auto& l : lines(xdotool({"getwindowgeometry", "--shell", window}).out)) {
        const auto eq = l.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string k = l.substr(0, eq);
        const int v = std::atoi(l.c_str() + eq + 1);
        if (k == "X")
            g.x = v;
        else if (k == "Y")
            g.y = v;
        else if (k == "WIDTH")
            g.width = v;
        else if (k == "HEIGHT")
            g.height = v;
    }
    return g;
}

bool XSession::activate(const std::string& window) const
{
    return eventually([&] {
        if (xdotool({"windowactivate", "--sync", window}, 3s).code != 0)
            return false;
        return trimmed(xdotool({"getactivewindow"}, 3s).out) == window;
    }, 10s);
}

// The move and the click go in one xdotool run: the X server takes the move before the press,
// so the press lands where the pointer was moved. (A move with --sync waits until the pointer
// leaves where it was, which never happens when it is there already: xdotool gives up only
// after 15 seconds, so a second click on the same spot would wait that long.)
void XSession::click(const std::string& window, int x, int y, int button) const
{
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void XSession::doubleClick(const std::string& window, int x, int y) const
{
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "--repeat", "2",
             "--delay", "80", "1"});
}

void XSession::type(const std::string& text) const { xdotool({"type", "--delay", "30", "--", text}, 60s); }

void XSession::keys(const std::vector<std::string>& names) const
{
    std::vector<std::string> args{"key", "--delay", "60"};
    args.insert(args.end(), names.begin(), names.end());
    xdotool(args);
}

QImage XSession::grab(const std::string& window) const
{
    // xwd's dump: a header of 25 big-endian numbers (then the window's name), the colour map,
    // then the pixels; on a 24-bit Xvfb they are 32 bits each in the dump's byte order.
    const Output o = runProgram({"xwd", "-silent", "-id", window}, environment());
    const std::string& d = o.out;
    if (o.code != 0 || d.size() < 100)
        return {};
    const auto at = [&](int i) {
        const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + i * 4;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    const std::uint32_t headerSize = at(0), width = at(4), height = at(5), byteOrder = at(7), bpp = at(11),
                        bytesPerLine = at(12), colours = at(19);
    const std::size_t start = headerSize + colours * 12;
    if (bpp != 32 || d.size() < start + std::size_t(bytesPerLine) * height)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(d.data()) + start + y * bytesPerLine + x * 4;
            const std::uint32_t v = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16))
                                                   : (p[3] | (p[2] << 8) | (p[1] << 16));
            image.setPixel(static_cast<int>(x), static_cast<int>(y), 0xFF000000u | v);
        }
    return image;
}

} // namespace qvkm::test::gui
