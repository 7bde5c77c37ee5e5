#pragma once
// The host of tests and scripted runs. It shows nothing: message boxes are recorded and
// answered from a queue the test fills (or by their default button), timers run on a virtual
// clock that only advance() moves, programs and About dialogs are recorded instead of shown,
// and the file dialog answers from a queue. It installs itself as Host::current() while it
// lives.
#include "quorvex/base/Error.h"
#include "quorvex/host/Host.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvkm {

class HeadlessHost : public Host {
public:
    struct MessageBox {
        std::string text;
        int style = 0;
        std::string title;
        std::string helpFile;
        int helpContext = 0;
        int answer = 0;         // 0 while the box is still open
        bool fromQueue = false; // false: the default button answered
    };
    struct ProgramStart {
        std::string program;
        std::vector<std::string> args;
    };
    struct FileDialogShown {
        std::string title;
        std::string filter;
        int filterIndex = 0;
        std::string initDir;
        int flags = 0;
        std::optional<std::string> answer; // the file chosen; empty when cancelled
        bool fromQueue = false;
        bool save = false; // shown by ShowSave
    };
    struct AboutShown {
        std::string libraryName;
        std::string versionLine;
    };

    HeadlessHost();
    ~HeadlessHost() override;

    // Message boxes. A queued answer that the box does not offer is a mistake of the test and
    // throws std::logic_error.
    int messageBox(const MessageBoxRequest& request) override;
    void queueAnswer(int answer) { answers_.push_back(answer); }
    std::size_t pendingAnswers() const { return answers_.size(); }
    const std::vector<MessageBox>& messageBoxes() const { return boxes_; }
    void clearMessageBoxes() { boxes_.clear(); }
    // Called while a box is open (answer still 0), before it is answered: a test may act
    // inside the modal box here, queue its answer, even open another box.
    std::function<void(const MessageBox&)> onMessageBox;

    // The virtual clock, in milliseconds from 0.
    std::int64_t now() const { return now_; }
    // Moves the clock on by ms, firing every armed timer whose interval elapsed, in the order
    // of their due times (equal times: the order they were armed in), each re-armed for its
    // next interval. Timer handlers may enable, disable or destroy any timer, themselves too.
    void advance(std::int64_t ms);
    // The due time of an armed timer; nullopt when it is not counting down.
    std::optional<std::int64_t> dueTime(const Timer& t) const;
    void timerChanged(Timer& timer) override;
    void timerDestroyed(Timer& timer) override;

    // Counts the calls; the clock does not move. onDoEvents lets a test act at that moment.
    void doEvents() override;
    int doEventsCount() const { return doEvents_; }
    std::function<void()> onDoEvents;

    // Records the start; the next start fails with the given error when failNextStart was
    // called (and is then not recorded).
    void startProgram(const std::string& program, const std::vector<std::string>& args) override;
    void failNextStart(Error e) { failNext_ = std::move(e); }
    const std::vector<ProgramStart>& programsStarted() const { return programs_; }

    // The file dialog: answers from the queue (a file name, or a cancel); with nothing queued
    // it is cancelled. The chosen name goes to FileName and its last part to FileTitle.
    bool showFileDialog(FileDialog& dialog) override;
    void queueFileName(std::string name) { fileAnswers_.emplace_back(std::move(name)); }
    void queueFileCancel() { fileAnswers_.emplace_back(std::nullopt); }
    const std::vector<FileDialogShown>& fileDialogs() const { return fileDialogs_; }

    void showAbout(const std::string& libraryName, const std::string& versionLine) override;
    const std::vector<AboutShown>& aboutsShown() const { return abouts_; }

    // Counts the beeps instead of sounding them.
    void beep() override { ++beeps_; }
    int beepCount() const { return beeps_; }

private:
    struct Armed {
        Timer* timer;
        std::int64_t due;
        std::uint64_t order;
    };
    void disarm(const Timer& t);

    std::vector<MessageBox> boxes_;
    std::deque<int> answers_;
    std::int64_t now_ = 0;
    std::vector<Armed> armed_;
    std::uint64_t nextOrder_ = 0;
    int doEvents_ = 0;
    std::optional<Error> failNext_;
    std::vector<ProgramStart> programs_;
    std::deque<std::optional<std::string>> fileAnswers_;
    std::vector<FileDialogShown> fileDialogs_;
    std::vector<AboutShown> abouts_;
    int beeps_ = 0;
};

} // namespace qvkm
