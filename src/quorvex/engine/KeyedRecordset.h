#pragma once
// What every keyset record set shares, whatever holds its keys (the file engine's rowids, a
// server table's primary keys): the cursor over positions 0..RecordCount-1, BOF and EOF,
// bookmarks as positions, the moves, and when a cached row must be read again. A backend
// supplies the keys, the rows and its own checks that the set is still usable.
#include "quorvex/engine/Recordset.h"

#include <cstddef>
#include <memory>

namespace qvkm {

class KeyedRecordset : public Recordset {
public:
    using Recordset::Edit;
    using Recordset::Fields;

    std::shared_ptr<qvkm::Fields> Fields() const override;
    long RecordCount() const override;
    long AbsolutePosition() const override; // -1 without a current record
    void setAbsolutePosition(long position) override; // 3001 out of range
    Variant Bookmark() const override;                // 3021 without a current record
    void setBookmark(const Variant& bookmark) override; // 3159 not a bookmark of this set
    Variant LastModified() const override;            // bookmark of the row last added or changed
    bool Eof() const override;
    bool Bof() const override;

    void MoveFirst() override;
    void MoveLast() override;
    void MoveNext() override;
    void MovePrevious() override;
    void Move(long rows) override;

    void Edit() override;
    void Resync() override;
    bool RecordGone() override;
    int EditMode() const override { return editMode_; }

protected:
    // The number of keys, deleted rows included; called only on an open set.
    virtual std::size_t keyCount() const = 0;
    // 3420 when the set or its database was closed (a backend adds its own, e.g. a lost server).
    virtual void checkOpen() const = 0;
    // The current record, read now unless its row is cached; false when it is gone.
    virtual bool readCurrent() = 0;
    // How many rows the cached page holds (from pageStart_).
    virtual std::size_t pageRows() const = 0;

    [[noreturn]] static void noCurrentRecord();
    bool hasCurrent() const;
    void requireCurrent() const;
    void checkUpdatable() const; // 3027 on a read-only set
    void moveTo(long pos); // cancels an edit, forgets the cached row, tells the listeners
    void dropPage() { pageStart_ = -1; }

    std::shared_ptr<qvkm::Fields> fields_;
    long pos_ = -1;
    bool closed_ = false;
    long lastModified_ = -1;
    int editMode_ = dbEditNone;
    // Rows are read in pages; a page is dropped when the current record leaves it or the set
    // writes, so a record re-entered is read afresh.
    long pageStart_ = -1;
    long lastRead_ = -2; // a page is read only when reading goes on record by record
    // The position whose record was first read after it became current (or after Resync): what
    // the caller was shown, and so the base of later writes.
    long seenPos_ = -1;
};

} // namespace qvkm
