#pragma once
// A qvrun script: one command per line, read and checked whole before any line runs, so a
// script with a fault is refused (ScriptError naming the file, the line and the fault) before
// the form is touched. What a line means at run time (whether its target exists, whether a
// box offers the answer) is the runner's business.
#include <stdexcept>
#include <string>
#include <vector>

namespace qvkm::qvrun {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Control[(index)] or Control[(index)].Widget[(index)]; an index of -1 means none was given.
struct Target {
    std::string control;
    int controlIndex = -1;
    std::string widget; // empty: the whole control
    int widgetIndex = -1;
    // The target as written in canonical form ("Bar1.EditBtn(1)").
    std::string text() const;
};

enum class Command { Click, DblClick, Focus, Type, Clear, Key, Pick, Scroll, Answer, Wait, Show, Dump, Call, Event, Expect };

struct ScriptLine {
    int number = 0; // 1-based line number in the file
    Command command = Command::Dump;
    Target target;               // click .. show; call and event use target.control only
    std::string text;            // type, pick, expect: the rest of the line; call: the method; event: the event
    std::vector<std::string> args; // call: the arguments, quotes removed
    bool hasValue = false;
    long value = 0;   // click/dblclick: the row; scroll: the value; wait: milliseconds; answer: the answer code
    int keyCode = 0;  // key: the key code (a character: its code point)
    int shift = 0;    // key: the shift mask
    bool keyIsCharacter = false; // key: a single character rather than a named key
    bool refuse = false;         // event: refuse (true) or accept
};

class Script {
public:
    // Reads and parses the file; ScriptError "FILE: cannot be opened" or "FILE:LINE: fault".
    static Script load(const std::string& path);
    static Script parse(const std::string& text, const std::string& sourceName);

    const std::string& source() const { return source_; }
    const std::vector<ScriptLine>& lines() const { return lines_; }

    // The code of a key name (Enter, Tab, Up, Down, Left, Right, PageUp, PageDown, Home, End,
    // Escape, Delete, Backspace, Space, Insert, F1..F12; letter case ignored); 0 when unknown.
    static int keyCodeOf(const std::string& name);

private:
    std::string source_;
    std::vector<ScriptLine> lines_;
};

} // namespace qvkm::qvrun
