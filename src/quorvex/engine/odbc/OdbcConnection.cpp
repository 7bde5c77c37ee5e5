/*
 * Owns one ODBC connection handle and the session rules around it. open checks the text and
 * connects, statement and execute hand work to Statement objects, and fail turns driver
 * diagnostics into the engine's error numbers. fail detects a lost server and records it in lost_,
 * plus transactionLost_ when a transaction was open. checkUsable repairs the loss lazily at the
 * next call, reconnecting with the kept connect text, and session_ rises whenever the handle is
 * replaced. begin switches auto-commit off and endTransaction switches it back on; Transaction is
 * the scope guard that rolls back what was not committed.
 */
#include "quorvex/engine/odbc/OdbcConnection.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace qvkm::odbc {

namespace {

// The environment is made once and shared: the driver manager keeps its driver list there.
std::shared_ptr<void> environment()
{
    static std::mutex m;
    // Only a weak reference is kept, so the environment lives while some connection holds it and
    // is made again by the next open after the last one is gone. The mutex keeps two threads
    // opening at once from making two.
    static std::weak_ptr<void> shared;
    std::lock_guard lock(m);
    if (auto env = shared.lock())
        return env;
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
        raise(err::OutOfMemory, "The ODBC driver manager could not be started.");
    // ODBC 3 behaviour is asked for before any connection is allocated on the environment.
    SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    std::shared_ptr<void> env(h, [](void* p) { SQLFreeHandle(SQL_HANDLE_ENV, p); });
    shared = env;
    return env;
}

// "[unixODBC][Driver]ERROR: text;\nError while executing the query" -> "text": the vendor
// prefixes and the driver's second line say nothing to a user.
std::string withoutPrefixes(std::string s)
{
    // Only the first line is kept. Then each leading bracketed tag goes, stopping at a '[' without
    // ']', then trailing blanks and ';', then one leading ERROR: or FATAL: with the blanks after
    // it.
    if (const auto nl = s.find('\n'); nl != std::string::npos)
        s.erase(nl);
    while (!s.empty() && s.front() == '[') {
        const auto close = s.find(']');
        if (close == std::string::npos)
            break;
        s.erase(0, close + 1);
    }
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == ';'))
        s.pop_back();
    for (const char* level : {"ERROR:", "FATAL:"})
        if (s.rfind(level, 0) == 0)
            s = std::string(text::trim(s.substr(std::strlen(level))));
    return s;
}

std::string infoString(SQLHDBC dbc, SQLUSMALLINT what)
{
    SQLWCHAR buf[256] = {};
    SQLSMALLINT len = 0;
    // The W call takes the buffer size and reports the length in bytes, hence sizeof buf and the
    // division by 2. An answer past 255 code units comes back cut, and a failed call gives "".
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, what, buf, sizeof buf, &len)))
        return {};
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(len) / 2));
}

} // namespace

// Reads at most five records, stopping at the first that cannot be read (SQL_NO_DATA after the
// last). The state is always taken as five code units. len is the full message length in
// characters even when the text was cut, so it is clamped to the 1023 the buffer holds.
std::vector<Diagnostic> diagnostics(short handleType, void* handle)
{
    std::vector<Diagnostic> out;
    for (SQLSMALLINT rec = 1; rec <= 5; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR msg[1024] = {};
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &native, msg,
                                            static_cast<SQLSMALLINT>(std::size(msg)), &len);
        if (!SQL_SUCCEEDED(rc))
            break;
        Diagnostic d;
        d.sqlState = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(state), 5));
        d.nativeError = native;
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(len), std::size(msg) - 1);
        d.message = withoutPrefixes(toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(msg), n)));
        out.push_back(std::move(d));
    }
    return out;
}

