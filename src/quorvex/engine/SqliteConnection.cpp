#include "quorvex/engine/SqliteConnection.h"

#include "quorvex/engine/EraseTally.h"
#include "quorvex/engine/SqliteFunctions.h"
#include "quorvex/base/Error.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace qvkm {

namespace {

thread_local int syntaxOffset = -1;

bool startsWith(const std::string& s, const char* prefix)
{
    return s.rfind(prefix, 0) == 0;
}

std::string after(const std::string& s, const char* marker)
{
    const auto p = s.find(marker);
    return p == std::string::npos ? std::string() : s.substr(p + std::char_traits<char>::length(marker));
}

std::string folderOf(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

void checkFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty() && !fs::is_directory(parent, ec))
        raise(err::FolderNotFound, fmt::format("The folder '{}' does not exist.", parent.string()));
}

// A double-quoted name that is no column must be an error (3061/3070), not silently a text:
// the dialect writes every name in double quotes. Views of other tools that rely on the old
// reading still load, as that setting stays on for definitions. The desktop functions (Left,
// Nz, DateAdd ...) are known on every connection, as on a server.
void configure(sqlite3* db)
{
    registerDesktopFunctions(db);
    registerEraseTally(db);
    sqlite3_busy_timeout(db, SqliteConnection::busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
}

} // namespace

SqliteConnection::SqliteConnection(sqlite3* db, std::string path, bool readOnly)
    : db_(db), path_(std::move(path)), readOnly_(readOnly)
{
}

SqliteConnection::~SqliteConnection() { close(); }

