/*
 * Gives the design tests throwaway folders and a small SQLite reader and writer that work beside
 * the engine rather than through it. Scratch makes a fresh folder under the system temp directory
 * when built and removes it when destroyed. makeDb joins a file name to that folder and runs a
 * script through Sql, which creates the file on open. Each Sql object holds one connection: exec
 * runs scripts, rows returns every result value as text, and columns and tables are catalog
 * queries built on rows.
 */
#pragma once
// Scratch folders with SQLite files built by plain SQL, and readers that look at a file from
// outside the engine, for the design-time tests.
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qvkm::designtest {

class Scratch {
public:
    Scratch()
    {
        // The process id keeps parallel test processes apart, and the counter, raised for every
        // Scratch, keeps folders of one process apart: qvkm_design_<pid>_1, then _2.
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("qvkm_design_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        // Clears anything a previous process with the same id left at this path, so each folder
        // starts empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~Scratch()
    {
        // The error_code overload does not throw, so a failed removal cannot escape the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string dir() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

class Sql {
public:
    explicit Sql(const std::string& file)
    {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file);
    }
    ~Sql() { sqlite3_close(db_); }
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    void exec(const std::string& sql)
    {
        char* msg = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
        // The message is copied before sqlite3_free releases it; on success msg stays null and
        // error is empty.
        const std::string error = msg ? msg : "";
        sqlite3_free(msg);
        if (rc != SQLITE_OK)
            throw std::runtime_error("SQL failed: " + error + " in: " + sql);
    }
    // Every row, each value as text ("<null>" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_) + " in: " + sql);
        std::vector<std::vector<std::string>> out;
        // Any step result other than SQLITE_ROW, SQLITE_DONE included, ends the loop.
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const auto* t = sqlite3_column_text(st, i);
                // A NULL value has no text and becomes the marker <null>, so tests can tell it
                // from an empty string.
                row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }
    // (name, declared type) of each column, in order.
    std::vector<std::pair<std::string, std::string>> columns(const std::string& table)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto& r : rows("SELECT name, type FROM pragma_table_info('" + table + "')"))
            out.emplace_back(r[0], r[1]);
        return out;
    }
    std::vector<std::string> tables()
    {
        std::vector<std::string> out;
        // Only entries of type table are listed, sorted by name: views such as BigClients are left
        // out, while SQLite's own sqlite_sequence is included when present.
        for (auto& r : rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
            out.push_back(r[0]);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

inline std::string makeDb(const Scratch& s, const std::string& name, const std::string& sql)
{
    const std::string f = s.file(name);
    // The temporary Sql closes its connection at the end of this statement, before the path is
    // returned.
    Sql(f).exec(sql);
    return f;
}

} // namespace qvkm::designtest