// Example: "23505" matches exactly and gives DuplicateKey, "22003" falls to class 22 and gives
// ConversionError, and "08006" is a lost connection. "" or "HY000" end as OdbcCallFailed. Exact
// states go first, so "22001" gives FieldTooSmall rather than its class's ConversionError.
int errorNumberForSqlState(std::string_view s)
{
    struct Map {
        const char* state;
        int number;
    };
    // Exact states first, then classes (two characters).
    static const Map exact[] = {
        {"23505", err::DuplicateKey},        {"23502", err::FieldRequired},
        {"23503", err::RelatedRecordRequired}, {"23514", err::ValidationRuleViolated},
        {"55P03", err::DataLocked},          {"40P01", err::DataLocked},
        {"40001", err::DataLocked},          {"HYT00", err::DataLocked},
        {"22001", err::FieldTooSmall},       {"42P01", err::RecordSourceNotFound},
        {"42S02", err::RecordSourceNotFound}, {"42703", err::UnknownNameInStatement},
        {"42S22", err::UnknownNameInStatement}, {"42601", err::SyntaxError},
        {"42000", err::SyntaxError},         {"42P07", err::ObjectExists},
        {"42S01", err::ObjectExists},        {"42701", err::FieldDefinedTwice},
        {"42S21", err::FieldDefinedTwice},   {"42702", err::AmbiguousField},
        {"42883", err::UnknownFunction},     {"25006", err::ReadOnlyDatabase},
        {"42501", err::ReadOnlyDatabase},    {"53100", err::ResourcesExceeded},
        {"IM002", err::DatabaseNotFound},    {"IM003", err::DatabaseNotFound},
        {"28000", err::LoginRefused},        {"28P01", err::LoginRefused},
        {"3D000", err::DatabaseNotFound},
    };
    for (const auto& m : exact)
        if (s == m.state)
            return m.number;
    if (isConnectionLost(s))
        return err::OdbcConnectionFailed;
    if (s.substr(0, 2) == "22")
        return err::ConversionError; // data exceptions: a value that does not fit its type
    if (s.substr(0, 2) == "23")
        return err::ValidationRuleViolated;
    return err::OdbcCallFailed;
}

// Gives a state that errorNumberForSqlState can map; "HY000" means no better state is known, and
// fail then keeps the original. Example: an extended constraint code whose low byte is 19, with
// "UNIQUE constraint" in the message, gives 23505.
std::string sqlStateForSqliteError(int nativeError, std::string_view message)
{
    const auto says = [&](std::string_view part) { return message.find(part) != std::string_view::npos; };
    switch (nativeError & 0xff) { // the primary result code, whether or not extended codes are on
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return "HYT00";
    case 8: // SQLITE_READONLY
        return "25006";
    case 14: // SQLITE_CANTOPEN
        return "IM003";
    case 18: // SQLITE_TOOBIG
        return "22001";
    case 19: // SQLITE_CONSTRAINT
        if (says("UNIQUE constraint") || says("PRIMARY KEY"))
            return "23505";
        if (says("NOT NULL constraint"))
            return "23502";
        if (says("FOREIGN KEY constraint"))
            return "23503";
        return "23514";
    case 20: // SQLITE_MISMATCH
        return "22018";
    case 1: // SQLITE_ERROR: the message says which
        if (says("no such table"))
            return "42S02";
        if (says("no such column"))
            return "42S22";
        if (says("no such function"))
            return "42883";
        if (says("already exists"))
            return "42S01";
        if (says("ambiguous column"))
            return "42702";
        if (says("duplicate column"))
            return "42S21";
        if (says("syntax error") || says("incomplete input"))
            return "42000";
        break;
    default:
        break;
    }
    return "HY000";
}

bool isConnectionLost(std::string_view s)
{
    // Class 08 (connection exceptions) and PostgreSQL's 57P01 to 57P03 (server shut down or not
    // accepting connections).
    return s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" || s == "57P03";
}

