#pragma once
// The record set of a SQLite database: a dynaset over one table's rowids (Keyset) or a
// snapshot materialised into a temporary table. See Recordset.h for the contract.
#include "quorvex/engine/RecordSource.h"
#include "quorvex/engine/KeyedRecordset.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qvkm {

class SqliteConnection;
class Statement;

class SqliteRecordset final : public KeyedRecordset {
public:
    using KeyedRecordset::Edit;
    using KeyedRecordset::Fields;
    static std::shared_ptr<SqliteRecordset> open(std::shared_ptr<SqliteConnection> c, RecordSource source, int type);
    ~SqliteRecordset() override;

    int Type() const override { return type_; }
    bool Updatable() const override { return source_.updatable; }



    void FindFirst(const std::string& criteria) override;
    void FindLast(const std::string& criteria) override;
    void FindNext(const std::string& criteria) override;
    void FindPrevious(const std::string& criteria) override;

    bool AnyMarked() override;
    std::optional<MarksAtOpen> marksAtOpen() override;
    std::optional<TableRowsAtOpen> tableRowsAtOpen() override;
    std::optional<WriteStamp> writeStamp(bool withCommits = true) override;

    std::shared_ptr<Recordset> OpenRecordset(int type = dbOpenDynaset) override;
    std::shared_ptr<Recordset> Clone() override;
    void Requery() override;

    void Edit(const RecordVersion& base) override;
    void Resync() override;
    void AddNew() override;
    void Update(UpdateCheck check = UpdateCheck::Values) override;
    void CancelUpdate() override;
    void Delete() override;

    RecordVersion Version() override;
    std::int64_t VersionKey() override;
    bool StoredAsRead() override;
    bool HoldsOwnWrite() override;
    std::vector<std::string> ChangedFields(const RecordVersion& base) override;
    std::vector<int> TouchedFields() const override;
    std::vector<std::string> KeyFields() const override;
    void Close() override;

    Variant fieldValue(int index) override;
    SqlValue storedFieldValue(int index) override;
    void setFieldValue(int index, const Variant& v) override;
    std::size_t keysetBytes() const override;
    void readAhead(long rows) override;
    // Rows read from the database so far (every page and point read): what a caller's step
    // costs in reads, for tests and the benchmarks.
    std::size_t rowsRead() const { return rowsRead_; }

private:
    SqliteRecordset(std::shared_ptr<SqliteConnection> c, RecordSource source, int type);
    void init();
    void checkOpen() const override;
    std::size_t keyCount() const override;
    bool readCurrent() override { return currentRow() != nullptr; }
    std::size_t pageRows() const override { return page_.size(); }
    const SqlRow* currentRow(); // nullptr: the row is gone
    const SqlRow* remember(const SqlRow* row);
    bool readRow(std::int64_t key, SqlRow& row);
    enum class Direction { First, Last, Next, Previous };
    void find(const std::string& criteria, Direction d);
    SqlText matchingKeys(const SqlText& crit) const;
    std::optional<long> findAscending(const SqlText& crit, Direction d);
    std::optional<long> findAny(const SqlText& crit, Direction d);
    void findIdentity();
    // The columns a write checks (UpdateCheck): their " AND field IS ?" and their indexes.
    std::string checkWhere(UpdateCheck check, std::vector<std::size_t>& columns) const;
    // The prepared statement of a write of this shape (kind, fields assigned), built once.
    enum class WriteKind { Insert, UpdateValues, UpdateIdentity, Delete };
    struct WriteStatement;
    WriteStatement& writeStatement(WriteKind kind);
    [[noreturn]] void raiseWriteFailed(std::int64_t key, const SqlRow& base);
    // Runs the update of the edit with the checks of kind; false when no row met them.
    bool runUpdate(WriteKind kind, std::int64_t key);
    // Whether the row an update of the edit stores is known without reading it: the fields'
    // new values as bound, the others as read (a write that checks every field). SQLite must
    // store the values as they are bound (see StoredFacts) and nothing else may change the row.
    bool storesAsBound();
    void learnStoredFacts();

    std::shared_ptr<SqliteConnection> conn_;
    RecordSource source_;
    int type_;

    // Rows are read in pages of pageSize keys with one statement; a page is dropped when the
    // current record leaves it or this set writes, so a record re-entered is read afresh.
    static constexpr std::size_t pageSize = 40;
    std::vector<SqlRow> page_;
    std::vector<bool> pageFound_;
    long readAheadFrom_ = -1; // readAhead: the positions [from, end) are read as pages of their own
    long readAheadEnd_ = -1;
    std::size_t rowsRead_ = 0;

    long editPos_ = -1;
    SqlRow original_;
    SqlRow buffer_;
    std::vector<bool> assigned_;
    std::vector<std::size_t> keyColumns_; // empty: a record is identified by all its values
    // The current record as first read after it became current (or after Resync): what the
    // caller was shown, kept when the row cache is dropped, so later writes check against it.
    RecordVersion seen_;
    // The data version at the read of the cached page and at the read of seen_.
    std::optional<WriteStamp> pageVersion_;
    std::optional<WriteStamp> seenVersion_;

    std::string lastCriterion_; // the last criterion, translated and checked once
    SqlText lastCriterionSql_;
    std::shared_ptr<void> tableUse_; // while open, the structure of its table is not changed
    std::unique_ptr<Statement> rowStmt_; // declared last: finalized before the keyset goes
    std::unique_ptr<Statement> pageStmt_;
    std::vector<std::unique_ptr<WriteStatement>> writes_;

    // What SQLite does with the row an update writes, learnt from the write table's schema:
    // exact when no trigger, generated column or foreign key to the table itself can change
    // it, the text is stored as UTF-8, and every field has a typed affinity and the binary
    // collation (so a check that a field IS its value read proves the value is the same).
    // Learnt after a write statement is prepared; a write statement that SQLite prepares again
    // (it does after any change of the schema, by anyone) makes it learnt again.
    struct StoredFacts {
        bool exact = false;
        std::vector<char> affinity;  // 'T'ext, 'I'nteger, 'N'umeric, 'R'eal per field
        std::vector<bool> key;     // part of the primary key (a new value may move the row)
        std::vector<bool> notNull; // NULL may be refused or replaced by a default
    };
    std::optional<StoredFacts> facts_;
    // The position whose row this set has just written and holds as stored (storesAsBound);
    // a Resync there reads again only when something was written since.
    long writtenAt_ = -1;
    bool ownWriteUnasked_ = false; // HoldsOwnWrite answers true once, right after the write
};

} // namespace qvkm
