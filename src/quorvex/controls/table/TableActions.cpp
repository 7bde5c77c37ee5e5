// The state machine: QVActionValid, QVAction along the transition list, saving, and the
// column notices.
#include "quorvex/controls/table/Table.h"

#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"
#include "quorvex/host/ComboBox.h"
#include "quorvex/host/Extender.h"
#include "quorvex/host/Form.h"
#include "quorvex/host/Host.h"
#include "quorvex/host/Keys.h"
#include "quorvex/host/PropertyBag.h"
#include "quorvex/host/PropertySchema.h"
#include "quorvex/controls/table/RecordSourceSql.h"
#include "quorvex/controls/table/TableInternal.h"

#include <algorithm>
#include <cmath>

namespace qvkm {

std::string Table::recordName()
{
    std::string name;
    const int row = list_.ListIndex();
    if (row >= 0 && row < list_.ListCount()) {
        for (char ch : list_.List(row))
            if (ch != ' ' || (!name.empty() && name.back() != ' '))
                name += ch;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (!name.empty() && name.front() == '*')
            name.erase(0, 1);
    }
    return name.empty() ? std::string("(current)") : "\"" + name + "\"";
}

void Table::SetTableEnabled(bool flag)
{
    list_.setEnabled(flag);
    extender().setEnabled(flag);
}

bool Table::raiseValid(const char* event)
{
    std::vector<Variant> args{Variant(true)};
    RaiseEvent(event, args);
    return okOf(args);
}

std::int16_t Table::QVActionValid(std::int16_t action)
{
    // A move whose guard does not hold is refused before the form is asked.
    if (TableEvent event{}; eventOfAction(action, event))
        if (const TableTransition* t = findTransition(mode_, event); t && !guardHolds(t->guard))
            return False16;
    switch (action) {
    case ActionQuit:
        return raiseValid("ValidClose") ? True16 : False16;
    case ActionDelete:
        return DeletionValid(8) ? True16 : False16;
    case ActionRecall:
        return DeletionValid(0) ? True16 : False16;
    case ActionErase:
        return eraseQuestion();
    case ActionDone:
        return raiseValid("ValidDone") ? True16 : False16;
    case ActionSave: {
        // Without a current column there is no column to ask; the form still decides.
        if (activeField_ >= 0 && activeField_ < static_cast<int>(columns_.size())) {
            Extender& column = *columns_[static_cast<std::size_t>(activeField_)];
            if (!columnLink(static_cast<std::size_t>(activeField_)).Valid().toBool()) {
                try {
                    column.SetFocus();
                } catch (const Error&) {
                    // A column that cannot take the focus still refuses the save.
                }
                return False16;
            }
        }
        return raiseValid("ValidSave") ? True16 : False16;
    }
    default:
        return True16;
    }
}

bool eventOfAction(std::int16_t action, TableEvent& event)
{
    switch (action) {
    case ActionAdd: event = TableEvent::Add; return true;
    case ActionEdit: event = TableEvent::Edit; return true;
    case ActionDelete: event = TableEvent::Delete; return true;
    case ActionRecall: event = TableEvent::Recall; return true;
    case ActionErase: event = TableEvent::Erase; return true;
    case ActionDone: event = TableEvent::Done; return true;
    case ActionSave: event = TableEvent::Save; return true;
    case ActionCancel: event = TableEvent::Cancel; return true;
    case ActionChanged: event = TableEvent::Changed; return true;
    case ActionDeactivate: event = TableEvent::Deactivate; return true;
    default: return false;
    }
}

namespace {
bool adding(TableMode m) { return m == TableMode::Add || m == TableMode::AddChanged; }
bool composing(TableMode m) { return stateOf(m) == StateAdd || stateOf(m) == StateEdit; }
bool inactive(TableMode m) { return m == TableMode::Inactive || m == TableMode::InactiveDisabled; }
} // namespace

bool Table::guardHolds(TableGuard guard)
{
    auto rs = data_.Recordset();
    const bool open = rs != nullptr;
    // Asked only by the guards that need it: it may read the record from the database, which a
    // Save must not depend on (a server that went away is told by the save itself, with the
    // typing kept).
    const auto hasRecord = [&] {
        return open && list_.ListCount() > 0 && !rs->Bof() && !rs->Eof() && !currentGone();
    };
    switch (guard) {
    case TableGuard::None: return true;
    case TableGuard::IsOpen: return open;
    case TableGuard::HasRecord: return hasRecord();
    case TableGuard::CanAdd: return open && (enabledActions_ & ActionAdd) != 0;
    case TableGuard::CanEdit: return (enabledActions_ & ActionEdit) != 0 && hasRecord();
    }
    return false;
}

void Table::showOnBar(BarShows shows)
{
    if (!linkedControlBar_ || inactive(mode_))
        return;
    auto& bar = barLink();
    switch (shows) {
    case BarShows::Unchanged: break;
    case BarShows::StateFlags: bar.QVSetButtons(StateFlags()); break;
    case BarShows::Done: bar.QVSetButtons(ActionDone); break;
    case BarShows::SaveCancel: bar.QVSetButtons(ActionChanged); break;
    }
}

// Every action follows the transition list: the listed move (or, for a pair not listed, the
// design error of the event with no move), its guard (a refused move changes nothing), the
// side effects of the move, the new mode, and what the bar shows.
void Table::QVAction(std::int16_t action)
{
    FlagScope quiet(trackReposition_, false);
    TableEvent event{};
    if (!eventOfAction(action, event)) {
        ShowDesignError(mode_ == TableMode::Browse ? "Design error. Subroutine 'iT_DeletionAction'"
                                                   : "Design error 8. Subroutine 'QVAction'");
        return;
    }
    const TableTransition* t = findTransition(mode_, event);
    const int error = t ? t->designError : designErrorOf(event);
    if (error > 0)
        ShowDesignError("Design error " + std::to_string(error) + ". Subroutine 'QVAction'");
    if (t && !guardHolds(t->guard))
        return;
    const TableMode from = mode_;
    const TableMode to = t ? t->to : mode_;
    switch (event) {
    case TableEvent::Add:
    case TableEvent::Edit:
        if (from == TableMode::Browse) {
            // The form's handler sees the new state.
            mode_ = to;
            RaiseEvent(event == TableEvent::Add ? "ControlBarAdd" : "ControlBarEdit");
        } else if (inactive(from)) {
            SetTableEnabled(false);
        }
        mode_ = to;
        EnableColumns(QVCurrentState());
        break;
    case TableEvent::Done:
        if (inactive(from)) {
            SetTableEnabled(true);
            mode_ = to;
        } else if (composing(from)) {
            // A change still pending (a design error) is dropped with the mode: the list must
            // not stay disabled in browse mode.
            checkFieldValid_ = false;
            SetTableEnabled(true);
            mode_ = to;
            list_.setForeColor(colorActive_);
            list_.setSelectionMuted(false);
            Repositioned();
        }
        EnableColumns(StateBrowse);
        activeField_ = -1;
        break;
    case TableEvent::Save:
        if (!composing(from)) {
            checkFieldValid_ = false;
            break;
        }
        try {
            actionSave();
        } catch (...) {
            // The change stays pending (the list was disabled again).
            mode_ = adding(from) ? TableMode::AddChanged : TableMode::EditChanged;
            throw;
        }
        mode_ = to;
        break;
    case TableEvent::Cancel:
        checkFieldValid_ = false;
        if (composing(from)) {
            SetTableEnabled(true);
            mode_ = to;
            if (adding(from)) {
                FlagScope noClicks(clickTracking_, false);
                // Record 0 too: its row was unselected by the change like any other.
                if (currentPosition_ >= 0 && currentPosition_ - windowStart_ < list_.ListCount())
                    list_.setListIndex(currentPosition_ - windowStart_);
            }
            RefreshColumns();
        }
        break;
    case TableEvent::Changed:
        checkFieldValid_ = true;
        if (composing(from)) {
            if (adding(from) && list_.Enabled()) {
                FlagScope noClicks(clickTracking_, false);
                list_.setListIndex(-1);
            }
            SetTableEnabled(false);
            mode_ = to;
        }
        break;
    case TableEvent::Deactivate:
        // Only a browsing Table gives the bar away; one that adds or edits keeps its mode.
        if (!composing(from)) {
            RaiseEvent("TableDeactivated");
            mode_ = to;
            list_.setForeColor(colorInactive_);
            list_.setSelectionMuted(true);
        }
        break;
    case TableEvent::Delete:
    case TableEvent::Recall:
    case TableEvent::Erase:
        if (from == TableMode::Browse)
            iT_DeletionAction(action);
        break;
    case TableEvent::Activate:
        break;
    }
    if (t)
        showOnBar(t->bar);
    checkInvariant();
}

void Table::actionSave()
{
    SetTableEnabled(true);
    auto& rs = data_.requireRecordset();
    // The count of marked records known without counting (countedMarksHold) outlives the save
    // when the save left the marks as they were.
    const auto markedNow = [&]() -> std::optional<bool> {
        try {
            return delFieldPresent_ && currentMarked();
        } catch (const Error&) {
            return std::nullopt;
        }
    };
    const bool follow = marksStamp_.has_value();
    const auto before = follow ? rs.writeStamp(false) : std::nullopt;
    const std::optional<bool> markedBefore = follow && stateOf(mode_) == StateEdit ? markedNow() : false;
    const auto followSave = [&] {
        if (!follow)
            return;
        const auto markedAfter = markedNow();
        if (markedBefore && markedAfter && *markedBefore == *markedAfter)
            followOwnWrite(before);
        else
            marksStamp_.reset();
    };
    try {
        if (stateOf(mode_) == StateEdit) {
            saveEdit(rs);
            showCurrentAsStored(false, true); // its row too, when the selection is on it
            followSave();
            const int row = list_.ListIndex();
            if (row >= 0 && (windowStart_ + row != currentPosition_ || row >= list_.ListCount() || rs.Bof() || rs.Eof() ||
                             rs.EditMode() != dbEditNone))
                list_.setList(row, BuildRow());
            RefreshColumns();
        } else {
            whileBusyRetry([&] {
                rs.AddNew();
                SaveColumns();
                rs.Update();
            });
            rs.MoveLast();
            followSave();
            currentPosition_ = static_cast<std::int32_t>(rs.RecordCount() - 1);
            SetupScroll(); // reads the new record back and builds its row
            RefreshColumns();
            noteRowAsStored(rs);
        }
    } catch (Error& e) {
        // Nothing half-written stays in the record buffer; the user's input stays in the
        // columns and the change stays pending, so Save can be tried again or cancelled.
        SetTableEnabled(false);
        if (e.number() == err::WriteConflict && rs.EditMode() == dbEditInProgress) {
            resolveConflict(rs, e);
            throw;
        }
        if (rs.EditMode() != 0)
            rs.CancelUpdate();
        if (!e.reported() && IsConnectionLost(e)) {
            ShowConnectionLost(ControlTitle(extender()), true);
        } else if (!e.reported()) {
            MessageBoxRequest box;
            // A record another user removed is named in the Table's own words: each engine
            // words it differently, and the person should read the same box on either.
            box.text = e.number() == err::RecordDeleted && stateOf(mode_) == StateEdit
                           ? "The record " + recordName() + " was deleted by another user; your changes were not saved."
                           : e.description();
            box.style = mb::OKOnly | mb::Critical;
            box.title = ControlTitle(extender());
            Host::current().messageBox(box);
        }
        e.markReported();
        throw;
    }
    checkFieldValid_ = false;
}

// The write is checked against the record as the person was shown it, not against a read made
// now: a change another user saved in between is never overwritten.
void Table::saveEdit(qvkm::Recordset& rs)
{
    whileBusyRetry([&] {
        if (shown_.empty() || rs.RecordGone() || shown_.key != rs.VersionKey())
            shown_ = rs.Version();
        rs.Edit(shown_);
        SaveColumns();
        rs.Update();
    });
}

// Another user saved the record since it was shown. One box names the record and the fields
// they changed, with what they stored in the fields the person changed too. OK shows the record
// as stored now with the person's typing put back into the fields they changed; the next Save
// is checked against that. Cancel leaves the typing as it is. Either way nothing is written now
// and the change stays pending.
void Table::resolveConflict(qvkm::Recordset& rs, Error& e)
{
    std::vector<std::pair<int, Variant>> typed;
    for (int i : rs.TouchedFields())
        typed.emplace_back(i, rs.Fields(i)->Value());
    rs.CancelUpdate();
    const auto goneBox = [&] {
        MessageBoxRequest box;
        box.text = "The record " + recordName() + " was deleted by another user; your changes were not saved.";
        box.style = mb::OKOnly | mb::Exclamation;
        box.title = ControlTitle(extender());
        Host::current().messageBox(box);
        e.markReported();
    };
    std::vector<std::string> changed;
    try {
        changed = rs.ChangedFields(shown_);
    } catch (Error&) {
        goneBox();
        return;
    }
    // The record as stored now: what the other user wrote is shown in the box, and after OK in
    // the columns. The base of the next Save stays the record as shown until the person says OK.
    rs.Resync();
    if (rs.RecordGone()) {
        goneBox();
        return;
    }
    std::string fields;
    for (const auto& f : changed)
        fields += (fields.empty() ? "" : ", ") + f;
    std::string yours, theirs;
    for (const auto& [i, v] : typed) {
        const auto& f = rs.Fields(i);
        yours += (yours.empty() ? "" : ", ") + f->Name();
        if (std::find(changed.begin(), changed.end(), f->Name()) != changed.end()) {
            const Variant now = f->Value();
            theirs += "\n" + f->Name() + ": " + (now.isNull() ? std::string("(empty)") : "\"" + now.toString() + "\"");
        }
    }
    MessageBoxRequest box;
    box.text = "Another user changed the record " + recordName() + " since you read it (" +
               (fields.empty() ? std::string("its fields") : fields) + "). Your changes were not saved." +
               (theirs.empty() ? std::string() : "\n\nThey stored, in fields you changed too:" + theirs) +
               "\n\nOK: show the record as it is now, with your changes" +
               (yours.empty() ? std::string() : " to " + yours) +
               " put back, to check and save again.\nCancel: go back to your changes as they are.";
    box.style = mb::OKCancel | mb::Exclamation;
    box.title = ControlTitle(extender());
    const int answer = Host::current().messageBox(box);
    e.markReported();
    if (answer != mb::OK)
        return;
    shown_ = rs.Version();
    const int row = list_.ListIndex();
    if (row >= 0 && windowStart_ + row == currentPosition_)
        list_.setList(row, BuildRow());
    // First the stored record, the base every column's change is told against; then the
    // person's typing over it, as changes of theirs that the next Save writes.
    columnPass([](ColumnLink& c) { c.QVRefresh(); });
    rs.Edit(shown_);
    try {
        for (const auto& [i, v] : typed)
            rs.Fields(i)->setValue(v);
        columnPass([](ColumnLink& c) { c.QVRefreshPending(); });
    } catch (...) {
        rs.CancelUpdate();
        throw;
    }
    rs.CancelUpdate();
}

void Table::QVFieldChanged()
{
    if (!linkedControlBar_)
        return;
    auto& bar = barLink();
    if (bar.QVIsBackgroundProcess())
        return;
    QVAction(ActionChanged);
    bar.QVSetButtons(ActionChanged);
    try {
        if (activeField_ >= 0 && activeField_ < static_cast<int>(columns_.size()))
            columns_[static_cast<std::size_t>(activeField_)]->SetFocus();
    } catch (const Error&) {
        // Disabling the Table may have moved the focus; the column keeps what it has.
    }
}

void Table::QVSetActiveField(Extender& column)
{
    const auto it = std::find(columns_.begin(), columns_.end(), &column);
    const int i = it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
    if (i == activeField_)
        return;
    if (activeField_ == -1 || columnLink(static_cast<std::size_t>(activeField_)).Valid().toBool())
        activeField_ = i;
    else
        columns_[static_cast<std::size_t>(activeField_)]->SetFocus();
}

} // namespace qvkm
