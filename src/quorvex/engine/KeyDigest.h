#pragma once
// A set of rows told by their keys without keeping them: how many there are and an order-free
// digest of their keys (the sum, modulo 2^64, of a 64-bit mix of each key). Adding or removing
// one key is one addition, so a holder that follows its own changes row by row keeps the digest
// of the set as it is stored; two different sets of the same size agree by chance with a
// probability of about 2^-64. The erase uses it to remove exactly the marked records the person
// was asked about (Database::RowsToErase, Database::EraseRows).
//
// A row of a SQLite table is keyed by its rowid (add(std::int64_t)); a row of a table without
// rowid or of a server table by the text forms of its primary key's values (addText).
#include <cstdint>
#include <string_view>

namespace qvkm {

struct KeyDigest {
    long count = 0;
    std::uint64_t digest = 0;

    void add(std::int64_t key)
    {
        ++count;
        digest += mix(static_cast<std::uint64_t>(key));
    }
    void remove(std::int64_t key)
    {
        --count;
        digest -= mix(static_cast<std::uint64_t>(key));
    }
    // A key made of values written as text: each part with its length before it, so that
    // ("ab", "c") and ("a", "bc") differ.
    void addText(std::string_view keyText) { add(static_cast<std::int64_t>(hashText(keyText))); }

    bool operator==(const KeyDigest&) const = default;

    // The finaliser of splitmix64: every bit of the key moves about half of the result's bits.
    static std::uint64_t mix(std::uint64_t x)
    {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    // FNV-1a over the bytes, then mixed.
    static std::uint64_t hashText(std::string_view text)
    {
        std::uint64_t h = 0xCBF29CE484222325ull;
        for (const char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001B3ull;
        }
        return mix(h);
    }
};

} // namespace qvkm
