#pragma once
// An open SQLite database: the one place that talks to the sqlite3 handle. Opening keeps the
// journal mode the file has (opening never changes a file); databases created here use WAL,
// so several connections (other forms, other processes) can read while one writes. A file or
// folder that cannot be written opens read-only. A statement blocked by another writer waits up
// to busyTimeoutMs, then fails with 3260, which the form turns into a Retry/Cancel question:
// the wait is short so that a window never seems frozen.
//
// A WAL file that this process may not write (or whose folder it may not write) is read without
// making the -wal and -shm files SQLite keeps beside it, which would belong to this account and
// keep the database's owner from writing: it reads through the owner's files while they exist,
// and otherwise reads the database file as it stands (immutable()), seeing no later change of
// others until it is opened again.
#include "quorvex/engine/Statement.h"
#include "quorvex/engine/WriteStamp.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace qvkm {

class SqliteConnection {
public:
    static constexpr int busyTimeoutMs = 1500;

    // Opens an existing file; never creates one. Errors: 3024 missing file, 3044 missing
    // folder, 3343 not a database, 3045 locked by an exclusive user.
    static std::shared_ptr<SqliteConnection> open(const std::string& path, bool exclusive, bool readOnly);
    // Creates a new file; 3204 when it exists already, 3044 when its folder is missing.
    static std::shared_ptr<SqliteConnection> create(const std::string& path);

    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool isOpen() const { return db_ != nullptr; }
    // Raises 3420 when the connection was closed.
    sqlite3* handle() const;
    void close();
    bool readOnly() const { return readOnly_; }
    const std::string& path() const { return path_; }
    // Opened with SQLite's immutable=1: a WAL file without its -wal and -shm, in a place where
    // this process may not make them. It reads the database file alone, takes no locks and sees
    // no change that others make; once the file itself changes (its owner wrote and SQLite
    // moved the changes into it), every statement fails with 3051 until it is opened again.
    bool immutable() const { return immutable_; }
    // True for an immutable connection when opening the file again would read more or other
    // data: the file changed, or another user's -wal holds changes.
    bool outdated() const;
    // Statement::step asks before a statement starts: 3051 when db is an immutable connection
    // whose file changed since it was opened. Nothing is asked while no such connection exists.
    static bool watchingImmutable();
    static void checkUnchanged(sqlite3* db);

    void exec(const std::string& sql);
    std::unique_ptr<Statement> prepare(const std::string& sql) const;
    // A statement kept for the connection's lifetime; reset it before use (bindAll does).
    Statement& cached(const std::string& sql);
    // Drops cached statements; needed before a schema change that they could block.
    void clearCache() { cache_.clear(); }
    int changes() const;
    std::int64_t lastInsertRowid() const;
    bool inTransaction() const;
    // The stamp now (WriteStamp). Empty while a transaction is open on this connection (its
    // writes may still be undone) or when other files are attached (their commits would not
    // show). withCommits false leaves `commits` 0 and runs no statement: enough to follow this
    // connection's own writes between two stamps taken with it.
    std::optional<WriteStamp> writeStamp(bool withCommits = true);
    // The same kind of stamp from the file's own version, which moves with every change to the
    // file, this connection's commits too: `commits` is that version as of the connection's last
    // read of the file (no statement runs), or as of now when `fresh` (one statement). Empty
    // when writeStamp is.
    std::optional<WriteStamp> fileStamp(bool fresh);

    // Counts, for the whole process, the writes that can free a value: deletes, edits of stored
    // values, action statements run through Execute, rollbacks. Whoever remembers which values
    // are taken (FreeNumbers) trusts that memory only while the count stays the same.
    static std::uint64_t removals();
    static void noteRemoval();

    // Schema questions asked often.
    bool tableExists(const std::string& name, std::string* stored = nullptr); // tables only
    bool viewExists(const std::string& name, std::string* stored = nullptr);

    // Maps a SQLite failure to the engine's numbered error and throws it. offset is the byte
    // position of a syntax error in the statement text, -1 when unknown.
    [[noreturn]] static void raiseError(sqlite3* db, int rc, int offset = -1);
    // Byte offset of the last syntax error raised on this thread (-1: none known).
    static int lastSyntaxErrorOffset();

private:
    SqliteConnection(sqlite3* db, std::string path, bool readOnly);
    bool schemaObjectExists(const char* type, const std::string& name, std::string* stored);

    sqlite3* db_;
    std::string path_;
    bool readOnly_;
    bool immutable_ = false;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// Runs statements inside one transaction; rolls back unless commit() was reached.
class Transaction {
public:
    explicit Transaction(SqliteConnection& c);
    ~Transaction();
    void commit();

private:
    SqliteConnection& c_;
    bool done_ = false;
};

} // namespace qvkm
