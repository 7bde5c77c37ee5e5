#pragma once
// A connection to a database server through the ODBC driver manager (unixODBC), opened from a
// connect string as a Table's Connect property holds it:
//   "ODBC;DSN=name;UID=user;PWD=secret;"            a data source of odbc.ini
//   "ODBC;DRIVER={PostgreSQL Unicode};SERVER=...;"  DSN-less, the driver named directly
// The "ODBC;" label is taken off and the rest handed to the driver manager unchanged, except
// that no connection can make the process load or write files through it: DRIVER must name a
// driver registered in odbcinst.ini (not a library file), and FILEDSN, SAVEFILE and the driver
// manager's DM...Attr keys are refused (checkConnectSafe, ConnectString.h). A form document's
// connect string meets the whole policy before it gets here (checkDocumentConnect, applied by
// the engine's ODBC backend). A password in it is never repeated in an error text
// (redactConnect).
//
// Errors carry the engine's numbers, mapped from the SQLSTATE the driver reports
// (errorNumberForSqlState). When the server goes away the connection turns lost: the call that
// met it raises 3151, and the server has rolled back whatever transaction was open, so nothing
// half-written remains. The next call that needs the server (a new statement, begin()) connects
// again with the same connect string (reconnect()); while the server cannot be reached it raises
// 3151 again. A transaction open when the connection was lost is gone with it: until the caller
// ends it, every call raises 3151 (commit() too: nothing of it was saved; rollback() ends it
// quietly, the server has undone it), so no statement meant for the transaction runs outside it.
// Statements made on the lost session stay unusable (3151); the caller makes new ones. What
// lived in the session (temporary tables, prepared plans, SET values other than the lock
// timeout) is gone after a reconnect.
//
// Not thread-safe: one connection serves the one user-interface thread that uses it.
#include "quorvex/base/Error.h"
#include "quorvex/engine/odbc/ConnectString.h"
#include "quorvex/engine/odbc/OdbcStatement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvkm::odbc {

// One diagnostic record of a failed call.
struct Diagnostic {
    std::string sqlState; // five characters, "" when the driver gave none
    int nativeError = 0;
    std::string message; // the driver's text without its [vendor][driver] prefixes
};

// The engine's error number for a SQLSTATE (err::EngineFailure's neighbour 3146 for those
// without a closer meaning).
int errorNumberForSqlState(std::string_view sqlState);
// The SQLSTATE an error of SQLite's ODBC driver means: the driver reports nearly every error as
// HY000 with SQLite's result code as the native error, so the code and SQLite's own message
// ("UNIQUE constraint failed: ...") decide (23505, 23502, HYT00 for a locked file, 42S02 ...).
// "HY000" when neither says more.
std::string sqlStateForSqliteError(int nativeError, std::string_view message);
// True for the SQLSTATEs that say the link to the server is gone (class 08, the server's
// shutdown codes 57P01..57P03).
bool isConnectionLost(std::string_view sqlState);

// The database behind the driver, from SQLGetInfo(SQL_DBMS_NAME): what the keyset's SQL and the
// error numbers depend on. SQLite is SQLite's ODBC driver over a file (libsqliteodbc).
enum class ServerKind { PostgreSql, Sqlite, Other };

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Connects without prompting. Raises 3024 when the data source or driver is not
    // configured or the server has no such database, 3029 when the server refuses the login,
    // 3151 when the server cannot be reached, 3001 when the text is not an ODBC connect string
    // (isOdbcConnect) or fails checkConnectSafe. lockTimeoutMs bounds a wait for another user's row
    // lock (PostgreSQL: lock_timeout; SQLite: the busy timeout of the file's lock), after which
    // the statement fails with 3260.
    static std::shared_ptr<Connection> open(std::string_view connect, int lockTimeoutMs = 1500);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ServerKind server() const { return server_; }
    const std::string& dbmsName() const { return dbmsName_; }
    const std::string& dbmsVersion() const { return dbmsVersion_; }
    bool lost() const { return lost_; }
    bool isOpen() const { return dbc_ != nullptr; }
    void close();
    // Connects again when the connection is lost (and no lost transaction waits to be ended);
    // true when it did. Raises 3151 when the server still cannot be reached, leaving the
    // connection lost. Called by checkUsable(), so callers rarely need it themselves.
    bool reconnect();
    // Counts the sessions this connection has had: a reconnect makes a new one. A statement
    // made in an earlier session refuses to run.
    std::uint64_t session() const { return session_; }
    // A transaction was open when the connection was lost and has not been ended yet.
    bool transactionLost() const { return transactionLost_; }

    // A statement on this connection; its handle is freed with it, and it keeps the
    // connection open while it lives.
    std::unique_ptr<Statement> statement();
    // Runs one statement and returns the rows it changed (-1 when the driver does not say).
    std::int64_t execute(const std::string& sql, const std::vector<Variant>& params = {});

    // Explicit transactions: begin() turns auto-commit off until commit() or rollback().
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }
    // A statement failed inside the open transaction: the server refuses every later one and
    // would undo the transaction at COMMIT, so commit() rolls back and raises 3146 instead of
    // reporting success. Cleared when the transaction ends, and by the caller after a
    // ROLLBACK TO SAVEPOINT made the transaction usable again.
    bool transactionFailed() const { return transactionFailed_; }
    void clearTransactionFailure() { transactionFailed_ = false; }

    // Raises the error of a failed call on one of this connection's handles, reading its
    // diagnostics; marks the connection lost when the server is gone. context names the
    // operation in the message ("Reading the table 'X'").
    [[noreturn]] void fail(short handleType, void* handle, std::string_view context);
    // The same from diagnostics read already (a statement reads them before closing itself).
    [[noreturn]] void fail(const std::vector<Diagnostic>& d, std::string_view context);
    // Raises 3420 when the connection was closed. When it is lost, connects again (reconnect)
    // and raises 3151 when that fails or a lost transaction is still open.
    void checkUsable();
    // The 3151 of a lost connection, with the reason if one is known.
    [[noreturn]] void raiseLost(std::string_view reason = {}) const;

    void* handle() const { return dbc_; }

private:
    Connection() = default;
    void endTransaction(bool commit);
    // SQLDriverConnect with connect_ (without the "ODBC;" label); the handle, or raises.
    void* driverConnect() const;
    // What every session of the connection is set up with (the lock timeout).
    void setUpSession();
    void dropHandle();

    std::shared_ptr<void> env_; // the ODBC environment, shared by every connection
    void* dbc_ = nullptr;
    std::string redacted_;
    // The connect string, kept to connect again after a loss; never shown (it may hold a
    // password): messages use redacted_.
    std::string connect_;
    int lockTimeoutMs_ = 1500;
    std::uint64_t session_ = 0;
    bool transactionLost_ = false;
    std::string dbmsName_;
    std::string dbmsVersion_;
    ServerKind server_ = ServerKind::Other;
    bool lost_ = false;
    bool inTransaction_ = false;
    bool transactionFailed_ = false;
};

// Runs statements inside one transaction; rolls back unless commit() was reached. A rollback
// on a lost connection is skipped (the server has rolled back already).
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

// Reads the diagnostic records of a handle (at most a few; the first is the cause).
std::vector<Diagnostic> diagnostics(short handleType, void* handle);

} // namespace qvkm::odbc
