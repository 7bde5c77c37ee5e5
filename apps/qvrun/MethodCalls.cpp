/*
 * Lets a script call methods and read or set properties of a form's controls by name. methodsFor
 * builds a list of Method entries from the control's dynamic type: Table, ControlBar or Column.
 * call finds the entry by exact name, checks the argument count against its range and runs it. The
 * result is text for the transcript, or "done" when the call returns nothing. Arguments arrive as
 * strings, so counts and positions go through wholeNumber. Misuse comes out as CallError, while
 * errors raised inside a control pass through unchanged.
 */
#include "qvrun/MethodCalls.h"

#include "quorvex/controls/columns/Column.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Extender.h"
#include "quorvex/forms/Transcript.h"
#include "quorvex/controls/table/Table.h"

#include <functional>

namespace qvkm::qvrun {

namespace {

using Args = std::vector<std::string>;

// One callable name, with its allowed argument counts and a function from the string arguments to
// the text written back.
struct Method {
    const char* name;
    std::size_t minArgs;
    std::size_t maxArgs;
    std::function<std::string(const Args&)> run;
};

const std::string done = "done";

// The whole text must be read: "12" gives 12, but "12x" stops after 2 of 3 characters. For "" or
// "x" std::stol throws; each of these cases becomes a CallError naming what.
long wholeNumber(const std::string& text, const char* what)
{
    std::size_t used = 0;
    long v = 0;
    try {
        v = std::stol(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size())
        throw CallError(std::string(what) + " must be a whole number, not '" + text + "'");
    return v;
}

// Raises ObjectNotSet rather than CallError, the same way a failure inside the control would
// surface.
Recordset& recordsetOf(Table& t)
{
    auto rs = t.Recordset();
    if (!rs)
        raise(err::ObjectNotSet, "The Table has no record set: its record source is not open");
    return *rs;
}

// The entries hold a reference to t, so the list must not outlive the Table; call and methodsOf
// use it at once.
std::vector<Method> tableMethods(Table& t)
{
    // Looks the record set up on every call, so a Refresh or a new RecordSource between calls is
    // picked up.
    auto rs = [&t]() -> Recordset& { return recordsetOf(t); };
    auto flag = [](bool v) { return Transcript::value(Variant(v)); };
    return {
        {"About", 0, 0, [&t](const Args&) { t.About(); return done; }},
        {"Refresh", 0, 0, [&t](const Args&) { t.Refresh(); return done; }},
        {"AddOrder", 2, 2, [&t](const Args& a) { t.AddOrder(a[0], a[1]); return done; }},
        {"RecordSource", 0, 1,
         [&t](const Args& a) {
             // Without an argument the property is read and quoted for the transcript; with one it
             // is set.
             if (a.empty())
                 return Transcript::quote(t.RecordSource());
             t.setRecordSource(a[0]);
             return done;
         }},
        {"Recordset.MoveFirst", 0, 0, [rs](const Args&) { rs().MoveFirst(); return done; }},
        {"Recordset.MoveLast", 0, 0, [rs](const Args&) { rs().MoveLast(); return done; }},
        {"Recordset.MoveNext", 0, 0, [rs](const Args&) { rs().MoveNext(); return done; }},
        {"Recordset.MovePrevious", 0, 0, [rs](const Args&) { rs().MovePrevious(); return done; }},
        {"Recordset.Move", 1, 1, [rs](const Args& a) { rs().Move(wholeNumber(a[0], "ROWS")); return done; }},
        {"Recordset.FindFirst", 1, 1, [rs](const Args& a) { rs().FindFirst(a[0]); return done; }},
        {"Recordset.FindLast", 1, 1, [rs](const Args& a) { rs().FindLast(a[0]); return done; }},
        {"Recordset.FindNext", 1, 1, [rs](const Args& a) { rs().FindNext(a[0]); return done; }},
        {"Recordset.FindPrevious", 1, 1, [rs](const Args& a) { rs().FindPrevious(a[0]); return done; }},
        {"Recordset.NoMatch", 0, 0, [rs, flag](const Args&) { return flag(rs().NoMatch()); }},
        {"Recordset.RecordCount", 0, 0, [rs](const Args&) { return std::to_string(rs().RecordCount()); }},
        {"Recordset.AbsolutePosition", 0, 1,
         [rs](const Args& a) {
             // Same read-or-set pattern; the new position must be a whole number.
             if (a.empty())
                 return std::to_string(rs().AbsolutePosition());
             rs().setAbsolutePosition(wholeNumber(a[0], "POSITION"));
             return done;
         }},
        {"Recordset.EOF", 0, 0, [rs, flag](const Args&) { return flag(rs().Eof()); }},
        {"Recordset.BOF", 0, 0, [rs, flag](const Args&) { return flag(rs().Bof()); }},
        {"Recordset.Fields", 1, 1, [rs](const Args& a) { return Transcript::value(rs().Fields(a[0])->Value()); }},
    };
}

// A control of any other kind gets an empty list, so every method name is unknown for it.
std::vector<Method> methodsFor(Extender& e)
{
    Control& c = e.object();
    if (auto* t = dynamic_cast<Table*>(&c))
        return tableMethods(*t);
    if (auto* b = dynamic_cast<ControlBar*>(&c))
        return {{"About", 0, 0, [b](const Args&) { b->About(); return done; }}};
    if (auto* col = dynamic_cast<Column*>(&c))
        return {
            {"About", 0, 0, [col](const Args&) { col->About(); return done; }},
            {"DataValue", 0, 1,
             [col](const Args& a) {
                 if (a.empty())
                     return Transcript::value(col->DataValue());
                 col->setDataValue(Variant(a[0]));
                 return done;
             }},
        };
    return {};
}

// 1 gives "1 argument"; 0 and 2 give "0 arguments" and "2 arguments".
std::string argumentCount(std::size_t n) { return n == 1 ? "1 argument" : std::to_string(n) + " arguments"; }

} // namespace

std::string MethodCalls::call(Extender& control, const std::string& method, const std::vector<std::string>& args)
{
    const auto methods = methodsFor(control);
    for (const auto& m : methods) {
        if (method != m.name)
            continue;
        // A range names both ends: AbsolutePosition given two arguments "takes 0 arguments or 1
        // argument, not 2".
        if (args.size() < m.minArgs || args.size() > m.maxArgs)
            throw CallError(ControlTitle(control) + "." + method + " takes " +
                            (m.minArgs == m.maxArgs ? argumentCount(m.minArgs)
                                                    : argumentCount(m.minArgs) + " or " + argumentCount(m.maxArgs)) +
                            ", not " + std::to_string(args.size()));
        return m.run(args);
    }
    // An unknown name lists every name the control offers, and adds nothing when it offers none.
    std::string known;
    for (const auto& m : methods)
        known += (known.empty() ? "" : ", ") + std::string(m.name);
    throw CallError(ControlTitle(control) + " (" + control.object().kind() + ") has no method '" + method + "'" +
                    (known.empty() ? "" : "; it offers " + known));
}

std::vector<std::string> MethodCalls::methodsOf(Extender& control)
{
    std::vector<std::string> names;
    for (const auto& m : methodsFor(control))
        names.emplace_back(m.name);
    return names;
}

} // namespace qvkm::qvrun
