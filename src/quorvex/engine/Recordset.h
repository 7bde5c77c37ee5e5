#pragma once
// A record set: a dynaset (a keyset cursor over one table's rowids; rows are read on demand
// by key, so moving anywhere is O(1)) or a snapshot (the rows materialised at opening,
// read-only). Current record, BOF/EOF and errors follow the desktop engine:
//   positions 0..RecordCount-1; BOF before the first, EOF after the last; both on an empty set;
//   no current record: 3021; a row deleted (by this set, a clone or another user): 3167 until
//   Requery; Update without Edit/AddNew: 3020; a read-only set: 3027.
// RecordCount counts every key of the keyset, deleted rows included, so positions and
// bookmarks stay stable until Requery. A row added through AddNew joins the end.
// Bookmarks are the keyset position as a Long; valid in this set and its clones.
#include "quorvex/engine/Fields.h"
#include "quorvex/engine/RecordSource.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qvkm {

class SqliteConnection;
class Statement;

enum RecordsetType : int { dbOpenTable = 1, dbOpenDynaset = 2, dbOpenSnapshot = 4 };
enum EditModeCode : int { dbEditNone = 0, dbEditInProgress = 1, dbEditAdd = 2 };

// One record as a record set read it: its key and its stored values. It is what a person saw,
// and so the base of an optimistic write: a write succeeds only while the stored record still
// matches it.
struct RecordVersion {
    std::int64_t key = 0;
    SqlRow values;
    bool empty() const { return values.empty(); }
};

// What a write checks before it touches a row. Values: every field still holds the value read
// (nobody changed the record). Identity: it is still the same record (same rowid and, where the
// table has a primary key other than the rowid, the same key; otherwise the same values).
enum class UpdateCheck { Values, Identity };

class Recordset : public Object, public std::enable_shared_from_this<Recordset> {
public:
    static std::shared_ptr<Recordset> open(std::shared_ptr<SqliteConnection> c, RecordSource source, int type);
    ~Recordset() override;

    int Type() const { return type_; }
    bool Updatable() const { return source_.updatable; }
    std::shared_ptr<qvkm::Fields> Fields() const;
    std::shared_ptr<Field> Fields(const std::string& name) const; // 3265 missing
    std::shared_ptr<Field> Fields(int index) const;               // 3265 out of range

    long RecordCount() const;
    long AbsolutePosition() const; // -1 without a current record
    void setAbsolutePosition(long position); // 3001 out of range
    Variant Bookmark() const;                // 3021 without a current record
    void setBookmark(const Variant& bookmark); // 3159 not a bookmark of this set
    Variant LastModified() const;            // bookmark of the row last added or changed
    bool Eof() const;
    bool Bof() const;

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Move(long rows);

    // Criteria run as SQL in the engine (3070 unknown field, 3077 syntax error). Without a
    // match NoMatch is True and the current record stays.
    void FindFirst(const std::string& criteria);
    void FindLast(const std::string& criteria);
    void FindNext(const std::string& criteria);
    void FindPrevious(const std::string& criteria);
    bool NoMatch() const { return noMatch_; }

    // Whether any record of the set is marked deleted (its field DEL holds a value): noted by
    // the key scan that opened or last requeried the set when that scan read the rows (one
    // pass), otherwise answered by one query that stops at the first marked record (a seek
    // where DEL is indexed). Marks made after the open are the caller's to count. 3070 when the
    // set has no field DEL, as a find for DEL would raise.
    bool AnyMarked();

    const std::string& Filter() const { return filter_; }
    void setFilter(const std::string& criteria) { filter_ = criteria; }
    // A new record set of this set's rows that meet Filter (all rows when it is empty).
    std::shared_ptr<Recordset> OpenRecordset(int type = dbOpenDynaset);
    // A second cursor over the same keyset, without a current record until moved.
    std::shared_ptr<Recordset> Clone();
    // Runs the key query again: deleted rows leave, rows of other users join.
    void Requery();

    // Edit starts from the current record as this set last read it (what its caller was shown),
    // never from a re-read: that read is the base of the conflict check. Edit(base) starts from
    // a version taken earlier (Version), 3167 when it is not the current record's.
    void Edit();
    void Edit(const RecordVersion& base);
    void AddNew();
    // Edit: an optimistic write checked as asked (UpdateCheck). When the stored record changed
    // since the base was read, 3197; when it is gone or another record took its rowid, 3167;
    // either way nothing is written and the edit stays open. AddNew: inserts, the row joins the
    // end of the keyset.
    void Update(UpdateCheck check = UpdateCheck::Values);
    void CancelUpdate();
    // Deletes the current record if it is still the record read (its identity is checked as by
    // UpdateCheck::Identity): 3167 when it is gone or replaced, 3197 when a table without a
    // usable key has it changed.
    void Delete();

