/*
 * Turns a script file into ScriptLines. load reads the whole file in binary mode. parse splits it
 * at '\n', drops a trailing '\r', and refuses lines that are not valid UTF-8 or hold control
 * characters. It skips blank and '#' lines and hands the rest to parseLine, which dispatches on
 * the first word. Helpers below parse targets (Control, Control(i), Control.Widget(i)), numbers,
 * quoted arguments and key chords. They report faults as LineFault with only the reason; parse
 * adds "FILE:LINE: " when it rethrows them as ScriptError.
 */
#include "qvrun/Script.h"

#include "quorvex/base/Text.h"
#include "quorvex/host/ControlName.h"
#include "quorvex/host/Keys.h"
#include "qvrun/RunnerHost.h"

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace qvkm::qvrun {

// Joins the control part and the optional widget part with a dot. Each part is formed by
// ControlTitle from its name and its index, which is -1 when none was written.
std::string Target::text() const
{
    std::string t = ControlTitle(control, controlIndex);
    if (!widget.empty())
        t += "." + ControlTitle(widget, widgetIndex);
    return t;
}

namespace {

// The fault of one line, completed with the file and line number by the parser.
struct LineFault {
    // The reason alone; the file and line number are added where parse catches it.
    std::string what;
};

// Being noreturn, a single fault(...) call can end a branch, and callers need no value after it.
[[noreturn]] void fault(std::string what)
{
    throw LineFault{std::move(what)};
}

// Each lead byte fixes how many continuation bytes must follow, and the code point they build is
// checked. Overlong forms, surrogates and values above 0x10FFFF are refused. For example, the
// bytes C0 80 decode to 0, below the 0x80 minimum for two bytes, so they are refused.
bool validUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence would run past the end. For example, a two-byte lead as the last byte has i
        // + 1 == size and is refused.
        if (i + static_cast<std::size_t>(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Indexed by the number of continuation bytes; entry 0 is never used, because ASCII bytes
        // continue earlier.
        const std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Casting to unsigned char keeps bytes above 0x7F from reaching <cctype> as negative values.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A whole number in [low, high]; nothing else (no sign unless low < 0, no blanks).
long parseNumber(const std::string& word, long low, long high, const char* what)
{
    std::size_t i = 0;
    bool negative = false;
    // A leading '-' is taken only when the range allows negatives, so "-5" for a row fails as a
    // non-digit.
    if (low < 0 && !word.empty() && word[0] == '-') {
        negative = true;
        i = 1;
    }
    // An empty word, or a lone "-", is refused. The limit of 9 digits keeps v below 10^9, so v *
    // 10 cannot overflow even a 32-bit long.
    if (i == word.size() || word.size() - i > 9)
        fault(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not '" + word + "'");
    long v = 0;
    for (; i < word.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(word[i])))
            fault(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not '" + word + "'");
        v = v * 10 + (word[i] - '0');
    }
    if (negative)
        v = -v;
    // The range is checked after the sign. For example, scroll 40000 gives "the scroll value must
    // be from -32768 to 32767, not 40000".
    if (v < low || v > high)
        fault(std::string(what) + " must be from " + std::to_string(low) + " to " + std::to_string(high) +
              ", not " + word);
    return v;
}

// Name[(digits)] starting at pos; returns the name and sets index (-1 without one).
std::string parseNamePart(const std::string& s, std::size_t& pos, int& index, const std::string& whole)
{
    // For example, "List1(3)" gives the name List1 and index 3 and leaves pos just past ')'.
    // "List1()" fails inside parseNumber on the empty text, and "List1(3" fails for the missing
    // ')'.
    const std::size_t start = pos;
    if (pos >= s.size() || !isNameStart(s[pos]))
        fault("'" + whole + "' is not a target: write Control, Control(index), Control.Widget or Control.Widget(index)");
    while (pos < s.size() && isNameChar(s[pos]))
        ++pos;
    std::string name = s.substr(start, pos - start);
    index = -1;
    if (pos < s.size() && s[pos] == '(') {
        const std::size_t close = s.find(')', pos);
        if (close == std::string::npos)
            fault("'" + whole + "': the index has no closing parenthesis");
        index = static_cast<int>(parseNumber(s.substr(pos + 1, close - pos - 1), 0, 32767, "an index"));
        pos = close + 1;
    }
    return name;
}

// For example, "Grid1.Cell(2)" gives control Grid1 (index -1) and widget Cell (index 2). Anything
// left over, such as a second dot, is refused by the final check.
Target parseTarget(const std::string& word)
{
    Target t;
    std::size_t pos = 0;
    t.control = parseNamePart(word, pos, t.controlIndex, word);
    if (pos < word.size() && word[pos] == '.') {
        ++pos;
        t.widget = parseNamePart(word, pos, t.widgetIndex, word);
    }
    if (pos != word.size())
        fault("'" + word + "' is not a target: write Control, Control(index), Control.Widget or Control.Widget(index)");
    return t;
}

// Returns the target's text form rather than the Target; the call command parses that text again.
std::string parseControlName(const std::string& word)
{
    Target t = parseTarget(word);
    if (!t.widget.empty())
        fault("'" + word + "' names a widget; name the control itself");
    return t.text();
}

// Splits off the next blank-separated word; rest is what follows the single blank after it.
std::string nextWord(const std::string& line, std::size_t& pos)
{
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
        ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
        ++pos;
    return line.substr(start, pos - start);
}

// The text after the one blank that ends the previous word: typed text keeps its own blanks.
std::string restOfLine(const std::string& line, std::size_t pos)
{
    // Skips exactly one character. So "type Text1  hi" gives " hi", keeping the second blank as
    // typed.
    if (pos < line.size())
        ++pos;
    return pos < line.size() ? line.substr(pos) : std::string();
}

// Blank-separated arguments; "..." keeps blanks, with \" and \\ inside.
std::vector<std::string> parseArguments(const std::string& line, std::size_t pos)
{
    std::vector<std::string> args;
    for (;;) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        if (pos >= line.size())
            return args;
        std::string arg;
        if (line[pos] == '"') {
            ++pos;
            bool closed = false;
            while (pos < line.size()) {
                const char c = line[pos++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (pos >= line.size() || (line[pos] != '"' && line[pos] != '\\'))
                        fault("inside quotes a backslash must be followed by \" or \\");
                    arg += line[pos++];
                } else {
                    arg += c;
                }
            }
            if (!closed)
                fault("a quoted argument has no closing quote");
            // A closing quote must end the argument, so "a"b is refused rather than joined.
            if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
                fault("a quoted argument must be followed by a blank");
        } else {
            while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') {
                // A quote may only open an argument, so a"b is refused.
                if (line[pos] == '"')
                    fault("a quote inside an unquoted argument");
                arg += line[pos++];
            }
        }
        args.push_back(std::move(arg));
    }
}

// Sets the key code, whether it is a character, and the modifier mask on l. The key part comes
// first, then any number of +Shift, +Ctrl or +Alt in any case. For example, "Enter+Ctrl+shift"
// gives the Return code with Ctrl and Shift. "++Shift" gives the key '+' with Shift.
void parseKey(const std::string& word, ScriptLine& l)
{
    if (word.empty())
        fault("key needs a key: a name (Enter, Tab, Up ...) or a single character");
    // The key is the first character when the word starts with '+', else up to the first '+'.
    std::size_t end = word[0] == '+' ? 1 : word.find('+');
    if (end == std::string::npos)
        end = word.size();
    // A single character may be a multi-byte UTF-8 sequence.
    const std::string keyPart = word.substr(0, end);
    // A key part of one character (not a lone whitespace byte) is taken as a character. Anything
    // longer goes to the named keys.
    if (text::length(keyPart) == 1 && !(keyPart.size() == 1 && std::isspace(static_cast<unsigned char>(keyPart[0])))) {
        l.keyIsCharacter = true;
        const auto c = static_cast<unsigned char>(keyPart[0]);
        if (c < 0x80) {
            l.keyCode = c;
        } else {
            // The code point of the character.
            std::uint32_t cp = c & (c >= 0xF0 ? 0x07 : c >= 0xE0 ? 0x0F : 0x1F);
            for (std::size_t k = 1; k < keyPart.size(); ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(keyPart[k]) & 0x3F);
            l.keyCode = static_cast<int>(cp);
        }
        l.text = keyPart;
    } else {
        // Named keys are matched without regard to letter case by keyCodeOf, where 0 means
        // unknown.
        l.keyCode = Script::keyCodeOf(keyPart);
        if (l.keyCode == 0)
            fault("unknown key '" + keyPart +
                  "': use Enter, Tab, Up, Down, Left, Right, PageUp, PageDown, Home, End, Escape, Delete, "
                  "Backspace, Space, Insert, F1..F12 or a single character");
    }
    std::size_t pos = end;
    // Each pass takes the text between this '+' and the next. A trailing '+' such as "a+" gives an
    // empty modifier and is refused.
    while (pos < word.size()) {
        // word[pos] == '+'
        std::size_t next = word.find('+', pos + 1);
        if (next == std::string::npos)
            next = word.size();
        const std::string mod = word.substr(pos + 1, next - pos - 1);
        int mask = 0;
        if (text::equalsNoCase(mod, "Shift"))
            mask = key::ShiftMask;
        else if (text::equalsNoCase(mod, "Ctrl"))
            mask = key::CtrlMask;
        else if (text::equalsNoCase(mod, "Alt"))
            mask = key::AltMask;
        else
            fault("unknown modifier '+" + mod + "': use +Shift, +Ctrl or +Alt");
        // A repeated modifier, even in another letter case such as "a+Ctrl+ctrl", is refused, not
        // merged.
        if (l.shift & mask)
            fault("the modifier '+" + mod + "' is given twice");
        l.shift |= mask;
        pos = next;
    }
}

ScriptLine parseLine(const std::string& line, int number)
{
    // Command words are matched exactly, so "Click" is an unknown command.
    static const std::map<std::string, Command> commands = {
        {"click", Command::Click}, {"dblclick", Command::DblClick}, {"focus", Command::Focus},
        {"type", Command::Type},   {"clear", Command::Clear},       {"key", Command::Key},
        {"pick", Command::Pick},   {"scroll", Command::Scroll},     {"answer", Command::Answer},
        {"wait", Command::Wait},   {"show", Command::Show},         {"dump", Command::Dump},
        {"call", Command::Call},   {"event", Command::Event},       {"expect", Command::Expect},
    };
    ScriptLine l;
    l.number = number;
    std::size_t pos = 0;
    const std::string word = nextWord(line, pos);
    const auto it = commands.find(word);
    if (it == commands.end())
        fault("unknown command '" + word +
              "': use click, dblclick, focus, type, clear, key, pick, scroll, answer, wait, show, dump, call, "
              "event or expect");
    l.command = it->second;
    // Both lambdas read the next word from the shared pos. noMore closes the commands that take a
    // fixed number of words.
    const auto needTarget = [&] {
        const std::string t = nextWord(line, pos);
        if (t.empty())
            fault(word + " needs a target");
        l.target = parseTarget(t);
    };
    const auto noMore = [&] {
        const std::string extra = nextWord(line, pos);
        if (!extra.empty())
            fault("unexpected '" + extra + "' after the " + word + " command");
    };
    switch (l.command) {
    case Command::Click:
    // The row is optional; hasValue tells whether it was given.
    case Command::DblClick: {
        needTarget();
        const std::string row = nextWord(line, pos);
        if (!row.empty()) {
            l.hasValue = true;
            l.value = parseNumber(row, 0, 2147483647, "the row");
        }
        noMore();
        break;
    }
    case Command::Focus:
    case Command::Clear:
    case Command::Show:
        needTarget();
        noMore();
        break;
    // No noMore here: the rest of the line is the text itself, blanks included.
    case Command::Type:
    case Command::Pick:
        needTarget();
        l.text = restOfLine(line, pos);
        if (l.text.empty())
            fault(word + " needs a text after the target");
        break;
    case Command::Key:
        needTarget();
        parseKey(nextWord(line, pos), l);
        noMore();
        break;
    case Command::Scroll:
        needTarget();
        l.hasValue = true;
        l.value = parseNumber(nextWord(line, pos), -32768, 32767, "the scroll value");
        noMore();
        break;
    // A missing word reaches answerCode as "" and fails as an unknown answer.
    case Command::Answer: {
        const std::string b = nextWord(line, pos);
        l.value = RunnerHost::answerCode(b);
        if (l.value == 0)
            fault("unknown answer '" + b + "': use OK, Cancel, Yes, No, Retry, Ignore or Abort");
        l.hasValue = true;
        noMore();
        break;
    }
    case Command::Wait:
        l.hasValue = true;
        l.value = parseNumber(nextWord(line, pos), 0, 86400000, "the wait in milliseconds");
        noMore();
        break;
    case Command::Dump:
        noMore();
        break;
    // parseControlName refuses a widget and returns the control's text, which is parsed back into
    // the target. The method word follows, and then the arguments, which may be quoted.
    case Command::Call: {
        const std::string c = nextWord(line, pos);
        if (c.empty())
            fault("call needs a control and a method");
        l.target = parseTarget(parseControlName(c));
        l.text = nextWord(line, pos);
        if (l.text.empty())
            fault("call needs a method after the control");
        l.args = parseArguments(line, pos);
        break;
    }
    case Command::Event: {
        const std::string c = nextWord(line, pos);
        if (c.empty())
            fault("event needs a control, an event and refuse or accept");
        // An index is refused too, not just a widget, because handlers belong to the control name
        // as a whole.
        const Target t = parseTarget(c);
        if (!t.widget.empty() || t.controlIndex >= 0)
            fault("event names a control by its name alone (the members of a control array share their handlers)");
        l.target = t;
        l.text = nextWord(line, pos);
        if (l.text.empty() || !isNameStart(l.text[0]))
            fault("event needs an event name after the control");
        for (char ch : l.text)
            if (!isNameChar(ch))
                fault("'" + l.text + "' is not an event name");
        // refuse and accept are matched exactly, in lower case; refuse stays false for accept.
        const std::string how = nextWord(line, pos);
        if (how == "refuse")
            l.refuse = true;
        else if (how != "accept")
            fault("event needs refuse or accept after the event name");
        noMore();
        break;
    }
    // The expected text is the raw rest of the line, keeping any blanks after the single
    // separator.
    case Command::Expect:
        l.text = restOfLine(line, pos);
        if (l.text.empty())
            fault("expect needs a text");
        break;
    }
    return l;
}

} // namespace

// Names are compared upper-cased, so "enter" and "Enter" are the same key. The F keys are checked
// only when the name is not in the table.
int Script::keyCodeOf(const std::string& name)
{
    static const std::map<std::string, int> names = {
        {"ENTER", key::Return},      {"TAB", key::Tab},       {"UP", key::Up},         {"DOWN", key::Down},
        {"LEFT", key::Left},         {"RIGHT", key::Right},   {"PAGEUP", key::PageUp}, {"PAGEDOWN", key::PageDown},
        {"HOME", key::Home},         {"END", key::End},       {"ESCAPE", key::Escape}, {"DELETE", key::Delete},
        {"BACKSPACE", key::Back},    {"SPACE", key::Space},   {"INSERT", key::Insert},
    };
    const std::string upper = text::upper(name);
    if (auto it = names.find(upper); it != names.end())
        return it->second;
    // Accepts F1 to F12, with digits only and no leading zero. "F01" and "F13" give 0. F2 to F12
    // are computed as F1 plus n - 1.
    if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F') {
        int n = 0;
        for (std::size_t i = 1; i < upper.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(upper[i])))
                return 0;
            n = n * 10 + (upper[i] - '0');
        }
        if (n >= 1 && n <= 12 && upper[1] != '0')
            return key::F1 + n - 1;
    }
    return 0;
}

