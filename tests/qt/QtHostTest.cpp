// The Qt host: message boxes answered through the dialog hook, their Help button, the About
// dialog, timers driven by Qt, and the screen metrics.
#include "quorvex/host/Timer.h"
#include "quorvex/qt/MessageDialog.h"
#include "quorvex/qt/QtHost.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace qvkm::test {
namespace {

// One row of the message-box table: the style bits put into the request, the answer whose button
// the hook clicks, and the button names expected, listed in the order mb::answersOf gives the
// answers for that style.
struct BoxCase {
    const char* name;
    int style;
    int press; // the answer whose button the hook presses
    std::vector<const char*> buttons;
};

class MessageBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxes, ShowTheirButtonsAndAnswerWithThePressedOne)
{
    const BoxCase& c = GetParam();
    qt::QtHost host;
    std::vector<std::string> shownButtons;
    QString shownText, shownTitle;
    // The hook runs while the box is shown, so it reads the text, title and buttons and then
    // clicks a button itself; messageBox returns only after that, and it must return the answer
    // that was clicked.
    host.onDialogShown = [&](QDialog& d) {
        auto* box = qobject_cast<qt::MessageDialog*>(&d);
        ASSERT_NE(box, nullptr);
        shownText = box->text();
        shownTitle = box->windowTitle();
        // Only the answers the box really has a button for are recorded, so an extra or missing
        // button changes the list compared below.
        for (int a : mb::answersOf(c.style))
            if (box->button(a))
                shownButtons.push_back(mb::answerName(a));
        QTest::mouseClick(box->button(c.press), Qt::LeftButton);
    };
    MessageBoxRequest r;
    r.text = "Erase 3 records?";
    r.style = c.style;
    r.title = "T1";
    EXPECT_EQ(host.messageBox(r), c.press);
    EXPECT_EQ(shownText, "Erase 3 records?");
    EXPECT_EQ(shownTitle, "T1");
    EXPECT_EQ(shownButtons, std::vector<std::string>(c.buttons.begin(), c.buttons.end()));
}

// The last argument names each instance after its case, such as QtHost/MessageBoxes.YesNo.
INSTANTIATE_TEST_SUITE_P(QtHost, MessageBoxes,
                         testing::Values(BoxCase{"OK", mb::OKOnly | mb::Critical, mb::OK, {"OK"}},
                                         BoxCase{"YesNo", mb::YesNo | mb::Question, mb::No, {"Yes", "No"}},
                                         BoxCase{"OKCancel", mb::OKCancel | mb::Exclamation, mb::Cancel, {"OK", "Cancel"}},
                                         BoxCase{"YesNoCancel", mb::YesNoCancel, mb::Yes, {"Yes", "No", "Cancel"}}),
                         [](const testing::TestParamInfo<BoxCase>& i) { return std::string(i.param.name); });

TEST(QtHost, TheHelpButtonStartsTheViewerOnTheTopicAndKeepsTheBoxOpen)
{
    qt::QtHost host;
    std::vector<std::vector<std::string>> started;
    std::string program;
    host.onStartProgram = [&](const std::string& p, const std::vector<std::string>& args) {
        program = p;
        started.push_back(args);
    };
    bool openAfterHelp = false;
    // The box must still be visible after Help is clicked, and only the OK click afterwards may
    // end messageBox.
    host.onDialogShown = [&](QDialog& d) {
        auto* box = qobject_cast<qt::MessageDialog*>(&d);
        ASSERT_NE(box->helpButton(), nullptr);
        QTest::mouseClick(box->helpButton(), Qt::LeftButton);
        openAfterHelp = box->isVisible();
        QTest::mouseClick(box->button(mb::OK), Qt::LeftButton);
    };
    MessageBoxRequest r;
    r.text = "Record source is not a table";
    r.style = mb::OKOnly | mb::Information | mb::HelpButton;
    r.helpFile = "/opt/app/QVKM.HLP";
    r.helpContext = 2025;
    EXPECT_EQ(host.messageBox(r), mb::OK);
    EXPECT_TRUE(openAfterHelp);
    ASSERT_EQ(started.size(), 1u);
    // The viewer gets the help context as decimal text after -I, then -W DError, and the help file
    // last.
    EXPECT_EQ(started[0], (std::vector<std::string>{"-I", "2025", "-W", "DError", "/opt/app/QVKM.HLP"}));
    EXPECT_EQ(program, QCoreApplication::applicationDirPath().toStdString() + "/qvhelp");
}

TEST(QtHost, TheAboutDialogShowsTheVersion)
{
    qt::QtHost host;
    QString version;
    host.onDialogShown = [&](QDialog& d) {
        version = d.findChild<QLabel*>("version")->text();
        d.accept();
    };
    host.showAbout("QVKM", "Version 0.1.0");
    EXPECT_EQ(version, "Version 0.1.0");
}

// The timer is not attached to the host here, yet it fires while qWaitFor spins the Qt event loop;
// disabling it inside the second call and then waiting 30 ms shows that no third call comes.
TEST(QtHost, ATimerFiresThroughTheQtEventLoopUntilDisabled)
{
    qt::QtHost host;
    Timer timer("Timer1");
    int fired = 0;
    timer.onTimer = [&] {
        if (++fired == 2)
            timer.setEnabled(false);
    };
    timer.setInterval(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 2; }));
    QTest::qWait(30);
    EXPECT_EQ(fired, 2);
}

TEST(QtHost, MetricsComeFromTheScreenAndTheStyle)
{
    qt::QtHost host;
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    // A logical inch is 1440 twips, so at 96 dpi one pixel is 1440 / 96 = 15 twips, rounded to the
    // nearest whole number.
    EXPECT_EQ(host.twipsPerPixelX(), static_cast<int>(std::lround(1440.0 / dpi)));
    EXPECT_GT(host.scrollBarWidthPixels(), 0);
    // Hourglass sets an override cursor of Qt::WaitCursor, and Default removes it, so
    // overrideCursor() is null again.
    host.setMousePointer(pointer::Hourglass);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    host.setMousePointer(pointer::Default);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace qvkm::test
