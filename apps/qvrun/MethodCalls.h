#pragma once
// The public methods and properties a form's code uses, callable by name from a script
// (`call CONTROL METHOD [ARG ...]`). Arguments arrive as text; a property is read when called
// without an argument and set when called with one.
//
//   Table:       About, Refresh, AddOrder MNEMONIC CRITERION, RecordSource [VALUE],
//                Recordset.MoveFirst, Recordset.MoveLast, Recordset.MoveNext,
//                Recordset.MovePrevious, Recordset.Move ROWS, Recordset.FindFirst CRITERIA,
//                Recordset.FindLast CRITERIA, Recordset.FindNext CRITERIA,
//                Recordset.FindPrevious CRITERIA, Recordset.NoMatch, Recordset.RecordCount,
//                Recordset.AbsolutePosition [POSITION], Recordset.EOF, Recordset.BOF,
//                Recordset.Fields FIELD (the current record's value)
//   ControlBar:  About
//   the columns: About, DataValue [VALUE]
#include <stdexcept>
#include <string>
#include <vector>

namespace qvkm {
class Extender;
}

namespace qvkm::qvrun {

// A call the script got wrong: no such method, wrong number or kind of arguments.
class CallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MethodCalls {
public:
    // Runs the method; returns what it gave, as the transcript writes a value, or "done" for
    // a method that gives nothing. A run-time error of the control (qvkm::Error) reaches the
    // caller as it is.
    static std::string call(Extender& control, const std::string& method, const std::vector<std::string>& args);
    // The method names a control offers, in the order above.
    static std::vector<std::string> methodsOf(Extender& control);
};

} // namespace qvkm::qvrun