std::shared_ptr<Connection> Connection::open(std::string_view connect, int lockTimeoutMs)
{
    // The text is checked before any handle is made. redacted_ is kept for messages and connect_,
    // the part after the label, for reconnects; a negative lock timeout counts as 0.
    if (!isOdbcConnect(connect))
        raise(err::InvalidArgument, fmt::format("'{}' is no ODBC connect string: it begins with \"ODBC;\".",
                                                redactConnect(connect)));
    const std::string part = odbcPart(connect);
    checkConnectSafe(part);
    std::shared_ptr<Connection> c(new Connection());
    c->env_ = environment();
    c->redacted_ = redactConnect(part);
    c->connect_ = part;
    c->lockTimeoutMs_ = lockTimeoutMs > 0 ? lockTimeoutMs : 0;
    c->dbc_ = c->driverConnect();
    c->dbmsName_ = infoString(c->dbc_, SQL_DBMS_NAME);
    c->dbmsVersion_ = infoString(c->dbc_, SQL_DBMS_VER);
    if (text::equalsNoCase(c->dbmsName_, "PostgreSQL")) {
        c->server_ = ServerKind::PostgreSql;
    } else if (text::equalsNoCase(c->dbmsName_, "SQLite")) {
        c->server_ = ServerKind::Sqlite;
        // SQLite's driver waits for a file another connection writes as long as its Timeout
        // option says (100 s unless given), and keeps its own wait over PRAGMA busy_timeout:
        // without a Timeout of the caller's, the connection is made again with ours.
        const auto parts = connectParts(part);
        const bool given = std::any_of(parts.begin(), parts.end(),
                                       [](const auto& p) { return text::equalsNoCase(p.first, "Timeout"); });
        if (!given) {
            // Example: "ODBC;DSN=lite" with 5000 becomes "ODBC;DSN=lite;Timeout=5000;". The second
            // open finds Timeout given, so it recurses once only, and c.reset() first closes the
            // connection just made.
            std::string again = "ODBC;" + part;
            if (again.back() != ';')
                again += ';';
            again += fmt::format("Timeout={};", lockTimeoutMs > 0 ? lockTimeoutMs : 0);
            c.reset();
            return open(again, lockTimeoutMs);
        }
    }
    // Runs on the final connection only, once the server kind is known.
    c->setUpSession();
    return c;
}

// Returns a connected handle the caller owns, or frees it and raises; env_ and connect_ must be
// set. The login waits at most 15 seconds, and NOPROMPT keeps the driver manager from asking the
// user for anything.
void* Connection::driverConnect() const
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_.get(), &dbc)))
        raise(err::OutOfMemory, "The ODBC driver manager could not make a connection.");
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
    std::u16string in = toUtf16(connect_);
    SQLWCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                                           static_cast<SQLSMALLINT>(in.size()), out,
                                           static_cast<SQLSMALLINT>(std::size(out)), &outLen, SQL_DRIVER_NOPROMPT);
    // The text is wiped at once: it may hold a password.
    std::fill(in.begin(), in.end(), u'\0');
    // out receives the completed connect string, which is not used, and is wiped for the same
    // reason.
    std::fill(std::begin(out), std::end(out), SQLWCHAR{0});
    if (!SQL_SUCCEEDED(rc)) {
        const auto d = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        const std::string state = d.empty() ? "" : d.front().sqlState;
        const std::string msg = d.empty() ? "no reason given" : d.front().message;
        // A failure with no better mapping counts as a failed connection, not a failed call.
        int number = errorNumberForSqlState(state);
        if (number == err::OdbcCallFailed)
            number = err::OdbcConnectionFailed;
        if (number == err::DatabaseNotFound) {
            // Only IM002 with a DSN given gets the short message naming the data source; every
            // other "not configured" state gives the general one.
            if (const std::string dsn = connectValue(connect_, "DSN"); !dsn.empty() && state == "IM002")
                raise(number, fmt::format("ODBC data source '{}' not found", dsn));
            raise(number, fmt::format("The ODBC data source or driver of '{}' is not configured ({}: {}).",
                                      redacted_, state, msg));
        }
        // A server that answered and then refused the session: the login, or the database asked
        // for. psqlODBC reports both as 08001 with the server's FATAL message.
        if (const auto fatal = msg.find("FATAL:"); fatal != std::string::npos) {
            // Example: "FATAL:  database \"shop\" does not exist" gives DatabaseNotFound for
            // 'shop', and the size check keeps an empty name out. Any other FATAL text is taken as
            // a refused login.
            const std::string reason = text::trim(msg.substr(fatal + 6));
            const std::string lead = "database \"", tail = "\" does not exist";
            if (reason.rfind(lead, 0) == 0 && reason.size() > lead.size() + tail.size() &&
                reason.compare(reason.size() - tail.size(), tail.size(), tail) == 0)
                raise(err::DatabaseNotFound,
                      fmt::format("Database '{}' not found on the database server",
                                  reason.substr(lead.size(), reason.size() - lead.size() - tail.size())));
            raise(err::LoginRefused, fmt::format("The database server refused the login ({}).", reason));
        }
        raise(number, fmt::format("The connection to '{}' failed ({}: {}).", redacted_, state, msg));
    }
    return dbc;
}

void Connection::setUpSession()
{
    // A row another user holds locked is waited for briefly, then 3260 lets the form ask
    // Retry/Cancel, as the file engine's busy timeout does.
    if (server_ == ServerKind::PostgreSql)
        execute(fmt::format("SET lock_timeout = {}", lockTimeoutMs_));
}

