// Soft deletion: the DEL marks, the browse flags built from them, delete, recall and erase.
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

bool Table::currentMarked()
{
    data_.requireRecordset(); // 91 without an open record set
    const auto rs = data_.Recordset();
    // DEL is looked up by name once per record set (see Column::field).
    if (!delField_ || delSet_.owner_before(rs) || rs.owner_before(delSet_)) {
        delField_.reset();
        delField_ = rs->Fields("DEL");
        delSet_ = rs;
    }
    return !delField_->Value().isNull();
}

void Table::DetectDeleted()
{
    marksStamp_.reset();
    marksKeys_.reset();
    try {
        // Answered from the key scan of the opening when it read the rows, else by one probe.
        auto& rs = data_.requireRecordset();
        deletedCount_ = rs.AnyMarked() ? 1 : 0;
        deletedCountExact_ = deletedCount_ == 0;
        // The scan (or a probe that found none) counted them exactly.
        if (const auto marks = rs.marksAtOpen()) {
            deletedCount_ = static_cast<std::int32_t>(std::min<long>(marks->count, INT32_MAX));
            deletedCountExact_ = true;
            marksStamp_ = marks->stamp;
            marksSet_ = data_.Recordset();
            marksKeys_ = marks->keys;
        }
    } catch (Error& e) {
        if (e.number() == err::UnknownNameInCriterion) {
            delFieldPresent_ = false;
            return;
        }
        if (e.number() == err::ObjectNotSet)
            raise(err::NoDatabaseOpen, "No database is open");
        throw;
    }
}

int Table::MarkStateIs(int p)
{
    if (list_.ListCount() == 0 || currentGone())
        return 0;
    if (!delFieldPresent_)
        return p == 0 ? 1 : 0;
    return ((currentMarked() ? 8 : 0) == p) ? 1 : 0;
}

std::int16_t Table::StateFlags()
{
    // The same answers as MarkStateIs(0) and MarkStateIs(8), with the record's state and mark
    // read once for all the flags.
    int flags = ActionAdd;
    if (deletedCount_ > 0)
        flags |= ActionErase;
    if (list_.ListCount() > 0 && !currentGone()) {
        flags |= ActionEdit;
        if (!delFieldPresent_ || !currentMarked())
            flags |= ActionDelete;
        else
            flags |= ActionRecall;
    }
    return static_cast<std::int16_t>(flags & enabledActions_);
}

// Whether deletedCount_ is the number of marked records stored now, known without counting:
// nobody wrote to the database since it was counted but this Table, whose writes were followed.
bool Table::countedMarksHold()
{
    if (!deletedCountExact_ || !marksStamp_)
        return false;
    const auto rs = data_.Recordset();
    if (!rs || marksSet_.lock() != rs)
        return false;
    const auto now = rs->writeStamp();
    return now && *now == *marksStamp_;
}

// deletedCount_ was counted on rs; before: the stamp taken before the count began.
void Table::countedAt(qvkm::Recordset& rs, const std::optional<WriteStamp>& before)
{
    marksStamp_.reset();
    // Rows this connection wrote while counting (a snapshot's temporary copy) are not marks.
    const auto after = before ? rs.writeStamp(false) : std::nullopt;
    if (!after)
        return;
    marksStamp_ = WriteStamp{before->commits, after->writes};
    marksSet_ = data_.Recordset();
}

// After a write of one row by this Table whose change to the number of marked records is
// already in deletedCount_: the count still holds when that row was the only one written since
// the count was last known to hold (before: the stamp just before the write).
void Table::followOwnWrite(const std::optional<WriteStamp>& before)
{
    if (!marksStamp_)
        return;
    const auto rs = data_.Recordset();
    const std::int64_t none = -1; // total_changes is never negative
    const std::int64_t was = before ? before->writes : none;
    const std::int64_t now = rs && marksSet_.lock() == rs ? rs->writeStamp(false).value_or(WriteStamp{0, none}).writes : none;
    if (was != none && now != none && deletedCountExact_ && was == marksStamp_->writes && now == was + 1)
        marksStamp_->writes = now;
    else
        marksStamp_.reset();
}

