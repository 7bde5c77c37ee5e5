#include "quorvex/engine/SqliteConnection.h"

#include "quorvex/engine/EraseTally.h"
#include "quorvex/engine/SqliteFunctions.h"
#include "quorvex/base/Error.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <sys/stat.h>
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

// Also refuses a path with a NUL inside: SQLite would read it only up to there, another file.
void checkFolder(const std::string& path)
{
    namespace fs = std::filesystem;
    if (path.find('\0') != std::string::npos)
        raise(err::InvalidFileName, "The database name holds a NUL character; it is not a valid file name.");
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

// ---- Reading a WAL file without making its -wal and -shm files -----------------------------
//
// SQLite reads a WAL database through two files beside it, the -wal and the -shm, and makes them
// when they are missing, even for a read-only connection. Made by an account that may not write
// the database, they belong to that account and carry the database's permission bits: its
// owner can then open them only for reading, so the owner's next write fails ("read-only"), and
// in a sticky folder (/tmp) the owner cannot even delete them. A read-only connection of such an
// account therefore never makes them:
// - the VFS below opens an existing -wal only (never creating it), and only for reading;
// - the URI parameter readonly_shm=1 makes SQLite open an existing -shm only, for reading;
// - with neither file there, the database file holds every committed change, and is read with
//   immutable=1: SQLite then reads that file alone, takes no locks and never looks for changes.
//   Such a connection is watched (ImmutableWatch): once the file changes under it (its owner
//   wrote and checkpointed), its statements refuse to run, since its cached pages and the file
//   no longer agree; opening again reads the file as it is then.

sqlite3_vfs* defaultVfs() { return sqlite3_vfs_find(nullptr); }

sqlite3_vfs* real(sqlite3_vfs* v) { return static_cast<sqlite3_vfs*>(v->pAppData); }

int openWithoutMakingWal(sqlite3_vfs* v, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    if (flags & SQLITE_OPEN_WAL)
        flags = (flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE)) | SQLITE_OPEN_READONLY;
    return real(v)->xOpen(real(v), name, file, flags, outFlags);
}

const char* noCreateVfsName = "qvkm-readonly-wal";

// The default VFS, with every call passed on to it as itself (the unix VFS reads its own
// pAppData), but for opening a -wal file.
void registerNoCreateVfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static sqlite3_vfs vfs = *defaultVfs();
        sqlite3_vfs* base = defaultVfs();
        vfs.pNext = nullptr;
        vfs.zName = noCreateVfsName;
        vfs.pAppData = base;
        vfs.xOpen = openWithoutMakingWal;
        vfs.xDelete = [](sqlite3_vfs* v, const char* n, int sync) { return real(v)->xDelete(real(v), n, sync); };
        vfs.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* out) {
            return real(v)->xAccess(real(v), n, f, out);
        };
        vfs.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
            return real(v)->xFullPathname(real(v), n, size, out);
        };
        vfs.xDlOpen = [](sqlite3_vfs* v, const char* n) { return real(v)->xDlOpen(real(v), n); };
        vfs.xDlError = [](sqlite3_vfs* v, int size, char* out) { real(v)->xDlError(real(v), size, out); };
        vfs.xDlSym = [](sqlite3_vfs* v, void* h, const char* sym) { return real(v)->xDlSym(real(v), h, sym); };
        vfs.xDlClose = [](sqlite3_vfs* v, void* h) { real(v)->xDlClose(real(v), h); };
        vfs.xRandomness = [](sqlite3_vfs* v, int size, char* out) { return real(v)->xRandomness(real(v), size, out); };
        vfs.xSleep = [](sqlite3_vfs* v, int us) { return real(v)->xSleep(real(v), us); };
        vfs.xCurrentTime = [](sqlite3_vfs* v, double* t) { return real(v)->xCurrentTime(real(v), t); };
        vfs.xGetLastError = [](sqlite3_vfs* v, int size, char* out) {
            return real(v)->xGetLastError ? real(v)->xGetLastError(real(v), size, out) : 0;
        };
        if (base->iVersion >= 2 && base->xCurrentTimeInt64)
            vfs.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
                return real(v)->xCurrentTimeInt64(real(v), t);
            };
        if (base->iVersion >= 3) {
            vfs.xSetSystemCall = [](sqlite3_vfs* v, const char* n, sqlite3_syscall_ptr f) {
                return real(v)->xSetSystemCall(real(v), n, f);
            };
            vfs.xGetSystemCall = [](sqlite3_vfs* v, const char* n) { return real(v)->xGetSystemCall(real(v), n); };
            vfs.xNextSystemCall = [](sqlite3_vfs* v, const char* n) { return real(v)->xNextSystemCall(real(v), n); };
        }
        sqlite3_vfs_register(&vfs, 0);
    });
}

// A file name as a SQLite URI (absolute, with the characters URIs give a meaning escaped),
// followed by the query `parameters`.
std::string uriOf(const std::string& path, const std::string& parameters)
{
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    std::string out = "file://";
    for (const char ch : ec ? path : absolute) {
        if (ch == '%' || ch == '?' || ch == '#')
            out += fmt::format("%{:02X}", static_cast<unsigned char>(ch));
        else
            out += ch;
    }
    return out + "?" + parameters;
}