std::shared_ptr<SqliteConnection> SqliteConnection::open(const std::string& path, bool exclusive,
                                                         bool readOnly)
{
    namespace fs = std::filesystem;
    checkFolder(path);
    std::error_code ec;
    if (!fs::exists(path, ec))
        raise(err::DatabaseNotFound, fmt::format("The database file '{}' does not exist.", path));
    if (fs::is_directory(path, ec))
        raise(err::DatabaseNotFound, fmt::format("'{}' is a folder, not a database file.", path));
    // A file or folder this process may not write is opened read-only: it still browses, and
    // writes are refused up front instead of failing half-way.
    const bool writable = ::access(path.c_str(), W_OK) == 0 && ::access(folderOf(path).c_str(), W_OK) == 0;
    const bool ro = readOnly || !writable;
    sqlite3* db = nullptr;
    const int flags = (ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    std::shared_ptr<SqliteConnection> c(new SqliteConnection(db, path, ro || (db && sqlite3_db_readonly(db, "main") == 1)));
    if (rc != SQLITE_OK)
        raise(err::CannotOpenFile, fmt::format("The database file '{}' could not be opened.", path));
    configure(db);
    try {
        // Reading the schema proves the file is a database. The journal mode found is kept:
        // the file belongs to whoever made it, and opening it changes nothing in it.
        c->exec("SELECT count(*) FROM sqlite_master");
        if (exclusive) {
            c->exec("PRAGMA locking_mode=EXCLUSIVE");
            if (!c->readOnly()) {
                // Takes the lock now; in exclusive locking mode it is kept until closing.
                c->exec("BEGIN EXCLUSIVE");
                c->exec("COMMIT");
            }
        }
    } catch (const Error& e) {
        if (e.number() == err::NotADatabase)
            raise(err::NotADatabase, fmt::format("'{}' is not a database file.", path));
        if (e.number() == err::DataLocked)
            raise(err::DatabaseInUse, fmt::format("The database '{}' is in use by another user.", path));
        throw;
    }
    return c;
}

std::shared_ptr<SqliteConnection> SqliteConnection::create(const std::string& path)
{
    namespace fs = std::filesystem;
    checkFolder(path);
    std::error_code ec;
    if (fs::exists(path, ec))
        raise(err::DatabaseExists, fmt::format("The database '{}' exists already.", path));
    // The database is made under a name of its own beside the target and linked into place
    // once it is complete: the target name never shows an empty (0-byte) or half-made file,
    // and a file that appeared there meanwhile is never replaced.
    const std::string made = path + ".qvnew-" + std::to_string(::getpid());
    auto discard = [&made] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            ::unlink((made + suffix).c_str());
    };
    discard();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(made.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    {
        std::shared_ptr<SqliteConnection> c(new SqliteConnection(db, made, false));
        try {
            if (rc != SQLITE_OK)
                raise(err::CannotOpenFile, fmt::format("The database file '{}' could not be created.", path));
            configure(db);
            // Writes the file's header (a new SQLite file stays empty until its first write).
            c->exec("PRAGMA journal_mode=WAL");
            c->close();
        } catch (...) {
            c->close();
            discard();
            throw;
        }
    }
    if (::link(made.c_str(), path.c_str()) != 0) {
        const int e = errno;
        if (e == EEXIST) {
            discard();
            raise(err::DatabaseExists, fmt::format("The database '{}' exists already.", path));
        }
        // A file system without hard links: a rename, after checking the name is still free.
        if (fs::exists(path, ec) || ::rename(made.c_str(), path.c_str()) != 0) {
            discard();
            raise(err::CannotOpenFile, fmt::format("The database file '{}' could not be created.", path));
        }
    }
    discard();
    return open(path, false, false);
}

sqlite3* SqliteConnection::handle() const
{
    if (!db_)
        raise(err::ObjectClosed, "The database was closed.");
    return db_;
}

void SqliteConnection::close()
{
    cache_.clear();
    if (db_) {
        // close_v2 defers the release until statements still held by record sets finalize.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void SqliteConnection::exec(const std::string& sql)
{
    Statement s(handle(), sql);
    while (s.step()) {
    }
}

std::unique_ptr<Statement> SqliteConnection::prepare(const std::string& sql) const
{
    return std::make_unique<Statement>(handle(), sql);
}

Statement& SqliteConnection::cached(const std::string& sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(sql, prepare(sql)).first;
    it->second->reset();
    return *it->second;
}

int SqliteConnection::changes() const { return sqlite3_changes(handle()); }
std::int64_t SqliteConnection::lastInsertRowid() const { return sqlite3_last_insert_rowid(handle()); }

namespace {
std::atomic<std::uint64_t> removalCount{0};
}

std::uint64_t SqliteConnection::removals() { return removalCount.load(std::memory_order_relaxed); }
void SqliteConnection::noteRemoval() { removalCount.fetch_add(1, std::memory_order_relaxed); }
bool SqliteConnection::inTransaction() const { return sqlite3_get_autocommit(handle()) == 0; }

// Schemas 0 and 1 are main and temp (temp is this connection's own); a third is attached.
static bool stampable(sqlite3* db) { return sqlite3_get_autocommit(db) != 0 && sqlite3_db_name(db, 2) == nullptr; }

std::optional<WriteStamp> SqliteConnection::fileStamp(bool fresh)
{
    sqlite3* db = handle();
    if (!stampable(db))
        return std::nullopt;
    if (fresh) {
        // A read of the file, where SQLite notices whether anyone committed since its last read.
        Statement& s = cached("PRAGMA data_version");
        s.step();
        s.reset();
    }
    unsigned version = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return WriteStamp{version, sqlite3_total_changes64(db)};
}

std::optional<WriteStamp> SqliteConnection::writeStamp(bool withCommits)
{
    sqlite3* db = handle();
    if (!stampable(db))
        return std::nullopt;
    WriteStamp stamp;
    stamp.writes = sqlite3_total_changes64(db);
    if (withCommits) {
        Statement& s = cached("PRAGMA main.data_version");
        try {
            if (s.step())
                stamp.commits = static_cast<std::uint64_t>(s.columnInt64(0));
        } catch (...) {
            s.reset();
            throw;
        }
        s.reset();
    }
    return stamp;
}

bool SqliteConnection::schemaObjectExists(const char* type, const std::string& name, std::string* stored)
{
    Statement& s = cached("SELECT name FROM sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE");
    s.bindAll({std::string(type), name});
    const bool found = s.step();
    if (found && stored)
        *stored = std::get<std::string>(s.column(0));
    s.reset();
    return found;
}

bool SqliteConnection::tableExists(const std::string& name, std::string* stored)
{
    return schemaObjectExists("table", name, stored);
}

bool SqliteConnection::viewExists(const std::string& name, std::string* stored)
{
    return schemaObjectExists("view", name, stored);
}

int SqliteConnection::lastSyntaxErrorOffset() { return syntaxOffset; }

void SqliteConnection::raiseError(sqlite3* db, int rc, int offset)
{
    const std::string msg = db ? sqlite3_errmsg(db) : "";
    syntaxOffset = -1;
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        raise(err::DuplicateKey, "The change would create a duplicate value in a unique index or key ("
                        + after(msg, "failed: ") + ").");
    case SQLITE_CONSTRAINT_NOTNULL:
        raise(err::FieldRequired, "The field " + after(msg, "failed: ") + " needs a value.");
    case SQLITE_CONSTRAINT_CHECK:
        raise(err::ValidationRuleViolated, "A validation rule of the table forbids these values (" + after(msg, "failed: ") + ").");
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        raise(err::RelatedRecordRequired, "The record refers to a related record that does not exist, or is referred to.");
    case SQLITE_CONSTRAINT_DATATYPE:
        raise(err::ConversionError, "A value does not fit the data type of its field.");
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        raise(err::DataLocked, "The data is locked by another user; try again later.");
    case SQLITE_READONLY:
        raise(err::ReadOnlyDatabase, "The database is read-only; it cannot be changed.");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        raise(err::NotADatabase, "The file is not a database, or it is damaged.");
    case SQLITE_CONSTRAINT:
        raise(err::ValidationRuleViolated, "A rule of the table forbids these values.");
    case SQLITE_MISMATCH:
        // A desktop function given a value it cannot take says which (SqliteFunctions).
        if (!msg.empty() && msg != "datatype mismatch")
            raise(err::ConversionError, "A value cannot be used: " + msg + ".");
        raise(err::ConversionError, "A value does not fit the data type of its field.");
    case SQLITE_FULL:
        raise(err::ResourcesExceeded, "The disk or the database is full.");
    default:
        break;
    }
    if (startsWith(msg, "no such table: "))
        raise(err::RecordSourceNotFound, fmt::format("There is no table or query named '{}'.", after(msg, "no such table: ")));
    if (startsWith(msg, "no such column: "))
        raise(err::UnknownNameInStatement, fmt::format("The statement names '{}', which is no field of its tables.",
                                after(msg, "no such column: ")));
    if (msg.find("has no column named ") != std::string::npos)
        raise(err::UnknownInsertField, fmt::format("The table has no field named '{}'.", after(msg, "has no column named ")));
    if (msg.find("syntax error") != std::string::npos || startsWith(msg, "unrecognized token")
        || startsWith(msg, "incomplete input")) {
        syntaxOffset = offset;
        raise(err::SyntaxError, "The statement has a syntax error.");
    }
    if (startsWith(msg, "ambiguous column name: "))
        raise(err::AmbiguousField, fmt::format("The field '{}' belongs to more than one table of the statement.",
                                after(msg, "ambiguous column name: ")));
    if (msg.find("already exists") != std::string::npos)
        raise(err::ObjectExists, "An object of that name exists already (" + msg + ").");
    if (msg.find("duplicate column name: ") != std::string::npos)
        raise(err::FieldDefinedTwice, fmt::format("The field '{}' is defined more than once.", after(msg, "duplicate column name: ")));
    if (startsWith(msg, "no such function: "))
        raise(err::UnknownFunction, fmt::format("The function '{}' is not known.", after(msg, "no such function: ")));
    raise(err::EngineFailure, "The database engine failed: " + msg + ".");
}

Transaction::Transaction(SqliteConnection& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction()
{
    if (!done_) {
        try {
            c_.exec("ROLLBACK");
        } catch (...) { // the connection may be gone; nothing more can be undone
        }
    }
}

void Transaction::commit()
{
    c_.exec("COMMIT");
    done_ = true;
}

} // namespace qvkm
