#pragma once
// One ODBC statement handle, freed when the object dies. Parameters are bound from Variants
// (or from the dialect's SqlValues) with types the server can compare and store exactly;
// columns are read typed into Variants:
//   bit/boolean -> Boolean        smallint -> Integer      integer -> Long   bigint -> LongLong
//   real -> Single                float/double -> Double
//   numeric/decimal: scale 1..4 and up to 19 digits -> Currency (exact), scale 0 up to 18
//     digits -> LongLong/Long, otherwise Double
//   date/timestamp -> Date (to the millisecond)   time -> Date (time of day only)
//   character types -> String (UTF-8; read as UTF-16 from the driver, whatever its code page)
//   binary types -> String holding the bytes, as the engine holds OLE Object values
// Each column also gets the desktop type code a Field reports (FieldTypeCode).
#include "quorvex/engine/SqlValue.h"
#include "quorvex/base/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvkm::odbc {

class Connection;

struct Column {
    std::string name;
    short sqlType = 0;       // SQL_INTEGER, SQL_WVARCHAR ...
    std::string typeName;    // the server's own name ("int4", "varchar", "bool")
    std::uint64_t size = 0;  // characters of a text, digits of a number
    short digits = 0;        // the scale of a number
    bool nullable = true;
    int typeCode = 0;        // the desktop type code (dbText, dbLong ...)
};

class Statement {
public:
    explicit Statement(std::shared_ptr<Connection> c);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepares once; execute() may then run it many times with other values.
    void prepare(const std::string& sql);
    // binary: the parameters (by index) whose String holds bytes for a binary column.
    void execute(const std::vector<Variant>& params = {}, const std::vector<bool>& binary = {});
    void execute(const std::vector<SqlValue>& params);
    // Prepare and execute in one.
    void run(const std::string& sql, const std::vector<Variant>& params = {}, const std::vector<bool>& binary = {});
    // The catalog's primary key of a table, as a result: COLUMN_NAME is column 3 and KEY_SEQ
    // column 4 (0-based), as ODBC's SQLPrimaryKeys defines them.
    void primaryKeys(const std::string& table);
    // The catalog's tables and views of a schema ("" for the driver's default), as a result
    // of SQLTables: TABLE_NAME is column 2, TABLE_TYPE column 3 (0-based).
    void tables(const std::string& schema);
    // The catalog's columns of one table (its exact stored name), as a result of SQLColumns:
    // COLUMN_NAME 3, DATA_TYPE 4, TYPE_NAME 5, COLUMN_SIZE 6, DECIMAL_DIGITS 8, NULLABLE 10,
    // ORDINAL_POSITION 16 (0-based). Characters the catalog would read as wildcards in the
    // name are escaped.
    void columnsOf(const std::string& schema, const std::string& table);

    // The result's columns, described after an execute.
    const std::vector<Column>& columns() const { return columns_; }
    // Moves to the next row; false after the last (the cursor is then closed).
    bool fetch();
    // The value of column i (0-based) of the current row; read each column once, in order.
    Variant value(std::size_t i);
    // Rows changed by the last INSERT, UPDATE or DELETE (-1 when the driver cannot say).
    std::int64_t rowCount();
    // Ends reading the current result so that the statement can run again.
    void closeCursor();

    const std::string& sql() const { return sql_; }

private:
    struct Param;
    void bindParams(std::vector<Param>& params);
    void run(short executeResult);
    void describe();
    [[noreturn]] void fail(std::string_view context);
    // Raises 3420 when the connection was closed, 3151 when it is lost or was made again since
    // this statement was made (its handle went with the old session).
    void usable() const;

    std::shared_ptr<Connection> owner_;
    Connection& conn_;
    void* stmt_ = nullptr;
    std::uint64_t session_ = 0;
    std::string sql_;
    bool prepared_ = false;
    bool open_ = false;
    std::vector<Column> columns_;
};

// UTF-8 <-> the driver manager's 16-bit SQLWCHAR text. Invalid UTF-8 bytes become U+FFFD.
std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// The desktop type code for an ODBC column description.
int typeCodeFor(short sqlType, const std::string& typeName, std::uint64_t size, short digits);

} // namespace qvkm::odbc
