#pragma once
// A forward-only read of a SELECT: each row is read from the database as the caller moves on,
// converted as a record set's fields are, and nothing is kept or copied (a snapshot record
// set would first copy every row). For lists filled once, from the first row to the last.
// Each backend gives its own (Database::OpenForwardOnly).
#include "quorvex/base/Variant.h"

namespace qvkm {

class RowReader {
public:
    virtual ~RowReader() = default;
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // Moves to the next row (the first on the first call); false after the last one.
    virtual bool next() = 0;
    virtual int fieldCount() const = 0;
    // The current row's value of field i (0-based). 3021 without a current row, 3265 for a
    // field out of range.
    virtual Variant value(int i) const = 0;
    // Ends the read; the connection is free for other work again.
    virtual void close() = 0;

protected:
    RowReader() = default;
};

} // namespace qvkm
