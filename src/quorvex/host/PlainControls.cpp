/*
 * Turns four widget kinds into form controls. FormPlainControl forwards each widget callback as
 * the named event of its control, and reads back key values that handlers may change. Each kind
 * has one schema, built on first use, that reads and writes its persisted properties through the
 * widget's own getters and setters. A new control's caption or text starts as its extender's Name,
 * or as its kind when it is not attached. The public functions dispatch on the kind name and
 * return null for any other kind.
 */
#include "quorvex/host/PlainControls.h"

#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"
#include "quorvex/host/TextBox.h"

#include <cstdint>

namespace qvkm {

namespace {

// Key events pass their codes as 16-bit integers, by reference.
void raiseKey(Control& c, const char* event, int& keyCode, int shift)
{
    // Handlers receive both values as 16-bit integers.
    std::vector<Variant> args{Variant(static_cast<std::int16_t>(keyCode)),
                              Variant(static_cast<std::int16_t>(shift))};
    c.RaiseEvent(event, args);
    // Only the key code is read back, so a handler can change it; a changed shift is ignored.
    keyCode = args[0].toInt32();
}

// Each plain kind's persisted properties; the widgets' own setters restore them (a widget
// reports no PropertyChanged).
template <class W>
using Plain = PlainControl<W>;

PropertySchema schemaOf(CommandButton*)
{
    return SchemaOf<Plain<CommandButton>>().text(
        "Caption", "", "The text on the button", [](const Plain<CommandButton>& c) { return c.widget().Caption(); },
        [](Plain<CommandButton>& c, const std::string& v) { c.widget().setCaption(v); });
}
void init(CommandButton& w, const std::string& name) { w.setCaption(name); }

PropertySchema schemaOf(Label*)
{
    return SchemaOf<Plain<Label>>().text(
        "Caption", "", "The text the label shows", [](const Plain<Label>& c) { return c.widget().Caption(); },
        [](Plain<Label>& c, const std::string& v) { c.widget().setCaption(v); });
}
void init(Label& w, const std::string& name) { w.setCaption(name); }

PropertySchema schemaOf(TextBox*)
{
    return SchemaOf<Plain<TextBox>>().text(
        "Text", "", "The text in the box", [](const Plain<TextBox>& c) { return c.widget().Text(); },
        [](Plain<TextBox>& c, const std::string& v) { c.widget().setText(v); });
}
void init(TextBox& w, const std::string& name) { w.setText(name); }

PropertySchema schemaOf(CheckBox*)
{
    return SchemaOf<Plain<CheckBox>>()
        .text(
            "Caption", "", "The text beside the box", [](const Plain<CheckBox>& c) { return c.widget().Caption(); },
            [](Plain<CheckBox>& c, const std::string& v) { c.widget().setCaption(v); })
        .int32(
            "Value", 0, "0 unchecked, 1 checked, 2 greyed", [](const Plain<CheckBox>& c) { return c.widget().Value(); },
            [](Plain<CheckBox>& c, std::int32_t v) { c.widget().setValue(v); });
}
void init(CheckBox& w, const std::string& name) { w.setCaption(name); }

template <class W>
const PropertySchema& schemaOf()
{
    // A function-local static is built once, on first use. The null pointer only selects the
    // schemaOf overload for W.
    static const PropertySchema schema = schemaOf(static_cast<W*>(nullptr));
    return schema;
}

// Widgets without a Change event get this empty overload; the TextBox overload below is chosen for
// text boxes.
void wireChange(Control&, Widget&) {}
void wireChange(Control& c, TextBox& w)
{
    // Captures the control by reference, so the control must outlive the widget's callback.
    w.onChange = [&c] { c.RaiseEvent("Change"); };
}

template <class W>
class FormPlainControl : public PlainControl<W> {
public:
    explicit FormPlainControl(const std::string& kind) : PlainControl<W>(kind)
    {
        // this-> is required to reach members of the dependent base class.
        W& w = this->widget();
        Control& self = *this;
        w.onClick = [&self] { self.RaiseEvent("Click"); };
        w.onDblClick = [&self] { self.RaiseEvent("DblClick"); };
        w.onGotFocus = [&self] { self.RaiseEvent("GotFocus"); };
        w.onLostFocus = [&self] { self.RaiseEvent("LostFocus"); };
        w.onKeyDown = [&self](int& code, int shift) { raiseKey(self, "KeyDown", code, shift); };
        w.onKeyUp = [&self](int& code, int shift) { raiseKey(self, "KeyUp", code, shift); };
        // KeyPress passes the character as a plain integer and takes back whatever value the
        // handler left.
        w.onKeyPress = [&self](int& ascii) {
            std::vector<Variant> args{Variant(ascii)};
            self.RaiseEvent("KeyPress", args);
            ascii = args[0].toInt32();
        };
        wireChange(self, w);
    }

    void InitProperties() override
    {
        // Caption and Text start as the control's Name on a form, or as the kind name otherwise.
        init(this->widget(), this->attached() ? this->extender().Name() : this->kind());
    }
    void ReadProperties(PropertyBag& bag) override { schemaOf<W>().restore(*this, bag); }
    void WriteProperties(PropertyBag& bag) override { schemaOf<W>().write(*this, bag); }
    const PropertySchema* propertySchema() const override { return &schemaOf<W>(); }
};

} // namespace

bool isPlainControlKind(const std::string& kind)
{
    // Must list the same kinds that plainControlSchema and makePlainControl handle.
    return kind == "CommandButton" || kind == "Label" || kind == "TextBox" || kind == "CheckBox";
}

const PropertySchema* plainControlSchema(const std::string& kind)
{
    if (kind == "CommandButton")
        return &schemaOf<CommandButton>();
    if (kind == "Label")
        return &schemaOf<Label>();
    if (kind == "TextBox")
        return &schemaOf<TextBox>();
    if (kind == "CheckBox")
        return &schemaOf<CheckBox>();
    return nullptr;
}

std::unique_ptr<Control> makePlainControl(const std::string& kind)
{
    if (kind == "CommandButton")
        return std::make_unique<FormPlainControl<CommandButton>>(kind);
    if (kind == "Label")
        return std::make_unique<FormPlainControl<Label>>(kind);
    if (kind == "TextBox")
        return std::make_unique<FormPlainControl<TextBox>>(kind);
    if (kind == "CheckBox")
        return std::make_unique<FormPlainControl<CheckBox>>(kind);
    return nullptr;
}

} // namespace qvkm
