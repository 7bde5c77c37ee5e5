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

// A name or connect string is handed to C interfaces that end it at its first NUL: one with a
// NUL inside would open another file (or data source) than the one it names, so it is refused.
void checkNoNul(const std::string& name, const std::string& connect)
{
    const auto shown = [](std::string s) {
        for (std::size_t at; (at = s.find('\0')) != std::string::npos;)
            s.replace(at, 1, "\\0");
        return s;
    };
    if (name.find('\0') != std::string::npos)
        raise(err::InvalidFileName,
              fmt::format("'{}' is not a valid database name: it holds a NUL character.", shown(name)));
    if (connect.find('\0') != std::string::npos)
        raise(err::InvalidArgument, "The connect string holds a NUL character; it is not used.");
}

} // namespace

std::shared_ptr<Database> DBEngine::OpenDatabase(const std::string& name, bool exclusive, bool readOnly,
                                                 const std::string& connect)
{
    checkNoNul(name, connect);
    return backendFor(connect).open(name, exclusive, readOnly, connect);
}

std::shared_ptr<Database> DBEngine::CreateDatabase(const std::string& name, const std::string& locale, int options)
{
    checkNoNul(name, {});
    // A server database is named by a connect string, and is not created from here (3170).
    if (odbc::isOdbcConnect(name))
        return backendFor(name).create(name, locale, options);
    return backendFor("").create(name, locale, options);
}

} // namespace qvkm
