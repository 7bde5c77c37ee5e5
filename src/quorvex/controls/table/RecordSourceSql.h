#pragma once
// The SQL texts a Table composes from its record source: the SELECT it opens (with the order in
// force), the find mark that finds the current record again after a reopening, and the
// statement that erases the marked records.
#include <string>

namespace qvkm {

class Recordset;

class RecordSourceSql {
public:
    // The SELECT the data source opens: the record source itself when it is a SELECT text
    // (leading blanks and letter case do not matter), otherwise SELECT * FROM [name]; then
    // " ORDER BY " + criterion when one is given.
    static std::string ComposeSql(const std::string& recordSource, const std::string& orderCriterion);
    static bool isSelectText(const std::string& recordSource);

    // A criterion made of every field of the record set's current record ("" when there is no
    // current record). Memo fields and values without a text form take no part. Dates are
    // written with four-digit years and numbers in the shortest form that reads back to exactly
    // the stored value, so that the mark finds the very record it was made from.
    static std::string GetFindmark(Recordset& rs);
    static std::string FieldCriterion(Recordset& rs, const std::string& fieldName);
    // Every apostrophe becomes '+"'"+' so that the text can stand inside '...' in a criterion.
    static std::string EscapeQuotes(const std::string& text);

    // The statement that removes exactly the marked records the record source shows: DELETE *
    // FROM the one table it reads, its own condition kept in parentheses, AND DEL IS NOT NULL.
    // Raises error 5 with a clear message when the record source cannot be
    // reduced to a delete of one table (joins, grouping, unions, sub-queries, aliases).
    static std::string EraseStatement(const std::string& recordSource, const std::string& orderCriterion);
};

} // namespace qvkm
