#pragma once
// Runs a parsed script against a started headless run, line by line, as a person would drive
// the form. A line that cannot be carried out (a target the form does not have, a hidden
// button, an entry the combo box lacks, an expectation not met, a run-time error escaping a
// user action) stops the script with ScriptFailure, which carries the line number.
#include <cstddef>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace qvkm {
class Extender;
class Widget;
class ControlFactory;
struct FormSpec;
} // namespace qvkm

namespace qvkm::qvrun {

class HeadlessRun;
class Script;
struct ScriptLine;
struct Target;

class ScriptFailure : public std::runtime_error {
public:
    ScriptFailure(int line, const std::string& reason) : std::runtime_error(reason), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

class ScriptRunner {
public:
    explicit ScriptRunner(HeadlessRun& run) : run_(run) {}

    // Queues the answers of the answer lines that open the script (before any other
    // command), so that they answer the message boxes of the start-up. Call before the
    // start-up; returns how many lines it took.
    std::size_t queueOpeningAnswers(const Script& script);
    // Runs the lines from `first` on.
    void run(const Script& script, std::size_t first = 0);

    // A whole scripted run as the program makes it: the form loaded from the document `form`,
    // the answers opening the script queued, the form started, then the script run. The
    // program's exit status: 0 at the script's end, 1 when the start-up or a line failed, 2
    // when the document could not be made into a form; the reason goes to err.
    static int loadStartAndRun(HeadlessRun& run, const FormSpec& spec, const std::string& form,
                               const ControlFactory& factory, const std::optional<Script>& script,
                               const std::string& scriptFile, std::ostream& err);
    void runLine(const ScriptLine& line);

private:
    // Carries out one line: one function per command.
    void execute(const ScriptLine& line);
    void click(const ScriptLine& l);
    void focusOn(const ScriptLine& l);
    void type(const ScriptLine& l);
    void clear(const ScriptLine& l);
    void keyPress(const ScriptLine& l);
    void pick(const ScriptLine& l);
    void scroll(const ScriptLine& l);
    void answer(const ScriptLine& l);
    void wait(const ScriptLine& l);
    void show(const ScriptLine& l);
    void dump(const ScriptLine& l);
    void call(const ScriptLine& l);
    void event(const ScriptLine& l);
    void expect(const ScriptLine& l);
    Extender& controlOf(const Target& t);
    // The widget a target names; a whole control stands for its only widget.
    Widget& widgetOf(const Target& t);
    // Fails unless a person could act on the widget now (visible, enabled, form loaded).
    void requireInput(Widget& w);
    void requireLoaded();
    // Gives the widget the focus as a person's click into it would; fails when it cannot take it.
    void focus(Widget& w);

    HeadlessRun& run_;
};

} // namespace qvkm::qvrun
