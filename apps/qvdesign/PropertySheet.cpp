/*
 * Turns one placed control into a named list of text-valued properties, each with a getter and a
 * setter. The seven extender properties write through the design document. The properties in the
 * control's schema go through the schema's own get and set, and each value is converted to and
 * from text according to its declared type. The constructor fills accessors_ once and copies each
 * entry's info into properties_, so the list and its order are fixed for the sheet's life. text
 * and setText look an accessor up by name, and setText wraps the write in a document batch. The
 * static colour and font helpers convert between the shown text and the stored value.
 */
#include "qvdesign/PropertySheet.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/design/FormatRules.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Font.h"
#include "quorvex/host/PropertySchema.h"
#include "qvdesign/DesignDocument.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qvkm::qvdesign {

namespace {

// Raises the invalid-value error with the offending text quoted, e.g. "'12x' is not a whole
// number"; parseBool and other callers end on this call and have no return after it.
[[noreturn]] void notAValue(const std::string& text, const char* what)
{
    raise(err::InvalidPropertyValue, "'" + text + "' is not " + what);
}

// False for an empty view, so a bare "+" or "-" and empty text both fail the callers' digit check.
bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- text of each type -------------------------------------------------------------------

std::string boolText(bool v) { return v ? "True" : "False"; }

// Case is ignored after trimming, so " true " and "FALSE" are accepted; any other text, including
// empty text, raises with the untrimmed text quoted.
bool parseBool(const std::string& text)
{
    const std::string t = text::trim(text);
    if (text::equalsNoCase(t, "True"))
        return true;
    if (text::equalsNoCase(t, "False"))
        return false;
    notAValue(text, "True or False");
}

// A whole number in decimal with an optional sign; error 6 when it does not fit in 64 bits, so
// that the callers' narrower ranges report overflow too.
std::int64_t parseInteger(const std::string& text)
{
    const std::string t = text::trim(text);
    // The sign is stripped only for the digit check; strtoll below is given the whole trimmed
    // text, so "-12" is checked as "12" and converts to -12, while "--1" or "1 2" fail the check.
    const std::string_view digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? std::string_view(t).substr(1) : t;
    if (!allDigits(digits))
        notAValue(text, "a whole number");
    // errno is cleared first because strtoll sets ERANGE on overflow but leaves errno alone on
    // success, so a stale value would make a valid number report overflow.
    errno = 0;
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE)
        raise(err::Overflow);
    return v;
}

// Narrows through Variant's own 32-bit conversion rather than a plain cast, so the 32-bit range
// rule is the one Variant applies.
std::int32_t toInt32(std::int64_t v) { return Variant(v).toInt32(); }

// A Null value shows as empty text; any other value uses its toString text.
std::string variantText(const Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// The font a property holds; nullptr for none (a widget without a font of its own).
FontPtr fontOf(const Variant& v)
{
    // Any Error raised by toObject becomes nullptr here; an object that is not a Font also gives
    // nullptr, through the cast.
    try {
        return std::dynamic_pointer_cast<Font>(v.toObject());
    } catch (const Error&) {
        return nullptr;
    }
}

// These are exactly the seven names the constructor writes through the document; setText uses this
// test to leave dirty-marking of them to the document.
bool isExtenderProperty(const std::string& name)
{
    for (const char* n : {"Name", "Index", "TabIndex", "Left", "Top", "Width", "Height"})
        if (name == n)
            return true;
    return false;
}

} // namespace

// The word is written as eight upper-case hex digits between "&H" and "&": 255 gives "&H000000FF&"
// and -1 gives "&HFFFFFFFF&", because the cast through uint32_t keeps the bit pattern. The 16-byte
// buffer holds the 11 characters and the terminator.
std::string PropertySheet::colorText(std::int32_t c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "&H%08X&", static_cast<unsigned>(static_cast<std::uint32_t>(c)));
    return buf;
}

// "&H80000005&" (the closing "&" may be left out) or a number in decimal, as a 32-bit word.
std::int32_t PropertySheet::parseColor(const std::string& text)
{
    std::string t = text::trim(text);
    // The size test needs at least one character after "&H"; a bare "&H" falls through to
    // parseInteger and is rejected as no whole number.
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h')) {
        std::string hex = t.substr(2);
        if (!hex.empty() && hex.back() == '&')
            hex.pop_back();
        if (hex.empty() ||
            !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            notAValue(text, "a colour (&H00BBGGRR&)");
        // Leading zeros go before the length check, so "&H0000000000FF&" counts two digits and
        // only nine or more significant digits overflow; an all-zero text leaves an empty string,
        // which is read as "0".
        hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size()));
        if (hex.size() > 8)
            raise(err::Overflow);
        // At most eight hex digits remain here, so strtoul's result always fits 32 bits.
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(std::strtoul(hex.empty() ? "0" : hex.c_str(), nullptr, 16)));
    }
    const std::int64_t v = parseInteger(t);
    // Decimal accepts both the signed and the unsigned reading of a 32-bit word: -1 and 4294967295
    // are both taken, and anything below INT32_MIN or above UINT32_MAX raises overflow.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::uint32_t>::max())
        raise(err::Overflow);
    // The detour through uint64 and uint32 keeps only the low 32 bits, so 4294967295 becomes
    // 0xFFFFFFFF and reads back as -1; colorText shows both inputs as "&HFFFFFFFF&".
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

