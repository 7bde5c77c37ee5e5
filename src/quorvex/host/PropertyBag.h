#pragma once
// The property bag a control restores from and saves to. Keys keep the order in which they
// were written, so a saved document lists a control's properties in its own order.
#include "quorvex/base/Variant.h"

#include <string>
#include <utility>
#include <vector>

namespace qvkm {

class PropertyBag {
public:
    // The stored value; error 327 when the bag holds no such key.
    Variant ReadProperty(const std::string& key) const;
    // The stored value, or the default when the bag holds no such key.
    Variant ReadProperty(const std::string& key, const Variant& defaultValue) const;
    // Stores the value; nothing is stored (and an older value is removed) when it equals the
    // default.
    void WriteProperty(const std::string& key, const Variant& value, const Variant& defaultValue);
    // Stores the value whatever it is (a property with no default).
    void WriteProperty(const std::string& key, const Variant& value);

    bool contains(const std::string& key) const;
    void remove(const std::string& key);
    const std::vector<std::pair<std::string, Variant>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::string, Variant>> entries_;
};

} // namespace qvkm
