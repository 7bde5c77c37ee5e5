#pragma once
// Whole data forms for scenario tests: a SQLite database made in a temporary folder, a form
// with one command bar, Tables and ColumnEdits built as a designer lays them out, shown and
// started through the headless host, and the helpers a test needs to act as a person does and
// to check what the person sees.
#include "support/FormBuilder.h"

#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/controls/table/Table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qvkm::test {

// A plain sqlite3 handle on a database file, outside the engine under test: another program
// writing to the file, and the check of what is stored.
class SqliteHandle {
public:
    explicit SqliteHandle(std::string path) : path_(std::move(path))
    {
        if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path_);
    }
    ~SqliteHandle() { close(); }
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;

    const std::string& path() const { return path_; }
    void close()
    {
        sqlite3_close(db_);
        db_ = nullptr;
    }

    void exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(sql + ": " + text);
        }
    }

    // The rows of a query, each as its columns joined by "|" (NULL written as "NULL").
    std::vector<std::string> rows(const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        std::vector<std::string> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                if (i)
                    row += "|";
                const auto* text = sqlite3_column_text(st, i);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

// A SQLite file in a fresh temporary folder, removed with the object.
class ScratchDb : public SqliteHandle {
public:
    explicit ScratchDb(const std::string& name = "clients.db") : SqliteHandle(freshPath(name)) {}
    ~ScratchDb()
    {
        close();
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(path()).parent_path(), ec);
    }

private:
    static std::string freshPath(const std::string& name)
    {
        static int serial = 0;
        const auto dir = std::filesystem::temp_directory_path() /
                         ("qvkm-scenario-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }
};

// The button bits of the buttons a person sees on the bar.
inline int shownButtons(ControlBar& bar)
{
    int bits = 0;
    for (int i = 0; i < 5; ++i)
        if (bar.EditBtn(i).Visible())
            bits |= ControlBar::editBit(i);
    for (int i = 0; i < 3; ++i)
        if (bar.DeleteBtn(i).Visible())
            bits |= ControlBar::deleteBit(i);
    return bits;
}

// The rows of a browse list.
inline std::vector<std::string> rowsOf(ListBox& list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list.ListCount(); ++i)
        rows.push_back(list.List(i));
    return rows;
}

class ScenarioForm : public ::testing::Test {
protected:
    ScenarioForm()
    {
        // Every scenario is a fresh application instance.
        static std::int64_t instance = 90000;
        host.setHInstance(++instance);
        setConfigErrorInstance(0);
    }

    // A Clients table: ID, Name, City and the deletion mark DEL.
    void makeClients(const std::string& table, const std::vector<std::string>& values)
    {
        db.exec("CREATE TABLE " + table +
                " (ID INTEGER PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20), DEL VARCHAR(1))");
        for (const auto& v : values)
            db.exec("INSERT INTO " + table + " (Name, City, DEL) VALUES (" + v + ")");
    }

    Extender& addBar(const std::string& name = "Bar1")
    {
        PropertyBag bag;
        bag.WriteProperty("CloseVisible", true);
        barExt = &b.place(std::make_unique<ControlBar>(), name, -1, bag);
        return *barExt;
    }
    Extender& addTable(const std::string& name, const std::string& source, const std::string& barName = "Bar1")
    {
        PropertyBag bag;
        bag.WriteProperty("ControlBar", barName);
        bag.WriteProperty("DatabaseName", connect.empty() ? db.path() : std::string());
        if (!connect.empty())
            bag.WriteProperty("Connect", connect);
        bag.WriteProperty("RecordSource", source);
        Extender& e = b.place(std::make_unique<Table>(), name, -1, bag);
        e.Move(1500, 120, 4000, 1200);
        return e;
    }
    Extender& addEdit(const std::string& name, const std::string& table, const std::string& field, int width)
    {
        PropertyBag bag;
        bag.WriteProperty("DataTable", table);
        bag.WriteProperty("DataField", field);
        bag.WriteProperty("Browsed", true);
        bag.WriteProperty("BrowseColWidth", width);
        return b.place(std::make_unique<ColumnEdit>(), name, -1, bag);
    }

    // Shows the form and lets the start-up timers open the record sources.
    void start()
    {
        b.form().show();
        host.advance(100);
    }

    ControlBar& bar() { return control<ControlBar>(*barExt); }
    Table& table(const std::string& name) { return control<Table>(*b.form().find(name)); }
    ColumnEdit& edit(const std::string& name) { return control<ColumnEdit>(*b.form().find(name)); }

    // A person clicks into the column, selects all its text and types the new one (or deletes it).
    void retype(const std::string& column, const std::string& text) { retypeBox(edit(column).FieldText(), text); }
    static void retypeBox(TextBox& box, const std::string& text)
    {
        box.userClick();
        box.userKey(key::Home, key::CtrlMask);
        box.userKey(key::End, key::CtrlMask | key::ShiftMask);
        if (text.empty())
            box.userKey(key::Delete);
        else
            box.userType(text);
    }
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : host.messageBoxes())
            texts.push_back(box.text);
        return texts;
    }

    HeadlessHost host;
    ScratchDb db;
    // What addTable's Tables open: the file db while empty; a server's connect string
    // ("ODBC;...", naming its database itself) otherwise.
    std::string connect;
    FormBuilder b;
    Extender* barExt = nullptr;
};

} // namespace qvkm::test