std::string PropertySheet::fontText(const FontPtr& f)
{
    // An empty pointer gives empty text, which parseFont rejects because it needs at least a name
    // and a size.
    if (!f)
        return "";
    std::string t = f->name + ", " + numtext::formatDouble(f->size);
    if (f->bold)
        t += ", Bold";
    if (f->italic)
        t += ", Italic";
    return t;
}

// "Name, Size[, Bold][, Italic]". Underline and strikethrough are not part of the text; they
// are kept from the current font.
FontPtr PropertySheet::parseFont(const std::string& text, const FontPtr& current)
{
    // The split keeps empty pieces. "Arial,,Bold" gives "Arial", "" and "Bold", and the empty size
    // is then rejected. A text with no comma gives one part and fails the count check.
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        parts.push_back(text::trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() < 2 || parts[0].empty())
        notAValue(text, "a font (Name, Size[, Bold][, Italic])");
    const std::string& size = parts[1];
    const auto dot = size.find('.');
    // Only plain decimal is accepted: digits, or one dot with digits after it. A leading dot is
    // allowed (".5"), but a trailing one is not ("9." has nothing after the dot). Signs, exponents
    // and a second dot ("9.75.1") all fail, so strtod only ever sees text it reads completely.
    const bool decimal = dot == std::string::npos ? allDigits(size)
                                                  : (allDigits(std::string_view(size).substr(0, dot)) || dot == 0) &&
                                                        allDigits(std::string_view(size).substr(dot + 1));
    const double points = decimal ? std::strtod(size.c_str(), nullptr) : 0;
    // !(points > 0) catches "0" and "0.00"; isfinite catches a digit string too long for a double,
    // which strtod turns into infinity.
    if (!decimal || !(points > 0) || !std::isfinite(points))
        notAValue(size, "a font size (a positive number)");
    // Starting from a clone keeps whatever else the current font carries. Bold and italic are then
    // reset, so only the words in the text turn them on.
    auto f = current ? current->clone() : std::make_shared<Font>();
    f->name = parts[0];
    f->size = points;
    f->bold = f->italic = false;
    // Every part after the size must be Bold or Italic, in any case and order. Repeats are
    // harmless, and the first other word raises with that word quoted.
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (text::equalsNoCase(parts[i], "Bold"))
            f->bold = true;
        else if (text::equalsNoCase(parts[i], "Italic"))
            f->italic = true;
        else
            notAValue(parts[i], "Bold or Italic");
    }
    return f;
}

// ---------------------------------------------------------------------------------------------

