#pragma once
// The Table: the browse list over one record source, the centre of a data form. It links to
// its ControlBar by name, keeps its registered columns in TabIndex order, shows a window of its
// record source one screenful at a time, and carries out every change of state and data the
// command bar asks for (QVAction), after the form's validation events agreed (QVActionValid).
#include "quorvex/engine/DataControl.h"
#include "quorvex/engine/KeyDigest.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/Protocol.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/ListBox.h"
#include "quorvex/host/ScrollBar.h"
#include "quorvex/host/Timer.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvkm {

// ---------------------------------------------------------------------------------------------
// The Table's state machine.
//
// The four states the command bar sees (QVCurrentState: inactive, browse, add, edit) are split
// where the Table behaves differently: an inactive Table is disabled while another Table of its
// bar adds or edits, and adding or editing has a change pending (list disabled, Save and Cancel
// on the bar) or not.
enum class TableMode : std::uint8_t {
    Inactive,          // another Table of the bar is active, or none was activated yet
    InactiveDisabled,  // inactive while another Table adds or edits: takes no input
    Browse,            // the active Table; the person moves through the records
    Add,               // composing a new record, nothing typed since the last Save/Cancel
    AddChanged,        // composing a new record with a change pending
    Edit,              // changing the current record, nothing typed since the last Save/Cancel
    EditChanged,       // changing the current record with a change pending
};
inline constexpr int kTableModeCount = 7;

// What happens to a Table: the bar's commands (QVAction codes), a column's first change, and
// activation by a person's move into the Table.
enum class TableEvent : std::uint8_t { Activate, Deactivate, Add, Edit, Changed, Save, Cancel, Done, Delete, Recall, Erase };
inline constexpr int kTableEventCount = 11;

// What must hold for a move to be made; when it does not, the event is refused: the mode and
// the bar stay as they are, and nothing is written.
enum class TableGuard : std::uint8_t {
    None,
    CanAdd,    // the record source is open and can be written, and adding is enabled
    CanEdit,   // as CanAdd for editing, and there is a current record
    HasRecord, // the record source is open and has a current record
    IsOpen,    // the record source is open
};

// What the command bar shows after the move, when this Table is the active one.
enum class BarShows : std::uint8_t {
    Unchanged,  // the bar keeps what it shows (another Table or the bar itself decides)
    StateFlags, // the browse buttons of the current record (StateFlags)
    Done,       // Done alone
    SaveCancel, // Save and Cancel
};

struct TableTransition {
    TableMode from;
    TableEvent event;
    TableGuard guard;
    TableMode to;
    BarShows bar;
    int designError; // > 0: the event arrived in a state where it makes no sense ("Design error N")
};

