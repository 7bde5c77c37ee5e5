#pragma once
// Makes controls by kind name ("Table", "CommandButton" ...), for form documents and designers.
#include "quorvex/host/Control.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class ControlFactory {
public:
    using Maker = std::function<std::unique_ptr<Control>()>;
    // schema: the kind's persisted properties (what its controls' propertySchema() gives).
    void add(const std::string& kind, Maker maker, const PropertySchema* schema = nullptr)
    {
        makers_[kind] = std::move(maker);
        schemas_[kind] = schema;
    }
    bool knows(const std::string& kind) const { return makers_.count(kind) != 0; }
    // The kind's persisted properties without making a control; nullptr for an unknown kind or
    // one without any.
    const PropertySchema* schema(const std::string& kind) const
    {
        const auto it = schemas_.find(kind);
        return it == schemas_.end() ? nullptr : it->second;
    }
    // Error 5 for a kind it does not know.
    std::unique_ptr<Control> create(const std::string& kind) const;
    std::vector<std::string> kinds() const;

private:
    std::map<std::string, Maker> makers_;
    std::map<std::string, const PropertySchema*> schemas_;
};

} // namespace qvkm
