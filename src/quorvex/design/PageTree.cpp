/*
 * Builds the "Whole Construction" listing from the container of the first selected control.
 * SelectionChanged gathers the container's controls whose type tag contains "QVKM_" into entries_,
 * then BuildChart walks them in three levels: each command bar, under it the tables whose
 * ControlBar equals the bar's title, and under each table the columns whose DataTable equals the
 * table's title, sorted by TabIndex. Each entry printed is marked listed, and ListFreeControls
 * prints the unmarked rest under a second heading. Links are matched by title text alone, so a
 * table naming a title that no bar has ends up among the free controls.
 */
#include "quorvex/design/PageTree.h"

#include "quorvex/controls/columns/Column.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/host/Colors.h"
#include "quorvex/host/Form.h"
#include "quorvex/controls/table/Table.h"

#include <algorithm>

namespace qvkm {

namespace {

// Reads ControlBar from an extender whose object is a Table; for any other object it raises
// MemberNotSupported naming the control instead of answering with an empty name.
const std::string& controlBarOf(Extender& e)
{
    if (auto* t = dynamic_cast<Table*>(&e.object()))
        return t->ControlBar();
    raise(err::MemberNotSupported, "The control '" + e.Name() + "' has no ControlBar property.");
}

// Reads DataTable from an extender whose object is a Column; for any other object it raises
// MemberNotSupported naming the control.
const std::string& dataTableOf(Extender& e)
{
    if (auto* c = dynamic_cast<Column*>(&e.object()))
        return c->DataTable();
    raise(err::MemberNotSupported, "The control '" + e.Name() + "' has no DataTable property.");
}

} // namespace

PageTree::PageTree() : PropertyPage("Whole Construction")
{
    lstChart.setIntegralHeight(false);
    lstChart.Move(0, 0, 5400, 3600);
    addWidget(lstChart);
}

PageTree::~PageTree() = default;

std::vector<std::string> PageTree::lines() const
{
    std::vector<std::string> out;
    for (int i = 0; i < lstChart.ListCount(); ++i)
        out.push_back(lstChart.List(i));
    return out;
}

void PageTree::SelectionChanged()
{
    // Entries from the previous selection hold pointers into the old container and stale listed
    // flags, so they are dropped before the rebuild.
    entries_.clear();
    // Item 0 must exist: with nothing selected, SelectedControl raises SubscriptOutOfRange and the
    // listing is left as it was.
    ParentControls& controls = as<QvControl>(SelectedControl(0)).QVControls();
    for (int i = 0; i < controls.Count(); ++i) {
        Extender& e = controls.Item(i);
        std::string typeTag = cntTypeOf(e);
        // Controls without "QVKM_" in their tag take no part at all; they do not even appear as
        // free controls.
        if (typeTag.find("QVKM_") != std::string::npos)
            entries_.push_back({&e, std::move(typeTag)});
    }
    // BuildChart switches the colour to ButtonText once a bar is listed, so the colour is reset
    // here; without the reset a previous selection's colour would carry over to a chart that has
    // no bars.
    lstChart.Clear();
    lstChart.setForeColor(color::WindowText);
    BuildChart();
}

void PageTree::BuildChart()
{
    lstChart.AddItem("*********** Linked controls  *************");
    // Bars come in the container's order, and each bar scans every entry for its tables.
    for (auto& entry : entries_) {
        if (entry.typeTag != tag::ControlBar)
            continue;
        const std::string name = ControlTitle(*entry.control);
        lstChart.AddItem("");
        lstChart.AddItem("ControlBar:  " + name);
        entry.listed = true;
        lstChart.setForeColor(color::ButtonText);
        ListTablesOfBar(name);
    }
    ListFreeControls();
}

void PageTree::ListTablesOfBar(const std::string& barName)
{
    for (auto& entry : entries_) {
        // The tag test comes first, so controlBarOf runs only for entries tagged tag::Table and is
        // never asked about other controls.
        if (entry.typeTag != tag::Table || controlBarOf(*entry.control) != barName)
            continue;
        const std::string name = ControlTitle(*entry.control);
        lstChart.AddItem("    Table: " + name);
        entry.listed = true;
        ListColumnsOfTable(name);
    }
}

void PageTree::ListColumnsOfTable(const std::string& tableName)
{
    // Pointers into entries_ stay valid because entries_ is not resized while the chart is built.
    std::vector<ChartEntry*> columns;
    for (auto& entry : entries_) {
        // Because of the short-circuit, dataTableOf is called only for tags containing
        // "QVKM_Column".
        if (entry.typeTag.find("QVKM_Column") == std::string::npos || dataTableOf(*entry.control) != tableName)
            continue;
        entry.listed = true;
        // Before the first collected column with a greater TabIndex: equal ones keep the
        // container's order.
        const auto at = std::upper_bound(columns.begin(), columns.end(), entry.control->TabIndex(),
                                         [](int tab, const ChartEntry* c) { return tab < c->control->TabIndex(); });
        // With collected TabIndexes 1, 4, 4, a new 4 goes in at position 3, after both, so the
        // list ends up stably sorted by TabIndex.
        columns.insert(at, &entry);
    }
    for (const ChartEntry* c : columns)
        lstChart.AddItem("        Column: " + ControlTitle(*c->control));
}

void PageTree::ListFreeControls()
{
    // When every entry was printed under a bar, neither the blank line nor the heading is written;
    // an empty container also passes this test and shows only the first heading.
    if (std::all_of(entries_.begin(), entries_.end(), [](const ChartEntry& e) { return e.listed; }))
        return;
    lstChart.AddItem("");
    lstChart.AddItem("*********** Free controls *************");
    for (const auto& entry : entries_)
        if (!entry.listed)
            lstChart.AddItem(ControlTitle(*entry.control));
}

} // namespace qvkm
