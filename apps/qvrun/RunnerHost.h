#pragma once
// The headless host of a qvrun run: HeadlessHost (boxes answered from the queue or by their
// default button, virtual clock, programs recorded) that also writes every message box with
// the answer it got, every program started, every About dialog and every file dialog to the
// transcript, in the order they happen.
#include "quorvex/forms/Transcript.h"
#include "quorvex/host/HeadlessHost.h"

#include <string>

namespace qvkm::qvrun {


class RunnerHost : public HeadlessHost {
public:
    explicit RunnerHost(Transcript& transcript) : transcript_(transcript) {}

    int messageBox(const MessageBoxRequest& request) override;
    void startProgram(const std::string& program, const std::vector<std::string>& args) override;
    bool showFileDialog(FileDialog& dialog) override;
    void showAbout(const std::string& libraryName, const std::string& versionLine) override;

    // "OK", "OK,Cancel", "Yes,No,Cancel,Help" ...: the buttons a box style offers.
    static std::string buttonNames(int style);
    // "None", "Critical", "Question", "Exclamation", "Information".
    static std::string iconName(int style);
    // The answer code of a button name (OK, Cancel, Yes, No, Retry, Ignore, Abort; letter case
    // ignored); 0 for any other name.
    static int answerCode(const std::string& name);

private:
    Transcript& transcript_;
};

} // namespace qvkm::qvrun
