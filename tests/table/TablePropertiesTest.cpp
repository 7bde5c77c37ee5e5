/*
 * Tests how a Table stores and restores its properties without opening any records. newTable adds
 * a Table to a bare Form and loads it without a bag, giving the defaults; restoredTable loads one
 * from a given PropertyBag. The tests check which properties WriteProperties stores and in what
 * order, which setters notify the form's property-changed observer, how a stored font that cannot
 * be applied is reported, and what About shows.
 */
#include "support/FormBuilder.h"

#include "quorvex/Version.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

using namespace qvkm;
using namespace qvkm::test;

namespace {

class TableProperties : public ::testing::Test {
protected:
    Table& newTable()
    {
        // The name uses the form's count + 1, so tables added one after another get distinct names
        // such as Table1 and Table2.
        Extender& e = form.add(std::make_unique<Table>(), "Table" + std::to_string(form.count() + 1));
        // A null bag loads the control as new, with every property at its default.
        form.loadControl(e, nullptr);
        return control<Table>(e);
    }
    // The bag is taken by value, so loading works on the test's own copy.
    Table& restoredTable(PropertyBag bag)
    {
        Extender& e = form.add(std::make_unique<Table>(), "Table" + std::to_string(form.count() + 1));
        form.loadControl(e, &bag);
        return control<Table>(e);
    }

    HeadlessHost host;
    Form form;
};

TEST_F(TableProperties, ANewTableSavedUnchangedStoresOnlyItsFont)
{
    Table& t = newTable();
    PropertyBag bag;
    t.WriteProperties(bag);
    // An unchanged Table writes only its font, Courier New 9.75. The other defaults checked below
    // (Connect "Access", a disabled list, one order) are not stored.
    ASSERT_EQ(bag.entries().size(), 1u);
    EXPECT_EQ(bag.entries()[0].first, "Font");
    const auto font = bag.ReadProperty("Font").toObjectAs<Font>();
    EXPECT_EQ(font->name, "Courier New");
    EXPECT_DOUBLE_EQ(font->size, 9.75);
    EXPECT_EQ(t.Connect(), "Access");
    EXPECT_FALSE(t.V_List().Enabled());
    EXPECT_EQ(t.Orders().size(), 1u);
}

TEST_F(TableProperties, EveryPropertyRoundTripsInItsOrder)
{
    // Design mode, as when a form is being edited.
    form.setUserMode(false);
    Table& t = newTable();
    std::vector<std::string> changed;
    // The observer records property names in the order the setters report them.
    form.setPropertyChangedObserver([&](Extender&, const std::string& p) { changed.push_back(p); });
    t.setColorActive(0xFF);
    t.setColorInactive(0x808080);
    t.setConnect("dBASE IV;");
    t.setDatabaseName("clients.db");
    t.setRecordSource("SELECT * FROM Clients");
    t.setEnableAdd(false);
    t.setEnableEdit(false);
    t.setEnableDel(false);
    t.setEnableRecall(false);
    t.setEnableErase(false);
    t.setControlBar("Bar1");
    t.setFont(std::make_shared<Font>("Liberation Mono", 12, true));
    // The link property reports no change; every other write does.
    EXPECT_EQ(changed, (std::vector<std::string>{"ColorActive", "ColorInactive", "Connect", "DatabaseName",
                                                 "RecordSource", "EnableAdd", "EnableEdit", "EnableDel",
                                                 "EnableRecall", "EnableErase", "Font"}));
    PropertyBag bag;
    t.WriteProperties(bag);
    std::vector<std::string> keys;
    for (const auto& [k, v] : bag.entries())
        keys.push_back(k);
    // The stored order matches the change order, with ControlBar, which reported no change,
    // written just before Font.
    EXPECT_EQ(keys, (std::vector<std::string>{"ColorActive", "ColorInactive", "Connect", "DatabaseName",
                                              "RecordSource", "EnableAdd", "EnableEdit", "EnableDel",
                                              "EnableRecall", "EnableErase", "ControlBar", "Font"}));
    // A second Table is loaded from the saved bag, and every value must come back.
    Table& r = restoredTable(bag);
    EXPECT_EQ(r.ColorActive(), 0xFF);
    EXPECT_EQ(r.ColorInactive(), 0x808080);
    EXPECT_EQ(r.T_Data().Connect(), "dBASE IV;");
    EXPECT_EQ(r.T_Data().DatabaseName(), "clients.db");
    EXPECT_EQ(r.RecordSource(), "SELECT * FROM Clients");
    EXPECT_FALSE(r.EnableAdd() || r.EnableEdit() || r.EnableDel() || r.EnableRecall() || r.EnableErase());
    EXPECT_EQ(r.ControlBar(), "Bar1");
    EXPECT_EQ(r.Font()->name, "Liberation Mono");
    EXPECT_TRUE(host.messageBoxes().empty());
}

TEST_F(TableProperties, AStoredFontThatCannotBeAppliedIsReportedAndTheListKeepsItsFont)
{
    PropertyBag bag;
    // Font is stored as plain text rather than a font object. Reading it gives Type mismatch, code
    // 13, in an OK-only box, and the list keeps its default font.
    bag.WriteProperty("Font", "Courier New 10");
    bag.WriteProperty("RecordSource", "Clients");
    Table& t = restoredTable(bag);
    ASSERT_EQ(host.messageBoxes().size(), 1u);
    EXPECT_EQ(host.messageBoxes()[0].text, "Type mismatch Code  13");
    EXPECT_EQ(host.messageBoxes()[0].style, mb::OKOnly);
    EXPECT_EQ(t.Font()->name, "Courier New");
    EXPECT_EQ(t.RecordSource(), "Clients"); // reading went on past the font
}

TEST_F(TableProperties, AboutShowsTheLibraryAndItsVersion)
{
    // About reports through the host, which records the library name and the version line it was
    // given.
    newTable().About();
    ASSERT_EQ(host.aboutsShown().size(), 1u);
    EXPECT_EQ(host.aboutsShown()[0].libraryName, "Quorvex data controls (QVKM)");
    EXPECT_EQ(host.aboutsShown()[0].versionLine, std::string("Version ") + QUORVEX_VERSION_STRING);
}

} // namespace
