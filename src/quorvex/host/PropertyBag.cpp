/*
 * A vector of key/value pairs searched linearly: each key appears once and keeps the place where
 * it was first written, and the defaulted writer drops values equal to their default so a saved
 * bag holds only what differs.
 */
#include "quorvex/host/PropertyBag.h"

#include "quorvex/base/Error.h"

#include <algorithm>

namespace qvkm {

Variant PropertyBag::ReadProperty(const std::string& key) const
{
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    raise(err::DataValueNotFound);
}

Variant PropertyBag::ReadProperty(const std::string& key, const Variant& defaultValue) const
{
    for (const auto& [k, v] : entries_)
        if (k == key)
            return v;
    return defaultValue;
}

void PropertyBag::WriteProperty(const std::string& key, const Variant& value, const Variant& defaultValue)
{
    // Compared only when the types match or the value is no object; an object value of another
    // type than its default is always stored.
    if (value.type() == defaultValue.type() || !value.isObject()) {
        bool equal = false;
        try {
            equal = value == defaultValue;
        } catch (const Error&) {
            equal = false;
        }
        if (equal) {
            remove(key);
            return;
        }
    }
    WriteProperty(key, value);
}

void PropertyBag::WriteProperty(const std::string& key, const Variant& value)
{
    for (auto& [k, v] : entries_)
        if (k == key) {
            v = value;
            return;
        }
    entries_.emplace_back(key, value);
}

bool PropertyBag::contains(const std::string& key) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
}

void PropertyBag::remove(const std::string& key)
{
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
}

} // namespace qvkm
