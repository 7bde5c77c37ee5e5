// The browse window: opening the record source, the window of rows the list shows, paging
// by keys, clicks and the scroll bar, following the data source, and the passes over the columns.
#include "quorvex/controls/table/Table.h"

#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/odbc/ConnectString.h"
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
#include <cstdio>
#include <cstdlib>
#include <cmath>

namespace qvkm {

long Table::recordCount() const
{
    return data_.requireRecordset().RecordCount();
}

void Table::Refresh()
{
    refreshDone_ = true;
    if (!extender().Enabled())
        return;
    if (!boundsInitialised_)
        BroadcastInitBounds(QVControls());
    if (!linkedControlBar_)
        return;
    if (QVCurrentState() == StateAdd || QVCurrentState() == StateEdit)
        RaiseConfigurationError("Method 'Refresh' cannot be used in ADD or EDIT mode", "REFRESH_CANNOT_BE_USED");
    list_.setEnabled(true);
    // Until the person or the bar activates it, the selection of a Table the bar does not act
    // on is drawn muted.
    list_.setSelectionMuted(QVCurrentState() == StateInactive);
    Host& host = Host::current();
    const int pointer = host.mousePointer();
    host.setMousePointer(pointer::Hourglass);
    checkFieldValid_ = false;
    activeField_ = -1;
    enabledActions_ = static_cast<std::int16_t>((enableAdd_ ? ActionAdd : 0) | (enableEdit_ ? ActionEdit : 0) |
                                                (enableDel_ ? ActionDelete : 0) |
                                                (enableRecall_ ? ActionRecall : 0) |
                                                (enableErase_ ? ActionErase : 0));
    for (;;) {
        try {
            data_.setRecordSource(ComposeSql());
            Reload();
            // A database or record source that cannot be written offers no command that writes.
            auto db = data_.Database();
            auto rs = data_.Recordset();
            if ((db && !db->Updatable()) || (rs && !rs->Updatable()))
                enabledActions_ = 0;
            Repositioned();
        } catch (Error& e) {
            host.setMousePointer(pointer);
            // Another user's lock: the person may wait for it to go; otherwise the Table closes
            // visibly, as after any failed opening.
            if (e.number() == err::DataLocked && askRetryBusy("leave the list closed for now.")) {
                // retryFindmark_ keeps the record to open on.
                host.setMousePointer(pointer::Hourglass);
                continue;
            }
            retryFindmark_.clear();
            if (e.number() == err::DataLocked)
                e.markReported();
            failOpening(e);
        }
        retryFindmark_.clear();
        break;
    }
    host.setMousePointer(pointer);
    refreshDone_ = true;
    checkInvariant();
}

void Table::Resize()
{
    // Nothing to lay out before the control is placed: whether the design-time rows are shown
    // depends on the form.
    if (inLayout_ || !attached())
        return;
    LayoutList();
    // Before the record source is open there is no window to set up.
    if (userMode() && boundsInitialised_ && data_.Recordset())
        SetupScroll();
}

void Table::LayoutList()
{
    const bool design = !userMode();
    if (design)
        list_.Clear();
    list_.Move(0, 0, Width(), 0);
    const int h = list_.Height();
    windowSize_ = 1;
    if (design)
        list_.AddItem("");
    {
        // The list is hidden while it grows; a focused list keeps the focus meanwhile, so that the
        // focus never leaves for another Table (which would take the bar over).
        Form::FocusHold hold(form(), list_);
        list_.setVisible(false);
        // A list that does not grow (no row height) would never fill the control.
        while (h > 0 && Height() > list_.Height()) {
            list_.setHeight(list_.Height() + h);
            if (design)
                list_.AddItem("String " + Variant(windowSize_ + 1).toStr());
            ++windowSize_;
        }
        if (design)
            list_.setList(0, "String  1 of " + Variant(static_cast<int>(windowSize_)).toStr() + " visible");
        list_.setVisible(true);
    }
    {
        FlagScope layout(inLayout_, true);
        setHeight(list_.Height());
    }
    const int w = Host::current().scrollBarWidthPixels() * Host::current().twipsPerPixelX();
    scroll_.Move(Width() - w, 0, w, Height());
}

void Table::Reload()
{
    LayoutList();
    Requery();
    trackReposition_ = true;
    SetupScroll();
    retryFindmark_.clear();
}

void Table::Requery()
{
    // The record to find again: the current one, or the one a failed opening had (a Retry after
    // another user's lock opens where the person was).
    std::string mark = std::exchange(retryFindmark_, std::string());
    if (auto rs = data_.Recordset())
        mark = RecordSourceSql::GetFindmark(*rs);
    retryFindmark_ = mark;
    // The data source is not listened to while it opens; it is once the record set is open
    // and placed (not after a failure: nothing is open to follow then).
    FlagScope quiet(trackReposition_, false);
    data_.Refresh();
    InitColumns();
    DetectDeleted();
    if (recordCount() > 0) {
        if (mark.empty() || !FindByFindmark(mark)) {
            data_.requireRecordset().MoveLast();
            currentPosition_ = static_cast<std::int32_t>(recordCount() - 1);
        }
    }
}

void Table::MoveTo(std::int32_t p)
{
    browsedCurrent_.reset();
    FlagScope quiet(trackReposition_, false);
    data_.requireRecordset().Move(p - currentPosition_);
    currentPosition_ = p;
}

void Table::SetScrollPosition(std::int32_t p)
{
    {
        FlagScope quiet(scrollTracking_, false);
        // An empty record source has position -1; the bar (hidden then) keeps to its range.
        const int v = roundHalfEven(p / static_cast<double>(scrollRatio_));
        scroll_.setValue(std::clamp(v, scroll_.Min(), scroll_.Max()));
    }
    scrollTracking_ = true;
}

void Table::MoveAndScroll(std::int32_t p)
{
    MoveTo(p);
    SetScrollPosition(p);
}

std::string Table::BuildRow()
{
    browsedCurrent_.reset();
    rowFromColumns_ = false;
    rowEvents_ = attached() ? form().eventSerial() : 0;
    std::string row;
    // A row deleted by another user keeps its place until the next Refresh, so positions,
    // the window and the selection stay as they are.
    if (currentGone())
        return " #Deleted";
    row.reserve(rowReserve_);
    try {
        if (delFieldPresent_)
            row = currentMarked() ? "*" : " ";
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            row += columnLink(i).QVBrowseString();
            row += ' ';
        }
    } catch (Error& e) {
        if (e.number() != err::ItemNotFound) {
            throw;
        }
        // No DEL field (or another missing item): no marks from now on.
        delFieldPresent_ = false;
        row.clear();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            row += columnLink(i).QVBrowseString();
            row += ' ';
        }
    }
    rowFromColumns_ = true;
    rowReserve_ = std::max(rowReserve_, row.size());
    return row;
}