// Every move of the Table, written once. A (mode, event) pair that is not listed leaves the
// mode and the bar as they are and shows the design error of the event (designErrorOf).
inline constexpr TableTransition kTableTransitions[] = {
    // from                          event                  guard                  to                          bar                   error
    {TableMode::Inactive,         TableEvent::Activate,   TableGuard::None,      TableMode::Browse,           BarShows::StateFlags, 0},
    {TableMode::Inactive,         TableEvent::Deactivate, TableGuard::None,      TableMode::Inactive,         BarShows::Unchanged,  1},
    {TableMode::Inactive,         TableEvent::Add,        TableGuard::None,      TableMode::InactiveDisabled, BarShows::Unchanged,  0},
    {TableMode::Inactive,         TableEvent::Edit,       TableGuard::None,      TableMode::InactiveDisabled, BarShows::Unchanged,  0},
    {TableMode::Inactive,         TableEvent::Done,       TableGuard::None,      TableMode::Inactive,         BarShows::Unchanged,  0},
    {TableMode::InactiveDisabled, TableEvent::Deactivate, TableGuard::None,      TableMode::InactiveDisabled, BarShows::Unchanged,  1},
    {TableMode::InactiveDisabled, TableEvent::Add,        TableGuard::None,      TableMode::InactiveDisabled, BarShows::Unchanged,  0},
    {TableMode::InactiveDisabled, TableEvent::Edit,       TableGuard::None,      TableMode::InactiveDisabled, BarShows::Unchanged,  0},
    {TableMode::InactiveDisabled, TableEvent::Done,       TableGuard::None,      TableMode::Inactive,         BarShows::Unchanged,  0},
    {TableMode::Browse,           TableEvent::Activate,   TableGuard::None,      TableMode::Browse,           BarShows::StateFlags, 0},
    {TableMode::Browse,           TableEvent::Deactivate, TableGuard::None,      TableMode::Inactive,         BarShows::Unchanged,  0},
    {TableMode::Browse,           TableEvent::Add,        TableGuard::CanAdd,    TableMode::Add,              BarShows::Done,       0},
    {TableMode::Browse,           TableEvent::Edit,       TableGuard::CanEdit,   TableMode::Edit,             BarShows::Done,       0},
    {TableMode::Browse,           TableEvent::Done,       TableGuard::None,      TableMode::Browse,           BarShows::StateFlags, 4},
    {TableMode::Browse,           TableEvent::Delete,     TableGuard::HasRecord, TableMode::Browse,           BarShows::StateFlags, 0},
    {TableMode::Browse,           TableEvent::Recall,     TableGuard::HasRecord, TableMode::Browse,           BarShows::StateFlags, 0},
    {TableMode::Browse,           TableEvent::Erase,      TableGuard::IsOpen,    TableMode::Browse,           BarShows::StateFlags, 0},
    {TableMode::Add,              TableEvent::Changed,    TableGuard::None,      TableMode::AddChanged,       BarShows::SaveCancel, 0},
    {TableMode::Add,              TableEvent::Save,       TableGuard::IsOpen,    TableMode::Add,              BarShows::Done,       0},
    {TableMode::Add,              TableEvent::Cancel,     TableGuard::None,      TableMode::Add,              BarShows::Done,       0},
    {TableMode::Add,              TableEvent::Done,       TableGuard::None,      TableMode::Browse,           BarShows::StateFlags, 0},
    {TableMode::AddChanged,       TableEvent::Changed,    TableGuard::None,      TableMode::AddChanged,       BarShows::SaveCancel, 0},
    {TableMode::AddChanged,       TableEvent::Save,       TableGuard::IsOpen,    TableMode::Add,              BarShows::Done,       0},
    {TableMode::AddChanged,       TableEvent::Cancel,     TableGuard::None,      TableMode::Add,              BarShows::Done,       0},
    {TableMode::AddChanged,       TableEvent::Done,       TableGuard::None,      TableMode::Browse,           BarShows::StateFlags, 3},
    {TableMode::Edit,             TableEvent::Changed,    TableGuard::None,      TableMode::EditChanged,      BarShows::SaveCancel, 0},
    {TableMode::Edit,             TableEvent::Save,       TableGuard::IsOpen   , TableMode::Edit,             BarShows::Done,       0},
    {TableMode::Edit,             TableEvent::Cancel,     TableGuard::None,      TableMode::Edit,             BarShows::Done,       0},
    {TableMode::Edit,             TableEvent::Done,       TableGuard::None,      TableMode::Browse,           BarShows::StateFlags, 0},
    {TableMode::EditChanged,      TableEvent::Changed,    TableGuard::None,      TableMode::EditChanged,      BarShows::SaveCancel, 0},
    {TableMode::EditChanged,      TableEvent::Save,       TableGuard::IsOpen   , TableMode::Edit,             BarShows::Done,       0},
    {TableMode::EditChanged,      TableEvent::Cancel,     TableGuard::None,      TableMode::Edit,             BarShows::Done,       0},
    {TableMode::EditChanged,      TableEvent::Done,       TableGuard::None,      TableMode::Browse,           BarShows::StateFlags, 3},
};

namespace detail {
// Where each (mode, event) pair is listed in kTableTransitions (its first listing), -1 where it
// is not: made once at compile time, so that every command finds its move by one look-up.
struct TransitionIndex {
    std::int8_t at[kTableModeCount][kTableEventCount];
};
constexpr TransitionIndex makeTransitionIndex()
{
    TransitionIndex index{};
    for (auto& row : index.at)
        for (auto& cell : row)
            cell = -1;
    for (std::size_t i = 0; i < std::size(kTableTransitions); ++i) {
        auto& cell = index.at[static_cast<int>(kTableTransitions[i].from)][static_cast<int>(kTableTransitions[i].event)];
        if (cell < 0)
            cell = static_cast<std::int8_t>(i);
    }
    return index;
}
inline constexpr TransitionIndex kTransitionIndex = makeTransitionIndex();
static_assert(std::size(kTableTransitions) < 128);
// Every pair finds what a search of the list in its order finds.
constexpr bool indexAgreesWithTheList()
{
    for (int m = 0; m < kTableModeCount; ++m)
        for (int e = 0; e < kTableEventCount; ++e) {
            int first = -1;
            for (std::size_t i = 0; i < std::size(kTableTransitions) && first < 0; ++i)
                if (static_cast<int>(kTableTransitions[i].from) == m && static_cast<int>(kTableTransitions[i].event) == e)
                    first = static_cast<int>(i);
            if (kTransitionIndex.at[m][e] != first)
                return false;
        }
    return true;
}
static_assert(indexAgreesWithTheList());
} // namespace detail

