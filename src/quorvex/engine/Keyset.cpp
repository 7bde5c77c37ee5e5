/*
 * Holds the row keys in record order, with per-position deleted flags and a key-to-position index
 * that are both created only when needed. push tracks whether the keys are still strictly
 * ascending and invalidates the index. positionsOf binary-searches the keys directly while they
 * ascend, and otherwise rebuilds the index whenever its size no longer matches the keys.
 */
#include "quorvex/engine/Keyset.h"

#include "quorvex/engine/SqliteConnection.h"

#include <algorithm>

namespace qvkm {

Keyset::~Keyset()
{
    // The snapshot's table is dropped only while its connection is still open, and any error is
    // swallowed so the destructor cannot throw.
    if (tempConn_ && tempConn_->isOpen()) {
        try {
            tempConn_->exec("DROP TABLE IF EXISTS " + tempTable_);
        } catch (...) { // a temporary table goes with the connection anyway
        }
    }
}

void Keyset::push(std::int64_t key)
{
    // An equal key also clears ascending_. A reused key can sit at several positions, and the
    // direct search would report only the first.
    if (!keys_.empty() && key <= keys_.back())
        ascending_ = false;
    keys_.push_back(key);
    // holes_ is either empty or exactly as long as keys_.
    if (!holes_.empty())
        holes_.push_back(false);
    byKey_.clear();
}

void Keyset::clear()
{
    keys_.clear();
    holes_.clear();
    byKey_.clear();
    ascending_ = true;
    marksAtLoad_.reset();
    rowsAtLoad_.reset();
}

void Keyset::markHole(std::size_t pos)
{
    if (holes_.empty())
        holes_.assign(keys_.size(), false);
    holes_[pos] = true;
}

std::vector<std::size_t> Keyset::positionsOf(std::int64_t key)
{
    std::vector<std::size_t> out;
    if (ascending_) {
        auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
        if (it != keys_.end() && *it == key)
            out.push_back(static_cast<std::size_t>(it - keys_.begin()));
        return out;
    }
    if (byKey_.size() != keys_.size()) {
        byKey_.resize(keys_.size());
        for (std::size_t i = 0; i < keys_.size(); ++i)
            byKey_[i] = static_cast<std::uint32_t>(i);
        // stable_sort keeps equal keys in position order, so the results come out ascending. For
        // keys 5,3,5, byKey_ is 1,0,2, and positionsOf(5) gives 0 and 2.
        std::stable_sort(byKey_.begin(), byKey_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys_[a] < keys_[b]; });
    }
    auto it = std::lower_bound(byKey_.begin(), byKey_.end(), key,
                               [&](std::uint32_t p, std::int64_t k) { return keys_[p] < k; });
    for (; it != byKey_.end() && keys_[*it] == key; ++it)
        out.push_back(*it);
    return out;
}

std::size_t Keyset::memoryBytes() const
{
    // holes_ is packed one bit per row, so its capacity counts as capacity/8 bytes.
    return keys_.capacity() * sizeof(std::int64_t) + holes_.capacity() / 8
           + byKey_.capacity() * sizeof(std::uint32_t);
}

void Keyset::ownTemporaryTable(std::shared_ptr<SqliteConnection> c, std::string quotedName)
{
    tempConn_ = std::move(c);
    tempTable_ = std::move(quotedName);
}

} // namespace qvkm
