#pragma once
// The Table: the browse list over one record source, the centre of a data form. It links to
// its ControlBar by name, keeps its registered columns in TabIndex order and becomes the
// command bar's active Table when it is shown or used.
#include "engine/DataControl.h"
#include "foundation/Protocol.h"
#include "host/Control.h"
#include "host/ListBox.h"
#include "host/ScrollBar.h"
#include "host/Timer.h"

#include <memory>
#include <utility>

#include <cstdint>
#include <string>
#include <vector>

namespace qvkm {

class Table : public Control, public TableLink {
public:
    Table();
    ~Table() override;

    // Link property: the name (ControlTitle) of the command bar. Writes are ignored while the
    // form runs and report no change.
    const std::string& ControlBar() const { return controlBar_; }
    void setControlBar(const std::string& name);

    // Persisted properties. Each write reports PropertyChanged; a new value takes effect at the
    // next Refresh (record source, Enable...) or the next (de)activation (colours).
    std::int32_t ColorActive() const { return colorActive_; }
    void setColorActive(std::int32_t c);
    std::int32_t ColorInactive() const { return colorInactive_; }
    void setColorInactive(std::int32_t c);
    const std::string& Connect() const { return data_.Connect(); }
    void setConnect(const std::string& v);
    const std::string& DatabaseName() const { return data_.DatabaseName(); }
    void setDatabaseName(const std::string& v);
    const std::string& RecordSource() const { return recordSource_; }
    void setRecordSource(const std::string& v);
    bool EnableAdd() const { return enableAdd_; }
    void setEnableAdd(bool v);
    bool EnableEdit() const { return enableEdit_; }
    void setEnableEdit(bool v);
    bool EnableDel() const { return enableDel_; }
    void setEnableDel(bool v);
    bool EnableRecall() const { return enableRecall_; }
    void setEnableRecall(bool v);
    bool EnableErase() const { return enableErase_; }
    void setEnableErase(bool v);
    // The font of the browse list, shared by reference.
    const FontPtr& Font() const { return list_.Font(); }
    void setFont(FontPtr f);

    // The record set and database of the data source (empty before the first Refresh).
    std::shared_ptr<qvkm::Recordset> Recordset() const { return data_.Recordset(); }
    std::shared_ptr<qvkm::Database> Database() const { return data_.Database(); }

    // Shows the library's About dialog, modally.
    void About();

    // QvControl
    std::string QVCntType() const override { return tag::Table; }
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override;

    // TableLink
    void QVRegField(Extender& column) override;
    void QVActivate() override;
    void QVAction(std::int16_t action) override;
    bool QVCheckFieldValid() const override { return checkFieldValid_; }
    void setQVCheckFieldValid(bool value) override { checkFieldValid_ = value; }
    std::int16_t QVCurrentState() const override { return state_; }

    // Life cycle.
    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;
    void Show() override;

    // Run-time links (read by tests and by the other parts of the Table).
    Extender* LinkedControlBar() const { return linkedControlBar_; }
    const std::vector<Extender*>& Columns() const { return columns_; }
    int ActiveField() const { return activeField_; }
    bool BoundsInitialised() const { return boundsInitialised_; }
    // The browse-state flags word sent to the command bar.
    std::int16_t StateFlags() const;

    // The widgets.
    ListBox& V_List() { return list_; }
    ScrollBar& S_Position() { return scroll_; }
    DataControl& T_Data() { return data_; }
    qvkm::Timer& StartTimer() { return timer_; }

    // Run-time state shared by the parts of the Table.
    using Order = std::pair<std::string, std::string>; // (mnemonic, criterion)
    const std::vector<Order>& Orders() const { return orders_; }
    std::int16_t OrderIndex() const { return orderIndex_; }
    bool DelFieldPresent() const { return delFieldPresent_; }
    std::int32_t DeletedCount() const { return deletedCount_; }
    bool DeletedCountExact() const { return deletedCountExact_; }
    bool RefreshDone() const { return refreshDone_; }
    std::int16_t EnabledActions() const { return enabledActions_; }

private:
    void startUp();
    void resetRunState();
    void readFont(PropertyBag& bag);

    ListBox list_{"V_List"};
    ScrollBar scroll_{"S_Position"};
    DataControl data_;
    qvkm::Timer timer_{"Timer"};

    std::int32_t colorActive_ = 0;
    std::int32_t colorInactive_ = 0;
    std::string recordSource_;
    bool enableAdd_ = true, enableEdit_ = true, enableDel_ = true, enableRecall_ = true, enableErase_ = true;
    std::vector<Order> orders_;
    std::int16_t orderIndex_ = 0;
    bool delFieldPresent_ = true;
    std::int32_t deletedCount_ = 0;
    bool deletedCountExact_ = false;
    bool scrollTracking_ = false;
    bool refreshDone_ = false;

    std::string controlBar_;
    Extender* linkedControlBar_ = nullptr;
    std::vector<Extender*> columns_;
    int activeField_ = -1;
    bool boundsInitialised_ = false;
    std::int16_t state_ = StateInactive;
    bool checkFieldValid_ = false;
    std::int16_t enabledActions_ = 0;
};

} // namespace qvkm
