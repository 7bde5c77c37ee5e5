/*
 * Implements the host services on Qt. Every modal dialog goes through runModal, which flushes
 * pending view updates before and after the dialog runs and shows an arrow instead of the
 * hourglass while the dialog waits. Each model timer gets its own QTimer in timers_; when a timer
 * is destroyed while a handler runs, its QTimer is parked in retired_ until firing_ drops back to
 * zero. The hourglass is an application override cursor that is pushed when it turns on and popped
 * when it turns off or the host is destroyed.
 */
#include "quorvex/qt/QtHost.h"

#include "quorvex/base/Error.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/FileDialog.h"
#include "quorvex/host/Timer.h"
#include "quorvex/qt/ViewSurface.h"
#include "quorvex/qt/MessageDialog.h"
#include "quorvex/qt/QtConvert.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace qvkm::qt {

namespace {

// 1440 twips make an inch, so 96 dpi gives 15 and 120 dpi gives 12; the result is at least 1, and
// a dpi of zero or below gives 15.
int twipsPerPixel(double dpi) { return dpi > 0 ? std::max(1, static_cast<int>(std::lround(1440.0 / dpi))) : 15; }

// "Text files|*.txt|All|*.*" -> "Text files (*.txt);;All (*.*)"
QStringList qtFilters(const std::string& filter)
{
    QStringList parts = QtConvert::text(filter).split('|');
    QStringList out;
    // Reads description and pattern pairs; a trailing description without a pattern is dropped,
    // and the ';' between patterns becomes a space. Example: "Pics|*.png;*.jpg" becomes "Pics
    // (*.png *.jpg)".
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    return out;
}

} // namespace

QtHost::QtHost()
{
    // The services below use QApplication statics, so construction fails at once without an
    // application.
    if (!QApplication::instance())
        throw std::logic_error("QtHost needs a QApplication");
    QtConvert::installFontSubstitutes();
    // Without a primary screen, the defaults of 15 twips per pixel stay.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        twipsPerPixelX_ = twipsPerPixel(s->logicalDotsPerInchX());
        twipsPerPixelY_ = twipsPerPixel(s->logicalDotsPerInchY());
    }
    scrollBarWidth_ = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    setAppPath(QCoreApplication::applicationDirPath().toStdString());
    setHelpFile(helpFilePath());
}

QtHost::~QtHost()
{
    if (hourglass_)
        QApplication::restoreOverrideCursor();
}

int QtHost::runModal(QDialog& dialog)
{
    ViewSurface::flushAll();
    // A zero-delay single shot runs once exec has started the dialog's event loop; because it is
    // tied to the dialog, it is dropped if the dialog is destroyed first.
    if (onDialogShown)
        QTimer::singleShot(0, &dialog, [this, &dialog] { onDialogShown(dialog); });
    // The hourglass is the cursor of work in progress; a box waits for the user.
    if (hourglass_)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = dialog.exec();
    if (hourglass_)
        QApplication::restoreOverrideCursor();
    ViewSurface::flushAll();
    return r;
}

std::vector<std::string> QtHost::helpArguments(const MessageBoxRequest& request) const
{
    std::string file = request.helpFile.empty() ? kHelpFileName : request.helpFile;
    return {"-I", std::to_string(request.helpContext), "-W", kHelpWindowName, file};
}

int QtHost::messageBox(const MessageBoxRequest& request)
{
    const QString title = QtConvert::text(request.title.empty() ? appTitle() : request.title);
    MessageDialog dialog(request, title, dialogParent_ ? dialogParent_ : QApplication::activeWindow());
    // An error starting the viewer is shown in a box instead of escaping from the button's
    // handler.
    dialog.onHelp = [this, request] {
        const std::string viewer = appPath().empty() ? std::string(kHelpViewerProgram)
                                                     : AddBackslash(appPath()) + kHelpViewerProgram;
        try {
            startProgram(viewer, helpArguments(request));
        } catch (const Error& e) {
            showUnhandledError(e);
        }
    };
    runModal(dialog);
    // A dialog closed with no answer (answer() zero) yields the style's default answer.
    return dialog.answer() ? dialog.answer() : mb::defaultAnswer(request.style);
}

void QtHost::doEvents()
{
    ViewSurface::flushAll();
    // Pending view updates are written first, so the events processed see current widgets.
    QCoreApplication::processEvents();
}

void QtHost::beep() { QApplication::beep(); }

