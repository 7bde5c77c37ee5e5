#pragma once
// The desktop SQL dialect the controls and users write, translated into SQLite SQL by a real
// tokenizer: [bracketed names] become "quoted identifiers"; 'single' and "double" quoted texts
// and #m/d/yyyy h:n:s# dates become bound parameters (so a value from data can never change
// what a statement does); & and a + next to a text literal become ||; True/False become -1/0;
// LIKE patterns use * and ? as wildcards; DELETE * FROM loses its *; INSERT INTO t SELECT maps
// the select list to the target by name; SELECT ... INTO t FROM s IN 'file' is recognised and
// handed to the database as a copy between files. Definition statements (CREATE, ALTER, DROP)
// cannot take parameters, so their texts are written as escaped SQLite literals instead.
#include "quorvex/engine/SqlValue.h"

#include <string>
#include <string_view>
#include <vector>

namespace qvkm {

// Translated SQL with the values its ? parameters take, in order.
struct SqlText {
    std::string sql;
    std::vector<SqlValue> params;
    bool empty() const { return sql.empty(); }
    void append(const SqlText& other);
    void append(std::string_view raw) { sql += raw; }
};

// The SQL a translation is written in. PostgreSQL (through ODBC): every name in "double
// quotes" as written (the server folds unquoted names to lower case), texts bound, dates
// bound as ISO texts cast to TIMESTAMP, numbers as written, True/False as TRUE/FALSE, & and
// + on texts as ||, the same * ? LIKE wildcards; definitions spell the desktop type names in
// the server's (DATETIME TIMESTAMP, SINGLE REAL, MEMO TEXT, CURRENCY NUMERIC(19,4) ...).
enum class SqlTarget { Sqlite, PostgreSql };

enum class StatementKind { Select, SelectInto, Insert, Update, Delete, Definition, Other };

// One item of the select list of a one-table SELECT that renames fields or computes them.
struct SelectField {
    std::string name;   // the field's name in the record set (its alias, or the column)
    std::string column; // the base-table column it reads; empty for a computed field
    std::string sql;    // a computed field's expression, translated (no bound values)
};

// A SELECT that reads one table directly, with plain field names: a keyset over that table's
// rowids can serve it and its rows can be updated. A SELECT that reads one table but whose list
// renames fields (AS) or computes them is not simple but mapped: fields then holds every item.
struct SelectShape {
    bool simple = false;
    bool mapped = false;
    std::vector<SelectField> fields;
    std::string table;                // as written, without brackets
    std::vector<std::string> columns; // empty for *
    SqlText where;                    // without the WHERE keyword
    SqlText orderBy;                  // without ORDER BY
};

// SELECT <list> INTO <target> FROM <source> [IN 'file' ['connect']] [rest]
struct SelectIntoParts {
    std::string target;
    std::string source;
    bool hasIn = false;
    std::string file;
    std::string connect;
    SqlText list; // "*" or the translated select list
    SqlText rest; // WHERE ... ORDER BY ... as translated
    bool plainSource = false; // the FROM part is a single table name
    SqlText select;           // the whole SELECT without INTO, for a plain copy in one file
};

struct Translation {
    StatementKind kind = StatementKind::Other;
    SqlText text;
    int fromBegin = -1; // byte span of the FROM clause in text.sql, for error 3131
    int fromEnd = -1;
    SelectShape shape;     // Select only
    SelectIntoParts into;  // SelectInto only
};

class SqlDialect {
public:
    // Raises 3450 for SELECT ... FROM [], 3125 for an invalid bracketed name, 3075 for a text
    // that does not tokenize (an open quote, a bad date).
    static Translation translate(std::string_view statement, SqlTarget target = SqlTarget::Sqlite);
    // An expression (FindFirst, Filter): translated the same way, no statement keywords.
    // Raises 3077 unless the text is one balanced expression (see checkExpression).
    static SqlText expression(std::string_view text, SqlTarget target = SqlTarget::Sqlite);
    // A criterion, an order or a filter is spliced into a larger statement, so it must be one
    // expression that cannot close what encloses it: no NUL character, parentheses balanced
    // (never closing one it did not open), no ; ending the statement. 3077 otherwise.
    static void checkExpression(std::string_view text);

    static std::string quoteIdentifier(std::string_view name);
    static std::string quoteLiteral(std::string_view text);
    // The naming rule of tables and fields: 1 to 64 characters, no . ! ` [ ], no control
    // characters, no leading blank.
    static bool isValidName(std::string_view name);
    // 3125 when invalid; on PostgreSQL also when longer than its 63 bytes.
    static void checkName(std::string_view name, SqlTarget target = SqlTarget::Sqlite);
};

} // namespace qvkm