// The database header says the file is in WAL mode (its read version is 2).
bool walModeFile(const std::string& path)
{
    unsigned char header[100] = {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const std::size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    return n == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0 && header[19] == 2;
}

// The -wal file holds no complete frame (a page written there): absent, empty or a header only.
// The database file then holds every committed change.
bool walHoldsNoPages(const std::string& path)
{
    unsigned char header[100] = {};
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        (void)std::fread(header, 1, sizeof header, f);
        std::fclose(f);
    }
    std::uint32_t pageSize = (static_cast<std::uint32_t>(header[16]) << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    struct stat st {};
    if (::stat((path + "-wal").c_str(), &st) != 0)
        return errno == ENOENT;
    return static_cast<std::uint64_t>(st.st_size) < 32u + 24u + std::max<std::uint32_t>(pageSize, 512);
}

// ---- Connections opened with immutable=1 -----------------------------------------------------

struct FileState {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileState&) const = default;
};

std::optional<FileState> fileState(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileState{st.st_dev, st.st_ino, st.st_size,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

struct ImmutableWatch {
    std::mutex mutex;
    std::unordered_map<sqlite3*, std::pair<std::string, FileState>> opened; // handle -> file as opened
    std::atomic<int> count{0};
};

ImmutableWatch& immutableWatch()
{
    static ImmutableWatch w;
    return w;
}

} // namespace

SqliteConnection::SqliteConnection(sqlite3* db, std::string path, bool readOnly)
    : db_(db), path_(std::move(path)), readOnly_(readOnly)
{
}

SqliteConnection::~SqliteConnection() { close(); }

bool SqliteConnection::watchingImmutable() { return immutableWatch().count.load(std::memory_order_relaxed) > 0; }

void SqliteConnection::checkUnchanged(sqlite3* db)
{
    auto& w = immutableWatch();
    std::string path;
    FileState opened;
    {
        std::lock_guard lock(w.mutex);
        const auto it = w.opened.find(db);
        if (it == w.opened.end())
            return;
        path = it->second.first;
        opened = it->second.second;
    }
    if (fileState(path) != opened)
        raise(err::CannotOpenFile,
              fmt::format("The database '{}' was opened for reading only, as it stood, and another user has changed "
                          "it since; open it again (Refresh) to read it as it is now.",
                          path));
}

bool SqliteConnection::outdated() const
{
    if (!immutable_ || !db_)
        return false;
    auto& w = immutableWatch();
    FileState opened;
    {
        std::lock_guard lock(w.mutex);
        const auto it = w.opened.find(db_);
        if (it == w.opened.end())
            return false;
        opened = it->second.second;
    }
    return fileState(path_) != opened || !walHoldsNoPages(path_);
}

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
    // Files SQLite makes beside the database (-wal, -shm) are safe only when this process may
    // write the database and its folder: they then get the database's permission bits (and, for
    // root, its owner). Otherwise a WAL file is read without making them (see above).
    enum class How { Plain, NoWalFiles, Immutable };
    auto openAs = [&](How how) {
        sqlite3* db = nullptr;
        int flags = (ro ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        int rc = SQLITE_OK;
        if (how == How::Plain) {
            rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
        } else {
            flags |= SQLITE_OPEN_URI;
            if (how == How::NoWalFiles)
                registerNoCreateVfs();
            rc = sqlite3_open_v2(uriOf(path, how == How::NoWalFiles ? "readonly_shm=1" : "immutable=1").c_str(), &db,
                                 flags, how == How::NoWalFiles ? noCreateVfsName : nullptr);
        }
        std::shared_ptr<SqliteConnection> c(
            new SqliteConnection(db, path, ro || (db && sqlite3_db_readonly(db, "main") == 1)));
        if (rc != SQLITE_OK)
            raise(err::CannotOpenFile, fmt::format("The database file '{}' could not be opened.", path));
        configure(db);
        // Reading the schema proves the file is a database. The journal mode found is kept:
        // the file belongs to whoever made it, and opening it changes nothing in it.
        c->exec("SELECT count(*) FROM sqlite_master");
        return c;
    };
    std::shared_ptr<SqliteConnection> c;
    try {
        if (!ro || writable) {
            c = openAs(How::Plain);
        } else {
            try {
                c = openAs(How::NoWalFiles);
            } catch (const Error& e) {
                // Without its -wal and -shm a WAL file cannot be read with locks; it can as it
                // stands when the -wal holds nothing the file lacks. Taken before the file is
                // read: the state seen is the one read. A lock of another user is no missing
                // file: it is reported as such.
                const auto state = fileState(path);
                if (e.number() == err::DataLocked || !walModeFile(path) || !state)
                    throw;
                if (!walHoldsNoPages(path))
                    raise(err::CannotOpenFile,
                          fmt::format("The database '{}' has changes in its '-wal' file that this account cannot read "
                                      "without files it may not make beside it; it can be read once a user who may "
                                      "write the folder has opened and closed it.",
                                      path));
                c = openAs(How::Immutable);
                c->immutable_ = true;
                auto& w = immutableWatch();
                std::lock_guard lock(w.mutex);
                w.opened[c->db_] = {path, *state};
                ++w.count;
            }
        }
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
    if (db_ && immutable_) {
        auto& w = immutableWatch();
        std::lock_guard lock(w.mutex);
        if (w.opened.erase(db_))
            --w.count;
    }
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
