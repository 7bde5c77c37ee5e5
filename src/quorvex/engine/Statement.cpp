/*
 * Wraps one prepared SQLite statement. The constructor accepts exactly one statement and raises on
 * a NUL, on empty text, or on text after it. `bindAll` resets the statement and binds parameters
 * 1-based. `step` runs the statement and turns a failure into a raised error after resetting it.
 * The column readers convert SQLite's storage classes into SqlValue or plain strings. The
 * destructor finalizes the statement.
 */
#include "quorvex/engine/Statement.h"

#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Error.h"

#include <sqlite3.h>

#include <cctype>

namespace qvkm {

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db), sql_(sql)
{
    // SQLite stops reading at a NUL: whatever follows would be dropped without a word, and
    // the check for text after the statement below could not see it either.
    if (sql.find('\0') != std::string::npos)
        raise(err::SyntaxError, "Syntax error: the statement holds a NUL character.");
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK) {
        // The offset is taken before anything else runs on the connection, so the raised error can
        // locate the fault in the text.
        const int offset = sqlite3_error_offset(db_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        SqliteConnection::raiseError(db_, rc, offset);
    }
    // sqlite3_prepare_v2 returns SQLITE_OK with a null statement for text that holds no statement.
    if (!stmt_) // only blanks or a comment
        raise(err::SyntaxError, "The statement is empty.");
    // One statement per call: text after it would otherwise be ignored without a word.
    for (; tail && *tail; ++tail)
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';') {
            // Finalized here because a throwing constructor never runs the destructor. For
            // example, "SELECT 1;  ;" passes the loop, while "SELECT 1; SELECT 2" ends up here.
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
            raise(err::TextAfterStatement, "There is more text after the end of the statement.");
        }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bindAll(const std::vector<SqlValue>& values)
{
    // A statement must be reset before it can be rebound. Clearing the bindings turns every
    // parameter past values.size() into NULL instead of leaving an old value; values[0] binds ?1.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i + 1), values[i]);
}

namespace {

int bindValue(sqlite3_stmt* stmt, int index, const SqlValue& value, sqlite3_destructor_type lifetime)
{
    if (const auto* i = std::get_if<std::int64_t>(&value))
        return sqlite3_bind_int64(stmt, index, *i);
    if (const auto* d = std::get_if<double>(&value))
        return sqlite3_bind_double(stmt, index, *d);
    if (const auto* s = std::get_if<std::string>(&value))
        return sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), lifetime);
    if (const auto* b = std::get_if<Blob>(&value))
        return sqlite3_bind_blob(stmt, index, b->bytes.data(), static_cast<int>(b->bytes.size()), lifetime);
    // Any other alternative of the variant, such as monostate, binds NULL.
    return sqlite3_bind_null(stmt, index);
}

} // namespace

void Statement::bind(int index, const SqlValue& value)
{
    // SQLITE_TRANSIENT makes SQLite copy text and blobs, so the value may go away afterwards.
    if (const int rc = bindValue(stmt_, index, value, SQLITE_TRANSIENT); rc != SQLITE_OK)
        SqliteConnection::raiseError(db_, rc);
}

void Statement::bindStatic(int index, const SqlValue& value)
{
    // SQLITE_STATIC binds without copying: the value's bytes must stay alive until the parameter
    // is rebound or the statement is finalized.
    if (const int rc = bindValue(stmt_, index, value, SQLITE_STATIC); rc != SQLITE_OK)
        SqliteConnection::raiseError(db_, rc);
}

bool Statement::step()
{
    // A statement about to start on a connection that reads a file as it stood (immutable)
    // first makes sure the file still stands so.
    if (SqliteConnection::watchingImmutable() && !sqlite3_stmt_busy(stmt_))
        SqliteConnection::checkUnchanged(db_);
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The extended code is read before the reset, so the raised error carries the code of the
    // failed step; the reset lets the statement run again.
    const int extended = sqlite3_extended_errcode(db_);
    sqlite3_reset(stmt_);
    SqliteConnection::raiseError(db_, extended);
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

SqlValue Statement::column(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return std::int64_t{sqlite3_column_int64(stmt_, i)};
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        // The length comes from sqlite3_column_bytes after the text call, so text with embedded
        // NULs is kept whole.
        return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        // A zero-length blob yields a null pointer, which is read as an empty blob.
        return Blob{std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))};
    }
    default:
        return std::monostate{};
    }
}

std::int64_t Statement::columnInt64(int i) const { return sqlite3_column_int64(stmt_, i); }

std::string Statement::columnName(int i) const
{
    // A missing name becomes an empty string. A computed column such as "SELECT 1+1" likewise has
    // no declared type, which also comes back as "".
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

std::string Statement::columnDeclType(int i) const
{
    const char* t = sqlite3_column_decltype(stmt_, i);
    return t ? t : "";
}

} // namespace qvkm
