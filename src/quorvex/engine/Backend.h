#pragma once
// A kind of database the engine can open, chosen by the connect string: SQLite files (connect
// "" or the label "Access") and database servers through ODBC (connect "ODBC;..."). The
// installable formats will join here.
#include <memory>
#include <string>

namespace qvkm {

class Database;

class Backend {
public:
    virtual ~Backend() = default;
    virtual bool accepts(const std::string& connect) const = 0;
    virtual std::shared_ptr<Database> open(const std::string& name, bool exclusive, bool readOnly,
                                           const std::string& connect) = 0;
    virtual std::shared_ptr<Database> create(const std::string& name, const std::string& locale, int options) = 0;
};

class SqliteBackend : public Backend {
public:
    bool accepts(const std::string& connect) const override;
    std::shared_ptr<Database> open(const std::string& name, bool exclusive, bool readOnly,
                                   const std::string& connect) override;
    std::shared_ptr<Database> create(const std::string& name, const std::string& locale, int options) override;
};

// Database servers through ODBC: Connect "ODBC;DSN=name;UID=...;PWD=...;" or DSN-less
// "ODBC;DRIVER={PostgreSQL Unicode};SERVER=...;DATABASE=...;". The Connect text decides
// where the database is; the database name may be empty, and when the Connect names neither
// DSN nor DRIVER, a database name given is taken as the data source's name (DSN=). Exclusive
// use does not apply to a server and is ignored. A server database is never created from
// here (3170). The Connect comes from a form document: it meets odbc::checkDocumentConnect
// (engine/odbc/ConnectString.h) before anything is connected.
class OdbcBackend : public Backend {
public:
    bool accepts(const std::string& connect) const override;
    std::shared_ptr<Database> open(const std::string& name, bool exclusive, bool readOnly,
                                   const std::string& connect) override;
    std::shared_ptr<Database> create(const std::string& name, const std::string& locale, int options) override;
};

} // namespace qvkm
