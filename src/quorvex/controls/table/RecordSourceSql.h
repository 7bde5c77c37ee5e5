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
    // (isSelectText), otherwise SELECT * FROM [name]; then " ORDER BY " + criterion when one
    // is given.
    static std::string ComposeSql(const std::string& recordSource, const std::string& orderCriterion);
    // SQL by its grammar: the word SELECT (any letter case, leading blanks allowed) with a FROM
    // clause. A name that merely starts with "Select" ("Selections") is a name.
    static bool isSelectText(const std::string& recordSource);

    // A criterion made of every field of the record set's current record ("" when there is no
    // current record), so that the mark finds the very record it was made from whichever tool
    // wrote it. Each field compares with its value as stored: numbers in the shortest digits
    // that read back to exactly the stored value (a Currency with float noise included), texts
    // quoted, Yes/No by truth, dates in the engine's own ISO form as #m/d/yyyy h:n:s#, other
    // date forms as stored, a value that does not fit its type ('abc' in a SMALLINT) as the
    // text it is. Memo fields join (as stored) only when the other fields do not single the
    // record out (tables that declare every text as TEXT); OLE values never do.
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