void QtHost::startProgram(const std::string& program, const std::vector<std::string>& args)
{
    if (onStartProgram) {
        onStartProgram(program, args);
        return;
    }
    QStringList list;
    for (const auto& a : args)
        list << QtConvert::text(a);
    // The arguments go to the program one by one; no shell sees them.
    if (!QProcess::startDetached(QtConvert::text(program), list))
        raise(err::FileNotFound, "File not found: " + program);
}

bool QtHost::showFileDialog(FileDialog& d)
{
    ViewSurface::flushAll();
    const QStringList filters = qtFilters(d.Filter());
    // FilterIndex counts from 1; values below 1 select the first filter, and an index past the
    // list selects none.
    const int index = std::max(1, d.FilterIndex()) - 1;
    QString selected = index < filters.size() ? filters[index] : QString();
    QString dir = QtConvert::text(d.InitDir());
    // A FileName that is set replaces InitDir as the starting location.
    if (!d.FileName().empty())
        dir = QtConvert::text(d.FileName());
    QWidget* parent = dialogParent_ ? dialogParent_ : QApplication::activeWindow();
    const QString title = QtConvert::text(d.DialogTitle().empty() ? (d.SaveStyle() ? "Save As" : "Open") : d.DialogTitle());
    // A save-style dialog takes a name that does not exist yet (the caller creates the file).
    const QString chosen =
        d.SaveStyle()
            ? QFileDialog::getSaveFileName(parent, title, dir, filters.join(";;"), &selected,
                                           (d.Flags() & FileDialog::OverwritePrompt) ? QFileDialog::Options()
                                                                                     : QFileDialog::DontConfirmOverwrite)
            : QFileDialog::getOpenFileName(parent, title, dir, filters.join(";;"), &selected);
    ViewSurface::flushAll();
    // An empty result means the user cancelled, and the model is left unchanged.
    if (chosen.isEmpty())
        return false;
    d.setFileName(QtConvert::text(chosen));
    d.setFileTitle(QtConvert::text(QFileInfo(chosen).fileName()));
    // The index is written back only when the selected filter is one of the strings built here.
    if (const int i = static_cast<int>(filters.indexOf(selected)); i >= 0)
        d.setFilterIndex(i + 1);
    return true;
}

void QtHost::showAbout(const std::string& libraryName, const std::string& versionLine)
{
    QDialog dialog(dialogParent_ ? dialogParent_ : QApplication::activeWindow());
    dialog.setWindowTitle(QtConvert::text("About " + libraryName));
    auto* layout = new QVBoxLayout(&dialog);
    auto* name = new QLabel(QtConvert::text(libraryName), &dialog);
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    name->setFont(big);
    name->setObjectName("name");
    auto* version = new QLabel(QtConvert::text(versionLine), &dialog);
    version->setObjectName("version");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    runModal(dialog);
}

void QtHost::timerChanged(Timer& timer)
{
    // Retired QTimers are also freed here whenever no timer handler is running.
    if (firing_ == 0)
        retired_.clear();
    auto& q = timers_[&timer];
    if (!q) {
        q = std::make_unique<QTimer>();
        // The QTimer is the connection context, so disconnecting it ends the slot; firing_ counts
        // the handlers running, nested ones included.
        QObject::connect(q.get(), &QTimer::timeout, q.get(), [this, &timer] {
            ++firing_;
            try {
                timer.fire();
            } catch (const Error& e) {
                // A timer handler has no caller to give an error to: the user sees it.
                showUnhandledError(e);
            }
            --firing_;
            ViewSurface::flushAll();
        });
    }
    if (timer.armed())
        q->start(timer.Interval());
    else
        q->stop();
}

// A timer may go away inside its own Timer event, while its QTimer is still emitting: the QTimer
// is stopped and kept until no timer event runs.
void QtHost::timerDestroyed(Timer& timer)
{
    const auto it = timers_.find(&timer);
    if (it == timers_.end())
        return;
    it->second->stop();
    // After this, no later timeout can reach the destroyed Timer.
    QObject::disconnect(it->second.get(), nullptr, nullptr, nullptr);
    retired_.push_back(std::move(it->second));
    timers_.erase(it);
    if (firing_ == 0)
        retired_.clear();
}

void QtHost::setMousePointer(int value)
{
    // The base host sees every value, but only a change into or out of the hourglass touches the
    // Qt cursor stack, so pushes and pops stay paired.
    Host::setMousePointer(value);
    const bool wait = value == pointer::Hourglass;
    if (wait == hourglass_)
        return;
    hourglass_ = wait;
    if (wait)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace qvkm::qt
