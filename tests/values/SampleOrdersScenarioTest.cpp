// A person browses copies of the sample databases (written by other tools): on every table
// the order is changed and the record that was current stays current; on a few tables this
// holds for every record, including keys held as text and dates, money and Yes/No values in
// the forms those tools stored.
#include "support/FormBuilder.h"
#include "support/SqliteFixture.h"

#include "quorvex/controls/columns/ColumnEdit.h"
#include "quorvex/controls/controlbar/ControlBar.h"
#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Fields.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/TableDef.h"
#include "quorvex/engine/TableDefs.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/host/Keys.h"
#include "quorvex/link/ErrorReporting.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class SampleOrders : public ::testing::Test {
protected:
    SampleOrders()
    {
        static std::int64_t instance = 210000;
        host.setHInstance(++instance);
        setConfigErrorInstance(0);
    }

    // The tables of a sample and their fields, read once through the engine.
    static std::vector<std::pair<std::string, std::vector<std::string>>> tablesOf(const std::string& file)
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> out;
        auto db = DBEngine::OpenDatabase(file, false, true, "");
        auto defs = db->TableDefs();
        for (int i = 0; i < defs->Count(); ++i) {
            auto t = defs->Item(i);
            if ((static_cast<std::uint32_t>(t->Attributes()) & 0x80000002u) == 0x80000002u)
                continue; // system tables
            std::vector<std::string> fields;
            for (int k = 0; k < t->Fields()->Count(); ++k)
                if (t->Fields()->Item(k)->Type() != 11) // pictures are no order of a person
                    fields.push_back(t->Fields()->Item(k)->Name());
            out.emplace_back(t->Name(), fields);
        }
        db->Close();
        return out;
    }

    // A form over one table: the bar, the Table, a browsed ColumnEdit on its first fields, and
    // three orders declared as a form's code declares them.
    void open(const std::string& file, const std::string& tableName, const std::vector<std::string>& fields)
    {
        form = std::make_unique<FormBuilder>();
        PropertyBag barBag;
        barExt = &form->place(std::make_unique<ControlBar>(), "Bar1", -1, barBag);
        PropertyBag bag;
        bag.WriteProperty("ControlBar", "Bar1");
        bag.WriteProperty("DatabaseName", file);
        bag.WriteProperty("RecordSource", tableName);
        tableExt = &form->place(std::make_unique<Table>(), "Table1", -1, bag);
        tableExt->Move(1500, 120, 4000, 1200);
        for (std::size_t i = 0; i < fields.size() && i < 3; ++i) {
            PropertyBag c;
            c.WriteProperty("DataTable", "Table1");
            c.WriteProperty("DataField", fields[i]);
            c.WriteProperty("Browsed", true);
            c.WriteProperty("BrowseColWidth", std::int16_t{8});
            form->place(std::make_unique<ColumnEdit>(), "Col" + std::to_string(i), -1, c);
        }
        const std::string first = "[" + fields.front() + "]";
        const std::string second = "[" + fields[fields.size() > 1 ? 1 : 0] + "]";
        const std::string last = "[" + fields.back() + "]";
        table().AddOrder("First down", first + " DESC");
        table().AddOrder("By second", second + ", " + first);
        table().AddOrder("By last", last + " DESC, " + first);
        form->form().show();
        host.advance(100);
    }

    Table& table() { return control<Table>(*tableExt); }
    ControlBar& bar() { return control<ControlBar>(*barExt); }

    // The current record as the person's record: every field's stored value.
    std::string current()
    {
        auto rs = table().Recordset();
        std::string s;
        const auto fields = rs->Fields();
        for (int i = 0; i < fields->Count(); ++i) {
            const SqlValue v = fields->Item(i)->storedValue();
            s += "|";
            if (const auto* n = std::get_if<std::int64_t>(&v))
                s += std::to_string(*n);
            else if (const auto* d = std::get_if<double>(&v))
                s += Variant(*d).toString();
            else if (const auto* t = std::get_if<std::string>(&v))
                s += "'" + *t + "'";
            else if (std::holds_alternative<Blob>(v))
                s += "<blob>";
            else
                s += "NULL";
        }
        return s;
    }

    // Picks an order in the bar's sort list (entry 0 is the first order declared) and checks
    // that the same record is current.
    void pickAndStay(int order, const std::string& where)
    {
        const std::string before = current();
        bar().SortCombo().userPick(order);
        ASSERT_EQ(table().Recordset()->AbsolutePosition(), table().CurrentPosition()) << where;
        ASSERT_EQ(current(), before) << where << " order " << order;
    }

    std::string boxes() const
    {
        std::string all;
        for (const auto& m : host.messageBoxes())
            all += m.text + "\n";
        return all;
    }

    HeadlessHost host;
    ScratchDir dir;
    std::unique_ptr<FormBuilder> form;
    Extender* barExt = nullptr;
    Extender* tableExt = nullptr;
};

TEST_F(SampleOrders, EveryTableKeepsItsCurrentRecordThroughEveryOrder)
{
    for (const char* sample : {"Chinook_Sqlite.sqlite", "northwind.db"}) {
        const std::string file = dir.copyOfSample(sample);
        for (const auto& [name, fields] : tablesOf(file)) {
            if (fields.empty())
                continue;
            SCOPED_TRACE(std::string(sample) + " " + name);
            open(file, name, fields);
            ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
            if (table().Recordset()->RecordCount() == 0)
                continue;
            table().V_List().userKey(key::Home);
            for (int step = 0; step < 3; ++step) {
                for (int order : {1, 2, 0})
                    pickAndStay(order, name);
                // On to a record in the middle, then to the last, moving as a person does.
                table().V_List().userKey(step == 0 ? key::PageDown : key::End);
            }
            EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
        }
    }
}

TEST_F(SampleOrders, EveryRecordOfSomeTablesStaysCurrentWhenTheOrderChanges)
{
    const std::pair<const char*, std::vector<const char*>> samples[] = {
        {"Chinook_Sqlite.sqlite", {"Genre", "MediaType", "Employee", "Invoice"}},
        {"northwind.db", {"Territories", "Shippers", "Employees", "Products"}},
    };
    for (const auto& [sample, names] : samples) {
        const std::string file = dir.copyOfSample(sample);
        const auto tables = tablesOf(file);
        for (const char* name : names) {
            SCOPED_TRACE(std::string(sample) + " " + name);
            const auto it = std::find_if(tables.begin(), tables.end(), [&](const auto& t) { return t.first == name; });
            ASSERT_NE(it, tables.end());
            open(file, name, it->second);
            ASSERT_TRUE(host.messageBoxes().empty()) << boxes();
            const long n = std::min<long>(table().Recordset()->RecordCount(), 120);
            // In the first order from the top, every record in turn; each order change keeps it.
            bar().SortCombo().userPick(0);
            table().V_List().userKey(key::Home);
            for (long i = 0; i < n; ++i) {
                const std::string where = std::string(name) + " record " + std::to_string(i);
                pickAndStay(1 + i % 2, where);
                pickAndStay(0, where);
                table().V_List().userKey(key::Down);
            }
            EXPECT_TRUE(host.messageBoxes().empty()) << boxes();
        }
    }
}

} // namespace