void Table::noteBrowsedCurrent(qvkm::Recordset& rs)
{
    if (rowFromColumns_ && attached())
        browsedCurrent_ = BrowsedCurrent{&rs, rs.AbsolutePosition(), rowEvents_};
}

bool Table::currentGone()
{
    auto rs = data_.Recordset();
    return rs && !rs->Bof() && !rs->Eof() && rs->RecordGone();
}

// The current record is read again (another user may have changed it since its row was read),
// its row and the columns show it as stored, and that is what a later write is checked against.
// justRead: the record was read afresh a moment ago in this same move and its row built from
// that read (moveWindow), so neither is done twice.
void Table::showCurrentAsStored(bool justRead, bool justWritten)
{
    const std::int32_t storedAt = rowAsStoredAt_;
    rowAsStoredAt_ = -1;
    const RecordVersion before = std::move(shown_);
    shown_ = RecordVersion{};
    auto rs = data_.Recordset();
    if (!rs || rs->Bof() || rs->Eof() || rs->EditMode() != dbEditNone)
        return;
    const int row = list_.ListIndex();
    const bool rowIsCurrent = row >= 0 && row < list_.ListCount() && windowStart_ + row == currentPosition_;
    // The record was read and its row built as stored a moment ago (a Save, then Done) and
    // nothing was written to the database since, by anyone: both are still as stored.
    if (!justRead && storedAt == currentPosition_ && !before.empty() && rs->StoredAsRead()) {
        RecordVersion now = rs->Version();
        if (now.key == before.key && now.values == before.values &&
            (!rowIsCurrent || list_.List(row) == rowAsStoredText_)) {
            shown_ = std::move(now);
            rowAsStoredAt_ = storedAt;
            return;
        }
    }
    // Right after the Table's own write, the record set may know the row it stored (nothing the
    // database changes on storing it): that is the record as stored, without reading it back.
    if (!justRead && !(justWritten && rs->HoldsOwnWrite())) {
        browsedCurrent_.reset();
        try {
            rs->Resync();
        } catch (...) {
            // Nothing new was read: the record shown stays the base of a later write.
            shown_ = before;
            rowAsStoredAt_ = storedAt;
            throw;
        }
    }
    if (!rs->RecordGone())
        shown_ = rs->Version();
    if (justRead)
        return;
    if (rowIsCurrent) {
        std::string text = BuildRow();
        noteBrowsedCurrent(*rs);
        if (text != list_.List(row))
            list_.setList(row, text);
        if (!shown_.empty()) {
            rowAsStoredAt_ = currentPosition_;
            rowAsStoredText_ = std::move(text);
        }
    }
}

