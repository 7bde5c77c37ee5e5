/*
 * Implements the headless host, which records each request instead of showing it and answers from
 * queues that a test fills. messageBox adds a record, calls onMessageBox, then takes a queued
 * answer, checked against the buttons the style offers, or else the default button. Timers live in
 * armed_ with due times on a virtual clock; timerChanged re-arms or drops them, and advance fires
 * them in due order. Program starts are recorded unless failNextStart armed a single failure. File
 * dialogs take their answer from the queue and are cancelled when it is empty.
 */
#include "quorvex/host/HeadlessHost.h"

#include "quorvex/host/FileDialog.h"
#include "quorvex/host/Timer.h"

#include <algorithm>
#include <stdexcept>

namespace qvkm {

HeadlessHost::HeadlessHost() = default;
HeadlessHost::~HeadlessHost() = default;

int HeadlessHost::messageBox(const MessageBoxRequest& request)
{
    const std::size_t slot = boxes_.size();
    boxes_.push_back(MessageBox{request.text, request.style, request.title, request.helpFile,
                                request.helpContext, 0, false});
    if (onMessageBox) {
        // The record is copied because the callback may open further boxes and grow boxes_. The
        // slot index stays valid even so.
        const MessageBox shown = boxes_[slot]; // the callback may open more boxes
        onMessageBox(shown);
    }
    int answer = mb::defaultAnswer(request.style);
    bool fromQueue = false;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
        fromQueue = true;
        // The queued answer is taken off the queue before it is checked, so a throw consumes it.
        const auto offered = mb::answersOf(request.style);
        if (std::find(offered.begin(), offered.end(), answer) == offered.end())
            throw std::logic_error(std::string("queued answer '") + mb::answerName(answer) +
                                   "' is not offered by the box \"" + request.text + "\"");
    }
    // The box is marked answered only after the callback returns, so boxes opened inside it are
    // answered first.
    boxes_[slot].answer = answer;
    boxes_[slot].fromQueue = fromQueue;
    return answer;
}

void HeadlessHost::disarm(const Timer& t)
{
    std::erase_if(armed_, [&t](const Armed& a) { return a.timer == &t; });
}

void HeadlessHost::timerChanged(Timer& timer)
{
    // Any change restarts the countdown from now with a fresh arming order. For example, interval
    // 500 set at time 1200 falls due at 1700.
    disarm(timer);
    if (timer.armed())
        armed_.push_back(Armed{&timer, now_ + timer.Interval(), nextOrder_++});
}

void HeadlessHost::timerDestroyed(Timer& timer) { disarm(timer); }

std::optional<std::int64_t> HeadlessHost::dueTime(const Timer& t) const
{
    for (const auto& a : armed_)
        if (a.timer == &t)
            return a.due;
    return std::nullopt;
}

void HeadlessHost::advance(std::int64_t ms)
{
    // A negative ms counts as 0, so the clock never runs backwards.
    const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
    for (;;) {
        // Looked up afresh each time: the previous handler may have changed the timers.
        auto next = std::min_element(armed_.begin(), armed_.end(), [](const Armed& a, const Armed& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == armed_.end() || next->due > target)
            break;
        // max keeps the clock from moving back to an earlier due time.
        now_ = std::max(now_, next->due);
        Timer* timer = next->timer;
        // The timer is re-armed before it fires, so its handler sees the new due time and may
        // change or disarm it. With interval 100 armed at 0, advance(250) fires at 100 and 200 and
        // ends at 250.
        next->due = now_ + timer->Interval();
        next->order = nextOrder_++;
        // The handler may change armed_ and invalidate next, which is why the loop searches again.
        timer->fire();
    }
    now_ = std::max(now_, target);
}

void HeadlessHost::doEvents()
{
    ++doEvents_;
    if (onDoEvents)
        onDoEvents();
}

void HeadlessHost::startProgram(const std::string& program, const std::vector<std::string>& args)
{
    if (failNext_) {
        // The error is moved out and cleared before the throw, so only this start fails and it is
        // not recorded.
        Error e = std::move(*failNext_);
        failNext_.reset();
        throw e;
    }
    programs_.push_back(ProgramStart{program, args});
}

bool HeadlessHost::showFileDialog(FileDialog& dialog)
{
    // The dialog's settings are recorded before it is answered.
    FileDialogShown shown{dialog.DialogTitle(), dialog.Filter(), dialog.FilterIndex(),
                          dialog.InitDir(), dialog.Flags(), std::nullopt, false, dialog.SaveStyle()};
    if (!fileAnswers_.empty()) {
        shown.answer = fileAnswers_.front();
        shown.fromQueue = true;
        fileAnswers_.pop_front();
    }
    fileDialogs_.push_back(shown);
    // A cancel, or an empty queue, returns false and leaves FileName untouched.
    if (!shown.answer)
        return false;
    const std::string& name = *shown.answer;
    dialog.setFileName(name);
    // FileTitle is the text after the last / or \, so "docs/a.txt" gives "a.txt".
    const auto slash = name.find_last_of("/\\");
    dialog.setFileTitle(slash == std::string::npos ? name : name.substr(slash + 1));
    return true;
}

void HeadlessHost::showAbout(const std::string& libraryName, const std::string& versionLine)
{
    abouts_.push_back(AboutShown{libraryName, versionLine});
}

} // namespace qvkm
