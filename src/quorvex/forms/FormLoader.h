#pragma once
// Reads a form document for a run and makes its form. Everything that can be checked without
// opening a database is checked here, so that a faulty document is refused (DocumentError,
// naming the file and the fault) before anything is opened or written.
#include "quorvex/host/FormDocument.h"

#include <memory>
#include <string>

namespace qvkm {
class ControlFactory;
class Form;
} // namespace qvkm

namespace qvkm {

class Transcript;

class FormLoader {
public:
    // Loads and checks the document: every kind known to the factory, every order list naming
    // a Table of the form. Relative database names (a Table's DatabaseName, a directory
    // column's DirDataBase) are made absolute against the document's folder; a Table whose
    // Connect names an ODBC source keeps its DatabaseName as written.
    static FormSpec load(const std::string& path, const ControlFactory& factory);
    // The same for a document given as text; folder is where relative names resolve.
    static FormSpec parse(const std::string& json, const std::string& sourceName, const std::string& folder,
                          const ControlFactory& factory);

    // Makes the form: each control placed with its geometry and loaded from its properties, in
    // container order. A property value a control refuses raises DocumentError naming the
    // source, the control and the error. Needs the run's host to be current.
    static std::unique_ptr<Form> build(const FormSpec& spec, const std::string& sourceName,
                                       const ControlFactory& factory);
    // Declares the document's orders on their Tables (Table::AddOrder), as the form's code
    // would before the form is shown. An error it raises (the configuration error of a Table
    // that cannot link, say) was shown to the user already and is written to the transcript.
    static void applyOrders(Form& form, const FormSpec& spec, Transcript& transcript);

private:
    // Makes the relative values of the kinds' path properties absolute.
    static void resolve(FormSpec& spec, const std::string& sourceName, const ControlFactory& factory);
};

} // namespace qvkm
