#pragma once
// A kind of database the engine can open, chosen by the connect string. SQLite files (connect
// "" or the label "Access") are the one backend so far; the installable formats and ODBC will
// join here.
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

} // namespace qvkm
