#include "Drivers.h"

#include "quorvex/engine/FieldType.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qvtest {

namespace {

// SQLite's ODBC driver as Debian installs it (libsqliteodbc).
fs::path sqliteDriverLibrary()
{
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/odbc/libsqlite3odbc.so"})
        if (fs::exists(p))
            return p;
    return {};
}

// The SQLite driver's registered name: the test server's odbcinst.ini registers it
// (tools/pg-test-cluster.sh); without that server the process registers it in an odbcinst.ini
// of its own, before its first call into the driver manager (this runs at static
// initialisation).
struct SqliteSetup {
    std::string driverName;
    std::string why;
    fs::path folder; // the process's own files: the database, and odbcinst.ini when made here
    SqliteSetup()
    {
        const fs::path library = sqliteDriverLibrary();
        if (library.empty()) {
            why = "SQLite's ODBC driver is not installed (Debian package libsqliteodbc)";
            return;
        }
        folder = fs::temp_directory_path() / uniqueName("qv-odbc-sqlite");
        fs::create_directories(folder);
        if (const std::string registered = env("QV_SQLITE_ODBC_DRIVER"); !registered.empty()) {
            driverName = registered;
        } else if (env("ODBCSYSINI").empty()) {
            std::ofstream(folder / "odbcinst.ini") << "[SQLite3]\nDescription = SQLite ODBC driver\nDriver = "
                                                   << library.string() << "\n";
            ::setenv("ODBCSYSINI", folder.c_str(), 1);
            driverName = "SQLite3";
        } else {
            why = "the run's odbcinst.ini (ODBCSYSINI) does not register SQLite's ODBC driver";
        }
    }
    ~SqliteSetup()
    {
        std::error_code ec;
        if (!folder.empty())
            fs::remove_all(folder, ec);
    }
};

SqliteSetup& sqliteSetup()
{
    static SqliteSetup s;
    return s;
}

[[maybe_unused]] const bool registeredEarly = (sqliteSetup(), true);

} // namespace

const std::vector<OdbcDriver>& odbcDrivers()
{
    using qvkm::odbc::ServerKind;
    static const std::vector<OdbcDriver> table = {
        {"PostgreSQL", ServerKind::PostgreSql, "PostgreSQL", "serial PRIMARY KEY", "bytea",
         /*exactDecimal*/ true, /*realIsSingle*/ true, /*exactDoubles*/ true, /*checksTextLength*/ true, /*hasSessions*/ true,
         {qvkm::dbLong, qvkm::dbBoolean, qvkm::dbInteger, qvkm::dbLong, qvkm::dbSingle, qvkm::dbDouble, qvkm::dbCurrency,
          qvkm::dbDouble, qvkm::dbDate, qvkm::dbDate, qvkm::dbDate, qvkm::dbText, qvkm::dbMemo, qvkm::dbLongBinary}},
        // SQLite stores numbers by value: the driver describes numeric and real as double, and
        // passes doubles as text of 15 digits.
        {"SQLite", ServerKind::Sqlite, "SQLite", "INTEGER PRIMARY KEY", "blob",
         /*exactDecimal*/ false, /*realIsSingle*/ false, /*exactDoubles*/ false, /*checksTextLength*/ false, /*hasSessions*/ false,
         {qvkm::dbLong, qvkm::dbBoolean, qvkm::dbInteger, qvkm::dbLong, qvkm::dbDouble, qvkm::dbDouble, qvkm::dbDouble,
          qvkm::dbDouble, qvkm::dbDate, qvkm::dbDate, qvkm::dbDate, qvkm::dbText, qvkm::dbMemo, qvkm::dbLongBinary}},
    };
    return table;
}

std::vector<std::string> odbcDriverNames()
{
    std::vector<std::string> out;
    for (const auto& d : odbcDrivers())
        out.push_back(d.name);
    return out;
}

const OdbcDriver& odbcDriver(const std::string& name)
{
    for (const auto& d : odbcDrivers())
        if (d.name == name)
            return d;
    throw std::invalid_argument("no ODBC driver row named " + name);
}

std::string OdbcDriver::connect() const
{
    if (kind == qvkm::odbc::ServerKind::PostgreSql)
        return pgConnect();
    const auto& s = sqliteSetup();
    if (s.driverName.empty())
        return {};
    return "ODBC;DRIVER={" + s.driverName + "};Database=" + (s.folder / "contract.db").string() + ";";
}

std::string OdbcDriver::dsnLessConnect() const
{
    if (kind != qvkm::odbc::ServerKind::PostgreSql)
        return connect();
    const std::string full = pgConnect();
    return "ODBC;DRIVER={" + env("QV_PG_DRIVER") + "};SERVER=127.0.0.1;PORT=" + env("QV_PG_PORT") +
           ";DATABASE=quorvex_test;" + full.substr(full.find("UID="));
}

std::string OdbcDriver::unavailable() const
{
    if (kind == qvkm::odbc::ServerKind::PostgreSql)
        return "no PostgreSQL test server (QV_PG_CONNECT is not set; ./qv test starts one)";
    return sqliteSetup().why;
}

DropDriverTables::~DropDriverTables()
{
    try {
        auto c = d_.open();
        for (const auto& t : tables_)
            c->execute("DROP TABLE IF EXISTS \"" + t + "\"");
    } catch (...) {
    }
}

} // namespace qvtest