// The current record was read and its row built just now (a new record saved and shown at the
// end of the list): that is what the person is shown as stored.
void Table::noteRowAsStored(qvkm::Recordset& rs)
{
    rowAsStoredAt_ = -1;
    const int row = list_.ListIndex();
    if (row < 0 || row >= list_.ListCount() || windowStart_ + row != currentPosition_ || rs.Bof() || rs.Eof() ||
        rs.EditMode() != dbEditNone || rs.RecordGone())
        return;
    shown_ = rs.Version();
    rowAsStoredAt_ = currentPosition_;
    rowAsStoredText_ = list_.List(row);
}

// Reads the rows [first, last] afresh into the list. True when the current record is among
// them (read now, in this same step: the caller need not read it again).
bool Table::FillWindow(std::int32_t first, std::int32_t last)
{
    auto& rs = data_.requireRecordset();
    if (rs.RecordCount() == 0) {
        list_.Clear();
        ++windowFills_;
        return false;
    }
    const Variant bookmark = rs.Bookmark();
    const std::int32_t position = currentPosition_;
    bool currentRead = false;
    // Every row is read before the list changes: a read that fails (another user's lock)
    // leaves the list showing what it showed.
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(std::max(0, last - first + 1)));
    {
        FlagScope quiet(trackReposition_, false);
        try {
            MoveTo(first);
            rs.readAhead(last - first + 1); // the rows shown are read in one go, and no more
            // No move past the last row: it would drop the page the rows were read in.
            for (std::int32_t p = first; p <= last && !rs.Eof(); ++p) {
                rows.push_back(BuildRow());
                currentRead = currentRead || p == position;
                if (p < last)
                    rs.MoveNext();
            }
        } catch (...) {
            rs.setBookmark(bookmark);
            currentPosition_ = position;
            throw;
        }
        rs.setBookmark(bookmark);
        currentPosition_ = position;
    }
    list_.Clear();
    ++windowFills_;
    for (std::string& row : rows)
        list_.AddItem(std::move(row));
    CheckIntegrity();
    return currentRead;
}

void Table::ShowPosition(std::int32_t& p, bool currentReadNow)
{
    {
        FlagScope quiet(clickTracking_, false);
        const std::int32_t count = static_cast<std::int32_t>(recordCount());
        bool currentJustRead = currentReadNow;
        if (p > count - 1) {
            p = count - 1;
            currentJustRead = false;
        }
        if (p >= windowStart_ + windowSize_) {
            currentJustRead = moveWindow(p - windowSize_ + 1);
            list_.setListIndex(windowSize_ - 1);
        } else if (p < windowStart_) {
            currentJustRead = moveWindow(p);
            if (p >= 0)
                list_.setListIndex(0);
        } else {
            list_.setListIndex(p - windowStart_);
        }
        Repositioned(currentJustRead);
    }
    clickTracking_ = true;
}

