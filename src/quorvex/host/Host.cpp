/*
 * Keeps one process-wide current Host. Each Host constructor installs itself and remembers the
 * host before it, and its destructor restores that one while it is still current. The file also
 * maps message box style flags to answers, and shows errors that no handler caught as a critical
 * box through the current host.
 */
#include "quorvex/host/Host.h"

#include "quorvex/base/Error.h"

#include <stdexcept>

namespace qvkm {

namespace {
Host* g_current = nullptr;
} // namespace

Host::Host() : previous_(g_current) { g_current = this; }

Host::~Host()
{
    // A host that is no longer current leaves g_current alone, so out-of-order destruction does
    // not undo a newer host.
    if (g_current == this)
        g_current = previous_;
}

Host& Host::current()
{
    if (!g_current)
        throw std::logic_error("no host: create a HeadlessHost or the Qt host first");
    return *g_current;
}

void showUnhandledError(const Error& error)
{
    MessageBoxRequest box;
    // Error 53 with description D reads "Run-time error '53':", then a blank line, then D.
    box.text = "Run-time error '" + std::to_string(error.number()) + "':\n\n" + error.description();
    box.style = mb::Critical;
    Host::current().messageBox(box);
}

namespace mb {

std::vector<int> answersOf(int style)
{
    // buttonsOf keeps the low three bits, and the values 6 and 7 fall through to OK alone.
    switch (buttonsOf(style)) {
    case OKCancel: return {OK, Cancel};
    case AbortRetryIgnore: return {Abort, Retry, Ignore};
    case YesNoCancel: return {Yes, No, Cancel};
    case YesNo: return {Yes, No};
    case RetryCancel: return {Retry, Cancel};
    default: return {OK};
    }
}

int defaultAnswer(int style)
{
    const auto answers = answersOf(style);
    std::size_t i = 0;
    // DefaultButton3 wins when both default flags are set. An index past the buttons falls back to
    // the first, so YesNo|DefaultButton3 answers Yes.
    if (style & DefaultButton3)
        i = 2;
    else if (style & DefaultButton2)
        i = 1;
    return answers[i < answers.size() ? i : 0];
}

const char* answerName(int answer)
{
    switch (answer) {
    case OK: return "OK";
    case Cancel: return "Cancel";
    case Abort: return "Abort";
    case Retry: return "Retry";
    case Ignore: return "Ignore";
    case Yes: return "Yes";
    case No: return "No";
    default: return "";
    }
}

} // namespace mb
} // namespace qvkm
