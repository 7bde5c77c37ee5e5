#pragma once
// Where a database stood when a figure was read from its rows (a count of marked records, the
// rows of a table), so that the holder can tell later, without reading the rows again, that no
// row changed since: `commits` moves whenever another connection (of this process or another)
// commits to the file, `writes` counts every row this connection has written.
#include <cstdint>

namespace qvkm {

struct WriteStamp {
    std::uint64_t commits = 0;
    std::int64_t writes = 0;
    bool operator==(const WriteStamp&) const = default;
};

} // namespace qvkm
