#pragma once
// The ODBC drivers the connection and keyset contract runs against, one row of a table each:
// PostgreSQL (the throw-away test server of ./qv test, QV_PG_CONNECT) and SQLite's ODBC driver
// (libsqliteodbc) over a temporary file of the test process. A row says what its driver
// differs in, so that one test body serves both; a test that cannot apply to a driver skips
// with the reason (docs/server-backend.md lists them).
#include "PgServer.h"

#include "quorvex/engine/odbc/OdbcConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

struct OdbcDriver {
    std::string name; // the test's suffix: PostgreSQL, SQLite
    qvkm::odbc::ServerKind kind;
    std::string dbmsName;      // SQLGetInfo's SQL_DBMS_NAME
    std::string serialKey;     // a whole-number key the database numbers itself
    std::string bytesType;     // the type of a binary field
    bool exactDecimal;         // numeric(19,4) reads as Currency (else as Double)
    bool realIsSingle;         // a real field reads as Single (else as Double)
    bool exactDoubles;         // a double travels to its last bit (else to 15 digits)
    bool checksTextLength;     // varchar(n) refuses a longer text
    bool hasSessions;          // a server session another connection can end
    std::vector<int> typeCodes; // the Types table's fields, as OdbcConnection.ValuesTravelTypedBothWays makes it

    // The connect string of the driver's database; "" when it is not available, and then
    // unavailable() says why.
    std::string connect() const;
    // The same database through DRIVER= instead of a data source.
    std::string dsnLessConnect() const;
    std::string unavailable() const;
    std::shared_ptr<qvkm::odbc::Connection> open() const { return qvkm::odbc::Connection::open(connect()); }
};

// The table of drivers; the parameter of the suites is a row's name.
const std::vector<OdbcDriver>& odbcDrivers();
std::vector<std::string> odbcDriverNames();
const OdbcDriver& odbcDriver(const std::string& name);

// Drops the named tables when the test ends, passed or failed, through a connection of its own.
class DropDriverTables {
public:
    explicit DropDriverTables(const OdbcDriver& d) : d_(d) {}
    ~DropDriverTables();
    std::string add(std::string name)
    {
        tables_.push_back(std::move(name));
        return tables_.back();
    }

private:
    const OdbcDriver& d_;
    std::vector<std::string> tables_;
};

// Base of the suites run once per driver: driver() is the row, connect() a new connection.
class OdbcDriverTest : public ::testing::TestWithParam<std::string> {
protected:
    const OdbcDriver& driver() const { return odbcDriver(GetParam()); }
    std::shared_ptr<qvkm::odbc::Connection> connect() const { return driver().open(); }
};

#define QV_REQUIRE_DRIVER()                                                                                   \
    do {                                                                                                      \
        if (driver().connect().empty())                                                                       \
            GTEST_SKIP() << driver().unavailable();                                                           \
    } while (0)

} // namespace qvtest
