#pragma once
// Quorvex application API: the one header an application written in C++ includes.
//
//   quorvex::Application app(quorvex::Mode::Window, argc, argv);
//   quorvex::FormHandle& f = app.load("albums.json");          // or app.create(...) + f.add(...)
//   f.on("TAlbums", "ValidSave", [&](quorvex::FormEvent& e) {  // OK arguments by reference
//       if (f.control<quorvex::ColumnEdit>("ColTitle").DataValue().toString().empty())
//           e.args[0] = quorvex::Variant(false);
//   });
//   f.control<quorvex::Table>("TAlbums").AddOrder("By title", "[Title]");
//   return app.run(f);
//
// An Application owns the host of its forms: in Mode::Window the Qt host (message boxes,
// timers and dialogs in real windows; it makes the QApplication when the program has none), in
// Mode::Headless the headless host (message boxes answered from a queue or by their default
// button, a virtual clock), for tests and batch runs. Declare the Application before anything
// that uses its forms: it must outlive them.
//
// Events: a handler registered with on(control, event, handler) receives every event of that
// name the control raises (Validate, ValidSave, ValidDone, ValidClose, ValidDelete,
// ValidRecall, TableReposition, TableActivated, TableDeactivated, ControlBarAdd, BrowseStr,
// and Click, Change, KeyDown ... of the plain controls). e.args holds the event's arguments; a
// handler that sets the OK argument (args[0] of the Valid... and Validate events) to False
// refuses. e.control is the raising control's extender.
#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Variant.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/FormDocument.h"
#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/TextBox.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/controls/table/Table.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvex {

using qvkm::Column;
using qvkm::ColumnAutoID;
using qvkm::ColumnCode;
using qvkm::ColumnEdit;
using qvkm::ColumnNoEdit;
using qvkm::ColumnSelect;
using qvkm::ControlBar;
using qvkm::DocumentError;
using qvkm::Error;
using qvkm::EventHandler;
using qvkm::Extender;
using qvkm::Form;
using qvkm::FormEvent;
using qvkm::HeadlessHost;
using qvkm::Host;
using qvkm::MessageBoxRequest;
namespace mb = qvkm::mb;
using qvkm::PropertyBag;
using qvkm::Table;
using qvkm::Variant;

enum class Mode { Window, Headless };

// Where a control stands, in twips.
struct Bounds {
    int left = 0, top = 0, width = 1200, height = 375;
};

class Application;

// One form of the application: its controls, their public members and its event handlers.
class FormHandle {
public:
    Form& form() { return *form_; }

    // Places a control made in code: kind "Table", "ControlBar", "ColumnEdit", "ColumnNoEdit",
    // "ColumnAutoID", "ColumnSelect", "ColumnCode", "CommandButton", "Label", "TextBox" or
    // "CheckBox", with its properties as a form document holds them (a relative DatabaseName is
    // taken as it is). Only before run(). DocumentError when the kind is unknown or a property
    // is refused.
    Extender& add(const std::string& kind, const std::string& name, Bounds bounds,
                  const std::map<std::string, Variant>& properties = {}, int index = -1);

    // The extender of a control (Name, Visible, Move, SetFocus ...); run-time error 9 when the
    // form has none of that name.
    Extender& extender(const std::string& name, int index = -1);
    // The control itself, to reach its public members: control<Table>("T1").Recordset(),
    // control<ColumnEdit>("ColName").DataValue(). Run-time error 9 when there is no such
    // control, 438 when it is not of that kind.
    template <class C>
    C& control(const std::string& name, int index = -1)
    {
        auto* c = dynamic_cast<C*>(&extender(name, index).object());
        if (!c)
            qvkm::raise(qvkm::err::MemberNotSupported, name + " is not a control of that kind");
        return *c;
    }

    // The widget of a plain control (CommandButton, Label, TextBox, CheckBox):
    // plain<qvkm::Label>("LblInfo").setCaption("..."). Errors as control().
    template <class W>
    W& plain(const std::string& name, int index = -1)
    {
        return control<qvkm::PlainControl<W>>(name, index).widget();
    }

    // Registers a handler of a control's event (control name as in the form; a control array's
    // members share it).
    void on(const std::string& control, const std::string& event, EventHandler handler);

private:
    friend class Application;
    FormHandle() = default;
    std::unique_ptr<Form> form_;
    std::vector<std::pair<std::string, qvkm::OrderList>> orders_; // from the document
};

class Application {
public:
    // argc/argv go to the QApplication made in Mode::Window (they must outlive it).
    explicit Application(Mode mode, int argc = 0, char** argv = nullptr);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Mode mode() const { return mode_; }

    // Loads a form document: every control made and restored from its properties, relative
    // database names resolved against the document's folder, the orders it lists declared.
    // DocumentError names the file and the fault.
    FormHandle& load(const std::string& path);
    // An empty running form to fill with FormHandle::add.
    FormHandle& create(const std::string& caption, int widthTwips, int heightTwips);

    // Mode::Window: shows the form in a window and returns when the window is closed or the
    // form unloaded. Mode::Headless: shows the form and moves the virtual clock until every
    // Table has opened its record source, then returns; the program goes on driving the form
    // (user* entry points of the widgets, the controls' members). Returns 0.
    int run(FormHandle& form);

    // Mode::Window only (std::logic_error otherwise): shows the form in a window, lets it start
    // until every Table has opened its record source (at most about 5 s), renders the window
    // to a PNG file and closes it, without waiting for a person. For documentation and
    // pictures of a form made in code; the form stays usable (run() shows it again). False
    // when the file cannot be written.
    bool screenshot(FormHandle& form, const std::string& pngFile);

    // Mode::Headless only (std::logic_error otherwise): the host, to queue answers to message
    // boxes, read the boxes shown and move the clock.
    HeadlessHost& headlessHost();

private:
    struct QtState;
    Mode mode_;
    std::unique_ptr<QtState> qt_;
    std::unique_ptr<qvkm::Host> host_;
    std::vector<std::unique_ptr<FormHandle>> forms_;
};

} // namespace quorvex
