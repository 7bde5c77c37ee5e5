#include "quorvex/engine/Backend.h"

#include "quorvex/engine/SqliteDatabase.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Text.h"

namespace qvkm {

bool SqliteBackend::accepts(const std::string& connect) const
{
    const std::string c = text::trim(connect);
    // "" and "Access", optionally followed by ";option=value" parts such as a password.
    return c.empty() || c.front() == ';' || text::equalsNoCase(c, "Access")
           || text::equalsNoCase(c.substr(0, 7), "Access;");
}

std::shared_ptr<Database> SqliteBackend::open(const std::string& name, bool exclusive, bool readOnly,
                                              const std::string& connect)
{
    return std::make_shared<SqliteDatabase>(SqliteConnection::open(name, exclusive, readOnly), name, connect);
}

std::shared_ptr<Database> SqliteBackend::create(const std::string& name, const std::string&, int)
{
    // The locale does not apply: text is UTF-8 and compared by SQLite's rules. SQLite has no
    // built-in encryption, so the encryption option creates an ordinary file.
    return std::make_shared<SqliteDatabase>(SqliteConnection::create(name), name, "");
}

} // namespace qvkm
