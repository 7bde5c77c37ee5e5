#pragma once
// A value as SQLite stores it: one of its five storage classes. The engine keeps rows in this
// form between reading and writing so that an optimistic update compares exactly the bytes it
// read, never a converted copy.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qvkm {

struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
using SqlRow = std::vector<SqlValue>;

inline bool isSqlNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

} // namespace qvkm
