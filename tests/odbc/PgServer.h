#pragma once
// The test server these tests talk to: ./qv test starts a throw-away PostgreSQL cluster and
// names it in QV_PG_CONNECT (and QV_PG_DRIVER, QV_PG_PORT). Without it every test that needs
// the server skips with a line saying so. Each test makes its tables under names of its own
// (the process id is in them), since ctest runs tests of this program side by side.
#include "quorvex/engine/odbc/OdbcConnection.h"
#include "quorvex/base/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qvtest {

inline std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

inline std::string pgConnect()
{
    return env("QV_PG_CONNECT");
}

#define QV_REQUIRE_PG_SERVER()                                                                                 \
    do {                                                                                                       \
        if (qvtest::pgConnect().empty())                                                                       \
            GTEST_SKIP() << "no PostgreSQL test server (QV_PG_CONNECT is not set; ./qv test starts one)";      \
    } while (0)

// A name no other test process uses: prefix_<pid>_<n>.
inline std::string uniqueName(const std::string& prefix)
{
    static int n = 0;
    return prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
}

inline std::shared_ptr<qvkm::odbc::Connection> connectPg()
{
    return qvkm::odbc::Connection::open(pgConnect());
}

// Runs f and returns the number of the Error it raised (0 when none).
template <class F>
int errorOf(F&& f, std::string* description = nullptr)
{
    try {
        f();
    } catch (const qvkm::Error& e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

// Drops the named tables when the test ends, passed or failed.
class DropTables {
public:
    explicit DropTables(std::shared_ptr<qvkm::odbc::Connection> c) : c_(std::move(c)) {}
    ~DropTables()
    {
        try {
            auto c = qvkm::odbc::Connection::open(pgConnect());
            for (const auto& t : tables_)
                c->execute("DROP TABLE IF EXISTS \"" + t + "\"");
        } catch (...) {
        }
    }
    std::string add(std::string name)
    {
        tables_.push_back(std::move(name));
        return tables_.back();
    }

private:
    std::shared_ptr<qvkm::odbc::Connection> c_;
    std::vector<std::string> tables_;
};

} // namespace qvtest
