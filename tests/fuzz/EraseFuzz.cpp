// The statement that erases a Table's marked records, built from any record source and order
// (the input is the record source, then optionally byte 0x01 and the order criterion). It is
// built or refused; a statement that is built is run on a small database, and whatever it does
// it never removes a record that is not marked, in the table it reads or in another.
#include "FuzzTarget.h"
#include "ScratchDatabase.h"

#include "quorvex/base/Error.h"
#include "quorvex/controls/table/RecordSourceSql.h"
#include "quorvex/engine/Recordset.h"

namespace {

using namespace qvkm;

constexpr long UnmarkedInT = 3;
constexpr long UnmarkedInU = 2;

Database& database()
{
    static std::shared_ptr<Database> db = [] {
        auto d = fuzz::scratchDatabase("erase");
        d->Execute("CREATE TABLE T (ID INTEGER, Name VARCHAR(50), DEL SMALLINT)");
        d->Execute("CREATE TABLE U (ID INTEGER, Code VARCHAR(10), DEL SMALLINT)");
        return d;
    }();
    return *db;
}

void reset(Database& db)
{
    db.Execute("DELETE FROM T");
    db.Execute("DELETE FROM U");
    db.Execute("INSERT INTO T (ID, Name, DEL) VALUES (1, 'Ann', NULL), (2, 'Bob', 8), (3, 'Cy', NULL), "
               "(4, 'Di', 8), (5, 'Ed', NULL)");
    db.Execute("INSERT INTO U (ID, Code, DEL) VALUES (1, 'A', NULL), (2, 'B', 8), (3, 'C', NULL)");
}

long unmarked(Database& db, const char* table)
{
    try {
        auto rs = db.OpenRecordset(std::string("SELECT * FROM ") + table + " WHERE DEL IS NULL");
        if (rs->RecordCount() > 0)
            rs->MoveLast();
        return rs->RecordCount();
    } catch (const Error& e) {
        return -1; // the table is gone or broken: a loss too
    }
}

} // namespace

QVKM_FUZZ_TARGET(erase)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\x01');
    const std::string recordSource = input.substr(0, cut);
    const std::string order = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    std::string statement;
    try {
        statement = RecordSourceSql::EraseStatement(recordSource, order);
    } catch (const Error&) {
        return 0;
    }
    Database& db = database();
    reset(db);
    try {
        db.Execute(statement);
    } catch (const Error&) {
    }
    if (unmarked(db, "T") != UnmarkedInT || unmarked(db, "U") != UnmarkedInU)
        fuzz::oracleFailed("the erase removed unmarked records: " + statement);
    return 0;
}
