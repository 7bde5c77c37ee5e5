#pragma once
// ColumnAutoID: a numeric identifier the column assigns. When a record is added, the first
// read of DataValue (by application code, or at the latest by the Table's save) gives the
// field the lowest positive whole number that no row of the underlying table holds yet; the
// label FieldAutoID shows it. The number is not reserved: a unique field makes a save that
// collides with a number another user took meanwhile fail with the engine's duplicate-key
// error, and nothing is written.
#include "quorvex/controls/columns/Column.h"
#include "quorvex/engine/FreeNumbers.h"
#include "quorvex/host/Label.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qvkm {

class ColumnAutoID : public Column {
public:
    ColumnAutoID();
    ~ColumnAutoID() override;
    std::string QVCntType() const override { return tag::ColumnAutoID; }

    // At run time in StateAdd the first read computes the next number (once per record);
    // every read returns the caption. A write at run time is ignored.
    Variant DataValue() override;
    void setDataValue(const Variant& v) override;

    void QVInit() override;
    void QVClear() override;

    void Initialize() override;
    void Resize() override;

    Label& FieldAutoID() { return fieldAutoID_; }
    // The next number has been computed for the record being added.
    bool Assigned() const { return assigned_; }

    // The table part of a record source, upper-cased: a table or query name itself, or what
    // stands between " FROM " and the first " WHERE ", " GROUP BY ", " HAVING " or
    // " ORDER BY " (tried in that order) of a SELECT. A name with a blank or a sign in it
    // comes back bracketed ([KUNDEN LISTE]), since the result is read as SQL.
    static std::string GetFromSource(const std::string& recordSource);
    // The lowest whole number above start that no row of the record source's table holds in
    // the field (nulls, fractions and numbers up to start hold none), read through its own
    // read-only connection. Raises the engine's errors, and 6 when the number would not fit
    // in 32 bits.
    static std::int32_t NextFreeID(const std::string& databaseName, const std::string& connect,
                                   const std::string& recordSource, const std::string& dataField,
                                   std::int32_t start);
    // The same number, with a failure shown in the column's error box and giving 0. The
    // column keeps its read-only connection and where the last number stood between calls
    // (FreeNumbers), so consecutive adds cost a seek; both are dropped by QVInit, so a reopen
    // also sees numbers other programs freed.
    // known: the row count the Table's record set took when it opened over the whole table
    // (FreeNumbers::KnownRows), sparing the first number a count of every row.
    std::int32_t GetNextID(const std::string& databaseName, const std::string& connect,
                           const std::string& recordSource, const std::string& dataField, std::int32_t start,
                           const FreeNumbers::KnownRows* known = nullptr);

protected:
    Widget& valueWidget() const override { return fieldAutoID_; }
    std::string shownText() const override { return fieldAutoID_.Caption(); }
    void setShownText(const std::string& text) override;
    void refreshValue() override;
    void saveValue() override;
    // A record being added always receives its number; an existing one keeps its key.
    bool changedSinceShown() const override;

private:
    void dropConnection();

    mutable Label fieldAutoID_{"FieldAutoID"};
    bool assigned_ = false;
    std::shared_ptr<Database> numbersDb_; // the read-only connection of GetNextID
    std::string numbersDbKey_;            // the database name and connect it was opened with
    FreeNumbers numbers_;
};

} // namespace qvkm
