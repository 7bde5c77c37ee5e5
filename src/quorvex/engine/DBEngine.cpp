#include "quorvex/engine/DBEngine.h"

#include "quorvex/engine/Backend.h"
#include "quorvex/engine/odbc/ConnectString.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <vector>

namespace qvkm {

namespace {

Backend& backendFor(const std::string& connect)
{
    static SqliteBackend sqlite;
    static OdbcBackend odbc;
    static const std::vector<Backend*> backends{&sqlite, &odbc};
    for (Backend* b : backends)
        if (b->accepts(connect))
            return *b;
    const std::string c = text::trim(connect);
    raise(err::FormatNotAvailable, fmt::format("The format '{}' cannot be opened yet; only SQLite database files "
                            "(connect string \"\") and ODBC data sources (\"ODBC;...\") can.",
                            c.substr(0, c.find(';'))));
}

} // namespace

std::shared_ptr<Database> DBEngine::OpenDatabase(const std::string& name, bool exclusive, bool readOnly,
                                                 const std::string& connect)
{
    return backendFor(connect).open(name, exclusive, readOnly, connect);
}

std::shared_ptr<Database> DBEngine::CreateDatabase(const std::string& name, const std::string& locale, int options)
{
    // A server database is named by a connect string, and is not created from here (3170).
    if (odbc::isOdbcConnect(name))
        return backendFor(name).create(name, locale, options);
    return backendFor("").create(name, locale, options);
}

} // namespace qvkm
