/*
 * Tests the headless host, which answers dialogs, records program starts and keeps a clock that
 * only the test moves. It becomes the current host and restores the previous one when destroyed.
 * Message boxes and file dialogs take queued answers first, otherwise a default, and each request
 * is recorded with whether the queue answered it. Timers fire only as the test advances the clock,
 * in due order, while handlers disable, restart or destroy timers.
 */
#include "quorvex/host/HeadlessHost.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/FileDialog.h"
#include "quorvex/host/Timer.h"
#include "host/WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvkm {
namespace {

using qvkm::testing::errorOf;

MessageBoxRequest box(std::string text, int style, std::string title = "")
{
    MessageBoxRequest r;
    r.text = std::move(text);
    r.style = style;
    r.title = std::move(title);
    return r;
}

TEST(HeadlessHost, InstallsItselfAndRestoresThePreviousHost)
{
    HeadlessHost outer;
    {
        HeadlessHost inner;
        EXPECT_EQ(&Host::current(), &inner);
    }
    // Hosts nest like a stack: the inner one is current while alive, and its destruction makes the
    // outer current again.
    EXPECT_EQ(&Host::current(), &outer);
}

TEST(HeadlessHost, AnswersFromTheQueueThenByTheDefaultButtonAndRecordsEveryBox)
{
    HeadlessHost host;
    host.queueAnswer(mb::No);
    MessageBoxRequest help = box("Broken link", mb::OKCancel | mb::Exclamation, "Table1");
    help.helpFile = "QVKM.HLP";
    help.helpContext = 12;
    EXPECT_EQ(host.messageBox(box("Erase?", mb::YesNo | mb::Question)), mb::No);
    // Nothing is queued, so OKCancel is answered by its first button, OK.
    EXPECT_EQ(host.messageBox(help), mb::OK);
    // With DefaultButton2, the second of Yes, No and Cancel answers.
    EXPECT_EQ(host.messageBox(box("Really?", mb::YesNoCancel | mb::DefaultButton2)), mb::No);
    const auto& boxes = host.messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Erase?");
    EXPECT_EQ(boxes[0].style, mb::YesNo | mb::Question);
    EXPECT_TRUE(boxes[0].fromQueue);
    EXPECT_EQ(boxes[1].title, "Table1");
    EXPECT_EQ(boxes[1].helpFile, "QVKM.HLP");
    EXPECT_EQ(boxes[1].helpContext, 12);
    EXPECT_EQ(boxes[1].answer, mb::OK);
    EXPECT_FALSE(boxes[1].fromQueue);
    EXPECT_EQ(boxes[2].answer, mb::No);
    EXPECT_EQ(host.pendingAnswers(), 0u);
}

TEST(HeadlessHost, AQueuedAnswerTheBoxDoesNotOfferIsATestMistake)
{
    HeadlessHost host;
    host.queueAnswer(mb::Yes);
    // The queued Yes is not among OKOnly's buttons, so the host throws instead of answering.
    EXPECT_THROW(host.messageBox(box("Done", mb::OKOnly)), std::logic_error);
}

TEST(HeadlessHost, CallbackActsInsideTheOpenBoxAndMayOpenAnother)
{
    HeadlessHost host;
    std::vector<std::string> seen;
    host.onMessageBox = [&](const HeadlessHost::MessageBox& b) {
        // An answer of 0 means the box is still open while the callback runs.
        seen.push_back(b.text + (b.answer == 0 ? " open" : " answered"));
        if (b.text == "outer") {
            host.queueAnswer(mb::Retry);
            host.messageBox(box("inner", mb::RetryCancel));
            // Queued after the inner box took Retry, this answer is left for the outer box, which
            // takes it once the callback returns.
            host.queueAnswer(mb::Cancel);
        }
    };
    EXPECT_EQ(host.messageBox(box("outer", mb::OKCancel)), mb::Cancel);
    EXPECT_EQ(seen, (std::vector<std::string>{"outer open", "inner open"}));
    ASSERT_EQ(host.messageBoxes().size(), 2u);
    EXPECT_EQ(host.messageBoxes()[0].answer, mb::Cancel);
    // Boxes are recorded in the order they opened, so the outer one is first although it was
    // answered last.
    EXPECT_EQ(host.messageBoxes()[1].answer, mb::Retry);
}

TEST(HeadlessHost, ProgramStartsAreRecordedAndCanBeMadeToFail)
{
    HeadlessHost host;
    host.startProgram("qvhelp", {"FIELD_NOT_FOUND", "DError", "QVKM.HLP"});
    host.failNextStart(Error(53));
    try {
        host.startProgram("qvhelp", {"x"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), 53);
    }
    host.startProgram("msinfo", {});
    // The start that failed is not recorded, leaving two of the three calls.
    ASSERT_EQ(host.programsStarted().size(), 2u);
    EXPECT_EQ(host.programsStarted()[0].program, "qvhelp");
    EXPECT_EQ(host.programsStarted()[0].args, (std::vector<std::string>{"FIELD_NOT_FOUND", "DError", "QVKM.HLP"}));
    EXPECT_EQ(host.programsStarted()[1].program, "msinfo");
}

TEST(HeadlessHost, DoEventsCountsWithoutMovingTheClock)
{
    HeadlessHost host;
    Timer t("Timer");
    t.setInterval(10);
    int ticks = 0;
    t.onTimer = [&] { ++ticks; };
    host.doEvents();
    host.doEvents();
    EXPECT_EQ(host.doEventsCount(), 2);
    EXPECT_EQ(host.now(), 0);
    // The timer with interval 10 does not fire because doEvents never moves now().
    EXPECT_EQ(ticks, 0);
}

TEST(HeadlessHost, AboutIsRecorded)
{
    HeadlessHost host;
    host.showAbout("QVKM", "Version 0.1.0");
    ASSERT_EQ(host.aboutsShown().size(), 1u);
    EXPECT_EQ(host.aboutsShown()[0].versionLine, "Version 0.1.0");
    EXPECT_EQ(host.scrollBarWidthPixels(), 17);
    EXPECT_EQ(host.twipsPerPixelX(), 15);
}

struct Clock {
    HeadlessHost host;
    std::vector<std::string> log;
    // Logs each firing as the host's time followed by the timer's name.
    void tick(Timer& t) { log.push_back(std::to_string(host.now()) + " " + t.name()); }
};

TEST(Timers, FireInDueTimeOrderAndReArm)
{
    Clock c;
    Timer a("A"), b("B");
    a.onTimer = [&] { c.tick(a); };
    b.onTimer = [&] { c.tick(b); };
    a.setInterval(30);
    b.setInterval(20);
    c.host.advance(59);
    c.host.advance(1);
    // B is due at 20, 40 and 60, and A at 30 and 60, each re-armed from when it fired; splitting
    // the advance as 59 then 1 still fires both at 60, A before B.
    EXPECT_EQ(c.log, (std::vector<std::string>{"20 B", "30 A", "40 B", "60 A", "60 B"}));
    EXPECT_EQ(c.host.now(), 60);
}

TEST(Timers, IntervalZeroOrDisabledNeverFires)
{
    Clock c;
    Timer zero("Zero"), off("Off");
    zero.onTimer = [&] { c.tick(zero); };
    off.onTimer = [&] { c.tick(off); };
    off.setInterval(10);
    off.setEnabled(false);
    c.host.advance(1000);
    EXPECT_TRUE(c.log.empty());
    EXPECT_FALSE(c.host.dueTime(zero));
    // Interval 0 leaves the timer unscheduled, so dueTime gives nothing; 65536 is rejected with
    // 380.
    EXPECT_EQ(errorOf([&] { zero.setInterval(65536); }), 380);
}

TEST(Timers, AHandlerDisablingAnotherTimerDueAtTheSameMomentStopsIt)
{
    Clock c;
    Timer first("First"), second("Second");
    first.onTimer = [&] {
        c.tick(first);
        second.setEnabled(false);
    };
    second.onTimer = [&] { c.tick(second); };
    first.setInterval(100);
    second.setInterval(100);
    c.host.advance(350);
    // Both are due at 100; First runs first and disables Second, so Second never fires, at 100 or
    // later.
    EXPECT_EQ(c.log, (std::vector<std::string>{"100 First", "200 First", "300 First"}));
}

TEST(Timers, AHandlerMayStopItselfRestartOthersOrDestroyThem)
{
    Clock c;
    Timer once("Once");
    auto doomed = std::make_unique<Timer>("Doomed");
    Timer late("Late");
    once.onTimer = [&] {
        c.tick(once);
        once.setEnabled(false);
        doomed.reset();          // destroyed while due later
        late.setInterval(25);    // restarts its countdown from now
    };
    doomed->onTimer = [&] { c.log.push_back("doomed fired"); };
    late.onTimer = [&] { c.tick(late); };
    once.setInterval(10);
    doomed->setInterval(15);
    late.setInterval(12);
    c.host.advance(60);
    // At 10, Once stops itself and Doomed (due at 15) is destroyed, so it never fires. Late, due
    // at 12, is moved to 10 + 25 = 35, then fires again at 60.
    EXPECT_EQ(c.log, (std::vector<std::string>{"10 Once", "35 Late", "60 Late"}));
}

TEST(Timers, EnablingAgainRestartsTheCountdown)
{
    Clock c;
    Timer t("T");
    t.onTimer = [&] { c.tick(t); };
    t.setInterval(100);
    c.host.advance(70);
    t.setEnabled(false);
    t.setEnabled(true);
    // Re-enabling at 70 counts the full interval from then: 70 + 100 = 170.
    EXPECT_EQ(c.host.dueTime(t), 170);
    c.host.advance(100);
    EXPECT_EQ(c.log, std::vector<std::string>{"170 T"});
}

TEST(FileDialog, AnswersFromTheQueueAndRecordsWhatWasShown)
{
    HeadlessHost host;
    FileDialog dlg;
    dlg.setDialogTitle("Open database");
    dlg.setFilter("Access|*.mdb;*.db|All|*.*");
    dlg.setFilterIndex(1);
    dlg.setFlags(FileDialog::HideReadOnly);
    host.queueFileName("/data/clients.db");
    EXPECT_TRUE(dlg.ShowOpen());
    EXPECT_EQ(dlg.FileName(), "/data/clients.db");
    // FileTitle is the part of the name after the last slash.
    EXPECT_EQ(dlg.FileTitle(), "clients.db");
    ASSERT_EQ(host.fileDialogs().size(), 1u);
    EXPECT_EQ(host.fileDialogs()[0].title, "Open database");
    EXPECT_EQ(host.fileDialogs()[0].filter, "Access|*.mdb;*.db|All|*.*");
    EXPECT_EQ(host.fileDialogs()[0].filterIndex, 1);
    EXPECT_EQ(host.fileDialogs()[0].flags, FileDialog::HideReadOnly);
}

TEST(FileDialog, CancelLeavesTheNameOrRaises32755WithCancelError)
{
    HeadlessHost host;
    FileDialog dlg;
    dlg.setFileName("keep.db");
    host.queueFileCancel();
    EXPECT_FALSE(dlg.ShowOpen());
    EXPECT_EQ(dlg.FileName(), "keep.db");
    dlg.setCancelError(true);
    // With nothing queued, the dialog counts as cancelled, and CancelError turns that into an
    // error; the dialog is still recorded.
    EXPECT_EQ(errorOf([&] { dlg.ShowOpen(); }), 32755); // nothing queued: cancelled
    EXPECT_EQ(host.fileDialogs().size(), 2u);
    EXPECT_FALSE(host.fileDialogs()[1].fromQueue);
}

} // namespace
} // namespace qvkm
