/*
 * Implements the cursor that every keyset record set shares, over positions 0 to keyCount()-1,
 * with -1 standing for BOF and keyCount() for EOF. Every move goes through moveTo, which cancels a
 * pending edit, forgets which row was shown, drops the cached page when the new position lies
 * outside it, and notifies the listeners. Bookmarks are plain positions. The backend supplies
 * keyCount, checkOpen, readCurrent and pageRows, and the code here never reads a row itself.
 */
#include "quorvex/engine/KeyedRecordset.h"

#include "quorvex/base/Error.h"

#include <fmt/format.h>

namespace qvkm {

void KeyedRecordset::noCurrentRecord() { raise(err::NoCurrentRecord, "There is no current record."); }

bool KeyedRecordset::hasCurrent() const { return pos_ >= 0 && pos_ < static_cast<long>(keyCount()); }

long KeyedRecordset::RecordCount() const
{
    checkOpen();
    return static_cast<long>(keyCount());
}

bool KeyedRecordset::Eof() const
{
    checkOpen();
    return keyCount() == 0 || pos_ >= static_cast<long>(keyCount());
}

bool KeyedRecordset::Bof() const
{
    checkOpen();
    return keyCount() == 0 || pos_ < 0;
}

std::shared_ptr<qvkm::Fields> KeyedRecordset::Fields() const
{
    checkOpen();
    return fields_;
}

void KeyedRecordset::requireCurrent() const
{
    checkOpen();
    if (!hasCurrent())
        noCurrentRecord();
}

long KeyedRecordset::AbsolutePosition() const
{
    checkOpen();
    // During an add the new record has no position yet, so -1 is returned even though pos_ still
    // names a row.
    return hasCurrent() && editMode_ != dbEditAdd ? pos_ : -1;
}

void KeyedRecordset::setAbsolutePosition(long position)
{
    checkOpen();
    if (position < 0 || position >= RecordCount())
        raise(err::InvalidArgument, fmt::format("There is no record at position {}.", position));
    moveTo(position);
}

Variant KeyedRecordset::Bookmark() const
{
    requireCurrent();
    return Variant(static_cast<std::int64_t>(pos_));
}

void KeyedRecordset::setBookmark(const Variant& bookmark)
{
    checkOpen();
    long p = -1;
    // Only a whole number within 0..RecordCount()-1 is taken: with 5 records, 2.0 moves to 2,
    // while 2.5, 5 or a null raises NotABookmark.
    if (bookmark.isNumeric() && !bookmark.isNull()) {
        const double d = bookmark.toDouble();
        if (d >= 0 && d < static_cast<double>(RecordCount()) && d == static_cast<double>(static_cast<long>(d)))
            p = static_cast<long>(d);
    }
    if (p < 0)
        raise(err::NotABookmark, "That is not a bookmark of this record set.");
    moveTo(p);
}

Variant KeyedRecordset::LastModified() const
{
    checkOpen();
    if (lastModified_ < 0)
        noCurrentRecord();
    return Variant(static_cast<std::int64_t>(lastModified_));
}

void KeyedRecordset::moveTo(long pos)
{
    if (editMode_ != dbEditNone)
        CancelUpdate();
    pos_ = pos;
    seenPos_ = -1;
    // The page covers pageStart_ up to pageStart_+pageRows()-1. With a page at 100 holding 50
    // rows, position 149 keeps it and 150 drops it.
    if (pos_ < pageStart_ || pos_ >= pageStart_ + static_cast<long>(pageRows()))
        dropPage();
    notify();
}

void KeyedRecordset::MoveFirst()
{
    checkOpen();
    if (RecordCount() == 0)
        noCurrentRecord();
    moveTo(0);
}

void KeyedRecordset::MoveLast()
{
    checkOpen();
    if (RecordCount() == 0)
        noCurrentRecord();
    moveTo(RecordCount() - 1);
}

void KeyedRecordset::MoveNext()
{
    if (Eof())
        noCurrentRecord();
    moveTo(pos_ + 1);
}

void KeyedRecordset::MovePrevious()
{
    if (Bof())
        noCurrentRecord();
    moveTo(pos_ - 1);
}

void KeyedRecordset::Move(long rows)
{
    checkOpen();
    const long n = RecordCount();
    // Raises when there are no rows, when a zero move has no current record, or when the cursor
    // already stands on BOF or EOF and is asked to go further past it.
    if (n == 0 || (rows == 0 && !hasCurrent()) || (pos_ < 0 && rows < 0) || (pos_ >= n && rows > 0))
        noCurrentRecord();
    // The target is clamped to BOF or EOF instead of raising. From position 3 of 5, Move(10) lands
    // on 5 (EOF) and Move(-10) lands on -1 (BOF).
    long target = pos_ + rows;
    if (target < 0)
        target = -1;
    if (target > n)
        target = n;
    moveTo(target);
}

void KeyedRecordset::checkUpdatable() const
{
    checkOpen();
    if (!Updatable())
        raise(err::ReadOnlyDatabase, "The record set is read-only; it cannot be changed.");
}

void KeyedRecordset::Edit()
{
    checkUpdatable();
    // An edit already in progress is cancelled before a new one starts from the current Version().
    if (editMode_ != dbEditNone)
        CancelUpdate();
    Edit(Version());
}

void KeyedRecordset::Resync()
{
    requireCurrent();
    // During an edit the pending values are kept, and the row is not reread.
    if (editMode_ != dbEditNone)
        return;
    // Dropping the page and seenPos_ makes readCurrent read the stored row afresh. That row then
    // becomes the base for later writes.
    dropPage();
    seenPos_ = -1;
    lastRead_ = -2; // one row, read now
    readCurrent();
}

bool KeyedRecordset::RecordGone()
{
    checkOpen();
    // An added record has no stored row to check, so it is never reported as gone.
    return hasCurrent() && editMode_ != dbEditAdd && !readCurrent();
}

} // namespace qvkm
