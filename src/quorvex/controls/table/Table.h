#pragma once
// The Table: the browse list over one record source, the centre of a data form. It links to
// its ControlBar by name, keeps its registered columns in TabIndex order, shows a window of its
// record source one screenful at a time, and carries out every change of state and data the
// command bar asks for (QVAction), after the form's validation events agreed (QVActionValid).
#include "quorvex/engine/DataControl.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/host/Timer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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
    const std::string& Connect() const override { return data_.Connect(); }
    void setConnect(const std::string& v);
    const std::string& DatabaseName() const override { return data_.DatabaseName(); }
    void setDatabaseName(const std::string& v);
    const std::string& RecordSource() const override { return recordSource_; }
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

    // The record set and database of the data source (empty before the first Refresh). The
    // application may move the record set; the list follows.
    std::shared_ptr<qvkm::Recordset> Recordset() const override { return data_.Recordset(); }
    std::shared_ptr<qvkm::Database> Database() const override { return data_.Database(); }

    // Public methods.
    void About();
    // Opens (again) the record source: composes the SQL, opens it, binds the columns and shows
    // the current record. Configuration errors end in error 32767.
    void Refresh();
    // Declares a sort order (mnemonic for the sort list, ORDER BY criterion); the first
    // declared one is in force from the next opening.
    void AddOrder(const std::string& mnemonic, const std::string& criterion);
    // Returns when the form has become active (yields to the message loop until then).
    void WaitContainerShown();

    // QvControl
    std::string QVCntType() const override { return tag::Table; }
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override;

    // TableLink
    void QVRegField(Extender& column) override;
    void QVActivate() override;
    std::int16_t QVActionValid(std::int16_t action) override;
    void QVAction(std::int16_t action) override;
    std::int16_t QVGetOrders(ComboBox& combo) override;
    void QVSetOrder(std::int16_t orderIndex) override;
    void QVFieldChanged() override;
    void QVSetActiveField(Extender& column) override;
    bool QVCheckFieldValid() const override { return checkFieldValid_; }
    void setQVCheckFieldValid(bool value) override { checkFieldValid_ = value; }
    std::int16_t QVCurrentState() const override { return state_; }

    // Life cycle.
    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;
    // The persisted properties, in the order they are saved.
    static const PropertySchema& Schema();
    const PropertySchema* propertySchema() const override { return &Schema(); }
    void Resize() override;
    void Show() override;

    // Run-time links.
    Extender* LinkedControlBar() const { return linkedControlBar_; }
    const std::vector<Extender*>& Columns() const { return columns_; }
    int ActiveField() const { return activeField_; }
    bool BoundsInitialised() const { return boundsInitialised_; }

    // The browse-state flags word sent to the command bar.
    std::int16_t StateFlags();
    // 1 when the current record's mark is p (0 unmarked, 8 marked), else 0.
    int MarkStateIs(int p);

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
    std::int32_t CurrentPosition() const { return currentPosition_; }
    std::int32_t WindowStart() const { return windowStart_; }
    std::int16_t WindowSize() const { return windowSize_; }
    float ScrollRatio() const { return scrollRatio_; }

    // The SQL text the data source opens: the record source with the order in force.
    std::string ComposeSql() const;

private:
    // Start-up.
    void startUp();
    void onTimer();
    void resetRunState();
    void readFont(PropertyBag& bag);

    // Browse window.
    void LayoutList();
    void Reload();
    void Requery();
    void MoveTo(std::int32_t p);
    void SetScrollPosition(std::int32_t p);
    void MoveAndScroll(std::int32_t p);
    std::string BuildRow();
    void FillWindow(std::int32_t first, std::int32_t last);
    void ShowPosition(std::int32_t& p);
    void SetupScroll();
    void Repositioned();
    void CheckIntegrity();
    void onScrollChange();
    void onDataReposition();
    long recordCount() const;

    // Column passes, each bracketed by QVBackgroundProcess on the command bar.
    template <class F>
    void columnPass(F&& call);
    void InitColumns();
    void ClearColumns();
    void SaveColumns();
    void EnableColumns(std::int16_t mode);
    void RefreshColumns();

    // States and deletion.
    void SetTableEnabled(bool flag);
    void actionSave();
    bool raiseValid(const char* event);
    void DetectDeleted();
    void CountDeleted();
    bool DeletionValid(int p);
    void MarkRecord(int p);
    void iT_DeletionAction(std::int16_t action);
    bool FindByFindmark(const std::string& mark);
    bool currentMarked();
    void eraseMarked();

    // Several users: the record as shown is the base of every write; a record deleted
    // elsewhere is shown as deleted; a busy database asks Retry/Cancel.
    bool currentGone();
    void showCurrentAsStored();
    void saveEdit(qvkm::Recordset& rs);
    void resolveConflict(qvkm::Recordset& rs, Error& e);
    std::string recordName();
    template <class F>
    void whileBusyRetry(F&& write);

    // The list's events.
    void onListKeyDown(int& keyCode, int shift);
    void onListKeyPress(int& keyAscii);
    void onListClick();
    void onListDblClick();
    void onListGotFocus();

    ListBox list_{"V_List"};
    ScrollBar scroll_{"S_Position"};
    DataControl data_;
    qvkm::Timer timer_{"Timer"};

    std::string controlBar_;
    std::int32_t colorActive_ = 0;
    std::int32_t colorInactive_ = 0;
    std::string recordSource_;
    bool enableAdd_ = true, enableEdit_ = true, enableDel_ = true, enableRecall_ = true, enableErase_ = true;

    Extender* linkedControlBar_ = nullptr;
    std::vector<Extender*> columns_;
    int activeField_ = -1;
    bool boundsInitialised_ = false;
    std::int16_t state_ = StateInactive;
    bool checkFieldValid_ = false;
    std::int16_t enabledActions_ = 0;

    std::vector<Order> orders_;
    std::int16_t orderIndex_ = 0;
    bool delFieldPresent_ = true;
    std::int32_t deletedCount_ = 0;
    bool deletedCountExact_ = false;
    bool refreshDone_ = false;

    std::int32_t currentPosition_ = 0;
    std::int32_t windowStart_ = 0;
    std::int16_t windowSize_ = 1;
    float scrollRatio_ = 1;
    bool scrollTracking_ = false;
    bool clickTracking_ = false;
    bool trackReposition_ = false;
    bool inLayout_ = false;
    RecordVersion shown_;           // the current record as the person was shown it
    std::int32_t eraseAsked_ = -1;  // the count the Erase question named
};

} // namespace qvkm
