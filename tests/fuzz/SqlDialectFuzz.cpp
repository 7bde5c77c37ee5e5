// The dialect translator, as a statement and as a criterion. A statement is translated or
// refused with an Error. A criterion that is accepted is searched for in a small record set,
// in key order and in another order: FindNext never finds the record it starts from or one
// before it, FindPrevious never one after it, and every search ends.
#include "FuzzTarget.h"
#include "ScratchDatabase.h"

#include "quorvex/base/Error.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/SqlDialect.h"

namespace {

using namespace qvkm;

struct Sets {
    std::shared_ptr<Database> db;
    std::shared_ptr<Recordset> byKey;
    std::shared_ptr<Recordset> byName;
};

Sets& sets()
{
    static Sets s = [] {
        Sets r;
        r.db = fuzz::scratchDatabase("dialect");
        r.db->Execute("CREATE TABLE T (ID INTEGER, Name VARCHAR(50), Born VARCHAR(20), DEL SMALLINT)");
        r.db->Execute("INSERT INTO T (ID, Name, Born, DEL) VALUES (1, 'Ann', '1980-03-04', NULL), "
                      "(2, 'O''Brien', NULL, 8), (3, 'Zoe', '2001-12-31', NULL), (4, 'bob', '1999-01-01', 8), "
                      "(5, 'Émile', NULL, NULL)");
        r.byKey = r.db->OpenRecordset("SELECT * FROM T");
        r.byName = r.db->OpenRecordset("SELECT * FROM T ORDER BY Name DESC");
        return r;
    }();
    return s;
}

void searchBothWays(Recordset& rs, const std::string& criterion)
{
    rs.MoveLast();
    const long last = rs.AbsolutePosition();
    for (long start : {0L, 2L}) {
        rs.setAbsolutePosition(start);
        rs.FindNext(criterion);
        if (!rs.NoMatch() && rs.AbsolutePosition() <= start)
            fuzz::oracleFailed("FindNext from " + std::to_string(start) + " went to " +
                               std::to_string(rs.AbsolutePosition()) + " for: " + criterion);
    }
    rs.setAbsolutePosition(last);
    rs.FindPrevious(criterion);
    if (!rs.NoMatch() && rs.AbsolutePosition() >= last)
        fuzz::oracleFailed("FindPrevious went to " + std::to_string(rs.AbsolutePosition()) + " for: " + criterion);
}

} // namespace

QVKM_FUZZ_TARGET(sql_dialect)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)SqlDialect::translate(text);
    } catch (const Error&) {
    }
    SqlText e;
    try {
        e = SqlDialect::expression(text);
    } catch (const Error& err) {
        if (text.find('\0') != std::string::npos && err.number() != 3077)
            fuzz::oracleFailed("a criterion with a NUL refused with " + std::to_string(err.number()));
        return 0;
    }
    if (e.sql.find('\0') != std::string::npos)
        fuzz::oracleFailed("a translated criterion holds a NUL");
    for (auto* rs : {sets().byKey.get(), sets().byName.get()}) {
        try {
            searchBothWays(*rs, text);
        } catch (const Error&) {
            // Refused by the engine (a missing field, a type SQLite rejects): nothing found.
        }
    }
    return 0;
}