Script Script::load(const std::string& path)
{
    // Binary mode leaves '\r' in the text, and parse strips it at each line's end. This way CRLF
    // and LF files read alike.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ScriptError(path + ": cannot be opened");
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad())
        throw ScriptError(path + ": cannot be read");
    // The path becomes the source name, so every later error names this file.
    return parse(buf.str(), path);
}

Script Script::parse(const std::string& text, const std::string& sourceName)
{
    Script script;
    script.source_ = sourceName;
    std::size_t start = 0;
    int number = 0;
    // Using <= parses a last line that has no '\n'. A text ending in '\n' yields one more empty
    // line, which is skipped. An empty text gives an empty script.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Every physical line is counted, blank and comment lines included, so each error names
        // the line as it stands in the file.
        ++number;
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = sourceName + ":" + std::to_string(number) + ": ";
        if (!validUtf8(line))
            throw ScriptError(where + "the line is not valid UTF-8");
        // A tab is the only byte below 0x20 allowed. The UTF-8 check runs first, so both refusals
        // come before any parsing.
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                throw ScriptError(where + "the line holds a control character");
        const std::string trimmed = text::trim(line);
        // A '#' starts a comment only as the first character that is not a blank. Later on a line
        // it is ordinary text.
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        try {
            // The untrimmed line is parsed, so that text taken from the rest of the line keeps its
            // own blanks.
            script.lines_.push_back(parseLine(line, number));
        } catch (const LineFault& f) {
            throw ScriptError(where + f.what);
        }
    }
    return script;
}

} // namespace qvkm::qvrun