PropertySheet::PropertySheet(DesignDocument& document, Extender& control) : document_(document), control_(control)
{
    using T = PropertyType;
    // Each call appends to accessors_, so the order of the calls below is the order the list
    // shows; readOnly is false for every entry made here.
    auto add = [this](std::string name, PropertyType type, std::string description, std::function<std::string()> get,
                      std::function<void(const std::string&)> set) {
        accessors_.push_back(Accessor{PropertyInfo{std::move(name), type, std::move(description), false},
                                      std::move(get), std::move(set)});
    };
    // What the form gives every control, written through the document so its rules hold.
    Extender& e = control_;
    DesignDocument& doc = document_;
    add(
        "Name", T::Text, "The name the form's code and the other controls' links use", [&e] { return e.Name(); },
        [&doc, &e](const std::string& t) { doc.rename(e, t); });
    add(
        "Index", T::Integer, "The control's number in its control array; empty outside an array",
        [&e] { return e.isArrayMember() ? std::to_string(e.Index()) : std::string(); },
        [&doc, &e](const std::string& t) {
            // Blank text is the only way -1 reaches setIndex, because a typed negative number is
            // rejected just below.
            if (text::trim(t).empty())
                return doc.setIndex(e, -1);
            const std::int64_t i = parseInteger(t);
            if (i < 0)
                notAValue(t, "an Index (0 or more; empty to leave the array)");
            doc.setIndex(e, toInt32(i));
        });
    add(
        "TabIndex", T::Integer, "The control's place in the form's tab order",
        [&e] { return std::to_string(e.TabIndex()); },
        [&doc, &e](const std::string& t) { doc.setTabIndex(e, toInt32(parseInteger(t))); });
    // Left and Top go through one move call that passes the current value of the other coordinate,
    // so each edit changes one axis; Width and Height use resize the same way.
    add(
        "Left", T::Integer, "Distance from the left edge of the form, in twips",
        [&e] { return std::to_string(e.Left()); },
        [&doc, &e](const std::string& t) { doc.move(e, toInt32(parseInteger(t)), e.Top()); });
    add(
        "Top", T::Integer, "Distance from the top edge of the form, in twips", [&e] { return std::to_string(e.Top()); },
        [&doc, &e](const std::string& t) { doc.move(e, e.Left(), toInt32(parseInteger(t))); });
    add(
        "Width", T::Integer, "Width in twips", [&e] { return std::to_string(e.Width()); },
        [&doc, &e](const std::string& t) { doc.resize(e, toInt32(parseInteger(t)), e.Height()); });
    add(
        "Height", T::Integer, "Height in twips", [&e] { return std::to_string(e.Height()); },
        [&doc, &e](const std::string& t) { doc.resize(e, e.Width(), toInt32(parseInteger(t))); });

    // Each kind's persisted properties, in the order the kind saves them, as its schema
    // declares them; values go through the schema's accessors (the control's setters).
    Control& c = control_.object();
    // A kind without a schema gets only the seven extender properties.
    if (const PropertySchema* schema = c.propertySchema()) {
        for (const PropertySpec& spec : schema->properties()) {
            const PropertySpec* p = &spec; // lives as long as the kind's schema: the program
            switch (p->type) {
            case T::Text:
                add(
                    p->name, T::Text, p->description, [&c, p] { return p->get(c).toString(); },
                    [&c, p](const std::string& t) { p->set(c, Variant(t)); });
                break;
            case T::Boolean:
                add(
                    p->name, T::Boolean, p->description, [&c, p] { return boolText(p->get(c).toBool()); },
                    [&c, p](const std::string& t) { p->set(c, Variant(parseBool(t))); });
                break;
            case T::Integer:
                // The getter shows the value narrowed to 32 bits. The setter hands the full 64-bit
                // number to the control's setter, leaving any narrower range to it.
                add(
                    p->name, T::Integer, p->description, [&c, p] { return std::to_string(p->get(c).toInt32()); },
                    [&c, p](const std::string& t) { p->set(c, Variant(parseInteger(t))); });
                break;
            case T::Color:
                add(
                    p->name, T::Color, p->description, [&c, p] { return colorText(p->get(c).toInt32()); },
                    [&c, p](const std::string& t) { p->set(c, Variant(parseColor(t))); });
                break;
            case T::Font:
                add(
                    p->name, T::Font, p->description, [&c, p] { return fontText(fontOf(p->get(c))); },
                    [&c, p](const std::string& t) {
                        // The current font is read at write time, so the new one keeps the
                        // attributes the text cannot express; a property that holds no font starts
                        // from a fresh Font.
                        p->set(c, Variant(ObjectPtr(parseFont(t, fontOf(p->get(c))))));
                    });
                break;
            case T::Variant:
                // Text is stored as a string as typed, so clearing the field stores an empty
                // string rather than Null, although Null also reads back as "".
                add(
                    p->name, T::Variant, p->description, [&c, p] { return variantText(p->get(c)); },
                    [&c, p](const std::string& t) { p->set(c, Variant(t)); });
                break;
            }
        }
    }

    // properties_ is filled once, after every add, and never changes afterwards, so the pointers
    // find returns stay valid for the sheet's lifetime.
    for (const auto& a : accessors_)
        properties_.push_back(a.info);
}

// A linear search by exact, case-sensitive name; unlike accessor, an unknown name gives nullptr
// instead of raising.
const PropertyInfo* PropertySheet::find(const std::string& name) const
{
    for (const auto& p : properties_)
        if (p.name == name)
            return &p;
    return nullptr;
}

const PropertySheet::Accessor& PropertySheet::accessor(const std::string& name) const
{
    for (const auto& a : accessors_)
        if (a.info.name == name)
            return a;
    // The message names the control, e.g. "The property list of Text1 has no property Foo".
    raise(err::InvalidProcedureCall, "The property list of " + control_.Name() + " has no property " + name);
}

std::string PropertySheet::text(const std::string& name) const { return accessor(name).get(); }

void PropertySheet::setText(const std::string& name, const std::string& text)
{
    // The lookup comes first, so an unknown name raises before the connect check runs or a batch
    // opens.
    const Accessor& a = accessor(name);
    // A Table's connect string meets the policy of form documents as on its page.
    if (name == "Connect")
        FormatRules::checkConnect(text);
    // The write and the dirty mark share one batch, and commit is reached only when neither of
    // them raised.
    DesignDocument::Batch batch(document_);
    a.set(text);
    // The extender's properties go through the document, which marks only a real change.
    // Some control writes report no PropertyChanged (a Table's ControlBar, the plain
    // controls): the document is marked here whatever the control reports.
    if (!isExtenderProperty(name))
        document_.markDirty();
    batch.commit();
}

} // namespace qvkm::qvdesign
