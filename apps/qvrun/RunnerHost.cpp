/*
 * Wraps HeadlessHost's dialog and program handlers. Each one lets the base class act first, then
 * adds one transcript line in a fixed "kind key=value" form. Texts go through Transcript::quote.
 * The static helpers turn a box style into its button and icon names. They also map a script's
 * answer word back to an answer code, which parseLine uses for the answer command.
 */
#include "qvrun/RunnerHost.h"

#include "quorvex/host/FileDialog.h"
#include "quorvex/forms/Transcript.h"

#include <cctype>

namespace qvkm::qvrun {

std::string RunnerHost::buttonNames(int style)
{
    std::string names;
    // The answer buttons come in the order mb::answersOf gives them, and Help is always appended
    // last when the HelpButton bit is set.
    for (int answer : mb::answersOf(style)) {
        if (!names.empty())
            names += ',';
        names += mb::answerName(answer);
    }
    if (style & mb::HelpButton)
        names += ",Help";
    return names;
}

std::string RunnerHost::iconName(int style)
{
    switch (mb::iconOf(style)) {
    case mb::Critical: return "Critical";
    case mb::Question: return "Question";
    case mb::Exclamation: return "Exclamation";
    case mb::Information: return "Information";
    default: return "None";
    }
}

int RunnerHost::answerCode(const std::string& name)
{
    // Matches a name against each answer's own spelling without regard to letter case, so "cancel"
    // or "CANCEL" both give mb::Cancel. Names of another length are skipped before any letter is
    // compared.
    for (int answer : {mb::OK, mb::Cancel, mb::Abort, mb::Retry, mb::Ignore, mb::Yes, mb::No}) {
        const std::string known = mb::answerName(answer);
        if (known.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < known.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(known[i])) ==
                               std::tolower(static_cast<unsigned char>(name[i]));
        if (same)
            return answer;
    }
    // 0 means no answer matched; the script parser turns it into an "unknown answer" fault.
    return 0;
}

int RunnerHost::messageBox(const MessageBoxRequest& request)
{
    // The head is built before the base call, so the box can still be recorded when that call
    // throws. A box without a title is recorded under the application's title.
    const std::string head = "box title=" + Transcript::quote(request.title.empty() ? appTitle() : request.title) +
                             " icon=" + iconName(request.style) + " buttons=" + buttonNames(request.style) +
                             " text=" + Transcript::quote(request.text);
    // The box's record, if the base call adds one, lands at this index. Its fromQueue flag tells a
    // scripted answer from a default-button answer, which is marked "(default)".
    const std::size_t index = messageBoxes().size();
    int answer = 0;
    try {
        answer = HeadlessHost::messageBox(request);
    } catch (const std::logic_error&) {
        // The queued answer is not one of the box's buttons: record the box, then let the
        // script line fail.
        transcript_.add(head + " answer=<queued answer not offered>");
        throw;
    }
    const bool fromQueue = index < messageBoxes().size() && messageBoxes()[index].fromQueue;
    transcript_.add(head + " answer=" + mb::answerName(answer) + (fromQueue ? "" : " (default)"));
    return answer;
}

void RunnerHost::startProgram(const std::string& program, const std::vector<std::string>& args)
{
    // The base call comes first, so a start that throws leaves no transcript entry.
    HeadlessHost::startProgram(program, args);
    std::string entry = "program " + Transcript::quote(program);
    for (const auto& a : args)
        entry += " " + Transcript::quote(a);
    transcript_.add(entry);
}

bool RunnerHost::showFileDialog(FileDialog& dialog)
{
    const bool chosen = HeadlessHost::showFileDialog(dialog);
    // An unchosen dialog is written as the bare word Cancel, which cannot be mistaken for a chosen
    // file name, since file names are always quoted.
    transcript_.add("filedialog title=" + Transcript::quote(dialog.DialogTitle()) + " answer=" +
                    (chosen ? Transcript::quote(dialog.FileName()) : std::string("Cancel")));
    return chosen;
}

void RunnerHost::showAbout(const std::string& libraryName, const std::string& versionLine)
{
    HeadlessHost::showAbout(libraryName, versionLine);
    transcript_.add("about " + Transcript::quote(libraryName) + " " + Transcript::quote(versionLine));
}

} // namespace qvkm::qvrun
