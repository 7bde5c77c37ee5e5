#pragma once
// The property list of one control as the designer shows it: the extender's properties (Name,
// Index, TabIndex, Left, Top, Width, Height) and every persisted property of the control's
// kind, each with its type, its description and its value as text. Values are read and written
// through the control's own accessors, so their design-time rules hold (a Table's ControlBar is
// stored without PropertyChanged, a browse width past 16 bits fails with overflow ...).
#include "quorvex/base/Variant.h"
#include "quorvex/host/Font.h"
#include "quorvex/host/PropertySchema.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvkm {
class Extender;
}

namespace qvkm::qvdesign {

class DesignDocument;

using PropertyType = qvkm::PropertyType;

struct PropertyInfo {
    std::string name;
    PropertyType type = PropertyType::Text;
    std::string description; // may be empty
    bool readOnly = false;
};

class PropertySheet {
public:
    PropertySheet(DesignDocument& document, Extender& control);

    Extender& control() const { return control_; }
    // In the order the list shows them: Name, Index, TabIndex, Left, Top, Width, Height, then
    // the control's persisted properties in the order its kind saves them.
    const std::vector<PropertyInfo>& properties() const { return properties_; }
    const PropertyInfo* find(const std::string& name) const;

    // The value as the list shows it: text as it is; Boolean "True"/"False"; Integer in
    // decimal; Color as "&H00BBGGRR&" (eight hex digits); Font as "Name, Size[, Bold][, Italic]"
    // (size written with "." as it is stored, e.g. "Courier New, 9.75"); Variant as its text
    // ("" for Null). Error 5 for a name the sheet does not list.
    std::string text(const std::string& name) const;
    // Parses the text as the property's type and writes it through the accessor (or the
    // document, for Name, Index, TabIndex and geometry; an empty Index leaves the array).
    // Error 380 for a text that is no value of the type ("Yes" for a Boolean, "12x" for an
    // Integer, a font without a name or with a size that is no positive number); errors the
    // accessor raises go through unchanged. A successful write marks the document dirty.
    void setText(const std::string& name, const std::string& text);

    // The texts of colours and fonts, as the list shows them and as setText takes them.
    // parseColor and parseFont raise 380 for a text that is no such value (6 past 32 bits);
    // parseFont keeps underline and strikethrough of the current font (the text has none).
    static std::string colorText(std::int32_t color);
    static std::int32_t parseColor(const std::string& text);
    static std::string fontText(const FontPtr& font);
    static FontPtr parseFont(const std::string& text, const FontPtr& current = nullptr);

private:
    struct Accessor {
        PropertyInfo info;
        std::function<std::string()> get;
        std::function<void(const std::string&)> set;
    };
    const Accessor& accessor(const std::string& name) const;

    DesignDocument& document_;
    Extender& control_;
    std::vector<Accessor> accessors_;
    std::vector<PropertyInfo> properties_;
};

} // namespace qvkm::qvdesign
