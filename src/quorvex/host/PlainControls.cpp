#include "quorvex/host/PlainControls.h"

#include "quorvex/host/CheckBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Label.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/TextBox.h"

#include <cstdint>

namespace qvkm {

namespace {

// Key events pass their codes as 16-bit integers, by reference.
void raiseKey(Control& c, const char* event, int& keyCode, int shift)
{
    std::vector<Variant> args{Variant(static_cast<std::int16_t>(keyCode)),
                              Variant(static_cast<std::int16_t>(shift))};
    c.RaiseEvent(event, args);
    keyCode = args[0].toInt32();
}

void read(CommandButton& w, PropertyBag& bag) { w.setCaption(bag.ReadProperty("Caption", "").toString()); }
void write(CommandButton& w, PropertyBag& bag) { bag.WriteProperty("Caption", w.Caption(), ""); }
void init(CommandButton& w, const std::string& name) { w.setCaption(name); }

void read(Label& w, PropertyBag& bag) { w.setCaption(bag.ReadProperty("Caption", "").toString()); }
void write(Label& w, PropertyBag& bag) { bag.WriteProperty("Caption", w.Caption(), ""); }
void init(Label& w, const std::string& name) { w.setCaption(name); }

void read(TextBox& w, PropertyBag& bag) { w.setText(bag.ReadProperty("Text", "").toString()); }
void write(TextBox& w, PropertyBag& bag) { bag.WriteProperty("Text", w.Text(), ""); }
void init(TextBox& w, const std::string& name) { w.setText(name); }

void read(CheckBox& w, PropertyBag& bag)
{
    w.setCaption(bag.ReadProperty("Caption", "").toString());
    w.setValue(bag.ReadProperty("Value", 0).toInt32());
}
void write(CheckBox& w, PropertyBag& bag)
{
    bag.WriteProperty("Caption", w.Caption(), "");
    bag.WriteProperty("Value", w.Value(), 0);
}
void init(CheckBox& w, const std::string& name) { w.setCaption(name); }

void wireChange(Control&, Widget&) {}
void wireChange(Control& c, TextBox& w)
{
    w.onChange = [&c] { c.RaiseEvent("Change"); };
}

template <class W>
class FormPlainControl : public PlainControl<W> {
public:
    explicit FormPlainControl(const std::string& kind) : PlainControl<W>(kind)
    {
        W& w = this->widget();
        Control& self = *this;
        w.onClick = [&self] { self.RaiseEvent("Click"); };
        w.onDblClick = [&self] { self.RaiseEvent("DblClick"); };
        w.onGotFocus = [&self] { self.RaiseEvent("GotFocus"); };
        w.onLostFocus = [&self] { self.RaiseEvent("LostFocus"); };
        w.onKeyDown = [&self](int& code, int shift) { raiseKey(self, "KeyDown", code, shift); };
        w.onKeyUp = [&self](int& code, int shift) { raiseKey(self, "KeyUp", code, shift); };
        w.onKeyPress = [&self](int& ascii) {
            std::vector<Variant> args{Variant(ascii)};
            self.RaiseEvent("KeyPress", args);
            ascii = args[0].toInt32();
        };
        wireChange(self, w);
    }

    void InitProperties() override
    {
        init(this->widget(), this->attached() ? this->extender().Name() : this->kind());
    }
    void ReadProperties(PropertyBag& bag) override { read(this->widget(), bag); }
    void WriteProperties(PropertyBag& bag) override { write(this->widget(), bag); }
};

} // namespace

bool isPlainControlKind(const std::string& kind)
{
    return kind == "CommandButton" || kind == "Label" || kind == "TextBox" || kind == "CheckBox";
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
