#include "quorvex/engine/Backend.h"

#include "quorvex/engine/SqliteDatabase.h"
#include "quorvex/engine/SqliteConnection.h"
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

bool OdbcBackend::accepts(const std::string& connect) const { return odbc::isOdbcConnect(text::trim(connect)); }

std::shared_ptr<Database> OdbcBackend::open(const std::string& name, bool /*exclusive*/, bool readOnly,
                                            const std::string& connect)
{
    std::string c = text::trim(connect);
    std::string dsn;
    bool located = false;
    bool rollbackLevel = false;
    bool prepareChosen = false;
    for (const auto& [key, value] : odbc::connectParts(c.substr(5))) {
        if (text::equalsNoCase(key, "Protocol") || text::equalsNoCase(key, "A1"))
            rollbackLevel = true;
        if (text::equalsNoCase(key, "UseServerSidePrepare"))
            prepareChosen = true;
        if (text::equalsNoCase(key, "DSN")) {
            dsn = value;
            located = true;
        } else if (text::equalsNoCase(key, "DRIVER")) {
            located = true;
        }
    }
    const std::string given = text::trim(name);
    if (!located && !given.empty()) {
        // The database name names the data source; braces keep a ';' in it from starting
        // another part of the connect string.
        if (given.find_first_of(";{}") != std::string::npos)
            raise(err::InvalidArgument, "A data source name cannot contain ';', '{' or '}'.");
        if (!c.empty() && c.back() != ';')
            c += ';';
        c += "DSN=" + given + ";";
        dsn = given;
    }
    // psqlODBC wraps each statement of a transaction in a savepoint of its own by default and
    // releases it after the statement, which destroys the savepoints of nested BeginTrans made
    // inside it. Without that a failed statement leaves the transaction failed until Rollback
    // (CommitTrans then says so: see Connection::transactionFailed). Other drivers ignore the
    // keyword; a connect string that sets the level itself is kept. Server-side prepared
    // statements are off as well: a statement handle freed while the transaction is failed
    // leaves its named plan on the server, and the next handle at that address collides
    // with it (42P05); the driver then binds the parameters itself, quoted as literals.
    if (!c.empty() && c.back() != ';')
        c += ';';
    if (!rollbackLevel)
        c += "Protocol=7.4-0;";
    if (!prepareChosen)
        c += "UseServerSidePrepare=0;";
    auto conn = odbc::Connection::open(c);
    return std::make_shared<odbc::OdbcDatabase>(std::move(conn), given.empty() ? dsn : given, connect, readOnly);
}

std::shared_ptr<Database> OdbcBackend::create(const std::string&, const std::string&, int)
{
    raise(err::FormatNotAvailable, "A database on a server is not created from a file name; create it on the server "
                                   "and open it with an ODBC connect string.");
}

} // namespace qvkm
