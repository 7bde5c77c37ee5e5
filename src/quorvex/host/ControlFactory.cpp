/*
 * Finds the maker registered for a kind name and calls it. kinds() lists the registered names in
 * the map's sorted order.
 */
#include "quorvex/host/ControlFactory.h"

#include "quorvex/base/Error.h"

namespace qvkm {

std::unique_ptr<Control> ControlFactory::create(const std::string& kind) const
{
    auto it = makers_.find(kind);
    // An unregistered kind raises error 5, with the kind's name in the message.
    if (it == makers_.end())
        raise(err::InvalidProcedureCall, "Unknown control kind '" + kind + "'");
    return it->second();
}

std::vector<std::string> ControlFactory::kinds() const
{
    std::vector<std::string> k;
    for (const auto& [name, maker] : makers_)
        k.push_back(name);
    return k;
}

} // namespace qvkm