// Moves the window to begin at `start`. A move by fewer rows than the window shows keeps the
// rows still in view as they are and reads only the rows that enter (a Down on the last row
// reads one); a longer move reads the window afresh. The rows kept show what they showed, as
// rows do while the selection moves inside the window; the current record is always read
// afresh. True when the current record was read afresh here (the caller need not read it
// again).
bool Table::moveWindow(std::int32_t start)
{
    const std::int32_t shift = start - windowStart_;
    const int shown = list_.ListCount();
    auto& rs = data_.requireRecordset();
    if (shift == 0 || start < 0 || shown != windowSize_ || std::abs(shift) >= shown ||
        start + windowSize_ > rs.RecordCount()) {
        windowStart_ = start;
        return FillWindow(windowStart_, windowStart_ + windowSize_ - 1) && readsAfresh(rs);
    }
    const std::int32_t n = std::abs(shift);
    const std::int32_t firstNew = shift > 0 ? windowStart_ + shown : start;
    std::vector<std::string> entering(static_cast<std::size_t>(n));
    int currentSlot = -1;
    {
        // The rows other than the current one are read by moving to them and back.
        FlagScope quiet(trackReposition_, false);
        const std::int32_t position = currentPosition_;
        bool away = false;
        Variant bookmark;
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t q = firstNew + i;
            if (q == position) {
                currentSlot = i;
                continue;
            }
            if (!away) {
                bookmark = rs.Bookmark();
                away = true;
            }
            MoveTo(q);
            entering[static_cast<std::size_t>(i)] = BuildRow();
        }
        if (away) {
            rs.setBookmark(bookmark);
            currentPosition_ = position;
        }
    }
    bool currentJustRead = false;
    if (currentSlot >= 0) {
        currentJustRead = readCurrentAfresh(rs);
        entering[static_cast<std::size_t>(currentSlot)] = BuildRow();
        noteBrowsedCurrent(rs);
    }
    if (shift > 0) {
        for (std::int32_t i = 0; i < n; ++i)
            list_.RemoveItem(0);
        for (std::string& row : entering)
            list_.AddItem(std::move(row));
    } else {
        for (std::int32_t i = 0; i < n; ++i)
            list_.RemoveItem(list_.ListCount() - 1);
        for (std::int32_t i = 0; i < n; ++i)
            list_.AddItem(std::move(entering[static_cast<std::size_t>(i)]), i);
    }
    ++windowFills_;
    // The selection is put on the current row by the caller (ShowPosition).
    windowStart_ = start;
    return currentJustRead;
}

// Reads the current record again from the database where Repositioned would (not while adding
// or editing): true when it did.
bool Table::readCurrentAfresh(qvkm::Recordset& rs)
{
    if (!readsAfresh(rs))
        return false;
    browsedCurrent_.reset();
    rs.Resync();
    return true;
}

// Whether a move reads the current record as stored now (not while adding or editing).
bool Table::readsAfresh(qvkm::Recordset& rs)
{
    return QVCurrentState() != StateAdd && !rs.Bof() && !rs.Eof() && rs.EditMode() == dbEditNone;
}