// Returns false and does nothing unless the connection is lost and not closed. A lost transaction
// must be ended by the caller first. If the new connect fails, the old handle stays and the
// connection stays lost, so the next call tries again.
bool Connection::reconnect()
{
    if (!lost_ || !dbc_)
        return false;
    if (transactionLost_)
        raiseLost("the transaction that was open is gone with it; end it (Rollback) first");
    void* fresh = nullptr;
    try {
        fresh = driverConnect();
    } catch (const Error& e) {
        raiseLost(e.description());
    }
    // Freed only once the new handle exists; with lost_ still set, no rollback is sent to the dead
    // session.
    dropHandle(); // the lost session's handle, with every statement made on it
    dbc_ = fresh;
    ++session_;
    lost_ = false;
    inTransaction_ = false;
    transactionFailed_ = false;
    setUpSession(); // a loss right away turns the connection lost again (3151)
    return true;
}

void Connection::raiseLost(std::string_view reason) const
{
    // Example: an empty reason gives "...was lost. Changes..."; the reason "timeout" gives "...was
    // lost (timeout). Changes...".
    raise(err::OdbcConnectionFailed,
          fmt::format("The connection to the database server ('{}') was lost{}{}{}. Changes not yet saved were not "
                      "written; the connection is made again at the next step once the server can be reached.",
                      redacted_, reason.empty() ? "" : " (", reason, reason.empty() ? "" : ")"));
}

// The kept connect text is wiped once the handle is gone, since it may hold a password.
Connection::~Connection()
{
    close();
    std::fill(connect_.begin(), connect_.end(), '\0');
}

void Connection::dropHandle()
{
    if (!dbc_)
        return;
    // Only a live open transaction is rolled back before disconnecting; on a lost session the
    // server has dropped it already.
    if (inTransaction_ && !lost_)
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
    ++session_; // statements of this session must not touch their freed handles
}

// lost_ is left as it is; with dbc_ gone, checkUsable raises ObjectClosed from now on instead of
// reconnecting.
void Connection::close()
{
    dropHandle();
    inTransaction_ = false;
    transactionLost_ = false;
}

// A lost connection is made again here, and reconnect raises when it cannot, so the caller never
// runs on a lost handle.
void Connection::checkUsable()
{
    if (!dbc_)
        raise(err::ObjectClosed, "The connection to the database server was closed.");
    if (lost_)
        reconnect();
}

void Connection::fail(short handleType, void* handle, std::string_view context)
{
    // The diagnostics are read at once from the failing handle, before another call can replace
    // them.
    fail(diagnostics(handleType, handle), context);
}

void Connection::fail(const std::vector<Diagnostic>& d, std::string_view context)
{
    // Only for SQLite, and only when the driver gave HY000 or no state: the state is worked out
    // from the native code and message, and the corrected copy is reported through a second fail
    // call. Example: native 19 with "NOT NULL constraint" gives 23502 and the FieldRequired
    // message.
    if (server_ == ServerKind::Sqlite && !d.empty() && (d.front().sqlState == "HY000" || d.front().sqlState.empty())) {
        // SQLite's driver says HY000 to nearly everything: the state the error means instead.
        if (const auto meant = sqlStateForSqliteError(d.front().nativeError, d.front().message); meant != "HY000") {
            auto corrected = d;
            corrected.front().sqlState = meant;
            fail(corrected, context);
        }
    }
    const std::string state = d.empty() ? "" : d.front().sqlState;
    std::string msg = d.empty() ? "the driver gave no reason" : d.front().message;
    bool gone = isConnectionLost(state);
    if (!gone && dbc_) {
        // Drivers do not always say 08xxx when the server went away mid-statement; the
        // connection's own state is asked as well.
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (SQL_SUCCEEDED(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) && dead == SQL_CD_TRUE)
            gone = true;
    }
    if (gone) {
        // Marks the connection lost, so checkUsable reconnects at the next call; an open
        // transaction becomes a lost one that must be ended first.
        lost_ = true;
        if (inTransaction_)
            transactionLost_ = true; // the server undid it; the caller must hear so before going on
        inTransaction_ = false;
        raise(err::OdbcConnectionFailed,
              fmt::format("The connection to the database server was lost while {} ({}). Changes not yet saved "
                          "were not written; the connection is made again at the next step once the server can "
                          "be reached.",
                          context, msg));
    }
    // Any other failure inside a transaction marks it failed, so a later commit turns into a
    // rollback and reports it.
    if (inTransaction_)
        transactionFailed_ = true;
    // Three numbers get messages of their own; every other one carries the context, the state ("?"
    // when missing) and the driver's text.
    const int number = errorNumberForSqlState(state);
    if (number == err::DuplicateKey)
        raise(number, fmt::format("The change would create a duplicate value in a unique index or key ({}).", msg));
    if (number == err::FieldRequired)
        raise(number, fmt::format("A field needs a value ({}).", msg));
    if (number == err::DataLocked)
        raise(number, fmt::format("The data is locked by another user; try again later ({}).", msg));
    raise(number, fmt::format("{} failed ({}: {}).", context, state.empty() ? "?" : state, msg));
}

