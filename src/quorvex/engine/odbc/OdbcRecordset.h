#pragma once
// The record set of a database server (see Recordset.h for the contract), over a TableKeyset:
//   a dynaset: the keys of one table with a primary key, read in record order (a table name,
//     or a SELECT of one such table with WHERE and ORDER BY, its fields plain, renamed with AS
//     or computed; a renamed field writes its column, a computed one is read-only: 3164); rows
//     are read a page at a time
//     by key and written optimistically (nothing another user changed is overwritten: 3197;
//     a row deleted underneath: 3167);
//   a snapshot (joins, aggregates, views, tables without a primary key, or asked for): the
//     rows are copied at opening into a temporary table of the session, numbered in record
//     order, and read from there the same way; read-only (3027).
// Bookmarks are keyset positions, valid in this set and its clones. Criteria of finds and
// filters are desktop SQL translated for the server.
#include "quorvex/engine/KeyedRecordset.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/odbc/StoredNames.h"
#include "quorvex/engine/odbc/TableKeyset.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvkm::odbc {

// What a record set reads: its table (a server table or a snapshot's temporary table), the
// WHERE and ORDER BY, the fields, and the temporary table's owner (which drops it when the
// last set reading it goes).
struct OdbcSource {
    std::string table;
    SqlText where;
    SqlText orderBy;
    std::vector<std::string> columns; // empty: all of the table's
    std::vector<SelectField> fields;  // a one-table SELECT renaming or computing fields
    std::vector<std::string> key;     // a snapshot's numbering column; empty: the primary key
    bool updatable = false;
    std::shared_ptr<void> temporary;  // the snapshot's temporary table, dropped with the last holder
    std::shared_ptr<StoredNames> names; // the server's spelling of written names; none: as written
};

class OdbcRecordset final : public KeyedRecordset {
public:
    using KeyedRecordset::Edit;
    using KeyedRecordset::Fields;

    // Opens source (a table or view name, or a SELECT in the desktop dialect) as type asks
    // (dbOpenDynaset gives a snapshot when the source cannot be updated). readOnly: every set
    // is read-only (the database was opened so).
    // names: the server's spelling of names written in another case (none: as written).
    static std::shared_ptr<OdbcRecordset> open(std::shared_ptr<Connection> c, const std::string& source, int type,
                                               bool readOnly, std::shared_ptr<StoredNames> names = {});
    // A snapshot of a SELECT translated for the server.
    static std::shared_ptr<OdbcRecordset> snapshot(std::shared_ptr<Connection> c, const SqlText& select);
    ~OdbcRecordset() override;

    int Type() const override { return type_; }
    bool Updatable() const override { return source_.updatable; }



    void FindFirst(const std::string& criteria) override;
    void FindLast(const std::string& criteria) override;
    void FindNext(const std::string& criteria) override;
    void FindPrevious(const std::string& criteria) override;

    bool AnyMarked() override;

    std::shared_ptr<Recordset> OpenRecordset(int type = dbOpenDynaset) override;
    std::shared_ptr<Recordset> Clone() override;
    void Requery() override;

    void Edit(const RecordVersion& base) override;
    void AddNew() override;
    void Update(UpdateCheck check = UpdateCheck::Values) override;
    void CancelUpdate() override;
    void Delete() override;

    RecordVersion Version() override;
    std::vector<std::string> ChangedFields(const RecordVersion& base) override;
    std::vector<int> TouchedFields() const override;
    std::vector<std::string> KeyFields() const override;
    void Close() override;

    Variant fieldValue(int index) override;
    SqlValue storedFieldValue(int index) override;
    void setFieldValue(int index, const Variant& v) override;
    std::size_t keysetBytes() const override;

private:
    OdbcRecordset(std::shared_ptr<Connection> c, OdbcSource source, int type);
    static std::shared_ptr<OdbcRecordset> openSource(std::shared_ptr<Connection> c, OdbcSource source, int type);
    void init();
    void checkOpen() const override;
    std::size_t keyCount() const override;
    bool readCurrent() override { return currentRow() != nullptr; }
    std::size_t pageRows() const override { return page_.size(); }
    const TableKeyset::Row* currentRow(); // nullptr: the row is gone
    enum class Direction { First, Last, Next, Previous };
    void find(const std::string& criteria, Direction d);
    TableKeyset::Assignments assignments() const;
    SqlRow toSqlRow(const std::vector<Variant>& values) const;
    std::vector<Variant> fromSqlRow(const SqlRow& values) const;
    SqlText selectAll() const;

    std::shared_ptr<Connection> conn_;
    OdbcSource source_;
    int type_;
    std::shared_ptr<TableKeyset> keys_; // shared with clones
    std::vector<DeclaredType> types_;

    // Rows are read in pages of pageSize keys with one statement when reading goes on record
    // by record; a jump reads one row. A page is dropped when the current record leaves it or
    // this set writes, so a record re-entered is read afresh.
    static constexpr std::size_t pageSize = 40;
    std::vector<TableKeyset::Row> page_;

    long editPos_ = -1;
    TableKeyset::Row original_;
    std::vector<Variant> buffer_;
    std::vector<bool> assigned_;
    // The current record as first read after it became current (or after Resync).
    TableKeyset::Row seen_;

    std::string lastCriterion_;
    SqlText lastCriterionSql_;
    std::string checkedCriterion_; // the last criterion known to name only fields of the set
};

// The desktop SQL of a find or a filter, translated for the server, with the server's "no
// such column" turned into the engine's unknown field in a criterion (3070).
SqlText serverCriterion(const std::string& text, const OdbcSource& source);

} // namespace qvkm::odbc
