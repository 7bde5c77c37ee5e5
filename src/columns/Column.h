#pragma once
// What every column control shares: the link to its Table (DataTable), its field (DataField),
// its browse segment settings, linking at start-up, and persistence of those properties.
#include "foundation/Protocol.h"
#include "host/Control.h"

#include <cstdint>
#include <string>

namespace qvkm {

class Column : public Control, public ColumnLink {
public:
    ~Column() override;

    // Design-time properties: writes are ignored while the form runs.
    const std::string& DataTable() const { return dataTable_; }
    void setDataTable(const std::string& v);
    const std::string& DataField() const { return dataField_; }
    void setDataField(const std::string& v);
    bool Browsed() const { return browsed_; }
    void setBrowsed(bool v);
    std::int16_t BrowseColWidth() const { return browseColWidth_; }
    void setBrowseColWidth(std::int16_t v);

    // QvControl
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override;

    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;
    void Show() override;

    // The Table found by linking (its extender); nullptr until then.
    Extender* LinkedTable() const { return linkedTable_; }
    bool Linked() const { return linked_; }

protected:
    explicit Column(std::string kind);

private:
    void LinkColumnToTable();

    std::string dataTable_;
    std::string dataField_;
    bool browsed_ = false;
    std::int16_t browseColWidth_ = 0;
    Extender* linkedTable_ = nullptr;
    bool linked_ = false;
};

} // namespace qvkm
