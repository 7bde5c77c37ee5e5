#pragma once
// A running form with a ControlBar, a Table over a SQLite file made in the test, and the
// columns a test places, plus raw SQLite reads to check what was stored.
#include "support/FormBuilder.h"
#include "support/SqliteFixture.h"

#include "quorvex/controls/columns/ColumnAutoID.h"
#include "quorvex/controls/columns/ColumnCode.h"
#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/controls/columns/ColumnSelect.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

namespace qvkm::test {

// A real Table that counts the change notices it receives.
class CountingTable : public Table {
public:
    void QVFieldChanged() override
    {
        ++fieldChanged;
        Table::QVFieldChanged();
    }
    int fieldChanged = 0;
};

class ColumnFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test is a fresh application instance, so configuration errors show again.
        static std::int64_t instance = 70000;
        host.setHInstance(++instance);
        setConfigErrorInstance(0);
        db = dir.file("data.db");
    }

    void sql(const std::string& text) { execSql(db, text); }

    // The bar and the Table (not shown yet).
    void placeTable(const std::string& recordSource, const std::string& databaseName = "\x01")
    {
        b.bar("Bar1");
        PropertyBag bag;
        bag.WriteProperty("ControlBar", "Bar1");
        bag.WriteProperty("DatabaseName", databaseName == "\x01" ? db : databaseName);
        bag.WriteProperty("RecordSource", recordSource);
        tableExt = &b.place(std::make_unique<CountingTable>(), "Table1", -1, bag);
        tableExt->Move(0, 0, 6000, 2400);
    }

    // A column of kind C on field, with further persisted properties in bag.
    template <class C>
    C& addColumn(const std::string& name, const std::string& field, PropertyBag bag = {})
    {
        bag.WriteProperty("DataTable", "Table1");
        bag.WriteProperty("DataField", field);
        return control<C>(b.place(std::make_unique<C>(), name, -1, bag));
    }

    // Shows the form and opens the record source (the start-up timer does it once a control
    // has the focus; a form whose only focusable widgets are disabled columns has none).
    void start()
    {
        b.form().show();
        host.advance(100);
        if (!table().RefreshDone())
            table().Refresh();
    }

    CountingTable& table() { return control<CountingTable>(*tableExt); }
    Recordset& rs() { return *table().Recordset(); }
    void moveToId(int id)
    {
        rs().FindFirst("ID = " + std::to_string(id));
        ASSERT_FALSE(rs().NoMatch()) << id;
    }
    // Runs f as one of the Table's own passes over its columns (change notices are ignored).
    void asTablePass(const std::function<void()>& f)
    {
        auto& bar = as<ControlBarLink>(*table().LinkedControlBar());
        bar.QVBackgroundProcess(true);
        f();
        bar.QVBackgroundProcess(false);
    }
    // Save as the command bar does it.
    void save()
    {
        if (table().QVActionValid(ActionSave))
            table().QVAction(ActionSave);
    }

    std::string boxes() const
    {
        std::string all;
        for (const auto& m : host.messageBoxes())
            all += "[" + m.title + "] " + m.text + "\n";
        return all;
    }
    std::string lastBox() const { return host.messageBoxes().empty() ? "" : host.messageBoxes().back().text; }

    // One value read straight from the file: its text, or "NULL".
    std::string scalar(const std::string& query) const
    {
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        sqlite3_stmt* st = nullptr;
        std::string result = "<no row>";
        if (sqlite3_prepare_v2(h, query.c_str(), -1, &st, nullptr) != SQLITE_OK)
            result = std::string("<error ") + sqlite3_errmsg(h) + ">";
        else if (sqlite3_step(st) == SQLITE_ROW)
            result = sqlite3_column_type(st, 0) == SQLITE_NULL
                         ? "NULL"
                         : reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(h);
        return result;
    }

    // The number of the run-time error f raises (0 when none).
    static int errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    }

    HeadlessHost host;
    ScratchDir dir;
    std::string db;
    FormBuilder b;
    Extender* tableExt = nullptr;
};

} // namespace qvkm::test