void Table::SetupScroll()
{
    {
        FlagScope quiet(scrollTracking_, false);
        const long count = recordCount();
        scroll_.setVisible(count > windowSize_);
        const long max = std::min<long>(count - 1, 32767);
        scroll_.setMax(static_cast<int>(std::max<long>(max, 0)));
        scrollRatio_ = max <= 0 ? 1.0f : static_cast<float>(static_cast<double>(count - 1) / static_cast<double>(max));
        // A one-row list gives a large change of 0, which the bar does not take: 1 then.
        scroll_.setLargeChange(std::max(1, roundHalfEven(windowSize_ / static_cast<double>(scrollRatio_) - 1)));
        if (windowStart_ + windowSize_ > count)
            windowStart_ = static_cast<std::int32_t>(count - windowSize_);
        if (windowStart_ < 0)
            windowStart_ = 0;
        bool currentRead = false;
        if (windowStart_ <= currentPosition_ && currentPosition_ <= windowStart_ + windowSize_ - 1)
            currentRead = FillWindow(windowStart_, windowStart_ + windowSize_ - 1);
        ShowPosition(currentPosition_, currentRead && readsAfresh(data_.requireRecordset()));
    }
    SetScrollPosition(currentPosition_);
}

void Table::onScrollChange()
{
    if (!scrollTracking_)
        return;
    // The scroll bar (or the wheel over the list) moves the record the bar acts on: it makes its
    // Table the active one first, as a click does. A Table that cannot become active (another
    // Table adds or edits) keeps its record.
    if (QVCurrentState() == StateInactive) {
        try {
            QVActivate();
        } catch (const Error& e) {
            ShowHandlerError(e, extender(), "");
        }
        if (QVCurrentState() == StateInactive) {
            SetScrollPosition(currentPosition_);
            return;
        }
    }
    std::int32_t p = roundHalfEven(scroll_.Value() * static_cast<double>(scrollRatio_));
    guardedMove([&] {
        MoveTo(p);
        ShowPosition(p);
    });
    CheckIntegrity();
}

void Table::onDataReposition()
{
    if (!trackReposition_)
        return;
    auto rs = data_.Recordset();
    if (!rs)
        return;
    const long pos = rs->AbsolutePosition();
    if (pos == -1) {
        // No current record (moved past an end): go back to the one shown.
        FlagScope quiet(trackReposition_, false);
        if (currentPosition_ >= 0 && currentPosition_ < rs->RecordCount())
            rs->setAbsolutePosition(currentPosition_);
        return;
    }
    currentPosition_ = static_cast<std::int32_t>(pos);
    ShowPosition(currentPosition_);
    SetScrollPosition(currentPosition_);
}

void Table::Repositioned(bool currentJustRead)
{
    if (QVCurrentState() != StateAdd)
        showCurrentAsStored(currentJustRead);
    RefreshColumns();
    if (QVCurrentState() == StateBrowse && linkedControlBar_)
        barLink().QVTableReposition(extender(), StateFlags());
    try {
        RaiseEvent("TableReposition");
    } catch (const Error&) {
        // The form's handler failed; the Table goes on.
    }
}

void Table::CheckIntegrity()
{
    const int row = list_.ListIndex();
    if (currentPosition_ != windowStart_ + row && row > 0)
        ShowPlainMessage("Integrity Error: RecNo " + Variant(currentPosition_).toStr() + " Offset " +
                         Variant(windowStart_).toStr() + " Index " + std::to_string(row));
    if (currentPosition_ < 0)
        ShowPlainMessage("Negative RecNo " + std::to_string(currentPosition_));
    if (row >= windowSize_)
        ShowPlainMessage("Too Long List: ListSize " + Variant(static_cast<int>(windowSize_)).toStr() +
                         " but index " + Variant(row).toStr());
}

void Table::InitColumns()
{
    columnPass([](ColumnLink& c) { c.QVInit(); });
}

void Table::ClearColumns()
{
    browsedCurrent_.reset();
    columnPass([](ColumnLink& c) { c.QVClear(); });
}

void Table::SaveColumns()
{
    // Every changed value is converted before anything is written, and one refusal keeps the
    // whole record from being written: the person reads every refused field in one box.
    std::vector<Error> refused;
    columnPass([&](ColumnLink& c) {
        try {
            c.QVSave();
        } catch (const Error& e) {
            refused.push_back(e);
        }
    });
    if (refused.empty())
        return;
    if (refused.size() == 1)
        throw refused.front();
    std::string text = "The record was not saved; these values cannot be stored:";
    for (const Error& e : refused)
        text += "\n" + e.description();
    throw Error(refused.front().number(), text);
}

