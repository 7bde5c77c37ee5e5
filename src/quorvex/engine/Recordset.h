#pragma once
// A record set: the interface every backend's record sets implement (SqliteRecordset over a
// SQLite file, odbc::OdbcRecordset over a database server). Callers hold a Recordset and never
// know which one they have. A dynaset is a keyset cursor over one table's keys (rows are read
// on demand by key, so moving anywhere is O(1)); a snapshot has its rows materialised at
// opening and is read-only. Current record, BOF/EOF and errors follow the desktop engine:
//   positions 0..RecordCount-1; BOF before the first, EOF after the last; both on an empty set;
//   no current record: 3021; a row deleted (by this set, a clone or another user): 3167 until
//   Requery; Update without Edit/AddNew: 3020; a read-only set: 3027.
// RecordCount counts every key of the keyset, deleted rows included, so positions and
// bookmarks stay stable until Requery. A row added through AddNew joins the end.
// Bookmarks are the keyset position as a Long; valid in this set and its clones.
#include "quorvex/engine/Fields.h"
#include "quorvex/engine/KeyDigest.h"
#include "quorvex/engine/SqlValue.h"
#include "quorvex/engine/WriteStamp.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvkm {

enum RecordsetType : int { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4 };
enum EditModeCode : int { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

// One record as a record set read it: its key and its stored values. It is what a person saw,
// and so the base of an optimistic write: a write succeeds only while the stored record still
// matches it.
struct RecordVersion {
    std::int64_t key = 0; // the backend's identity of the row (a rowid, a keyset position)
    SqlRow values;
    std::string digest; // a server backend's digest of the row as read; empty otherwise
    bool empty() const { return values.empty(); }
};

// What a write checks before it touches a row. Values: every field still holds the value read
// (nobody changed the record). Identity: it is still the same record (same rowid and, where the
// table has a primary key other than the rowid, the same key; otherwise the same values).
enum class UpdateCheck { Values, Identity };

class Recordset : public Object, public std::enable_shared_from_this<Recordset> {
public:
    ~Recordset() override;

    virtual int Type() const = 0;
    virtual bool Updatable() const = 0;
    virtual std::shared_ptr<qvkm::Fields> Fields() const = 0;
    std::shared_ptr<Field> Fields(const std::string& name) const; // 3265 missing
    std::shared_ptr<Field> Fields(int index) const;               // 3265 out of range

    virtual long RecordCount() const = 0;
    virtual long AbsolutePosition() const = 0;           // -1 without a current record
    virtual void setAbsolutePosition(long position) = 0; // 3001 out of range
    virtual Variant Bookmark() const = 0;                // 3021 without a current record
    virtual void setBookmark(const Variant& bookmark) = 0; // 3159 not a bookmark of this set
    virtual Variant LastModified() const = 0;            // bookmark of the row last added or changed
    virtual bool Eof() const = 0;
    virtual bool Bof() const = 0;

    virtual void MoveFirst() = 0;
    virtual void MoveLast() = 0;
    virtual void MoveNext() = 0;
    virtual void MovePrevious() = 0;
    virtual void Move(long rows) = 0;

    // Criteria run as SQL in the engine (3070 unknown field, 3077 syntax error). Without a
    // match NoMatch is True and the current record stays.
    virtual void FindFirst(const std::string& criteria) = 0;
    virtual void FindLast(const std::string& criteria) = 0;
    virtual void FindNext(const std::string& criteria) = 0;
    virtual void FindPrevious(const std::string& criteria) = 0;
    bool NoMatch() const { return noMatch_; }

    // Whether any record of the set is marked deleted (its field DEL holds a value). Marks
    // made after the open are the caller's to count. 3070 when the set has no field DEL, as a
    // find for DEL would raise.
    virtual bool AnyMarked() = 0;
    // The number of marked records the opening's key scan counted, with where the database
    // stood then: the count still holds while writeStamp() gives the same stamp. Empty when
    // the opening did not count them (a scan on a covering index, a server). keys: the digest
    // of their keys as Database::RowsToErase tells them (a SQLite table's rowids), when the
    // set's keys are the table's own.
    struct MarksAtOpen {
        long count = 0;
        WriteStamp stamp;
        std::optional<KeyDigest> keys;
    };
    virtual std::optional<MarksAtOpen> marksAtOpen() { return std::nullopt; }
    // The number of rows of `table` (unquoted) when this set was opened over every row of it,
    // with where the database stood before they were counted: the number still holds while
    // writeStamp() gives the same stamp. Empty for any other source, or when it cannot tell.
    struct TableRowsAtOpen {
        std::string table;
        std::int64_t rows = 0;
        WriteStamp stamp;
    };
    virtual std::optional<TableRowsAtOpen> tableRowsAtOpen() { return std::nullopt; }
    // Where the database of this set stands now (WriteStamp); empty when it cannot tell (a
    // server, a transaction open). withCommits false: only this connection's writes, at no cost.
    virtual std::optional<WriteStamp> writeStamp(bool /*withCommits*/ = true) { return std::nullopt; }