// The listed move for (mode, event), or nullptr.
constexpr const TableTransition* findTransition(TableMode from, TableEvent event)
{
    const int i = detail::kTransitionIndex.at[static_cast<int>(from)][static_cast<int>(event)];
    return i < 0 ? nullptr : &kTableTransitions[i];
}

// The design error an unlisted (mode, event) pair shows; 0 when it is silently ignored (a
// person's move into a Table that is adding, editing or disabled does not activate it).
constexpr int designErrorOf(TableEvent event)
{
    switch (event) {
    case TableEvent::Deactivate: return 1;
    case TableEvent::Add:
    case TableEvent::Edit: return 2;
    case TableEvent::Changed: return 5;
    case TableEvent::Save: return 7;
    case TableEvent::Cancel: return 6;
    case TableEvent::Done: return 4;
    case TableEvent::Delete:
    case TableEvent::Recall:
    case TableEvent::Erase: return 8;
    case TableEvent::Activate: return 0;
    }
    return 0;
}

// The state the bar sees for a mode.
constexpr std::int16_t stateOf(TableMode m)
{
    switch (m) {
    case TableMode::Inactive:
    case TableMode::InactiveDisabled: return StateInactive;
    case TableMode::Browse: return StateBrowse;
    case TableMode::Add:
    case TableMode::AddChanged: return StateAdd;
    case TableMode::Edit:
    case TableMode::EditChanged: return StateEdit;
    }
    return StateInactive;
}