void Table::EnableColumns(std::int16_t mode)
{
    columnPass([mode](ColumnLink& c) { c.QVEnable(mode); });
}

void Table::RefreshColumns()
{
    auto rs = data_.Recordset();
    const std::optional<BrowsedCurrent> browsed = std::exchange(browsedCurrent_, std::nullopt);
    // The current row was built from the record a moment ago (so it is there: a gone record's
    // row asks no column) and nothing ran since: the columns show what they read for it.
    const bool fromRow = browsed && rs && browsed->set == rs.get() && attached() &&
                         form().eventSerial() == browsed->events && rs->EditMode() == dbEditNone &&
                         rs->AbsolutePosition() == browsed->position;
    if (!fromRow && (!rs || rs->Bof() || rs->Eof() || (QVCurrentState() != StateAdd && rs->RecordGone()))) {
        ClearColumns();
        return;
    }
    if (fromRow) {
        // A column's own refresh raises no event, but should one ever run, the columns after
        // it read their fields again.
        columnPass([&](ColumnLink& c) {
            if (form().eventSerial() == browsed->events)
                c.QVRefreshBrowsed();
            else
                c.QVRefresh();
        });
    } else {
        columnPass([](ColumnLink& c) { c.QVRefresh(); });
    }
    if (QVCurrentState() == StateAdd)
        RaiseEvent("ControlBarAdd");
}

void Table::onListKeyDown(int& keyCode, int shift)
{
    if (shift == key::AltMask || shift == (key::AltMask | key::ShiftMask))
        return;
    auto rs = data_.Recordset();
    if (!rs)
        return;
    const std::int32_t count = static_cast<std::int32_t>(rs->RecordCount());
    if (count <= windowSize_)
        return;
    const int row = list_.ListIndex();
    const std::int32_t current = windowStart_ + row;
    // The Table makes the whole move (the selection with it); a move that failed stays on the
    // record shown. Either way the list must not move its selection after it.
    bool handled = false;
    if (!guardedMove([&] { handled = moveByKey(keyCode, current, count); }) || handled)
        keyCode = 0;
}

bool Table::moveByKey(int keyCode, std::int32_t current, std::int32_t count)
{
    switch (keyCode) {
    case key::Up:
    case key::Left:
        if (current == 0)
            return false;
        {
            std::int32_t p = current - 1;
            MoveAndScroll(p);
            ShowPosition(p);
        }
        return true;
    case key::Down:
    case key::Right:
        if (current >= count - 1)
            return false;
        {
            std::int32_t p = current + 1;
            MoveAndScroll(p);
            ShowPosition(p);
        }
        return true;
    case key::PageUp: {
        if (current == 0)
            return false;
        std::int32_t target = std::max(0, current - windowSize_);
        MoveAndScroll(target);
        ShowPosition(target);
        return true;
    }
    case key::PageDown: {
        if (current >= count - 1)
            return false;
        std::int32_t target = current + windowSize_ >= count ? count - 1 : current + windowSize_;
        MoveAndScroll(target);
        ShowPosition(target);
        return true;
    }
    case key::Home: {
        if (current == 0)
            return false;
        std::int32_t target = 0;
        MoveAndScroll(target);
        ShowPosition(target);
        return true;
    }
    case key::End: {
        if (current >= count - 1)
            return false;
        std::int32_t target = count - 1;
        MoveAndScroll(target);
        ShowPosition(target);
        return true;
    }
    default:
        return false;
    }
}

void Table::onListKeyPress(int& keyAscii)
{
    if (keyAscii == key::Return)
        onListDblClick();
}

void Table::onListClick()
{
    if (!clickTracking_)
        return;
    const int row = list_.ListIndex();
    if (row < 0)
        return;
    try {
        if (QVCurrentState() == StateInactive)
            QVActivate();
    } catch (const Error& e) {
        ShowHandlerError(e, extender(), "");
        return;
    }
    guardedMove([&] {
        {
            // Again after a Retry: a failed try put the selection back on the record shown.
            FlagScope noClicks(clickTracking_, false);
            list_.setListIndex(row);
        }
        MoveAndScroll(windowStart_ + row);
        Repositioned();
    });
}

