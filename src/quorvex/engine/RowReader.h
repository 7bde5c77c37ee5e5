#pragma once
// A forward-only read of a SELECT: each row is read from the database as the caller moves on,
// converted as a record set's fields are, and nothing is kept or copied (a snapshot record
// set would first copy every row into a temporary table). For lists filled once, from the
// first row to the last.
#include "quorvex/base/Variant.h"
#include "quorvex/engine/FieldType.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class SqliteConnection;
class Statement;

class RowReader {
public:
    // sql: a SELECT in the desktop dialect. Raises the errors OpenRecordset raises for it
    // (3078 unknown name, 3061 unknown field, 3131 FROM syntax error ...); 3219 for an
    // action statement.
    RowReader(std::shared_ptr<SqliteConnection> c, const std::string& sql);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Moves to the next row (the first on the first call); false after the last one.
    bool next();
    int fieldCount() const { return static_cast<int>(types_.size()); }
    // The current row's value of field i (0-based). 3021 without a current row, 3265 for a
    // field out of range.
    Variant value(int i) const;
    // Ends the read; the connection is free for writers' checkpoints again.
    void close();

private:
    std::shared_ptr<SqliteConnection> conn_;
    std::unique_ptr<Statement> stmt_;
    std::vector<DeclaredType> types_;
    bool onRow_ = false;
};

} // namespace qvkm
