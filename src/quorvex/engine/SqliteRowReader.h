#pragma once
// The forward-only read of a SQLite database (see RowReader.h).
#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/RowReader.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class SqliteConnection;
class Statement;

class SqliteRowReader final : public RowReader {
public:
    // sql: a SELECT in the desktop dialect. Raises the errors OpenRecordset raises for it
    // (3078 unknown name, 3061 unknown field, 3131 FROM syntax error ...); 3219 for an
    // action statement.
    SqliteRowReader(std::shared_ptr<SqliteConnection> c, const std::string& sql);
    ~SqliteRowReader() override;

    // Moves to the next row (the first on the first call); false after the last one.
    bool next() override;
    int fieldCount() const override { return static_cast<int>(types_.size()); }
    // The current row's value of field i (0-based). 3021 without a current row, 3265 for a
    // field out of range.
    Variant value(int i) const override;
    // Ends the read; the connection is free for writers' checkpoints again.
    void close() override;

private:
    std::shared_ptr<SqliteConnection> conn_;
    std::unique_ptr<Statement> stmt_;
    std::vector<DeclaredType> types_;
    bool onRow_ = false;
};

} // namespace qvkm
