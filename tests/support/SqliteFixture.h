#pragma once
// A scratch folder with SQLite databases made by plain SQL, for tests that need real files.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace qvkm::test {

class ScratchDir {
public:
    ScratchDir()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("qvkm_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // A copy of one of the sample databases the project carries (samples/).
    std::string copyOfSample(const std::string& name) const
    {
        const std::filesystem::path from = std::filesystem::path(QVKM_SAMPLES_DIR) / name;
        const std::string to = file(name);
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(to, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        return to;
    }

private:
    std::filesystem::path path_;
};

// Runs SQL on a database file (creating it), outside the engine under test.
inline void execSql(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open " + file);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    std::string error = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("SQL failed: " + error + " in: " + sql);
}

// The first column of the first row of a query, as text ("" for NULL or no row).
inline std::string queryText(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
        sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace qvkm::test