// The event of a QVAction code; false for a code that names none.
bool eventOfAction(std::int16_t action, TableEvent& event);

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
    std::int16_t QVCurrentState() const override { return stateOf(mode_); }
    // The state in full (see TableMode).
    TableMode Mode() const { return mode_; }
    // A record being added or edited with a change not yet saved.
    bool holdsUnsavedWork() const override
    {
        return mode_ == TableMode::AddChanged || mode_ == TableMode::EditChanged;
    }
    // Whether the guard of a move holds now.
    bool guardHolds(TableGuard guard);
    // The window invariant (the current record inside the window, the window inside the record
    // set, the list enabled only with an open record set): the first broken rule, or "" when
    // all hold. Debug builds check it after every action and opening (on standard error).
    std::string invariantBroken();

    // Life cycle.
    void InitProperties() override;
    void ReadProperties(PropertyBag& bag) override;
    void WriteProperties(PropertyBag& bag) override;
    // The persisted properties, in the order they are saved.
    static const PropertySchema& Schema();
    const PropertySchema* propertySchema() const override { return &Schema(); }
    void Resize() override;
    void Show() override;
    bool focusSuccessor(Widget& lost, Widget*& next) override;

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
    // The row just built (BuildRow) is the current record's, from the record set as it holds
    // that record now: see browsedCurrent_.
    void noteBrowsedCurrent(qvkm::Recordset& rs);
    bool FillWindow(std::int32_t first, std::int32_t last);
    // Counts the times the list's rows were replaced (FillWindow, moveWindow), so that a move
    // that failed knows whether the rows it leaves still belong to the window it puts back.
    std::uint32_t windowFills_ = 0;
    // The find mark of the record shown when an opening began, kept while it may be retried.
    std::string retryFindmark_;
    // currentReadNow: the current record was read afresh a moment ago in this same step.
    void ShowPosition(std::int32_t& p, bool currentReadNow = false);
    bool moveWindow(std::int32_t start);
    bool readCurrentAfresh(qvkm::Recordset& rs);
    bool readsAfresh(qvkm::Recordset& rs);
    void SetupScroll();
    // After a move: the current record shown as stored (read again unless currentJustRead),
    // the columns, the bar and the event TableReposition.
    void Repositioned(bool currentJustRead = false);
    void CheckIntegrity();
    void onScrollChange();
    void onDataReposition();
    long recordCount() const;

    // The linked bar and the registered columns through their protocols, resolved when they
    // were linked; error 438 for a control that does not offer it.
    ControlBarLink& barLink() { return barLink_ ? *barLink_ : as<ControlBarLink>(*linkedControlBar_); }
    ColumnLink& columnLink(std::size_t i)
    {
        return columnLinks_[i] ? *columnLinks_[i] : as<ColumnLink>(*columns_[i]);
    }

    // Column passes, each bracketed by QVBackgroundProcess on the command bar.
    template <class F>
    void columnPass(F&& call);
    void InitColumns();
    void ClearColumns();
    void SaveColumns();
    void EnableColumns(std::int16_t mode);
    void RefreshColumns();

    // States and deletion.
    void showOnBar(BarShows shows);
    void closeAfterFailure();
    [[noreturn]] void failOpening(Error& e);
    [[noreturn]] void reportOpenFailure(const std::string& text, const std::string& code);
    void checkInvariant();
    void SetTableEnabled(bool flag);
    void actionSave();
    bool raiseValid(const char* event);
    void DetectDeleted();
    void CountDeleted();
    bool countedMarksHold();
    void countedAt(qvkm::Recordset& rs, const std::optional<WriteStamp>& before);
    void followOwnWrite(const std::optional<WriteStamp>& before);
    bool DeletionValid(int p);
    bool MarkRecord(int p);
    void iT_DeletionAction(std::int16_t action);
    bool FindByFindmark(const std::string& mark);
    bool currentMarked();
    std::int16_t eraseQuestion(); // QVActionValid(ActionErase)
    std::optional<KeyDigest> readMarkedSet();
    void eraseMarked();
    bool readsStoredQuery(qvkm::Database& db, const std::string& statement);
    KeyDigest throughRecords(bool remove); // the marked records read, or removed, one by one

    // Several users: the record as shown is the base of every write; a record deleted
    // elsewhere is shown as deleted; a busy database asks Retry/Cancel.
    bool currentGone();
    void showCurrentAsStored(bool justRead = false, bool justWritten = false);
    void noteRowAsStored(qvkm::Recordset& rs);
    void saveEdit(qvkm::Recordset& rs);
    void resolveConflict(qvkm::Recordset& rs, Error& e);
    std::string recordName();
    template <class F>
    void whileBusyRetry(F&& write);
    // Runs a move the person asked for (a key, a click, the scroll bar). When it fails, the
    // record set, the list's selection, the scroll bar and the columns are all put back on the
    // record shown before, so the form never shows one record and works on another; a lock
    // held by another user offers Retry and Cancel, any other failure is shown. True when the
    // move was made.
    template <class F>
    bool guardedMove(F&& move);
    // Asks whether to try again a step that met another user's lock: true for Retry. The box
    // says what Cancel does (`cancelDoes`, ending with a full stop).
    bool askRetryBusy(const char* cancelDoes);
    static constexpr const char* kCancelKeepsChange = "give up this change for now.";
    static constexpr const char* kCancelStays = "stay on the record shown.";
    // Puts the record set, the window, the selection and the scroll bar back on `position`
    // with the window at `start`, after a move that failed part way.
    void putBackPosition(std::int32_t position, std::int32_t start, std::uint32_t fills);
    // The move of a key in the list (onListKeyDown), selection and columns included; false for
    // a key that moves nothing.
    bool moveByKey(int keyCode, std::int32_t current, std::int32_t count);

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
    ControlBarLink* barLink_ = nullptr;   // the control behind linkedControlBar_, as a bar
    std::vector<Extender*> columns_;
    std::vector<ColumnLink*> columnLinks_; // the controls behind columns_, as columns (or null)
    int activeField_ = -1;
    bool boundsInitialised_ = false;
    TableMode mode_ = TableMode::Inactive;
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
    std::size_t rowReserve_ = 0;    // the longest list row built yet (BuildRow reserves it)
    bool rowFromColumns_ = false;   // the last BuildRow asked every column for its segment
    std::uint64_t rowEvents_ = 0;   // the form's event serial when the last BuildRow began
    // The current record's row was built a moment ago from the record set as it holds the
    // record now. The next RefreshColumns lets the columns show what they read for that row
    // (QVRefreshBrowsed) instead of reading every field again, provided the record set is
    // still at that record with no edit open and no event ran since the row was begun (so no
    // handler of the form can have changed anything). Any other build, move or read drops it.
    struct BrowsedCurrent {
        const qvkm::Recordset* set;
        long position;
        std::uint64_t events;
    };
    std::optional<BrowsedCurrent> browsedCurrent_;
    RecordVersion shown_;           // the current record as the person was shown it
    // The position whose list row was last built from shown_ (and that row's text), or -1: a
    // Done right after a Save shows them again without a read while nothing was written since.
    std::int32_t rowAsStoredAt_ = -1;
    std::string rowAsStoredText_;
    std::shared_ptr<Field> delField_;      // DEL of delSet_ (currentMarked)
    std::weak_ptr<qvkm::Recordset> delSet_;
    std::int32_t eraseAsked_ = -1;  // the count the Erase question named
    std::optional<KeyDigest> eraseAskedSet_; // the marked records it was asked about
    // While the record set marksSet_ gives this stamp, nobody has written to the database since
    // deletedCount_ was counted but this Table, whose marks and saves were followed
    // (followOwnWrite): the count then holds without counting again, and so does marksKeys_,
    // the keys of those records (when they were read with the count), which each mark follows.
    std::optional<WriteStamp> marksStamp_;
    std::weak_ptr<qvkm::Recordset> marksSet_;
    std::optional<KeyDigest> marksKeys_;
};

} // namespace qvkm
