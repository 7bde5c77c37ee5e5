#pragma once
// Shared helpers of the engine tests: a temporary folder per test and small databases built
// with plain SQL.
#include "quorvex/engine/DBEngine.h"
#include "quorvex/base/Error.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

namespace qvkm::test {

inline int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.number();
    }
    return 0;
}

// SQL run on a file through a plain sqlite3 handle: another program, outside the engine.
inline void rawSql(const std::string& file, const std::string& sql)
{
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
    char* msg = nullptr;
    const int rc = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg);
    const std::string error = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(h);
    ASSERT_EQ(rc, SQLITE_OK) << error;
}

// The first value of a query through a plain sqlite3 handle ("NULL" for a null, "" for no row).
inline std::string rawOne(const std::string& file, const std::string& sql)
{
    sqlite3* h = nullptr;
    sqlite3_open(file.c_str(), &h);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_text(st, 0) ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "NULL";
    sqlite3_finalize(st);
    sqlite3_close(h);
    return out;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path()
               / (std::string("qvkm_engine_") + info->test_suite_name() + "_" + info->name() + "_"
                  + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const std::string& file) const { return (dir_ / file).string(); }

    // A database with the table Clients (ID key, Name Text(20), Born date, Active yes/no,
    // Amount currency, Notes memo, DEL Text(1)) and five rows.
    std::shared_ptr<Database> clients(const std::string& file = "clients.db")
    {
        auto db = DBEngine::CreateDatabase(path(file));
        db->Execute("CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(20) NOT NULL, "
                    "Born DATETIME, Active BOOLEAN, Amount DECIMAL(19,4), Notes TEXT, DEL VARCHAR(1))");
        db->Execute("INSERT INTO Clients VALUES (1, 'Adams', '1970-01-02', -1, 10.5, 'a', NULL)");
        db->Execute("INSERT INTO Clients VALUES (2, 'Brown', NULL, 0, 0, NULL, '*')");
        db->Execute("INSERT INTO Clients VALUES (3, 'O''Brien', '1980-03-04 13:04:05', -1, 2.25, 'memo', NULL)");
        db->Execute("INSERT INTO Clients VALUES (4, 'Clark', '1999-12-31', 0, 7, NULL, NULL)");
        db->Execute("INSERT INTO Clients VALUES (5, 'Davis', '2001-05-06', -1, 1, NULL, '*')");
        return db;
    }

    std::string copySample(const std::string& file)
    {
        const std::filesystem::path from = std::filesystem::path(QVKM_SAMPLES_DIR) / file;
        std::filesystem::copy_file(from, dir_ / file);
        return path(file);
    }

    std::filesystem::path dir_;
};

} // namespace qvkm::test
