/*
 * Sets up a fixture that builds the items database in a scratch directory, parses and builds the
 * form from kFormJson, and shows the form on the host. It then advances the host clock until every
 * Table has refreshed, and only after that wraps the form in a Qt FormWindow and waits for the
 * window to become active. The helpers look up controls by name, then the Qt widget that shows
 * each one. The window, the form and the event counts are shared by every test, and TearDown drops
 * them in the reverse order of their creation.
 */
#pragma once
// A small data form with every kind of control, over a SQLite file made in the test, started on
// the headless host (its clock opens the Tables) and shown by the Qt view in a window.
#include "support/SqliteFixture.h"

#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/HeadlessHost.h"
#include "quorvex/qt/FormView.h"
#include "quorvex/qt/FormWindow.h"
#include "quorvex/forms/ControlKinds.h"
#include "quorvex/forms/FormLoader.h"
#include "quorvex/controls/table/Table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace qvkm::test {

// Sizes and places are in twips. DatabaseName is the relative "items.db", which FormLoader::parse
// receives with the scratch directory. ColColour takes its entries from the Colour column of Items
// itself, while ColKind maps KindId to KindName through Kinds.
inline const char* kFormJson = R"({
  "format": "qvkm-form", "version": 1, "caption": "Items", "width": 7200, "height": 4500,
  "controls": [
    { "kind": "ControlBar", "name": "Bar1", "tabIndex": 0, "left": 120, "top": 120, "width": 1200, "height": 3975,
      "properties": { "CloseVisible": true } },
    { "kind": "Table", "name": "T1", "tabIndex": 1, "left": 1500, "top": 120, "width": 5400, "height": 1500,
      "properties": { "ControlBar": "Bar1", "DatabaseName": "items.db", "RecordSource": "Items" } },
    { "kind": "ColumnAutoID", "name": "ColId", "tabIndex": 2, "left": 1500, "top": 1800, "width": 900, "height": 300,
      "properties": { "DataTable": "T1", "DataField": "ItemId", "Browsed": true, "BrowseColWidth": 3 } },
    { "kind": "ColumnEdit", "name": "ColName", "tabIndex": 3, "left": 2500, "top": 1800, "width": 3000, "height": 360,
      "properties": { "DataTable": "T1", "DataField": "Name", "Browsed": true, "BrowseColWidth": 12 } },
    { "kind": "ColumnSelect", "name": "ColColour", "tabIndex": 4, "left": 1500, "top": 2300, "width": 2500, "height": 360,
      "properties": { "DataTable": "T1", "DataField": "Colour", "Browsed": true, "BrowseColWidth": 8,
                      "DirTable": "Items", "DirFldString": "Colour" } },
    { "kind": "ColumnCode", "name": "ColKind", "tabIndex": 5, "left": 4100, "top": 2300, "width": 2400, "height": 360,
      "properties": { "DataTable": "T1", "DataField": "KindId", "Browsed": true, "BrowseColWidth": 8,
                      "DirTable": "Kinds", "DirFldCode": "KindId", "DirFldString": "KindName" } },
    { "kind": "ColumnNoEdit", "name": "ColNote", "tabIndex": 6, "left": 1500, "top": 2800, "width": 1500, "height": 300,
      "properties": { "DataTable": "T1", "DataField": "Note" } },
    { "kind": "CommandButton", "name": "BtnHello", "tabIndex": 7, "left": 1500, "top": 3300, "width": 1200, "height": 375,
      "properties": { "Caption": "&Hello" } },
    { "kind": "Label", "name": "Lbl", "tabIndex": 8, "left": 2800, "top": 3300, "width": 1500, "height": 300,
      "properties": { "Caption": "&Notes:" } },
    { "kind": "TextBox", "name": "Txt", "tabIndex": 9, "left": 4400, "top": 3300, "width": 2000, "height": 360,
      "properties": { "Text": "" } },
    { "kind": "CheckBox", "name": "Chk", "tabIndex": 10, "left": 1500, "top": 3800, "width": 2000, "height": 300,
      "properties": { "Caption": "&Checked" } }
  ]
})";

