#pragma once
// The ControlBar: the command bar of a data form. A column of graphical command buttons (Add,
// Edit, Save, Cancel, Done, Delete, Recall, Erase), a Close button, a label naming the current
// mode and a sort list. Tables register with it; it keeps which one is active, shows exactly
// the buttons the active Table's state allows, and turns each click into a TableAction that it
// validates (QVActionValid) and carries out (QVAction) on the Table. It owns no data.
#include "quorvex/link/Protocol.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/CommandButton.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Label.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class ControlBar : public Control, public ControlBarLink {
public:
    // Indexes of the two control arrays.
    enum EditIndex { BtnEdit = 0, BtnAdd = 1, BtnSave = 2, BtnCancel = 3, BtnDone = 4 };
    enum DeleteIndex { BtnDelete = 0, BtnRecall = 1, BtnErase = 2 };

    ControlBar();
    ~ControlBar() override;

    // Public members.
    void About();
    // Stored and restored; the buttons stand in one column whatever its value.
    bool VerticalOrientation() const { return verticalOrientation_; }
    void setVerticalOrientation(bool v);
    // Whether the Close button is shown. A new bar shows it; a restored bar whose document
    // does not mention it hides it (the stored default is False, the new value True).
    bool CloseVisible() const { return quit_.Visible(); }
    void setCloseVisible(bool v);

    // QvControl
    std::string QVCntType() const override { return tag::ControlBar; }
    ParentControls& QVControls() const override { return parentControls(); }
    void InitBounds() override;

    // ControlBarLink
    void QVRegTable(Extender& table) override;
    void QVTableActivated(Extender& table, std::int16_t actions) override;
    void QVTableReposition(Extender& table, std::int16_t actions) override;
    void QVSetButtons(std::int16_t stateFlags) override;
    void QVBackgroundProcess(bool flag) override;
    bool QVIsBackgroundProcess() const override { return backgroundCount_ > 0; }

    // The dispatch of one command: validates it with the active Table and carries it out.
    // True when it was carried out; False when there is no active Table, a background pass
    // runs, or the Table (or the user, for an erase) refused. Errors of the Table reach the
    // caller.
    bool Executed(std::int16_t action);
    // Fills the sort list with the orders of the Table at index i of Tables.
    void FillSortCombo(int i);
    // Reopens the active Table in order n (1 = the first declared order); nothing during a
    // background pass or without an active Table.
    void ApplyOrder(std::int16_t n);

    // Life cycle.
    void Initialize() override;
    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;
    // The persisted properties, in the order they are saved.
    static const PropertySchema& Schema();
    const PropertySchema* propertySchema() const override { return &Schema(); }
    void Resize() override;
    void Show() override;
    bool focusSuccessor(Widget& lost, Widget*& next) override;

    // Run-time state.
    const std::vector<Extender*>& Tables() const { return tables_; }
    int ActiveTable() const { return activeTable_; }
    std::int16_t BackgroundCount() const { return backgroundCount_; }
    bool BarInitialised() const { return barInitialised_; }
    bool BrowseMode() const { return browseMode_; }
    std::int16_t SortIndex() const { return sortIndex_; }
    bool SortArmed() const { return sortArmed_; }

    // The widgets.
    CommandButton& EditBtn(int index) { return *editBtn_.at(static_cast<std::size_t>(index)); }
    CommandButton& DeleteBtn(int index) { return *deleteBtn_.at(static_cast<std::size_t>(index)); }
    CommandButton& Quit() { return quit_; }
    Label& ModeLabel() { return modeLabel_; }
    ComboBox& SortCombo() { return sortCombo_; }

    // The button bit (TableAction) of each button with a bit.
    static std::int16_t editBit(int index);
    static std::int16_t deleteBit(int index);

private:
    int indexOf(const Extender& table) const;
    TableLink& tableAt(int i) const;
    TableLink& active() const { return tableAt(activeTable_); }
    void focusActiveTable();
    void activationStep(int step, Extender& table, std::int16_t actions);
    bool askErase(const char* question, std::int16_t count);
    void closeSweep();

    void layout();
    void onEditClick(int index);
    void onDeleteClick(int index);
    void onQuitClick();
    void onSortGotFocus();
    void onSortKeyDown(int& keyCode, int shift);
    void onSortClick();
    void onSortLostFocus();
    // The error box of a click handler: an error the Table has shown already is not shown again.
    void reportCommandError(const Error& e);

    std::array<std::unique_ptr<CommandButton>, 5> editBtn_;
    std::array<std::unique_ptr<CommandButton>, 3> deleteBtn_;
    CommandButton quit_{"Quit"};
    Label modeLabel_{"ModeLabel"};
    ComboBox sortCombo_{"SortCombo"};

    bool verticalOrientation_ = true;

    std::vector<Extender*> tables_;
    // The controls behind tables_, as Tables, resolved once when they registered (null for a
    // control that does not offer the protocol: tableAt raises 438 for it as before).
    std::vector<TableLink*> tableLinks_;
    int activeTable_ = -1;
    std::int16_t backgroundCount_ = 0;
    bool barInitialised_ = false;
    bool browseMode_ = true;
    std::int16_t sortIndex_ = 0;
    bool sortArmed_ = false;
};

} // namespace qvkm
