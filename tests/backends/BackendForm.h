#pragma once
// The scenario forms of tests/scenario, run over either backend: a SQLite file, or a table of
// the PostgreSQL test server read through ODBC (QV_PG_CONNECT; the server's cases skip without
// it). A Backend makes the same tables on either and gives the Tables their DatabaseName and
// Connect; the test reads what ended in the database through a connection of its own, never
// through the engine the form uses.
#include "odbc/PgServer.h"
#include "scenario/ScenarioForm.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm::test {

class Backend {
public:
    virtual ~Backend() = default;
    // The name a table is made under: the server is shared by test processes running side by
    // side, so its tables carry the process id.
    virtual std::string tableName(const std::string& base) = 0;
    // The declaration of a whole-number primary key the database numbers itself, in the
    // database's own SQL and in the desktop SQL the engine translates.
    virtual std::string serialKey() const = 0;
    virtual std::string desktopSerialKey() const = 0;
    virtual void exec(const std::string& sql) = 0;
    // The rows of a query, each as its columns joined by "|" (NULL written as "NULL").
    virtual std::vector<std::string> rows(const std::string& sql) = 0;
    // What a Table is given: DatabaseName and Connect.
    virtual std::string databaseName() const = 0;
    virtual std::string connect() const = 0;

    // Another user holds the record locked in a transaction of their own (the whole file on
    // SQLite, the row on a server) until release() ends it.
    class Lock {
    public:
        virtual ~Lock() = default;
        virtual void release() = 0;
    };
    virtual std::unique_ptr<Lock> lockRecord(const std::string& table, int id) = 0;
};

// The file of the scenario (ScenarioForm::db), checked through its own sqlite3 handle.
class FileBackend : public Backend {
public:
    explicit FileBackend(ScratchDb& db) : db_(db) {}
    std::string tableName(const std::string& base) override { return base; }
    std::string serialKey() const override { return "INTEGER PRIMARY KEY"; }
    std::string desktopSerialKey() const override { return "INTEGER PRIMARY KEY"; }
    void exec(const std::string& sql) override { db_.exec(sql); }
    std::vector<std::string> rows(const std::string& sql) override { return db_.rows(sql); }
    std::string databaseName() const override { return db_.path(); }
    std::string connect() const override { return ""; }

    class FileLock : public Lock {
    public:
        explicit FileLock(const std::string& path)
        {
            sqlite3_open(path.c_str(), &db_);
            if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error("cannot lock " + path);
        }
        ~FileLock() override { release(); }
        void release() override
        {
            if (!db_)
                return;
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db_);
            db_ = nullptr;
        }

    private:
        sqlite3* db_ = nullptr;
    };
    std::unique_ptr<Lock> lockRecord(const std::string&, int) override { return std::make_unique<FileLock>(db_.path()); }

private:
    ScratchDb& db_;
};

// The test server, checked through an ODBC connection of its own; the tables are dropped at
// the end of the test.
class ServerBackend : public Backend {
public:
    ServerBackend() : server_(qvtest::connectPg()), drop_(server_) {}
    std::string tableName(const std::string& base) override { return drop_.add(qvtest::uniqueName(base)); }
    std::string serialKey() const override { return "serial PRIMARY KEY"; }
    std::string desktopSerialKey() const override { return "COUNTER PRIMARY KEY"; }
    void exec(const std::string& sql) override { server_->execute(sql); }
    std::vector<std::string> rows(const std::string& sql) override
    {
        auto st = server_->statement();
        st->run(sql);
        std::vector<std::string> out;
        while (st->fetch()) {
            std::string row;
            for (std::size_t i = 0; i < st->columns().size(); ++i) {
                const Variant v = st->value(i);
                row += (i ? "|" : "") + (v.isNull() ? std::string("NULL") : v.toString());
            }
            out.push_back(row);
        }
        return out;
    }
    std::string databaseName() const override { return ""; }
    std::string connect() const override { return qvtest::pgConnect(); }

    class RowLock : public Lock {
    public:
        RowLock(const std::string& table, int id) : c_(qvtest::connectPg())
        {
            c_->begin();
            c_->execute("SELECT 1 FROM \"" + table + "\" WHERE \"ID\" = " + std::to_string(id) + " FOR UPDATE");
        }
        ~RowLock() override { release(); }
        void release() override
        {
            if (c_ && c_->inTransaction())
                c_->commit();
        }

    private:
        std::shared_ptr<odbc::Connection> c_;
    };
    std::unique_ptr<Lock> lockRecord(const std::string& table, int id) override
    {
        return std::make_unique<RowLock>(table, id);
    }

private:
    std::shared_ptr<odbc::Connection> server_;
    qvtest::DropTables drop_;
};

// The parameter of the suites: "SQLite" or "PostgreSQL".
class BackendForm : public ScenarioForm, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "PostgreSQL") {
            QV_REQUIRE_PG_SERVER();
            backend = std::make_unique<ServerBackend>();
        } else {
            backend = std::make_unique<FileBackend>(db);
        }
        connect = backend->connect();
    }
    // The form goes first, so that no connection of its own is open when the server's tables
    // are dropped.
    void TearDown() override
    {
        b.take().reset();
        backend.reset();
    }

    // A Clients table (ID, Name, City, DEL) with the given rows ("'Name','City',DEL"); answers
    // the name it was made under.
    std::string makeClientsTable(const std::vector<std::string>& values, const std::string& base = "Clients")
    {
        const std::string name = backend->tableName(base);
        backend->exec("CREATE TABLE \"" + name + "\" (\"ID\" " + backend->serialKey() +
                      ", \"Name\" VARCHAR(30), \"City\" VARCHAR(20), \"DEL\" VARCHAR(1))");
        for (const auto& v : values)
            backend->exec("INSERT INTO \"" + name + "\" (\"Name\", \"City\", \"DEL\") VALUES (" + v + ")");
        return name;
    }
    // The stored rows of a Clients table as "ID|Name|City|DEL", by ID.
    std::vector<std::string> stored(const std::string& table)
    {
        return backend->rows("SELECT \"ID\", \"Name\", \"City\", \"DEL\" FROM \"" + table + "\" ORDER BY \"ID\"");
    }

    std::unique_ptr<Backend> backend;
};

inline std::vector<std::string> backendNames() { return {"SQLite", "PostgreSQL"}; }

#define QV_INSTANTIATE_PER_BACKEND(suite)                                                                     \
    INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::ValuesIn(qvkm::test::backendNames()),               \
                             [](const auto& info) { return info.param; })

} // namespace qvkm::test
