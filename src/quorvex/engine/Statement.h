#pragma once
// One prepared SQLite statement, finalized when the object dies. Errors are raised through
// SqliteConnection::raiseError so that every failure carries the engine's error number.
#include "quorvex/engine/SqlValue.h"

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qvkm {

class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values to the parameters 1..n, after clearing earlier bindings and resetting.
    void bindAll(const std::vector<SqlValue>& values);
    void bind(int index, const SqlValue& value); // 1-based
    // As bind, without SQLite copying a text or blob: value must stay alive and unchanged until
    // the parameter is bound again or the statement is finalized (a statement kept for one
    // owner's writes, bound in full before every step).
    void bindStatic(int index, const SqlValue& value);
    // True while a row is available; raises on failure (the statement is then reset).
    bool step();
    void reset();

    int columnCount() const;
    SqlValue column(int i) const;
    std::int64_t columnInt64(int i) const;
    std::string columnName(int i) const;
    std::string columnDeclType(int i) const; // "" for an expression
    const std::string& sql() const { return sql_; }
    sqlite3_stmt* handle() const { return stmt_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

} // namespace qvkm
