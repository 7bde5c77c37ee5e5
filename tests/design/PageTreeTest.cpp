/*
 * Tests the listing page that a PageFrame shows for a selected control on a form out of user mode.
 * Each test places bars, tables, columns and buttons through FormBuilder, opens a frame on one
 * control with listingFrom, and compares the PageTree's lines. The lines run in this order: a
 * linked part (each ControlBar, its tables indented once, their columns indented twice and ordered
 * by tab index), then a free part for bars' tables and columns whose link resolves to nothing. The
 * last test checks which pages a frame holds for a table, a bar and a column.
 */
#include "quorvex/design/PageFrame.h"
#include "quorvex/design/PageTable.h"
#include "quorvex/design/PageTree.h"
#include "support/FormBuilder.h"

#include "quorvex/controls/columns/ColumnNoEdit.h"
#include "quorvex/host/Colors.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/HeadlessHost.h"

#include <gtest/gtest.h>

namespace qvkm {
namespace {

using Lines = std::vector<std::string>;

// First line of every listing, shown even when the form has no control bar at all.
const char* kLinked = "*********** Linked controls  *************";
// Heads the free part, which follows an empty line and appears only when some table or column is
// free.
const char* kFree = "*********** Free controls *************";

class PageTreeTest : public ::testing::Test {
protected:
    // Every test starts with the form out of user mode.
    PageTreeTest() { b.form().setUserMode(false); }

    // Places a command button; it is neither bar, table nor column, and none of the expected
    // listings shows it.
    Extender& button(const std::string& name)
    {
        return b.place(std::make_unique<PlainControl<CommandButton>>("CommandButton"), name, -1, {});
    }
    // Keeps the frame and its tree in the fixture so a test can later read lstChart or change the
    // selection; returns no lines when the frame holds no PageTree.
    Lines listingFrom(Extender& selected)
    {
        frame = PageFrame::openFor(selected);
        tree = frame->find<PageTree>();
        return tree ? tree->lines() : Lines{};
    }

