/*
 * Drives a loaded form from parsed script lines as a person would. run walks the lines in order,
 * runLine hands each one to execute, and execute dispatches to one handler per command. Each
 * handler resolves its target through controlOf and widgetOf, checks reachability with
 * requireInput or requireLoaded, then calls the widget's user-action methods or writes to the
 * HeadlessRun's transcript. Faults raised in a handler, and errors escaping it, become
 * ScriptFailure with the line number. loadStartAndRun orders a whole run: load, queue the opening
 * answers, start, then run the remaining lines.
 */
#include "qvrun/ScriptRunner.h"

#include "quorvex/base/Error.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/host/TextBox.h"
#include "qvrun/HeadlessRun.h"
#include "qvrun/MethodCalls.h"
#include "qvrun/Script.h"
#include "qvrun/StateWriter.h"
#include "quorvex/forms/Transcript.h"

#include <cctype>

namespace qvkm::qvrun {

namespace {

// A fault of the line being run; turned into ScriptFailure with the line number.
struct LineFailed {
    // The fault text without a line number; runLine adds the number.
    std::string reason;
};

// Never returns, so handlers such as controlOf and widgetOf can end on a call to it without a
// return statement.
[[noreturn]] void failLine(std::string reason)
{
    throw LineFailed{std::move(reason)};
}

// Comma-joined widget titles for fault messages, for example "A, B, C"; a control with no widgets
// gives an empty string.
std::string widgetList(const Control& c)
{
    std::string names;
    for (const Widget* w : c.widgets())
        names += (names.empty() ? "" : ", ") + w->title();
    return names;
}

} // namespace

// Stops at the first line that is not an answer, so answer lines after any other command are left
// for answer() at run time.
std::size_t ScriptRunner::queueOpeningAnswers(const Script& script)
{
    std::size_t n = 0;
    for (const auto& line : script.lines()) {
        if (line.command != Command::Answer)
            break;
        run_.host().queueAnswer(static_cast<int>(line.value));
        ++n;
    }
    // The count is also the index of the first unqueued line. For answer, answer, click it returns
    // 2, and run(script, 2) begins at the click, so no answer is queued twice.
    return n;
}

void ScriptRunner::run(const Script& script, std::size_t first)
{
    // i indexes the parsed lines; ScriptLine::number holds the file's line number.
    for (std::size_t i = first; i < script.lines().size(); ++i)
        runLine(script.lines()[i]);
}

void ScriptRunner::runLine(const ScriptLine& line)
{
    try {
        execute(line);
    } catch (const LineFailed& f) {
        // noteUnload is called on every exit path, so an unload the line caused is noted whether
        // or not the line failed.
        run_.noteUnload();
        throw ScriptFailure(line.number, f.reason);
    } catch (const Error& e) {
        run_.noteUnload();
        throw ScriptFailure(line.number, "error " + std::to_string(e.number()) + ": " + e.description());
    } catch (const std::exception& e) {
        run_.noteUnload();
        throw ScriptFailure(line.number, e.what());
    }
    run_.noteUnload();
    // A fault the run recorded without throwing also fails the line, checked only after the unload
    // is noted.
    if (auto fault = run_.takeFault())
        throw ScriptFailure(line.number, *fault);
}

void ScriptRunner::requireLoaded()
{
    if (run_.form().unloaded())
        failLine("the form has been unloaded");
}

Extender& ScriptRunner::controlOf(const Target& t)
{
    Form& form = run_.form();
    // A direct hit returns at once. The loop below runs only to explain a miss: an array named
    // without an index, or a plain control given one.
    if (Extender* e = form.find(t.control, t.controlIndex))
        return *e;
    for (int i = 0; i < form.count(); ++i) {
        Extender& e = form.item(i);
        if (e.Name() != t.control)
            continue;
        if (t.controlIndex < 0 && e.isArrayMember())
            failLine(t.control + " is a control array: name a member, " + ControlTitle(t.control, e.Index()) +
                     " say");
        if (t.controlIndex >= 0 && !e.isArrayMember())
            failLine(t.control + " is not a control array: name it without an index");
    }
    // This is also reached when an index is given for an array member that does not exist.
    failLine("the form has no control " + ControlTitle(t.control, t.controlIndex));
}

Widget& ScriptRunner::widgetOf(const Target& t)
{
    Extender& e = controlOf(t);
    const Control& c = e.object();
    // A bare control name is accepted only when the control has exactly one widget; zero or
    // several fail and list the widgets.
    if (t.widget.empty()) {
        if (c.widgets().size() == 1)
            return *c.widgets().front();
        failLine(t.text() + " has " + std::to_string(c.widgets().size()) + " widgets; name one of them: " +
                 widgetList(c));
    }
    if (Widget* w = c.widget(t.widget, t.widgetIndex))
        return *w;
    // The canonical text minus its control part: "Bar1.EditBtn(1)" gives "EditBtn(1)".
    failLine(ControlTitle(e) + " has no widget " + t.text().substr(t.text().find('.') + 1) + "; its widgets are " +
             widgetList(c));
}

void ScriptRunner::requireInput(Widget& w)
{
    requireLoaded();
    // On a refusal, the fault is worded from the widget's own flags, with hidden checked before
    // disabled. If both flags pass, the block can only come from the owning control.
    if (w.userInputAllowed())
        return;
    const std::string title = StateWriter::widgetTitle(w);
    if (!w.Visible())
        failLine(title + " is hidden: a person cannot reach it");
    if (!w.Enabled())
        failLine(title + " is disabled: a person cannot reach it");
    failLine(title + " belongs to a control that is hidden or disabled: a person cannot reach it");
}

void ScriptRunner::focus(Widget& w)
{
    requireInput(w);
    // SetFocus is called only when the widget does not already have the focus.
    if (!w.canReceiveFocus())
        failLine(StateWriter::widgetTitle(w) + " cannot take the focus");
    if (!w.hasFocus())
        w.SetFocus();
}

void ScriptRunner::execute(const ScriptLine& l)
{
    // Each Command value has a case, so there is no default.
    switch (l.command) {
    case Command::Click:
    case Command::DblClick:
        return click(l);
    case Command::Focus:
        return focusOn(l);
    case Command::Type:
        return type(l);
    case Command::Clear:
        return clear(l);
    case Command::Key:
        return keyPress(l);
    case Command::Pick:
        return pick(l);
    case Command::Scroll:
        return scroll(l);
    case Command::Answer:
        return answer(l);
    case Command::Wait:
        return wait(l);
    case Command::Show:
        return show(l);
    case Command::Dump:
        return dump(l);
    case Command::Call:
        return call(l);
    case Command::Event:
        return event(l);
    case Command::Expect:
        return expect(l);
    }
}

void ScriptRunner::click(const ScriptLine& l)
{
    Widget& w = widgetOf(l.target);
    requireInput(w);
    const bool dbl = l.command == Command::DblClick;
    // Without a row, the widget itself is clicked. With a row, only a list box takes either click,
    // and a combo box takes a single click as a pick of that row.
    if (!l.hasValue) {
        dbl ? w.userDblClick() : w.userClick();
        return;
    }
    const int row = static_cast<int>(l.value);
    if (auto* list = dynamic_cast<ListBox*>(&w)) {
        // Only the upper bound is checked. With 3 rows, "row 3" fails here and rows 0 to 2 pass.
        if (row >= list->ListCount())
            failLine("row " + std::to_string(row) + " is beyond the " + std::to_string(list->ListCount()) +
                     " rows of " + StateWriter::widgetTitle(w));
        dbl ? list->userDblClick(row) : list->userClick(row);
        return;
    }
    auto* combo = dynamic_cast<ComboBox*>(&w);
    if (!combo || dbl)
        failLine(std::string(dbl ? "dblclick" : "click") + " with a row needs a list box" +
                 (dbl ? "" : " or a combo box") + "; " + StateWriter::widgetTitle(w) + " is a " + w.kind());
    if (row >= combo->ListCount())
        failLine("row " + std::to_string(row) + " is beyond the " + std::to_string(combo->ListCount()) +
                 " entries of " + StateWriter::widgetTitle(w));
    combo->userPick(row);
}

void ScriptRunner::focusOn(const ScriptLine& l)
{
    // A control of several widgets takes the focus as its SetFocus gives it (its first
    // widget that can take it).
    if (l.target.widget.empty() && controlOf(l.target).object().widgets().size() != 1) {
        requireLoaded();
        controlOf(l.target).SetFocus();
        return;
    }
    focus(widgetOf(l.target));
}

void ScriptRunner::type(const ScriptLine& l)
{
    Form& form = run_.form();
    Widget& w = widgetOf(l.target);
    // The text goes through the form's userType, so the widget must hold the focus first.
    focus(w);
    // The caret goes to the end of the present text, as a click behind it puts it.
    if (auto* box = dynamic_cast<TextBox*>(&w))
        box->setSelStart(static_cast<int>(text::length(box->Text())));
    else if (auto* combo = dynamic_cast<ComboBox*>(&w); combo && combo->Style() == ComboBox::DropDownCombo)
        combo->setSelStart(static_cast<int>(text::length(combo->Text())));
    // Only text boxes and DropDownCombo combo boxes get the caret moved; other widgets receive the
    // text wherever their caret already is.
    form.userType(l.text);
}

void ScriptRunner::clear(const ScriptLine& l)
{
    Form& form = run_.form();
    Widget& w = widgetOf(l.target);
    auto* box = dynamic_cast<TextBox*>(&w);
    auto* combo = dynamic_cast<ComboBox*>(&w);
    // The kind is checked before focus, so a wrong target fails without moving the focus.
    if (!box && !(combo && combo->Style() == ComboBox::DropDownCombo))
        failLine("clear needs a text box or an editable combo box; " + StateWriter::widgetTitle(w) + " is a " +
                 w.kind());
    focus(w);
    // Clearing selects the whole text, then presses Delete, as a person would.
    if (box) {
        box->setSelStart(0);
        box->setSelLength(static_cast<int>(text::length(box->Text())));
    } else {
        combo->setSelStart(0);
        combo->setSelLength(static_cast<int>(text::length(combo->Text())));
    }
    form.userKey(key::Delete, 0);
}

void ScriptRunner::keyPress(const ScriptLine& l)
{
    Form& form = run_.form();
    Widget& w = widgetOf(l.target);
    focus(w);
    // A character whose shift mask has no bit beyond Shift is typed as text, so shifted letters
    // arrive as typed characters. Any other modifier sends a key code instead.
    if (l.keyIsCharacter && (l.shift & ~key::ShiftMask) == 0) {
        form.userType(l.text);
        return;
    }
    int code = l.keyCode;
    // ASCII characters are sent as the uppercase code, as key codes name keys, not characters: 'c'
    // (0x63) becomes 0x43.
    if (l.keyIsCharacter && code < 0x80)
        code = std::toupper(code);
    form.userKey(code, l.shift);
}

void ScriptRunner::pick(const ScriptLine& l)
{
    Widget& w = widgetOf(l.target);
    auto* combo = dynamic_cast<ComboBox*>(&w);
    if (!combo)
        failLine("pick needs a combo box; " + StateWriter::widgetTitle(w) + " is a " + w.kind());
    requireInput(w);
    bool found = false;
    // The first search uses the list as it stands; the dropdown is opened only when the entry is
    // not already there.
    for (int i = 0; i < combo->ListCount() && !found; ++i)
        found = combo->List(i) == l.text;
    if (!found) {
        // The list may be filled when it opens (DropDown); a person sees it then.
        combo->userDropDown();
        for (int i = 0; i < combo->ListCount() && !found; ++i)
            found = combo->List(i) == l.text;
        if (!found) {
            // The box is closed again before failing, so a failed pick does not leave it open.
            combo->userCloseUp();
            failLine(StateWriter::widgetTitle(w) + " has no entry " + Transcript::quote(l.text));
        }
    }
    // The entry is picked by its text, not its index.
    combo->userPick(l.text);
}

void ScriptRunner::scroll(const ScriptLine& l)
{
    Widget& w = widgetOf(l.target);
    auto* bar = dynamic_cast<ScrollBar*>(&w);
    if (!bar)
        failLine("scroll needs a scroll bar; " + StateWriter::widgetTitle(w) + " is a " + w.kind());
    requireInput(w);
    // The value is passed on without a range check here.
    bar->userScrollTo(static_cast<int>(l.value));
}

// An answer in mid-script queues a reply for the next message box the host shows.
void ScriptRunner::answer(const ScriptLine& l) { run_.host().queueAnswer(static_cast<int>(l.value)); }

// The host's clock is advanced by the line's milliseconds.
void ScriptRunner::wait(const ScriptLine& l) { run_.host().advance(l.value); }

void ScriptRunner::show(const ScriptLine& l)
{
    Transcript& transcript = run_.transcript();
    // A bare control name shows the control's heading and all of its widgets; a named widget shows
    // only that widget.
    if (l.target.widget.empty())
        StateWriter::showControl(transcript, controlOf(l.target));
    else
        StateWriter::showWidget(transcript, widgetOf(l.target));
}

void ScriptRunner::dump(const ScriptLine&) { StateWriter::dump(run_.transcript(), run_.form()); }

void ScriptRunner::call(const ScriptLine& l)
{
    Transcript& transcript = run_.transcript();
    requireLoaded();
    Extender& e = controlOf(l.target);
    // The entry is built before the call, so it records what was asked even when the call itself
    // fails.
    std::string entry = "call " + ControlTitle(e) + " " + l.text;
    for (const auto& a : l.args)
        entry += " " + Transcript::quote(a);
    std::string result;
    try {
        result = MethodCalls::call(e, l.text, l.args);
    } catch (const CallError& c) {
        failLine(c.what());
    } catch (const Error& err) {
        result = "error " + std::to_string(err.number()) + " " + Transcript::quote(err.description());
    }
    transcript.add(entry + " -> " + result);
}

void ScriptRunner::event(const ScriptLine& l)
{
    Form& form = run_.form();
    bool known = false;
    // Only the name is checked, so any member of a control array matches, and the index is
    // ignored.
    for (int i = 0; i < form.count() && !known; ++i)
        known = form.item(i).Name() == l.target.control;
    if (!known)
        failLine("the form has no control " + l.target.control);
    // The refusal is only stored here; the run applies it when that control's event later fires.
    run_.setRefusal(l.target.control, l.text, l.refuse);
}

void ScriptRunner::expect(const ScriptLine& l)
{
    Transcript& transcript = run_.transcript();
    // A substring test on the last entry alone; earlier entries never count.
    if (transcript.last().find(l.text) == std::string::npos)
        failLine("expected the last transcript entry to contain " + Transcript::quote(l.text) + "; the last entry is: " +
                 (transcript.size() == 0 ? std::string("(none yet)") : transcript.last()));
}

// Exit codes: 2 when the document cannot be made into a form, 1 when start-up or a line fails, 0
// otherwise. Exceptions other than those caught here propagate to the caller.
int ScriptRunner::loadStartAndRun(HeadlessRun& run, const FormSpec& spec, const std::string& form,
                                  const ControlFactory& factory, const std::optional<Script>& script,
                                  const std::string& scriptFile, std::ostream& err)
{
    try {
        run.load(spec, form, factory);
    } catch (const DocumentError& e) {
        err << "qvrun: " << e.what() << "\n";
        return 2;
    }
    ScriptRunner runner(run);
    // The opening answers must be queued after load and before start, so that message boxes shown
    // during start-up find their replies.
    const std::size_t opening = script ? runner.queueOpeningAnswers(*script) : 0;
    try {
        run.start();
    } catch (const std::exception& e) {
        err << "qvrun: " << form << ": the form failed while starting: " << e.what() << "\n";
        return 1;
    }
    if (script) {
        try {
            runner.run(*script, opening);
        } catch (const ScriptFailure& f) {
            // The fault is reported as "scriptFile:line: reason".
            err << scriptFile << ":" << f.line() << ": " << f.what() << "\n";
            return 1;
        }
    }
    return 0;
}

} // namespace qvkm::qvrun