    const std::string& Filter() const { return filter_; }
    void setFilter(const std::string& criteria) { filter_ = criteria; }
    // A new record set of this set's rows that meet Filter (all rows when it is empty).
    virtual std::shared_ptr<Recordset> OpenRecordset(int type = dbOpenDynaset) = 0;
    // A second cursor over the same keyset, without a current record until moved.
    virtual std::shared_ptr<Recordset> Clone() = 0;
    // Runs the key query again: deleted rows leave, rows of other users join.
    virtual void Requery() = 0;

    // Edit starts from the current record as this set last read it (what its caller was shown),
    // never from a re-read: that read is the base of the conflict check. Edit(base) starts from
    // a version taken earlier (Version), 3167 when it is not the current record's.
    virtual void Edit() = 0;
    virtual void Edit(const RecordVersion& base) = 0;
    virtual void AddNew() = 0;
    // Edit: an optimistic write checked as asked (UpdateCheck). When the stored record changed
    // since the base was read, 3197; when it is gone or another record took its place, 3167;
    // either way nothing is written and the edit stays open. AddNew: inserts, the row joins the
    // end of the keyset.
    virtual void Update(UpdateCheck check = UpdateCheck::Values) = 0;
    virtual void CancelUpdate() = 0;
    // Deletes the current record if it is still the record read: 3167 when it is gone or
    // replaced, 3197 when it was changed and the set cannot tell it by a key.
    virtual void Delete() = 0;

    // The current record as this set read it when it became current or at the last Resync
    // (during Edit: the base of the edit). 3021 none, 3167 gone.
    virtual RecordVersion Version() = 0;
    // The key of Version(), without copying the record's values; raises as Version() does.
    virtual std::int64_t VersionKey() { return Version().key; }
    // Reads the current record again from the database, so that what is shown next is the
    // record as stored now (a point read). A record gone meanwhile reads as deleted.
    virtual void Resync() = 0;
    // True when the current record is gone (deleted here, or found missing at the last read).
    virtual bool RecordGone() = 0;
    // True when the current record is known to be stored still as Version() holds it: nothing
    // was written to the database, by anyone, since this set read it, so a Resync would read
    // the same. False when that cannot be told (a server, a transaction open, an edit open);
    // the caller then reads again.
    virtual bool StoredAsRead() { return false; }
    // True right after this set's own Update when it knows the row it stored without reading it
    // (the values as bound, nothing the database changes on storing them) and nothing has been
    // written on this connection since: a caller that has just written may show that instead of
    // reading it back. Another user's later change is seen at the next read, as after any read.
    // Answers true once per write (the first to ask is the writer that just wrote).
    virtual bool HoldsOwnWrite() { return false; }
    // The names of the fields whose stored values differ now from base (a fresh read); 3167
    // when the record is gone or replaced.
    virtual std::vector<std::string> ChangedFields(const RecordVersion& base) = 0;
    // During Edit: the indexes of the fields assigned a value other than the base's.
    virtual std::vector<int> TouchedFields() const = 0;
    // The fields that identify a record (its primary key, when the record set has all of it
    // and the backend needs it named), empty when records are identified otherwise.
    virtual std::vector<std::string> KeyFields() const = 0;
    virtual void Close() = 0;
    virtual int EditMode() const = 0;

    // Called after every change of the current record (moves, finds, bookmarks, Requery,
    // the Update of an AddNew). Returns a token for removeRepositionListener.
    int addRepositionListener(std::function<void()> listener);
    void removeRepositionListener(int token);

    // A hint: the caller is about to read `rows` records in order from the current one (a
    // window being filled), so a backend that reads rows in pages reads exactly those, in one
    // go, instead of its own page size. Moving elsewhere first drops the hint; ignoring it is
    // always correct.
    virtual void readAhead(long rows) { (void)rows; }

    // Engine internals (Field).
    virtual Variant fieldValue(int index) = 0;
    // The value in the storage form a criterion compares with (SqlValue).
    virtual SqlValue storedFieldValue(int index) = 0;
    virtual void setFieldValue(int index, const Variant& v) = 0;
    virtual std::size_t keysetBytes() const = 0;

protected:
    Recordset() = default;
    void notify();
    void clearListeners() { listeners_.clear(); }

    bool noMatch_ = false;
    std::string filter_;

private:
    std::map<int, std::function<void()>> listeners_;
    int nextToken_ = 1;
};

} // namespace qvkm
