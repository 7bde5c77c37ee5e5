#pragma once
// The read-only page "Whole Construction": how the controls of the container are linked. Each
// command bar is listed with the tables that name it and, under each table, the columns that
// name the table in TabIndex order; the controls no command bar reaches follow as free
// controls. The page changes nothing and has nothing to apply.
#include "quorvex/design/PropertyPage.h"
#include "quorvex/host/ListBox.h"

#include <string>
#include <vector>

namespace qvkm {

class PageTree : public PropertyPage {
public:
    PageTree();
    ~PageTree() override;

    // Rebuilds the listing from the container of the first selected control.
    void SelectionChanged() override;

    ListBox lstChart{"lstChart"};

    // The lines of the listing, as lstChart holds them.
    std::vector<std::string> lines() const;

private:
    struct ChartEntry {
        Extender* control;
        std::string typeTag;
        bool listed = false;
    };

    void BuildChart();
    void ListTablesOfBar(const std::string& barName);
    void ListColumnsOfTable(const std::string& tableName);
    void ListFreeControls();

    std::vector<ChartEntry> entries_;
};

} // namespace qvkm
