#pragma once
// The host of forms shown in Qt windows: modal message boxes (MessageDialog) with a Help button
// that starts the help viewer on the box's topic, the file-open dialog, the About dialog,
// timers driven by QTimer, the hourglass cursor, and the screen's real metrics. It needs a
// QApplication and installs itself as Host::current() while it lives. The application path
// (App.Path) is the program's folder, where the help file and the help viewer are expected.
#include "quorvex/host/Host.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QTimer;
class QWidget;

namespace qvkm::qt {

class QtHost : public Host {
public:
    QtHost();
    ~QtHost() override;

    int messageBox(const MessageBoxRequest& request) override;
    void doEvents() override;
    void startProgram(const std::string& program, const std::vector<std::string>& args) override;
    bool showFileDialog(FileDialog& dialog) override;
    void showAbout(const std::string& libraryName, const std::string& versionLine) override;
    void timerChanged(Timer& timer) override;
    void timerDestroyed(Timer& timer) override;

    int scrollBarWidthPixels() const override { return scrollBarWidth_; }
    int twipsPerPixelX() const override { return twipsPerPixelX_; }
    int twipsPerPixelY() const override { return twipsPerPixelY_; }
    void setMousePointer(int value) override;
    // The desktop's warning sound (QApplication::beep).
    void beep() override;

    // The window dialogs are centred on (the form's window); nullptr: the active window.
    void setDialogParent(QWidget* w) { dialogParent_ = w; }

    // Test and embedding hooks. onDialogShown runs once a modal dialog (message box, About) is
    // open and waiting; it may press one of its buttons. onStartProgram, when set, is called
    // instead of starting the program.
    std::function<void(QDialog&)> onDialogShown;
    std::function<void(const std::string&, const std::vector<std::string>&)> onStartProgram;

    // The arguments the Help button of a box passes to the help viewer: the topic (the box's
    // help context), the window name and the help file.
    std::vector<std::string> helpArguments(const MessageBoxRequest& request) const;

private:
    int runModal(QDialog& dialog);

    int twipsPerPixelX_ = 15;
    int twipsPerPixelY_ = 15;
    int scrollBarWidth_ = 17;
    bool hourglass_ = false;
    QWidget* dialogParent_ = nullptr;
    std::map<Timer*, std::unique_ptr<QTimer>> timers_;
    std::vector<std::unique_ptr<QTimer>> retired_;
    int firing_ = 0;
};

} // namespace qvkm::qt
