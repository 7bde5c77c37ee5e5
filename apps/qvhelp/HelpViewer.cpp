/*
 * Runs the qvhelp command: reads -I CODE, -W WINDOW, an optional file and --print, then looks the
 * topic up. lookUp goes through HelpTopics::locate, load and find, and turns each kind of failure
 * into a page that explains it. With --print the page goes to the output stream. Otherwise a Qt
 * window shows it, sized to its widest line. A failed lookup is also written to the error stream,
 * and the exit status is 1 in that case even when a window was shown.
 */
#include "qvhelp/HelpViewer.h"

#include "common/CommandLine.h"

#include "qvhelp/HelpTopics.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <filesystem>

namespace qvkm::help {

HelpPage lookUp(const HelpRequest& request, const std::string& programFolder)
{
    HelpPage page;
    std::vector<std::string> searched;
    const auto path = HelpTopics::locate(request.file, programFolder, &searched);
    // The error page lists every place locate looked at, one per indented line.
    if (!path) {
        page.title = "Help";
        page.heading = "Help file not found";
        page.text = "The help file " + request.file + " was not found. Looked in:";
        for (const auto& s : searched)
            page.text += "\n  " + s;
        return page;
    }
    const auto topics = HelpTopics::load(*path);
    if (!topics) {
        page.title = "Help";
        page.heading = "Help file cannot be read";
        page.text = "The help file " + *path + " cannot be read.";
        return page;
    }
    const auto topic = topics->find(request.code);
    if (!topic) {
        page.title = "Help";
        page.heading = "Topic not found";
        page.text = "The help file " + *path + " has no topic \"" + request.code + "\".";
        return page;
    }
    page.found = true;
    // Only this path sets found. Every other return leaves it false, which runQvhelp turns into
    // exit status 1.
    page.title = "Help - " + topic->title;
    page.heading = topic->title;
    page.text = topic->text;
    return page;
}

namespace {

std::string programFolder(const char* argv0)
{
    // When called from runQvhelp no QApplication exists yet, so the /proc/self/exe link is read
    // first. The folder derived from argv0 is used only when that link cannot be read.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath().toStdString();
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self.parent_path().string();
    return std::filesystem::absolute(argv0).parent_path().string();
}

int showWindow(const HelpPage& page, const std::string& windowName)
{
    QWidget window;
    window.setObjectName(QString::fromStdString(windowName));
    window.setWindowTitle(QString::fromStdString(page.title));
    auto* layout = new QVBoxLayout(&window);
    auto* heading = new QLabel(QString::fromStdString(page.heading), &window);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    heading->setFont(f);
    auto* text = new QTextBrowser(&window);
    // The topic's lines are broken where its author broke them: shown as they are, never
    // re-wrapped to the window (a line wider than the window scrolls).
    text->setLineWrapMode(QTextEdit::NoWrap);
    text->setPlainText(QString::fromStdString(page.text));
    int widest = 0;
    // Measures every line in the text's font to find the widest, which sets the window width
    // below.
    for (const QString& line : text->toPlainText().split(u'\n'))
        widest = std::max(widest, text->fontMetrics().horizontalAdvance(line));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QWidget::close);
    layout->addWidget(heading);
    layout->addWidget(text, 1);
    layout->addWidget(buttons);
    // Wide enough for the longest line where the screen allows.
    const int margins = 2 * text->frameWidth() + 2 * static_cast<int>(text->document()->documentMargin()) +
                        layout->contentsMargins().left() + layout->contentsMargins().right() + 24;
    const QScreen* screen = window.screen();
    const int most = screen ? screen->availableGeometry().width() * 9 / 10 : 1000;
    // The width is widest line plus margins, at least 520 and at most nine tenths of the screen
    // (1000 without a screen), but never below 520. On a 1920-wide available area, 400 becomes 520
    // and 2000 becomes 1728.
    window.resize(std::clamp(widest + margins, 520, std::max(520, most)), 300);
    window.show();
    // Blocks until the window is closed and returns the event loop's status.
    return QApplication::exec();
}

} // namespace

int runQvhelp(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    HelpRequest request;
    CLI::App app{"Shows a topic of the Quorvex help topics file.", "qvhelp"};
    app.add_option("-I", request.code, "the topic's code")->required();
    app.add_option("-W", request.window, "the name of the help window");
    app.add_option("FILE", request.file, "the help topics file (QVKM.HLP)");
    app.add_flag("--print", request.print, "print the topic instead of showing it");
    if (const auto status = cli::parseCommandLine(app, "qvhelp", "qvhelp -I CODE [-W WINDOW] [FILE] [--print]", out,
                                                  err, [&] { app.parse(argc, argv); }))
        return *status;
    const HelpPage page = lookUp(request, programFolder(argv[0]));
    if (!page.found)
        err << "qvhelp: " << page.text << "\n";
    if (request.print) {
        // Prints only a found topic, as heading, a blank line and text. The error page has already
        // gone to the error stream above.
        if (page.found)
            out << page.heading << "\n\n" << page.text << "\n";
        return page.found ? 0 : 1;
    }
    // QApplication is made only for the window path, so --print works without a display.
    QApplication qapp(argc, argv);
    const int r = showWindow(page, request.window);
    return page.found ? r : 1;
}

} // namespace qvkm::help