bool Table::askRetryBusy(const char* cancelDoes)
{
    MessageBoxRequest box;
    box.text = std::string("The database is busy: another user is writing to it. Retry, or Cancel to ") + cancelDoes;
    box.style = mb::RetryCancel | mb::Exclamation;
    box.title = ControlTitle(extender());
    return Host::current().messageBox(box) == mb::Retry;
}

void Table::putBackPosition(std::int32_t position, std::int32_t start, std::uint32_t fills)
{
    FlagScope noClicks(clickTracking_, false);
    browsedCurrent_.reset();
    auto rs = data_.Recordset();
    if (!rs)
        return;
    try {
        // A relative move of the record set: it reads nothing.
        if (currentPosition_ != position && position >= 0 && position < rs->RecordCount())
            MoveTo(position);
    } catch (const Error&) {
        // The record set cannot move back; what the Table shows is put back all the same.
    }
    windowStart_ = start;
    // The list's rows were replaced before the move failed: the rows of the window put back
    // are read again. (The usual failure, a read refused by a lock, comes before the list
    // changes, and nothing is read here.)
    if (windowFills_ != fills)
        try {
            FillWindow(start, start + windowSize_ - 1);
        } catch (const Error&) {
            list_.Clear();
        }
    const std::int32_t row = position - windowStart_;
    if (row >= 0 && row < list_.ListCount())
        list_.setListIndex(row);
    SetScrollPosition(position);
}

void Table::onListDblClick()
{
    try {
        if (QVCurrentState() == StateBrowse) {
            if (linkedControlBar_)
                linkedControlBar_->SetFocus();
            return;
        }
        for (Extender* c : columns_) {
            try {
                c->SetFocus();
                return;
            } catch (const Error&) {
                // A hidden or disabled column does not take the focus: try the next one.
            }
        }
    } catch (const Error&) {
        // Every error of a double click is ignored.
    }
}

void Table::onListGotFocus()
{
    try {
        if (QVCurrentState() == StateInactive)
            QVActivate();
    } catch (const Error& e) {
        ShowPlainMessage(e.description());
    }
}

std::string Table::invariantBroken()
{
    auto rs = data_.Recordset();
    if (list_.Enabled() && !rs)
        return "the list is enabled without an open record set";
    if (!rs)
        return list_.ListCount() == 0 ? std::string() : "the list shows rows without an open record set";
    const long count = rs->RecordCount();
    if (count == 0)
        return list_.ListCount() == 0 ? std::string() : "the list shows rows of an empty record set";
    if (windowStart_ < 0 || windowStart_ + list_.ListCount() > count)
        return "the window lies outside the record set";
    if (currentPosition_ < windowStart_ || currentPosition_ >= windowStart_ + windowSize_ ||
        currentPosition_ >= count)
        return "the current record lies outside the window";
    return {};
}

// Debug builds report a broken invariant on the standard error stream (a box would change what
// the person and the tests see); tests assert invariantBroken() themselves.
void Table::checkInvariant()
{
#if !defined(NDEBUG) || defined(QV_TABLE_INVARIANT)
    if (const std::string broken = invariantBroken(); !broken.empty())
        std::fprintf(stderr, "Table %s: invariant broken: %s\n", ControlTitle(extender()).c_str(), broken.c_str());
#endif
}