void Table::CountDeleted()
{
    if (deletedCountExact_ || !delFieldPresent_)
        return;
    FlagScope quiet(trackReposition_, false);
    Host& host = Host::current();
    host.setMousePointer(pointer::Hourglass);
    auto& rs = data_.requireRecordset();
    const auto before = rs.writeStamp();
    marksKeys_.reset();
    // The records an erase would remove are the marked records of the record source: read by
    // their keys, they are counted and known at once.
    std::optional<KeyDigest> marked;
    try {
        marked = readMarkedSet();
    } catch (...) {
        host.setMousePointer(pointer::Default);
        throw;
    }
    if (marked) {
        deletedCount_ = static_cast<std::int32_t>(std::min<long>(marked->count, INT32_MAX));
        deletedCountExact_ = true;
        countedAt(rs, before);
        marksKeys_ = marked;
        host.setMousePointer(pointer::Default);
        return;
    }
    const std::string filter = rs.Filter();
    rs.setFilter("DEL IS NOT NULL");
    try {
        auto snapshot = rs.OpenRecordset(dbOpenSnapshot);
        if (!snapshot->Eof())
            snapshot->MoveLast();
        deletedCount_ = static_cast<std::int32_t>(snapshot->RecordCount());
        snapshot->Close();
    } catch (...) {
        rs.setFilter(filter);
        host.setMousePointer(pointer::Default);
        throw;
    }
    deletedCountExact_ = true;
    rs.setFilter(filter);
    // Counted without their keys: an Erase question reads them.
    marksStamp_.reset();
    host.setMousePointer(pointer::Default);
}

bool Table::DeletionValid(int p)
{
    if (list_.ListCount() == 0 || currentGone())
        return false;
    if (p == 0 && !delFieldPresent_)
        return false;
    bool ok = true;
    if (delFieldPresent_)
        ok = !currentMarked() == (p == 8);
    if (!ok)
        return true;
    return raiseValid(p == 8 ? "ValidDelete" : "ValidRecall");
}

// True when the current record was read afresh at the end (its mark shown as stored), so that
// the move that follows need not read it again.
bool Table::MarkRecord(int p)
{
    if (list_.ListCount() == 0)
        return false;
    CountDeleted();
    auto& rs = data_.requireRecordset();
    // The record marked or deleted must be the one the person sees: its identity is checked
    // against the record as shown. Another user's change to it is not overwritten.
    const auto refused = [&](Error& e) {
        if (rs.EditMode() != 0)
            rs.CancelUpdate();
        if (e.number() != err::RecordDeleted && e.number() != err::WriteConflict)
            throw;
        if (!e.reported()) {
            MessageBoxRequest box;
            box.text = e.number() == err::WriteConflict
                           ? "Another user changed the record " + recordName() +
                                 " since you read it. It is now shown as stored; nothing was changed."
                           : "The record " + recordName() + " was deleted by another user; nothing was changed.";
            box.style = mb::OKOnly | mb::Exclamation;
            box.title = ControlTitle(extender());
            Host::current().messageBox(box);
        }
        showCurrentAsStored();
        RefreshColumns();
    };
    if (delFieldPresent_) {
        const auto before = marksStamp_ ? rs.writeStamp(false) : std::nullopt;
        bool wasMarked = false; // as shown: marking a marked record again changes no count
        std::int64_t key = 0;
        try {
            wasMarked = currentMarked();
            whileBusyRetry([&] {
                if (shown_.empty() || shown_.key != rs.VersionKey())
                    shown_ = rs.Version();
                key = shown_.key;
                rs.Edit(shown_);
                (void)currentMarked(); // binds delField_ to this record set
                delField_->setValue(p == 8 ? Variant("*") : Variant::null());
                rs.Update(UpdateCheck::Identity);
            });
        } catch (Error& e) {
            refused(e);
            return true;
        } catch (...) {
            if (rs.EditMode() != 0)
                rs.CancelUpdate();
            throw;
        }
        deletedCount_ += (p == 8 ? 1 : 0) - (wasMarked ? 1 : 0);
        followOwnWrite(before);
        // The keys follow the count while it holds (then the record set's keys are the rowids
        // the erase tells its rows by); otherwise the question reads them again.
        if (marksStamp_ && marksKeys_) {
            if (p == 8 && !wasMarked)
                marksKeys_->add(key);
            else if (p != 8 && wasMarked)
                marksKeys_->remove(key);
        } else {
            marksKeys_.reset();
        }
        showCurrentAsStored(false, true);
    } else {
        MessageBoxRequest box;
        box.text = "You are close to delete record. If answer Yes you will not be able to undo it.";
        box.style = mb::YesNo | mb::Information;
        if (Host::current().messageBox(box) == mb::Yes) {
            try {
                whileBusyRetry([&] { rs.Delete(); });
            } catch (Error& e) {
                refused(e);
                return true;
            }
            Reload();
            return false;
        }
        return false;
    }
    // The row on the current record was rebuilt as stored just above; only another is built here.
    const int row = list_.ListIndex();
    if (row >= 0 && (windowStart_ + row != currentPosition_ || row >= list_.ListCount() || rs.Bof() || rs.Eof() ||
                     rs.EditMode() != dbEditNone))
        list_.setList(row, BuildRow());
    return true;
}

