#pragma once
// The link protocol between the controls: type tags, the shared state and action codes, and the
// hidden members each kind of control offers to the others. Controls reach one another only
// through the extenders the form gives them; `as<I>(extender)` is the call "by member name":
// it fails with error 438 when the control behind the extender does not offer the interface.
#include "quorvex/base/Error.h"
#include "quorvex/base/Variant.h"
#include "quorvex/host/Control.h"
#include "quorvex/host/Extender.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qvkm {

class ParentControls;
class ComboBox;
class Recordset;
class Database;

// States of a Table (QVCurrentState).
enum TableState : std::int16_t {
    StateInactive = 0,
    StateBrowse = 1,
    StateAdd = 2,
    StateEdit = 3,
};

// Action codes of QVAction / QVActionValid; the one-bit codes are also the command bar's
// button bits.
enum TableAction : std::int16_t {
    ActionQuit = 0,
    ActionAdd = 1,
    ActionEdit = 2,
    ActionDelete = 4,
    ActionRecall = 8,
    ActionErase = 16,
    ActionDone = 32,
    ActionSave = 64,
    ActionCancel = 128,
    ActionChanged = 192,
    ActionDeactivate = 512,
};

inline constexpr std::int16_t True16 = -1;
inline constexpr std::int16_t False16 = 0;

namespace tag {
inline constexpr const char* Table = "QVKM_Table";
inline constexpr const char* ControlBar = "QVKM_ControlBar";
inline constexpr const char* ColumnEdit = "QVKM_ColumnEdit";
inline constexpr const char* ColumnNoEdit = "QVKM_ColumnNoEdit";
inline constexpr const char* ColumnAutoID = "QVKM_ColumnAutoID";
inline constexpr const char* ColumnSelect = "QVKM_ColumnSelect";
inline constexpr const char* ColumnCode = "QVKM_ColumnCode";
} // namespace tag

// Members every control of the library offers.
class QvControl {
public:
    virtual ~QvControl() = default;
    virtual std::string QVCntType() const = 0;
    virtual ParentControls& QVControls() const = 0;
    virtual void InitBounds() = 0;
};

// Hidden members of the Table that the command bar and the columns call, and the public
// members the columns read.
class TableLink : public virtual QvControl {
public:
    virtual void QVRegField(Extender& column) = 0;
    virtual void QVActivate() = 0;
    // True (-1) to proceed, False (0) to refuse; for ActionErase the number of marked records.
    virtual std::int16_t QVActionValid(std::int16_t action) = 0;
    virtual void QVAction(std::int16_t action) = 0;
    // Adds the order mnemonics to the combo box; returns the current OrderIndex.
    virtual std::int16_t QVGetOrders(ComboBox& combo) = 0;
    virtual void QVSetOrder(std::int16_t orderIndex) = 0;
    virtual void QVFieldChanged() = 0;
    virtual void QVSetActiveField(Extender& column) = 0;
    virtual bool QVCheckFieldValid() const = 0;
    virtual void setQVCheckFieldValid(bool value) = 0;
    virtual std::int16_t QVCurrentState() const = 0;

    // The data source, as the columns use it: the record set (empty before the first Refresh)
    // and the connection settings for their own second connections.
    virtual std::shared_ptr<qvkm::Recordset> Recordset() const = 0;
    virtual std::shared_ptr<qvkm::Database> Database() const = 0;
    virtual const std::string& DatabaseName() const = 0;
    virtual const std::string& Connect() const = 0;
    virtual const std::string& RecordSource() const = 0;
};

// Hidden members of the ControlBar that the Tables call.
class ControlBarLink : public virtual QvControl {
public:
    virtual void QVRegTable(Extender& table) = 0;
    virtual void QVTableActivated(Extender& table, std::int16_t actions) = 0;
    virtual void QVTableReposition(Extender& table, std::int16_t actions) = 0;
    // Shows exactly the buttons whose bits are set.
    virtual void QVSetButtons(std::int16_t stateFlags) = 0;
    virtual void QVBackgroundProcess(bool flag) = 0;
    virtual bool QVIsBackgroundProcess() const = 0;
};

// Hidden members of every column that its Table calls.
class ColumnLink : public virtual QvControl {
public:
    // Binds to DataField of the Table's record set (after the record source was opened).
    virtual void QVInit() = 0;
    // Shows the current record's value (only when bound).
    virtual void QVRefresh() = 0;
    // QVRefresh, with the Table's word that the column's last QVBrowseString was made from the
    // current record as the record set holds it now (the Table built the current row a moment
    // ago, and neither it nor any handler of the form touched the record set since): a column
    // may show the value it read then instead of reading the field again.
    virtual void QVRefreshBrowsed() { QVRefresh(); }
    // Shows the record buffer's value as a change of the person's: what the column showed for
    // the record (its last QVRefresh or QVClear) stays the base its change is told against, so
    // a later QVSave writes it. The Table uses it to put the person's typing back over a record
    // read again after a conflict.
    virtual void QVRefreshPending() { QVRefresh(); }
    // Puts the shown value into the record buffer when the person (or the form's code through
    // DataValue) changed it since the record was shown; a value nobody changed is left as the
    // record holds it, exactly as stored. A value the field refuses raises its error, naming
    // the field, and the caller writes nothing (only when bound).
    virtual void QVSave() = 0;
    // Shows nothing.
    virtual void QVClear() = 0;
    // Follows the Table's state (TableState).
    virtual void QVEnable(std::int16_t mode) = 0;
    // The column's segment of the browse row of the current record.
    virtual std::string QVBrowseString() = 0;
    // Asks the form whether the value is acceptable (event Validate); holds a Boolean.
    virtual Variant Valid() = 0;
};

// The control behind an extender as interface I; error 438 when it does not offer it.
template <class I>
I& as(Extender& e)
{
    if (auto* p = dynamic_cast<I*>(&e.object()))
        return *p;
    raise(err::MemberNotSupported);
}

// QVCntType of any control, "" for a control that has none.
std::string cntTypeOf(Extender& e);

// InitBounds on every control of the collection, in its order. Error 438 (a control of another
// kind) is skipped; any other error ends the loop and reaches the caller.
void BroadcastInitBounds(ParentControls& controls);
// BroadcastInitBounds, swallowing a failure when a fatal configuration error has already been
// reported in this application instance.
void StartUpLinks(ParentControls& controls);

} // namespace qvkm