    // The current record as this set read it when it became current or at the last Resync
    // (during Edit: the base of the edit). 3021 none, 3167 gone.
    RecordVersion Version();
    // Reads the current record again from the database, so that what is shown next is the
    // record as stored now (a point read). A record gone meanwhile reads as deleted.
    void Resync();
    // True when the current record is gone (deleted here, or found missing at the last read).
    bool RecordGone();
    // The names of the fields whose stored values differ now from base (a fresh read); 3167
    // when the record is gone or replaced.
    std::vector<std::string> ChangedFields(const RecordVersion& base);
    // During Edit: the indexes of the fields assigned a value other than the base's.
    std::vector<int> TouchedFields() const;
    // The fields that identify a record (its primary key other than the rowid, when the record
    // set has all of them), empty when records are identified by their values.
    std::vector<std::string> KeyFields() const;
    void Close();
    int EditMode() const { return editMode_; }

    // Called after every change of the current record (moves, finds, bookmarks, Requery,
    // the Update of an AddNew). Returns a token for removeRepositionListener.
    int addRepositionListener(std::function<void()> listener);
    void removeRepositionListener(int token);

    // Engine internals (Field).
    Variant fieldValue(int index);
    SqlValue storedFieldValue(int index);
    void setFieldValue(int index, const Variant& v);
    std::size_t keysetBytes() const;

private:
    Recordset(std::shared_ptr<SqliteConnection> c, RecordSource source, int type);
    void init();
    void checkOpen() const;
    bool hasCurrent() const;
    void requireCurrent() const;
    void moveTo(long pos); // cancels an edit, forgets the cached row, tells the listeners
    void notify();
    const SqlRow* currentRow(); // nullptr: the row is gone
    const SqlRow* remember(const SqlRow* row);
    bool readRow(std::int64_t key, SqlRow& row);
    enum class Direction { First, Last, Next, Previous };
    void find(const std::string& criteria, Direction d);
    std::optional<long> findAscending(const SqlText& crit, Direction d);
    std::optional<long> findAny(const SqlText& crit, Direction d);
    void checkUpdatable() const;
    void findIdentity();
    // " AND field IS ?" for the fields that identify a record, with base's values.
    std::string identityWhere(const SqlRow& base, std::vector<SqlValue>& params) const;
    [[noreturn]] void raiseWriteFailed(std::int64_t key, const SqlRow& base);

    std::shared_ptr<SqliteConnection> conn_;
    RecordSource source_;
    int type_;
    std::shared_ptr<qvkm::Fields> fields_;
    long pos_ = -1;
    bool closed_ = false;
    bool noMatch_ = false;
    std::string filter_;
    long lastModified_ = -1;

    // Rows are read in pages of pageSize keys with one statement; a page is dropped when the
    // current record leaves it or this set writes, so a record re-entered is read afresh.
    static constexpr std::size_t pageSize = 40;
    void dropPage() { pageStart_ = -1; }
    long pageStart_ = -1;
    long lastRead_ = -2; // a page is read only when reading goes on record by record
    std::vector<SqlRow> page_;
    std::vector<bool> pageFound_;

    int editMode_ = dbEditNone;
    long editPos_ = -1;
    SqlRow original_;
    SqlRow buffer_;
    std::vector<bool> assigned_;
    std::vector<std::size_t> keyColumns_; // empty: a record is identified by all its values
    // The current record as first read after it became current (or after Resync): what the
    // caller was shown, kept when the row cache is dropped, so later writes check against it.
    RecordVersion seen_;
    long seenPos_ = -1;

    std::string lastCriterion_; // the last criterion, translated and checked once
    SqlText lastCriterionSql_;
    std::map<int, std::function<void()>> listeners_;
    int nextToken_ = 1;
    std::shared_ptr<void> tableUse_; // while open, the structure of its table is not changed
    std::unique_ptr<Statement> rowStmt_; // declared last: finalized before the keyset goes
    std::unique_ptr<Statement> pageStmt_;
};

} // namespace qvkm