    HeadlessHost host;
    test::FormBuilder b;
    std::unique_ptr<PageFrame> frame;
    // Found inside frame, so it is only usable while frame holds that PageFrame.
    PageTree* tree = nullptr;
};

// Columns are added with tab indexes 7, 3 and 5 and listed as 3, 5, 7 (ColA, ColB, ColC); a
// ColumnNoEdit lists like any column.
TEST_F(PageTreeTest, BarTableAndColumnsInTabIndexOrder)
{
    Extender& bar = b.bar("Bar1");
    b.table("Table1", "Bar1");
    b.column("ColC", "Table1").setTabIndex(7);
    b.column("ColA", "Table1").setTabIndex(3);
    b.column<ColumnNoEdit>("ColB", "Table1").setTabIndex(5);
    button("Help");
    EXPECT_EQ(listingFrom(bar), (Lines{kLinked, "", "ControlBar:  Bar1", "    Table: Table1", "        Column: ColA",
                                       "        Column: ColB", "        Column: ColC"}));
    // With a bar present the list is drawn in ButtonText, where the test without a bar gets
    // WindowText.
    EXPECT_EQ(tree->lstChart.ForeColor(), color::ButtonText);
}

// ColY and ColZ share tab index 2 and keep the order they were added in, both ahead of ColX at 4.
TEST_F(PageTreeTest, EqualTabIndexKeepsContainerOrder)
{
    b.bar("Bar1");
    Extender& table = b.table("Table1", "Bar1");
    b.column("ColX", "Table1").setTabIndex(4);
    b.column("ColY", "Table1").setTabIndex(2);
    b.column("ColZ", "Table1").setTabIndex(2);
    EXPECT_EQ(listingFrom(table), (Lines{kLinked, "", "ControlBar:  Bar1", "    Table: Table1", "        Column: ColY",
                                         "        Column: ColZ", "        Column: ColX"}));
}

// Col1 is added before its Table2 exists, Table2 names no bar and Col3 names no table; all three
// end up free, in the order they were added to the form.
TEST_F(PageTreeTest, UnlinkedTableAndItsColumnsAreFree)
{
    Extender& bar = b.bar("Bar1");
    b.column("Col1", "Table2");
    b.table("Table1", "Bar1");
    b.table("Table2", "");
    b.column("Col2", "Table1");
    b.column("Col3", "Nowhere");
    EXPECT_EQ(listingFrom(bar), (Lines{kLinked, "", "ControlBar:  Bar1", "    Table: Table1", "        Column: Col2", "",
                                       kFree, "Col1", "Table2", "Col3"}));
}

TEST_F(PageTreeTest, WithoutAnyControlBarEverythingIsFree)
{
    Extender& table = b.table("Table1", "Bar1");
    b.column("Col1", "Table1");
    button("Help");
    // Table1 names Bar1, but no bar exists, so nothing is linked and only the free part has
    // entries.
    EXPECT_EQ(listingFrom(table), (Lines{kLinked, "", kFree, "Table1", "Col1"}));
    EXPECT_EQ(tree->lstChart.ForeColor(), color::WindowText);
}

// Bars(0) and Bars(2) are members of one control array; Tbl(0) names Bars(2) and Col1 names
// Tbl(0), so both nest under Bars(2), while Tbl(1) names just Bars and is free.
TEST_F(PageTreeTest, ControlArrayMembersAreNamedAndFollowedWithTheirIndex)
{
    b.bar("Bars", 0);
    Extender& bar = b.bar("Bars", 2);
    b.table("Tbl", "Bars(2)", 0);
    b.table("Tbl", "Bars", 1); // names no control: the array member needs its index
    b.column("Col1", "Tbl(0)");
    button("Help");
    EXPECT_EQ(listingFrom(bar), (Lines{kLinked, "", "ControlBar:  Bars(0)", "", "ControlBar:  Bars(2)",
                                       "    Table: Tbl(0)", "        Column: Col1", "", kFree, "Tbl(1)"}));
}

TEST_F(PageTreeTest, ListingFollowsTheContainerAtEachSelection)
{
    Extender& bar = b.bar("Bar1");
    Extender& table = b.table("Table1", "");
    listingFrom(bar);
    // The table is linked only after the frame opened; selecting it again rebuilds the listing
    // with Table1 under Bar1.
    test::control<Table>(table).setControlBar("Bar1");
    frame->setSelection({&table});
    EXPECT_EQ(tree->lines(), (Lines{kLinked, "", "ControlBar:  Bar1", "    Table: Table1"}));
}

// A table gets its own page and then the listing, a bar only the listing, a column its own page
// and then the listing.
TEST(PageFrame, PagesPerControlKindAndCaption)
{
    HeadlessHost host;
    test::FormBuilder b;
    b.form().setUserMode(false);
    Extender& bar = b.bar("Bar1");
    Extender& table = b.table("Table1", "Bar1");
    Extender& column = b.column("Col1", "Table1");

    auto f = PageFrame::openFor(table);
    ASSERT_EQ(f->pageCount(), 2);
    EXPECT_EQ(f->page(0).Caption(), "Selected Control");
    EXPECT_NE(dynamic_cast<PageTable*>(&f->page(0)), nullptr);
    EXPECT_EQ(f->page(1).Caption(), "Whole Construction");
    EXPECT_EQ(f->Caption(), "Property Pages - Table1");
    EXPECT_TRUE(f->isOpen());
    // Freshly opened, with nothing edited, Apply is not offered.
    EXPECT_FALSE(f->applyEnabled());

    auto g = PageFrame::openFor(bar);
    ASSERT_EQ(g->pageCount(), 1);
    EXPECT_NE(g->find<PageTree>(), nullptr);
    // A column's own page comes first (tests of the column pages), then the listing.
    auto h = PageFrame::openFor(column);
    ASSERT_EQ(h->pageCount(), 2);
    EXPECT_NE(dynamic_cast<PageTree*>(&h->page(1)), nullptr);
}

} // namespace
} // namespace qvkm
