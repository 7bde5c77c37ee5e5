#include "quorvex/engine/Backend.h"

#include "quorvex/engine/SqliteDatabase.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/odbc/ConnectString.h"
#include "quorvex/engine/odbc/OdbcConnection.h"
#include "quorvex/engine/odbc/OdbcDatabase.h"
#include "quorvex/base/Error.h"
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

bool OdbcBackend::accepts(const std::string& connect) const { return odbc::isOdbcConnect(connect); }

std::shared_ptr<Database> OdbcBackend::open(const std::string& name, bool /*exclusive*/, bool readOnly,
                                            const std::string& connect)
{
    std::string part = odbc::odbcPart(connect);
    bool located = false;
    for (const auto& [key, value] : odbc::connectParts(part))
        located = located || text::equalsNoCase(key, "DSN") || text::equalsNoCase(key, "DRIVER");
    const std::string given = text::trim(name);
    if (!located && !given.empty()) {
        // The database name names the data source; braces keep a ';' in it from starting
        // another part of the connect string.
        if (given.find_first_of(";{}") != std::string::npos)
            raise(err::InvalidArgument, "A data source name cannot contain ';', '{' or '}'.");
        if (!part.empty() && part.back() != ';')
            part += ';';
        part += "DSN=" + given + ";";
    }
    // The connect string comes from a form document: it meets the policy before anything is
    // connected, and what the policy wrote again is what connects.
    const odbc::CheckedConnect checked = odbc::checkDocumentConnect(part);
    std::string c = "ODBC;" + checked.text;
    // psqlODBC wraps each statement of a transaction in a savepoint of its own by default and
    // releases it after the statement, which destroys the savepoints of nested BeginTrans made
    // inside it. Without that a failed statement leaves the transaction failed until Rollback
    // (CommitTrans then says so: see Connection::transactionFailed). Server-side prepared
    // statements are off as well: a statement handle freed while the transaction is failed
    // leaves its named plan on the server, and the next handle at that address collides
    // with it (42P05); the driver then binds the parameters itself, quoted as literals. A
    // document cannot set either (the policy refuses the keys).
    if (checked.kind == odbc::DriverKind::PostgreSql)
        c += "Protocol=7.4-0;UseServerSidePrepare=0;";
    auto conn = odbc::Connection::open(c);
    return std::make_shared<odbc::OdbcDatabase>(std::move(conn), given.empty() ? checked.dataSource : given, connect,
                                                readOnly);
}

std::shared_ptr<Database> OdbcBackend::create(const std::string&, const std::string&, int)
{
    raise(err::FormatNotAvailable, "A database on a server is not created from a file name; create it on the server "
                                   "and open it with an ODBC connect string.");
}

} // namespace qvkm