void Table::iT_DeletionAction(std::int16_t action)
{
    switch (action) {
    case ActionDelete:
        Repositioned(MarkRecord(8));
        break;
    case ActionRecall:
        Repositioned(MarkRecord(0));
        break;
    case ActionErase:
        if (!delFieldPresent_)
            return;
        eraseMarked();
        break;
    default:
        ShowDesignError("Design error. Subroutine 'iT_DeletionAction'");
    }
}

namespace {

// The erase statement of the record source as it stands (its order cut off).
std::string eraseStatementOf(const std::string& recordSource, const std::vector<Table::Order>& orders,
                             std::int16_t orderIndex)
{
    const std::size_t i = static_cast<std::size_t>(orderIndex);
    return RecordSourceSql::EraseStatement(recordSource, i < orders.size() ? orders[i].second : std::string());
}

} // namespace

// The marked records an erase would remove now, told by their keys: the rows the erase
// statement selects, read without removing them. Empty when no erase can run on the record
// source (a record set that cannot be written, a source that is no delete of one table): the
// count is then taken as before and the erase itself says why it cannot run.
std::optional<KeyDigest> Table::readMarkedSet()
{
    const auto rs = data_.Recordset();
    const auto db = data_.Database();
    if (!rs || !db || !rs->Updatable() || !db->Updatable())
        return std::nullopt;
    std::string statement;
    try {
        statement = eraseStatementOf(recordSource_, orders_, orderIndex_);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (readsStoredQuery(*db, statement))
        return throughRecords(false);
    try {
        return db->RowsToErase(statement);
    } catch (const Error& e) {
        if (e.number() != err::InvalidOperation)
            throw;
        return std::nullopt; // a statement the engine does not erase by: the erase will say so
    }
}

// QVActionValid(ActionErase): the number the question names, and the records it is about.
// Other users mark and recall too: the records are read again unless nobody wrote since they
// were read but this Table, whose marks were followed.
std::int16_t Table::eraseQuestion()
{
    if (!countedMarksHold() || !marksKeys_) {
        deletedCountExact_ = false;
        CountDeleted();
    }
    const std::int16_t n =
        (StateFlags() & ActionErase) ? static_cast<std::int16_t>(std::min(deletedCount_, 32767)) : False16;
    eraseAsked_ = n;
    eraseAskedSet_.reset();
    if (n > 0 && marksKeys_ && marksKeys_->count == deletedCount_)
        eraseAskedSet_ = marksKeys_;
    return n;
}

// The question named a set of records; other users may have marked or recalled records since.
// The erase tells the records it removes by their keys, inside its transaction, and keeps the
// removal only when they are the records the person agreed to (a set of records other than the
// one asked about, even of the same number, is undone and asked about again). Records that
// rows of other tables still refer to are not erased: the engine refuses the whole erase and
// the person is told which table refers.
void Table::eraseMarked()
{
    const std::string statement = eraseStatementOf(recordSource_, orders_, orderIndex_);
    auto db = data_.Database();
    if (!db)
        raise(err::ObjectNotSet, "No database is open");
    for (;;) {
        bool erased = false;
        KeyDigest removed;
        try {
            whileBusyRetry([&] {
                db->BeginTrans();
                try {
                    removed = readsStoredQuery(*db, statement) ? throughRecords(true) : db->EraseRows(statement);
                    erased = eraseAsked_ < 0 ||
                             (removed.count == eraseAsked_ && (!eraseAskedSet_ || removed == *eraseAskedSet_));
                    if (erased)
                        db->CommitTrans();
                    else
                        db->Rollback();
                } catch (...) {
                    if (db->TransactionDepth() > 0)
                        db->Rollback();
                    throw;
                }
            });
        } catch (Error& e) {
            if (e.number() != err::RelatedRecordsExist)
                throw;
            eraseAsked_ = -1;
            eraseAskedSet_.reset();
            MessageBoxRequest box;
            box.text = e.description();
            box.style = mb::OKOnly | mb::Exclamation;
            box.title = ControlTitle(extender());
            Host::current().messageBox(box);
            return;
        }
        if (erased || removed.count == 0)
            break;
        deletedCount_ = static_cast<std::int32_t>(std::min<long>(removed.count, INT32_MAX));
        deletedCountExact_ = false; // as stored inside the transaction, which was undone
        marksStamp_.reset();
        marksKeys_.reset();
        eraseAsked_ = deletedCount_;
        eraseAskedSet_ = removed;
        MessageBoxRequest box;
        box.text = "Other users have changed the deletion marks. Do You want to remove all " +
                   std::to_string(deletedCount_) + " deleted records from Data Base?";
        box.style = mb::YesNo | mb::Question;
        if (Host::current().messageBox(box) != mb::Yes)
            break;
    }
    eraseAsked_ = -1;
    eraseAskedSet_.reset();
    Refresh();
}

// A stored query (a view) cannot be deleted from; when the record source reads one that the
// engine writes through to its table, the marked records are erased through the record set.
bool Table::readsStoredQuery(qvkm::Database& db, const std::string& statement)
{
    const std::string head = "DELETE * FROM ";
    if (statement.rfind(head, 0) != 0)
        return false;
    const std::size_t end = statement.find(" WHERE ", head.size());
    std::string name = statement.substr(head.size(), end == std::string::npos ? std::string::npos : end - head.size());
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    try {
        (void)db.QueryDefs()->Item(name);
    } catch (const Error&) {
        return false;
    }
    auto rs = data_.Recordset();
    if (!rs || !rs->Updatable())
        raise(err::InvalidProcedureCall, "The marked records cannot be erased: the record source is read-only");
    return true;
}

KeyDigest Table::throughRecords(bool remove)
{
    auto& rs = data_.requireRecordset();
    const std::string filter = rs.Filter();
    rs.setFilter("DEL IS NOT NULL");
    std::shared_ptr<qvkm::Recordset> marked;
    try {
        marked = rs.OpenRecordset(dbOpenDynaset);
    } catch (...) {
        rs.setFilter(filter);
        throw;
    }
    rs.setFilter(filter);
    KeyDigest keys;
    while (!marked->Eof()) {
        keys.add(marked->VersionKey());
        if (remove)
            marked->Delete();
        marked->MoveNext();
    }
    marked->Close();
    return keys;
}

} // namespace qvkm
