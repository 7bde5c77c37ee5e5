#include "quorvex/controls/columns/ColumnAutoID.h"

#include "quorvex/engine/DBEngine.h"
#include "quorvex/engine/Database.h"
#include "quorvex/engine/Field.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/link/ErrorReporting.h"
#include "quorvex/base/Text.h"

#include <limits>

namespace qvkm {

ColumnAutoID::ColumnAutoID() : Column("ColumnAutoID")
{
    fieldAutoID_.setBorderStyle(1);
    fieldAutoID_.setUseMnemonic(false); // shows data: an "&" in it is text
    fieldAutoID_.setFont(qvkm::Font::fixedPitch());
    addWidget(fieldAutoID_);
    setSize(1020, 285);
}

void ColumnAutoID::Initialize()
{
    if (!userMode())
        fieldAutoID_.setCaption("Auto ID");
}

void ColumnAutoID::Resize() { fieldAutoID_.Move(0, 0, Width(), Height()); }

void ColumnAutoID::setShownText(const std::string& text)
{
    if (text == fieldAutoID_.Caption())
        return;
    fieldAutoID_.setCaption(text);
    notifyChanged();
}

Variant ColumnAutoID::DataValue()
{
    if (userMode() && !assigned_ && LinkedTable()) {
        TableLink& t = table();
        if (t.QVCurrentState() == StateAdd) {
            const std::int32_t id = GetNextID(t.DatabaseName(), t.Connect(), t.RecordSource(), DataField(), 0);
            setShownText(std::to_string(id));
            assigned_ = true;
        }
    }
    return Variant(fieldAutoID_.Caption());
}

void ColumnAutoID::setDataValue(const Variant& v)
{
    if (userMode())
        return;
    fieldAutoID_.setCaption(NullToEmpty(v));
}

void ColumnAutoID::QVInit()
{
    assigned_ = false;
    Column::QVInit();
}

void ColumnAutoID::QVClear()
{
    assigned_ = false;
    Column::QVClear();
}

void ColumnAutoID::refreshValue()
{
    assigned_ = false;
    Column::refreshValue();
}

void ColumnAutoID::saveValue()
{
    // The flag is cleared whether the assignment succeeds or not.
    struct ClearFlag {
        bool& flag;
        ~ClearFlag() { flag = false; }
    } clear{assigned_};
    // Assigned even when empty: the engine decides what an empty identifier means.
    field().setValue(DataValue());
}

std::string ColumnAutoID::GetFromSource(const std::string& recordSource)
{
    std::string s = text::trim(text::upper(recordSource));
    const auto from = s.find(" FROM ");
    if (from != std::string::npos) {
        s = s.substr(from + 6);
        for (const char* keyword : {" WHERE ", " GROUP BY ", " HAVING ", " ORDER BY "}) {
            const auto at = s.find(keyword);
            if (at != std::string::npos) {
                s = s.substr(0, at);
                break;
            }
        }
    }
    s = text::trim(s);
    // A statement ended with ";" ("SELECT * FROM T;") names the table without it.
    while (!s.empty() && (s.back() == ';' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::int32_t ColumnAutoID::NextFreeID(const std::string& databaseName, const std::string& connect,
                                      const std::string& recordSource, const std::string& dataField,
                                      std::int32_t start)
{
    // The field goes into the statement as a checked, bracketed name, never as raw text.
    SqlDialect::checkName(dataField);
    const std::string f = "[" + dataField + "]";
    const std::string from = GetFromSource(recordSource);
    const std::string low = std::to_string(start);
    // Keys take a number however another tool stored it: an integer, a real that is whole, or
    // a text of digits only (Northwind's TerritoryID, leading zeros included); anything else
    // blocks no number.
    const std::string whole =
        "CASE WHEN TYPEOF(" + f + ") = 'integer' THEN " + f +
        " WHEN TYPEOF(" + f + ") = 'real' AND " + f + " = ROUND(" + f + ") AND ABS(" + f + ") < 9.0E18 THEN CAST(" + f + " AS INTEGER)"
        " WHEN TYPEOF(" + f + ") = 'text' AND LENGTH(TRIM(" + f + ")) BETWEEN 1 AND 18 AND LTRIM(TRIM(" + f +
        "), '0123456789') = '' THEN CAST(TRIM(" + f + ") AS INTEGER) END";
    // One ordered pass over the distinct whole numbers above start: the k-th of them is free
    // of gaps while it equals start + k, so the first k where it does not is the answer; with
    // no gap it is the one after the last. Every row of the underlying table counts.
    const std::string sql =
        "SELECT MIN(CASE WHEN V <> " + low + " + RN THEN RN END) AS GAP, COUNT(*) AS TAKEN FROM "
        "(SELECT V, ROW_NUMBER() OVER (ORDER BY V) AS RN FROM "
        "(SELECT DISTINCT " + whole + " AS V FROM " + from + ") AS W WHERE V > " + low + ")";

    auto db = DBEngine::OpenDatabase(databaseName, false, true, connect == "Access" ? std::string() : connect);
    std::shared_ptr<Recordset> rs;
    // The second connection is closed on every way out; a failure while closing changes
    // nothing about the number found.
    struct Closer {
        std::shared_ptr<Database>& db;
        std::shared_ptr<Recordset>& rs;
        ~Closer()
        {
            try {
                if (rs)
                    rs->Close();
                db->Close();
            } catch (...) {
            }
        }
    } closer{db, rs};
    rs = db->CreateSnapshot(sql);
    const Variant gap = rs->Fields("GAP")->Value();
    const std::int64_t taken = rs->Fields("TAKEN")->Value().toInt64();
    const std::int64_t next = std::int64_t{start} + (gap.isNull() ? taken + 1 : gap.toInt64());
    if (next > std::numeric_limits<std::int32_t>::max())
        raise(err::Overflow);
    return static_cast<std::int32_t>(next);
}

std::int32_t ColumnAutoID::GetNextID(const std::string& databaseName, const std::string& connect,
                                     const std::string& recordSource, const std::string& dataField,
                                     std::int32_t start)
{
    try {
        return NextFreeID(databaseName, connect, recordSource, dataField, start);
    } catch (const Error& e) {
        showError(e);
        return 0;
    }
}

} // namespace qvkm