// Makes nine items with ids 1 to 9, each with a KindId found in Kinds. DEL is left NULL in every
// row, so no item starts out deleted.
inline void makeItemsDatabase(const std::string& file)
{
    execSql(file, R"(
        CREATE TABLE Items (ItemId INTEGER PRIMARY KEY, Name VARCHAR(30), Colour VARCHAR(20), KindId INTEGER,
                            Note VARCHAR(10), DEL VARCHAR(1));
        CREATE TABLE Kinds (KindId INTEGER, KindName VARCHAR(20));
        INSERT INTO Kinds VALUES (1, 'Fruit'), (2, 'Tool'), (3, 'Toy');
        INSERT INTO Items (ItemId, Name, Colour, KindId, Note) VALUES
          (1, 'Apple', 'Red', 1, 'a'), (2, 'Hammer', 'Grey', 2, 'b'), (3, 'Kite', 'Blue', 3, 'c'),
          (4, 'Lemon', 'Yellow', 1, 'd'), (5, 'Saw', 'Grey', 2, 'e'), (6, 'Yo-yo', 'Red', 3, 'f'),
          (7, 'Plum', 'Blue', 1, 'g'), (8, 'Drill', 'Red', 2, 'h'), (9, 'Ball', 'Yellow', 3, 'i');
    )");
}

// A form with no Table counts as opened, because only items whose object is a Table are checked.
inline bool tablesOpened(Form& form)
{
    for (int i = 0; i < form.count(); ++i)
        if (auto* t = dynamic_cast<Table*>(&form.item(i).object()); t && !t->RefreshDone())
            return false;
    return true;
}

// The form on the headless host, shown in a Qt window.
class QtFormTest : public testing::Test {
protected:
    // The database must exist before parse and build, since T1 names items.db in the scratch
    // directory.
    void SetUp() override
    {
        makeItemsDatabase(dir.file("items.db"));
        const ControlFactory factory = makeControlFactory();
        const FormSpec spec = FormLoader::parse(kFormJson, "items.json", dir.file(""), factory);
        form = FormLoader::build(spec, "items.json", factory);
        // Each event raised on the form adds one to the count under "Control.event", for example
        // "BtnHello.Click".
        form->setEventObserver([this](FormEvent& e) { ++events[e.control.Name() + "." + e.name]; });
        form->show();
        // Runs at most 20 steps of 100 on the host clock, 2000 in all. The assert that follows
        // fails the test if the Tables have still not opened.
        for (int i = 0; i < 20 && !tablesOpened(*form); ++i)
            host.advance(100);
        ASSERT_TRUE(tablesOpened(*form));
        // The window is made only after the Tables have opened, so its first flush already shows
        // the records.
        window = std::make_unique<qt::FormWindow>(*form);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->view().flush();
    }
    // The window is built over *form, so it is reset first and never outlives the form.
    void TearDown() override
    {
        window.reset();
        form.reset();
    }

    // A name that belongs to another kind of control makes the reference dynamic_cast throw
    // std::bad_cast.
    template <class C>
    C& control(const std::string& name)
    {
        return dynamic_cast<C&>(form->find(name)->object());
    }
    QWidget* qtOf(const Widget& w) { return window->view().qtWidgetOf(w); }
    // Returns nullptr when the widget that shows w is not a Q.
    template <class Q>
    Q* qtAs(const Widget& w)
    {
        return qobject_cast<Q*>(qtOf(w));
    }

    // Members are destroyed in reverse order, so the scratch directory and its database go last.
    ScratchDir dir;
    HeadlessHost host;
    std::unique_ptr<Form> form;
    std::unique_ptr<qt::FormWindow> window;
    std::map<std::string, int> events;
};

} // namespace qvkm::test
