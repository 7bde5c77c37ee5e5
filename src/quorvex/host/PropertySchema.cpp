/*
 * Turns a list of property declarations into the saving, restoring and initialising of a control.
 * write asks each getter and stores what differs from its default. restore and restoreLenient read
 * each key, or its default, and hand it through storedValue to the property's restorer. initialise
 * applies the defaults to a new control. Strict and lenient properties are restored in two
 * separate passes.
 */
#include "quorvex/host/PropertySchema.h"

#include "quorvex/host/PropertyBag.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qvkm {

std::string PropertySchema::colorText(std::int32_t color)
{
    char buf[16];
    // The bit pattern is printed as eight hex digits: 255 gives "&H000000FF&".
    std::snprintf(buf, sizeof buf, "&H%08X&", static_cast<unsigned>(static_cast<std::uint32_t>(color)));
    return buf;
}

namespace {

// A colour as a document stores it: "&H80000005&" (the form a person reads) or, as older
// documents have it, a number. Other values go on unchanged, for the accessor to judge.
Variant storedValue(const PropertySpec& p, const Variant& v)
{
    if (p.type != PropertyType::Color || !v.isString())
        return v;
    std::string t = v.toString();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.pop_back();
    // Trims leading spaces and tabs; the min covers the npos returned when nothing is left to
    // keep.
    t.erase(0, std::min(t.find_first_not_of(" \t"), t.size()));
    if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h')) {
        std::string hex = t.substr(2);
        if (!hex.empty() && hex.back() == '&')
            hex.pop_back();
        const bool digits = !hex.empty() && hex.size() <= 8 &&
                            std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        if (!digits)
            raise(err::InvalidPropertyValue, "'" + v.toString() + "' is not a colour (&H00BBGGRR&)");
        // Up to eight hex digits are read unsigned and wrapped into int32: "&Hff&" gives 255,
        // "&H80000005&" a negative number.
        return Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtoul(hex.c_str(), nullptr, 16))));
    }
    // Text without the &H prefix, such as "255", is handed on for the accessor's own conversion.
    return v;
}

} // namespace

const PropertySpec* PropertySchema::find(const std::string& name) const
{
    for (const auto& p : properties_)
        if (p.name == name)
            return &p;
    return nullptr;
}

PropertySchema PropertySchema::operator+(const PropertySchema& more) const
{
    std::vector<PropertySpec> all = properties_;
    all.insert(all.end(), more.properties_.begin(), more.properties_.end());
    return PropertySchema(std::move(all));
}

void PropertySchema::write(const Control& control, PropertyBag& bag) const
{
    for (const auto& p : properties_) {
        // A property with no default, or flagged alwaysStored, is written whatever its value.
        if (p.defaultValue && !p.alwaysStored)
            bag.WriteProperty(p.name, p.get(control), *p.defaultValue);
        else
            bag.WriteProperty(p.name, p.get(control));
    }
}

void PropertySchema::restore(Control& control, const PropertyBag& bag) const
{
    for (const auto& p : properties_) {
        if (p.lenient)
            continue;
        p.restore(control, storedValue(p, p.defaultValue ? bag.ReadProperty(p.name, *p.defaultValue) : bag.ReadProperty(p.name)));
    }
}

std::optional<Error> PropertySchema::restoreLenient(Control& control, const PropertyBag& bag) const
{
    std::optional<Error> failure;
    for (const auto& p : properties_) {
        if (!p.lenient)
            continue;
        try {
            p.restore(control, storedValue(p, p.defaultValue ? bag.ReadProperty(p.name, *p.defaultValue) : bag.ReadProperty(p.name)));
        } catch (const Error& e) {
            failure = e;
        }
    }
    return failure;
}

void PropertySchema::initialise(Control& control) const
{
    for (const auto& p : properties_)
        if (p.defaultValue && !p.keepsOwnValueWhenNew)
            p.restore(control, *p.defaultValue);
}

} // namespace qvkm
