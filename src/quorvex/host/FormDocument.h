#pragma once
// Form documents: a form's caption and size, its controls in container order with their kind,
// name, array index, tab index, geometry in twips and property bag, and the orders the form
// declares per Table, stored as JSON. A document that cannot be read is refused as a whole,
// with a message naming the file and what is wrong, before any control is made.
#include "quorvex/host/PropertyBag.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qvkm {

class ControlFactory;
class Extender;
class Form;

class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ControlSpec {
    std::string kind;
    std::string name;
    int index = -1; // -1: not a member of a control array
    int tabIndex = -1;
    int left = 0, top = 0, width = 1200, height = 375;
    PropertyBag properties;
};

using OrderList = std::vector<std::pair<std::string, std::string>>; // (mnemonic, criterion)

struct FormSpec {
    std::string caption;
    int width = 9600, height = 6000;
    std::vector<ControlSpec> controls;
    std::vector<std::pair<std::string, OrderList>> orders; // per Table name, in document order
    std::string folder; // the document's folder; relative database names resolve against it
};

class FormDocument {
public:
    // Reads and checks a document. DocumentError names the file and the fault. When a factory
    // is given, unknown kinds are refused too.
    static FormSpec load(const std::string& path, const ControlFactory* factory = nullptr);
    static FormSpec parse(const std::string& json, const std::string& sourceName,
                          const ControlFactory* factory = nullptr);
    static std::string toJson(const FormSpec& spec);
    static void save(const FormSpec& spec, const std::string& path);

    // Makes the form: every control placed in document order with its geometry, then loaded
    // (Initialize, ReadProperties from its bag). A kind the factory does not know, or a
    // property value a control refuses, raises DocumentError naming the source (when given),
    // the control and the fault.
    static std::unique_ptr<Form> build(const FormSpec& spec, const ControlFactory& factory,
                                       bool userMode = true, const std::string& sourceName = "");
    // One control as a document holds it (its WriteProperties into a fresh bag).
    static ControlSpec captureControl(Extender& control);
    // The form as a document again (WriteProperties of every control).
    static FormSpec capture(Form& form, const std::vector<std::pair<std::string, OrderList>>& orders = {});

private:
    static FormSpec parseChecked(const std::string& json, const std::string& sourceName,
                                 const ControlFactory* factory);
};

} // namespace qvkm
