#include "quorvex/host/PropertySchema.h"

#include "quorvex/host/PropertyBag.h"

namespace qvkm {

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
        p.restore(control, p.defaultValue ? bag.ReadProperty(p.name, *p.defaultValue) : bag.ReadProperty(p.name));
    }
}

std::optional<Error> PropertySchema::restoreLenient(Control& control, const PropertyBag& bag) const
{
    std::optional<Error> failure;
    for (const auto& p : properties_) {
        if (!p.lenient)
            continue;
        try {
            p.restore(control, p.defaultValue ? bag.ReadProperty(p.name, *p.defaultValue) : bag.ReadProperty(p.name));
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
