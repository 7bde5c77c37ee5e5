#pragma once
// Copies the tables of a SQLite database file to a database server through ODBC: each table's
// structure (fields with types the server has, NOT NULL, the primary key) and its rows, in one
// transaction, so that a failed load leaves nothing behind. It is how a form's data moves from
// a shared file to a server (./qv pg-demo loads the demo's Chinook copy with it).
//
// Types are chosen from the declared type of each field, as SQLite's own type affinity reads
// it, with the desktop names first:
//   BOOLEAN, BOOL, BIT, YESNO          -> boolean
//   DATETIME, TIMESTAMP, DATE          -> timestamp      TIME -> time
//   CURRENCY, MONEY                    -> numeric(19,4)
//   ...INT... (BIGINT, SMALLINT, TINYINT, BYTE aside) -> integer (bigint, smallint)
//   ...CHAR...(n)                      -> varchar(n)     other texts (TEXT, CLOB, MEMO) -> text
//   BLOB, BINARY, LONGBINARY, OLE...   -> bytea
//   REAL, FLOAT, DOUBLE                -> double precision   SINGLE -> real
//   NUMERIC(p,s), DECIMAL(p,s)         -> the same       anything else (or none) -> text
// A single INTEGER primary key (SQLite's row id) becomes an identity column whose next number
// follows the highest loaded, so that rows added later without a key get a fresh one.
// Values are bound as parameters, converted to the field's type: a date held as text
// ("2009-01-01 00:00:00"), as a Julian day (real) or as Unix seconds (integer) arrives as a
// timestamp; a value that cannot be converted stops the load with 3421 naming table, field and
// row. Indexes other than the primary key, foreign keys, defaults and checks are not copied.
#include "quorvex/engine/odbc/OdbcConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvkm::pgload {

enum class Kind { Boolean, Integer, Double, Currency, Numeric, Timestamp, Time, Text, Bytes };

struct ServerType {
    std::string sql; // as written in CREATE TABLE ("varchar(160)", "numeric(10,2)")
    Kind kind = Kind::Text;
};

// The server's type for a field SQLite declares as `declared`.
ServerType serverType(std::string_view declared);

struct Options {
    std::string schema;              // the tables are made in this schema ("" = the default)
    std::vector<std::string> tables; // the tables to copy, all of the file's when empty
    bool replace = false;            // drop a table of the same name first (else: 3010)
    std::function<void(const std::string& table, std::int64_t rows)> progress; // after each table
};

struct Loaded {
    std::string table;
    std::int64_t rows = 0;
};

// Copies the file's tables to the server in one transaction; returns the rows of each.
// Raises 3024 when the file cannot be opened, 3078 for a named table it lacks, 3010 when the
// server has the table already (without replace), and the server's errors as the connection
// maps them.
std::vector<Loaded> load(const std::string& sqliteFile, const std::shared_ptr<odbc::Connection>& target,
                         const Options& options = {});

// Writes a copy of a form document whose Tables connect to `connect` ("ODBC;DSN=...;")
// instead of a database file: each Table's Connect is set and its DatabaseName removed.
void writeForm(const std::string& formIn, const std::string& formOut, const std::string& connect);

} // namespace qvkm::pgload
