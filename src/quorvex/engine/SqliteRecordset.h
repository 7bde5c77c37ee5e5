#pragma once
// The record set of a SQLite database: a dynaset over one table's rowids (Keyset) or a
// snapshot materialised into a temporary table. See Recordset.h for the contract.
#include "quorvex/engine/RecordSource.h"
#include "quorvex/engine/Recordset.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qvkm {

class SqliteConnection;
class Statement;

class SqliteRecordset final : public Recordset {
public:
    using Recordset::Fields;
    static std::shared_ptr<SqliteRecordset> open(std::shared_ptr<SqliteConnection> c, RecordSource source, int type);
    ~SqliteRecordset() override;

    int Type() const override { return type_; }
    bool Updatable() const override { return source_.updatable; }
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

    void FindFirst(const std::string& criteria) override;
    void FindLast(const std::string& criteria) override;
    void FindNext(const std::string& criteria) override;
    void FindPrevious(const std::string& criteria) override;

    bool AnyMarked() override;

    std::shared_ptr<Recordset> OpenRecordset(int type = dbOpenDynaset) override;
    std::shared_ptr<Recordset> Clone() override;
    void Requery() override;

    void Edit() override;
    void Edit(const RecordVersion& base) override;
    void AddNew() override;
    void Update(UpdateCheck check = UpdateCheck::Values) override;
    void CancelUpdate() override;
    void Delete() override;

    RecordVersion Version() override;
    void Resync() override;
    bool RecordGone() override;
    std::vector<std::string> ChangedFields(const RecordVersion& base) override;
    std::vector<int> TouchedFields() const override;
    std::vector<std::string> KeyFields() const override;
    void Close() override;
    int EditMode() const override { return editMode_; }

    Variant fieldValue(int index) override;
    SqlValue storedFieldValue(int index) override;
    void setFieldValue(int index, const Variant& v) override;
    std::size_t keysetBytes() const override;

private:
    SqliteRecordset(std::shared_ptr<SqliteConnection> c, RecordSource source, int type);
    void init();
    void checkOpen() const;
    bool hasCurrent() const;
    void requireCurrent() const;
    void moveTo(long pos); // cancels an edit, forgets the cached row, tells the listeners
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
    std::shared_ptr<void> tableUse_; // while open, the structure of its table is not changed
    std::unique_ptr<Statement> rowStmt_; // declared last: finalized before the keyset goes
    std::unique_ptr<Statement> pageStmt_;
};

} // namespace qvkm
