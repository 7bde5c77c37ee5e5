/*
 * Builds a design-mode form for the column property-page tests and gives them helpers to place a
 * column, open its page and inspect the database afterwards. The constructor makes a SQLite file
 * with Clients, Towns and a view BigClients, turns user mode off, adds the bar Bar1 with two
 * Tables on it, and binds Table1 to Clients. A test calls place<C>() first, which sets columnExt,
 * and only then open<P>(), which opens the frame on that column. columns() and rows() reopen the
 * file through Sql, so they see what the engine wrote.
 */
#pragma once
// A form at design time for the column pages' tests: a command bar, Table1 bound to a table
// "Clients" of a SQLite file built by plain SQL, Table2 unbound, and the column under test.
#include "design/DesignFixture.h"
#include "support/FormBuilder.h"

#include "quorvex/design/PageFrame.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qvkm::designtest {

using Columns = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

// Lists the box's items in order, so a test can compare the whole list with one expected vector.
inline Names entries(const ComboBox& c)
{
    Names out;
    for (int i = 0; i < c.ListCount(); ++i)
        out.push_back(c.List(i));
    return out;
}

class ColumnPageTest : public ::testing::Test {
protected:
    ColumnPageTest()
    {
        file = makeDb(dir, "shop.db",
                      "CREATE TABLE Clients (DEL VARCHAR(1), Id INTEGER, Name VARCHAR(30), Qty INTEGER, "
                      "Price DECIMAL(19,4), Note TEXT);"
                      "INSERT INTO Clients VALUES (NULL, 1, 'Ann', 5, 2.5, 'first');"
                      "INSERT INTO Clients VALUES ('*', 2, 'Bob', 7, 3.25, NULL);"
                      "CREATE TABLE Towns (Id INTEGER, Town VARCHAR(30));"
                      "CREATE VIEW BigClients AS SELECT * FROM Clients WHERE Qty > 5;");
        b.form().setUserMode(false);
        b.bar("Bar1");
        table1 = &b.table("Table1", "Bar1");
        table2 = &b.table("Table2", "Bar1");
        bind("Access", file, "Clients");
    }

    Table& table() { return test::control<Table>(*table1); }
    // Tests call this again to rebind Table1 before placing a column, for example to a source
    // Orders that the file lacks.
    void bind(const std::string& connect, const std::string& db, const std::string& source)
    {
        table().setConnect(connect);
        table().setDatabaseName(db);
        table().setRecordSource(source);
    }
    template <class C>
    C& place(const std::string& name, const std::string& dataTable, const std::string& dataField)
    {
        columnExt = &b.column<C>(name, dataTable);
        auto& c = test::control<C>(*columnExt);
        c.setDataField(dataField);
        return c;
    }
    template <class P>
    P& open()
    {
        // The frame is kept in the fixture so it outlives the returned page reference; opening
        // again replaces, and so destroys, the previous frame.
        frame = PageFrame::openFor(*columnExt);
        P* p = frame->find<P>();
        if (!p)
            throw std::logic_error("the frame does not offer the page");
        return *p;
    }
    Names boxTexts() const
    {
        Names out;
        for (auto& m : host.messageBoxes())
            out.push_back(m.text);
        return out;
    }
    Columns columns(const std::string& t = "Clients") { return Sql(file).columns(t); }
    Rows rows(const std::string& sql) { return Sql(file).rows(sql); }

    // Members are destroyed in reverse order, so the host outlives the form and frame, and the
    // scratch folder is removed only after they are gone.
    HeadlessHost host;
    Scratch dir;
    std::string file;
    test::FormBuilder b;
    Extender* table1 = nullptr;
    Extender* table2 = nullptr;
    Extender* columnExt = nullptr;
    std::unique_ptr<PageFrame> frame;
};

} // namespace qvkm::designtest