// The record source failed to open (Refresh, a new order): whatever failed, the Table is
// visibly closed, and the reason is told once with its help topic.
void Table::failOpening(Error& e)
{
    // A connection can only have been lost when a database was open: a failure to connect at
    // all (a refused login, a server that is not there) is a configuration error instead.
    const bool databaseWasOpen = data_.Database() != nullptr;
    const bool server = odbc::isOdbcConnect(data_.Connect());
    // Whatever failed, the Table is visibly closed: nothing left of the record set that was
    // open before, and nothing offered that needs one.
    closeAfterFailure();
    const std::string name = extender().Name();
    switch (e.number()) {
    case err::TableNotFound:
    case err::RecordSourceNotFound:
    case err::FromClauseSyntaxError:
    case err::InvalidName: // not a valid table or query name: it cannot name one in the database
        reportOpenFailure(name + ": Recordsource '" + recordSource_ + "' not found in database '" +
                              data_.DatabaseName() + "'",
                          "RECORDSOURCE_NOT_FOUND");
    case err::DatabaseNotFound:
    case err::FolderNotFound:
    case err::FormatNotAvailable:
        // A server's database is named by the connect string, often with no DatabaseName: the
        // engine's text says what was not found (the data source, the database on the server).
        if (server && e.number() == err::DatabaseNotFound)
            reportOpenFailure(name + ": " + e.description(), "DATABASE_NOT_FOUND");
        reportOpenFailure(name + ": Database '" + data_.DatabaseName() + "' not found", "DATABASE_NOT_FOUND");
    case err::LoginRefused:
        reportOpenFailure(name + ": " + e.description(), "LOGIN_REFUSED");
    case err::UnknownNameInStatement:
        reportOpenFailure(name + ": Error in SQL '" + recordSource_ + "'", "ERROR_IN_SQL");
    case err::RecordSourceNotDefined:
        reportOpenFailure(name + ": Recordsource not defined", "RECORDSOURCE_NOT_DEFINED");
    case err::NoDatabaseOpen:
        reportOpenFailure(name + ": DatabaseName not defined", "DATABASE_NOT_DEFINED");
    case err::ConfigurationError:
        throw; // a column's binding failure, reported by the column
    case err::InvalidArgument:
        // The form's connect string asks for what a form may not (a key outside the policy, a
        // driver given as a file): nothing was connected.
        if (server && !databaseWasOpen)
            reportOpenFailure(name + ": " + e.description(), "CONNECT_REFUSED");
        [[fallthrough]];
    case err::OdbcConnectionFailed:
        // Opened before, the server went away since: no configuration to mend. The next
        // Refresh connects again. (A server unreachable at the first opening is a
        // configuration error like any other.)
        if (e.number() == err::OdbcConnectionFailed && databaseWasOpen && !e.reported()) {
            ShowConnectionLost(ControlTitle(extender()), false);
            e.markReported();
            throw;
        }
        [[fallthrough]];
    default:
        if (e.reported())
            throw;
        // Any other failure of the engine is a configuration error too: the person is told
        // what the engine said, with the help topic on opening a record source.
        reportOpenFailure(name + ": Recordsource '" + recordSource_ + "' cannot be opened: " + e.description(),
                          "RECORDSOURCE_CANNOT_OPEN");
    }
}

void Table::closeAfterFailure()
{
    data_.CloseRecordset();
    trackReposition_ = false;
    scrollTracking_ = false;
    clickTracking_ = false;
    list_.Clear();
    list_.setEnabled(false);
    scroll_.setVisible(false);
    windowStart_ = 0;
    currentPosition_ = -1;
    deletedCount_ = 0;
    deletedCountExact_ = true;
    checkFieldValid_ = false;
    // Adding needs an open record set as much as editing does.
    enabledActions_ = 0;
    try {
        ClearColumns();
    } catch (const Error&) {
        // A column that cannot be cleared shows what it showed; nothing can be written anyway.
    }
    if (mode_ == TableMode::Browse)
        showOnBar(BarShows::StateFlags);
}

// The reason is shown once, with its help topic: as the configuration error of this
// application instance when none was shown yet, otherwise in a box of its own. The error
// raised to the caller is marked as shown.
void Table::reportOpenFailure(const std::string& text, const std::string& code)
{
    if (!configErrorReported()) {
        try {
            RaiseConfigurationError(text, code);
        } catch (Error& shown) {
            shown.markReported();
            throw;
        }
    }
    ShowConfigurationError(text, code);
    Error e(err::ConfigurationError, text);
    e.markReported();
    throw e;
}

} // namespace qvkm
