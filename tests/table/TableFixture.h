#pragma once
// A form with a ControlBar, a Table and probe columns over a SQLite table, for tests of the
// Table on its own. The probe column is the smallest column a Table can drive: it shows one
// field, gives a fixed-width segment, and writes what the test puts into it.
#include "support/FormBuilder.h"
#include "support/SqliteFixture.h"

#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <optional>

namespace qvkm::test {

class ProbeColumn : public Control, public ColumnLink {
public:
    ProbeColumn(std::string table, std::string field, int width)
        : Control("Probe"), table_(std::move(table)), field_(std::move(field)), width_(width)
    {
    }
    std::string QVCntType() const override { return "Probe"; }
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override
    {
        if (linked_)
            return;
        linked_ = true;
        for (int i = 0; i < QVControls().Count(); ++i) {
            Extender& e = QVControls().Item(i);
            if (cntTypeOf(e) == tag::Table && ControlTitle(e) == table_) {
                tableExt = &e;
                as<TableLink>(e).QVRegField(extender());
            }
        }
    }
    void QVInit() override
    {
        if (!as<TableLink>(*tableExt).Recordset())
            return; // nothing opened: the Table reports it
        (void)rs().Fields(field_);
        bound = true;
    }
    void QVRefresh() override { shown = NullToEmpty(rs().Fields(field_)->Value()); }
    void QVSave() override
    {
        if (toSave)
            rs().Fields(field_)->setValue(*toSave);
    }
    void QVClear() override { shown.clear(); }
    void QVEnable(std::int16_t mode) override { lastMode = mode; }
    std::string QVBrowseString() override { return text::fit(NullToEmpty(rs().Fields(field_)->Value()), width_); }
    Variant Valid() override
    {
        std::vector<Variant> args{Variant(true)};
        RaiseEvent("Validate", args);
        return args[0];
    }

    Recordset& rs()
    {
        auto r = as<TableLink>(*tableExt).Recordset();
        if (!r)
            raise(err::ObjectNotSet);
        return *r;
    }

    Extender* tableExt = nullptr;
    bool bound = false;
    std::string shown;
    std::optional<Variant> toSave;
    std::int16_t lastMode = -1;

private:
    std::string table_, field_;
    int width_;
    bool linked_ = false;
};

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        static std::int64_t instance = 5000;
        host.setHInstance(++instance);
        setConfigErrorInstance(0);
        db = dir.file("clients.db");
    }

    // Clients(ID, Name, City, DEL) with n rows: ID i, Name "Name0001".., City "City" + i % 7.
    void makeClients(int n, bool withDel = true)
    {
        if (n == 0) {
            execSql(db, std::string("CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20)") +
                            (withDel ? ", DEL VARCHAR(1)" : "") + ");");
            return;
        }
        execSql(db, std::string("CREATE TABLE Clients (ID INTEGER PRIMARY KEY, Name VARCHAR(30), City VARCHAR(20)") +
                        (withDel ? ", DEL VARCHAR(1)" : "") + ");"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                        std::to_string(n) +
                        ") INSERT INTO Clients (ID, Name, City) SELECT i, printf('Name%04d', i), 'City' || (i % 7) FROM n;");
    }

    // Places the bar, the Table (rows visible rows) and a probe column on Name, then shows the
    // form and lets the start-up timer open the record source.
    void open(const std::string& recordSource, int rows = 10, bool start = true)
    {
        b.bar("Bar1");
        // Something that takes the focus, so that the form has an active control.
        b.place(std::make_unique<PlainControl<CommandButton>>("CommandButton"), "Help", -1, {});
        PropertyBag bag;
        bag.WriteProperty("ControlBar", "Bar1");
        bag.WriteProperty("DatabaseName", db);
        bag.WriteProperty("RecordSource", recordSource);
        tableExt = &b.place(std::make_unique<Table>(), "Table1", -1, bag);
        const int row = ListBox::rowHeightTwips(*Font::fixedPitch());
        tableExt->Move(0, 0, 6000, rows * row + table().V_List().borderTwips());
        auto probe = std::make_unique<ProbeColumn>("Table1", "Name", 10);
        name = probe.get();
        b.place(std::move(probe), "NameCol", -1, {});
        b.form().on("Table1", "TableReposition", [this](FormEvent&) { ++repositions; });
        if (start) {
            b.form().show();
            host.advance(100);
        }
    }

    Table& table() { return control<Table>(*tableExt); }
    // Every box shown so far, for failure messages.
    std::string boxes() const
    {
        std::string all;
        for (const auto& m : host.messageBoxes())
            all += "[" + m.title + "] " + m.text + "\n";
        return all;
    }
    ListBox& list() { return table().V_List(); }
    Recordset& rs() { return *table().Recordset(); }
    std::string selectedRow() { return list().ListIndex() < 0 ? "" : list().List(list().ListIndex()); }
    // The ID of the record shown in a row.
    long rowsCurrentId() { return rs().Fields("ID")->Value().toInt32(); }

    HeadlessHost host;
    ScratchDir dir;
    std::string db;
    FormBuilder b;
    Extender* tableExt = nullptr;
    ProbeColumn* name = nullptr;
    int repositions = 0;
};

} // namespace qvkm::test
