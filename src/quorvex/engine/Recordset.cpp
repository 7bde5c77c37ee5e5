#include "quorvex/engine/Recordset.h"

namespace qvkm {

Recordset::~Recordset() = default;

std::shared_ptr<Field> Recordset::Fields(const std::string& name) const { return Fields()->Item(name); }
std::shared_ptr<Field> Recordset::Fields(int index) const { return Fields()->Item(index); }

int Recordset::addRepositionListener(std::function<void()> listener)
{
    const int token = nextToken_++;
    listeners_.emplace(token, std::move(listener));
    return token;
}

void Recordset::removeRepositionListener(int token) { listeners_.erase(token); }

void Recordset::notify()
{
    // A listener may add or remove listeners: the ones present now are called, from a copy.
    // The usual single listener (the data control) is copied alone, without a copy of the map.
    if (listeners_.size() == 1) {
        const auto f = listeners_.begin()->second;
        if (f)
            f();
        return;
    }
    auto copy = listeners_;
    for (auto& [token, f] : copy)
        if (f)
            f();
}

} // namespace qvkm