std::unique_ptr<Statement> Connection::statement()
{
    checkUsable();
    // shared_from_this needs the connection to be owned by a shared_ptr, which open ensures by
    // making every connection as one.
    return std::make_unique<Statement>(shared_from_this());
}

std::int64_t Connection::execute(const std::string& sql, const std::vector<Variant>& params)
{
    // Runs one statement on a temporary Statement and returns its rowCount once the run is done.
    Statement s(shared_from_this());
    s.run(sql, params);
    return s.rowCount();
}

void Connection::begin()
{
    checkUsable();
    if (inTransaction_)
        raise(err::InTransaction, "A transaction is open already.");
    // In ODBC a transaction begins when auto-commit goes off; the flag is set only after the
    // switch succeeded.
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        fail(SQL_HANDLE_DBC, dbc_, "beginning a transaction");
    inTransaction_ = true;
    transactionFailed_ = false;
}

void Connection::endTransaction(bool commit)
{
    // A lost transaction is handled before checkUsable, whose reconnect would refuse while it is
    // pending.
    if (transactionLost_) {
        // The server undid the transaction when the session ended: a rollback has nothing left
        // to do, a commit must not be reported as done.
        transactionLost_ = false;
        if (commit)
            raise(err::OdbcConnectionFailed,
                  "The connection to the database server was lost during the transaction; the server undid "
                  "it, nothing of it was saved.");
        return;
    }
    checkUsable();
    if (!inTransaction_)
        raise(err::NoTransaction, "No transaction is open.");
    const bool failedBefore = commit && transactionFailed_;
    // A commit after a failed statement becomes a rollback. Auto-commit is restored before the
    // failure is raised, so the connection is back in auto-commit mode either way.
    if (failedBefore)
        commit = false; // the server would roll back at COMMIT anyway; say so instead
    transactionFailed_ = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc)) {
        // A failed commit leaves the server's transaction rolled back; auto-commit comes back on.
        inTransaction_ = false;
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        fail(SQL_HANDLE_DBC, dbc_, commit ? "saving (commit)" : "undoing (rollback)");
    }
    inTransaction_ = false;
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0)))
        fail(SQL_HANDLE_DBC, dbc_, "ending a transaction");
    if (failedBefore)
        raise(err::OdbcCallFailed, "A statement of the transaction failed, so the server undid the whole "
                                   "transaction; nothing of it was saved.");
}

void Connection::commit()
{
    endTransaction(true);
}

void Connection::rollback()
{
    endTransaction(false);
}

Transaction::Transaction(Connection& c) : c_(c)
{
    c_.begin();
}

Transaction::~Transaction()
{
    // A lost transaction is ended by a rollback even while the connection is still lost, since
    // that path skips checkUsable. Otherwise nothing happens after commit or when the connection
    // is lost or closed, and an open transaction is rolled back.
    if (!done_ && c_.transactionLost()) {
        try {
            c_.rollback(); // ends the lost transaction: the server undid it already
        } catch (...) {
        }
        return;
    }
    if (done_ || c_.lost() || !c_.isOpen() || !c_.inTransaction())
        return;
    try {
        c_.rollback();
    } catch (...) {
        // A destructor must not throw; the server drops the transaction with the session.
    }
}

void Transaction::commit()
{
    // done_ is set before the commit, so a commit that throws does not lead the destructor to roll
    // back again.
    done_ = true;
    c_.commit();
}

} // namespace qvkm::odbc
