#pragma once
// The row keys of a record set in record order, shared by the record set and its clones.
// Memory: 8 bytes per row, plus one bit per row once a row was deleted, plus 4 bytes per row
// for the key-to-position index when the keys are not in ascending order (built on the first
// find). Ascending keys (no ORDER BY, or one that follows the rowid) need no index: a key's
// position is found by binary search.
#include "quorvex/engine/KeyDigest.h"
#include "quorvex/engine/WriteStamp.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvkm {

class SqliteConnection;

class Keyset {
public:
    Keyset() = default;
    ~Keyset(); // drops the temporary table of a snapshot
    Keyset(const Keyset&) = delete;
    Keyset& operator=(const Keyset&) = delete;

    std::size_t size() const { return keys_.size(); }
    std::int64_t key(std::size_t pos) const { return keys_[pos]; }
    void reserve(std::size_t n) { keys_.reserve(n); }
    void push(std::int64_t key);
    void clear();
    bool ascending() const { return ascending_; }

    bool isHole(std::size_t pos) const { return !holes_.empty() && holes_[pos]; }
    void markHole(std::size_t pos);

    // Every position holding key, in ascending order (several only when a deleted row's key
    // was reused by a later insert).
    std::vector<std::size_t> positionsOf(std::int64_t key);
    std::size_t memoryBytes() const;

    // How many records had a value in their field DEL when the keys were read, when the key
    // scan read that field too (RecordSource::load), with where the database stood then (empty
    // when the connection could not tell, see SqliteConnection::writeStamp); empty when the
    // scan did not read the field. keys: the digest of their rowids, when the keys are the
    // rowids of the table itself (not of a snapshot's copy).
    struct Marks {
        long count = 0;
        std::optional<WriteStamp> stamp;
        std::optional<KeyDigest> keys;
    };
    const std::optional<Marks>& marksAtLoad() const { return marksAtLoad_; }
    void setMarksAtLoad(std::optional<Marks> marks) { marksAtLoad_ = marks; }

    // The number of rows of the table the keys were read from, when they are every row of one
    // table (no WHERE), with where the database stood before it was counted.
    struct TableRows {
        std::int64_t count = 0;
        WriteStamp stamp;
    };
    const std::optional<TableRows>& rowsAtLoad() const { return rowsAtLoad_; }
    void setRowsAtLoad(std::optional<TableRows> rows) { rowsAtLoad_ = rows; }

    // A snapshot's rows live in a temporary table of the connection, dropped with the keyset.
    void ownTemporaryTable(std::shared_ptr<SqliteConnection> c, std::string quotedName);

private:
    std::vector<std::int64_t> keys_;
    std::vector<bool> holes_;
    std::vector<std::uint32_t> byKey_; // positions sorted by key; empty until needed
    bool ascending_ = true;
    std::optional<Marks> marksAtLoad_;
    std::optional<TableRows> rowsAtLoad_;
    std::shared_ptr<SqliteConnection> tempConn_;
    std::string tempTable_;
};

} // namespace qvkm
