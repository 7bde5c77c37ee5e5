#pragma once
// A table written as other tools write one: every declared type holding values of every
// storage class (integers, reals, texts, blobs, nulls), the kinds of values that do not fit
// their type included.
#include "support/SqliteFixture.h"

#include <string>

namespace qvkm::test {

inline void makeValuesTable(const std::string& file)
{
    execSql(file,
            "CREATE TABLE V (K INTEGER PRIMARY KEY, B BOOLEAN, S SMALLINT, L INTEGER, C DECIMAL(19,4), "
            "D DOUBLE, T DATETIME, X VARCHAR(20), U, M TEXT, O BLOB);"
            "INSERT INTO V VALUES (1, 1, 7, 9999999999, 0.30000000000000004, 100000.0, "
            "  '2020-01-05 10:00:00.123', 'O''Brien', 1, 'memo', x'00ff');"
            "INSERT INTO V VALUES (2, -1, 'abc', 9007199254740993, 1.5, '1.5x', '2020-01-05T10:00:00', "
            "  '日本語', '1', NULL, NULL);"
            "INSERT INTO V VALUES (3, 0, NULL, -5, 12, 0.1, 2459000.5, NULL, 1.5, NULL, NULL);"
            "INSERT INTO V VALUES (4, NULL, 2.5, '12x', 'n/a', 1e-20, 1577836800, 'a''b', x'01', NULL, NULL);"
            "INSERT INTO V VALUES (5, 2, 32767, 0, -0.0001, 3000000000.0, 43831, ' lead', 'text', NULL, NULL);"
            "INSERT INTO V VALUES (6, 0, 1, 1, 1, 1e15, '2020-01-05', 'x', NULL, NULL, NULL);"
            "INSERT INTO V VALUES (7, 0, 1, 1, 1, 1e15, '2020-01-05 00:00:00', 'x', NULL, NULL, NULL);"
            "INSERT INTO V VALUES (8, 0, 1, 1, 1, 1e15, 'not a date', 'x', NULL, NULL, NULL);");
}

} // namespace qvkm::test
