#include "quorvex/engine/DBEngine.h"

#include "quorvex/engine/Backend.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <vector>

namespace qvkm {

namespace {

Backend& backendFor(const std::string& connect)
{
    static SqliteBackend sqlite;
    static const std::vector<Backend*> backends{&sqlite};
    for (Backend* b : backends)
        if (b->accepts(connect))
            return *b;
    const std::string c = text::trim(connect);
    if (text::upper(c).rfind("ODBC", 0) == 0)
        raise(err::FormatNotAvailable, "ODBC data sources cannot be opened yet; only SQLite database files can.");
    raise(err::FormatNotAvailable, fmt::format("The format '{}' cannot be opened yet; only SQLite database files "
                            "(connect string \"\") can.",
                            c));
}

} // namespace

std::shared_ptr<Database> DBEngine::OpenDatabase(const std::string& name, bool exclusive, bool readOnly,
                                                 const std::string& connect)
{
    return backendFor(connect).open(name, exclusive, readOnly, connect);
}

std::shared_ptr<Database> DBEngine::CreateDatabase(const std::string& name, const std::string& locale, int options)
{
    return backendFor("").create(name, locale, options);
}

} // namespace qvkm
