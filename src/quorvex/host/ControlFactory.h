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
    void add(const std::string& kind, Maker maker) { makers_[kind] = std::move(maker); }
    bool knows(const std::string& kind) const { return makers_.count(kind) != 0; }
    // Error 5 for a kind it does not know.
    std::unique_ptr<Control> create(const std::string& kind) const;
    std::vector<std::string> kinds() const;

private:
    std::map<std::string, Maker> makers_;
};

} // namespace qvkm
