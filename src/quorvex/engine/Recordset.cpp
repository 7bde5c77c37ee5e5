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
    auto copy = listeners_; // a listener may add or remove listeners
    for (auto& [token, f] : copy)
        if (f)
            f();
}

} // namespace qvkm
