#pragma once
// A font as the controls share it: set by reference, so two widgets given the same Font object
// change together.
#include "quorvex/base/Variant.h"

#include <memory>
#include <string>

namespace qvkm {

class Font : public Object {
public:
    Font() = default;
    Font(std::string name, double size, bool bold = false, bool italic = false)
        : name(std::move(name)), size(size), bold(bold), italic(italic)
    {
    }
    std::string name = "MS Sans Serif";
    double size = 8.25;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;

    std::shared_ptr<Font> clone() const { return std::make_shared<Font>(*this); }
    bool sameAs(const Font& o) const
    {
        return name == o.name && size == o.size && bold == o.bold && italic == o.italic &&
               underline == o.underline && strikethrough == o.strikethrough;
    }
    // The fixed-pitch font of browse lists and columns.
    static std::shared_ptr<Font> fixedPitch() { return std::make_shared<Font>("Courier New", 9.75); }
};
using FontPtr = std::shared_ptr<Font>;

} // namespace qvkm
