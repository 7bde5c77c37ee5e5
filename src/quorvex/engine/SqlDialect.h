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

#include <functional>
#include <optional>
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

// Names written in another case than stored. The desktop dialect finds [orders].[name] in a
// table stored as "Orders" with a field "Name"; the server's quoted names must match exactly.
// A translation for PostgreSQL given a resolver asks it, for every table and field name the
// statement uses, for the catalog's spelling and writes that one; a name the resolver does not
// know (nullopt: an alias, a table about to be made, a name that does not exist, which the
// server then reports as it would) is written as given. Without a resolver, and always for
// SQLite (whose names ignore case), names are written as given.
//
// role: Table for a name after FROM, JOIN, INTO, UPDATE, TABLE, in a FROM list or before a
// "."; Field otherwise. table: for a Field, the table it is looked up in, already in the
// catalog's spelling: its qualifier (t.f) when it has one, else the first table the statement
// names; empty in an expression on its own (SqlDialect::expression: a find or a filter),
// where the resolver is expected to know its record source itself. The resolver must not
// raise for an unknown name; it is called during translation, so it must be cheap (a lookup
// in the catalog read once, not a query per name). Aliases after AS and new names after TO
// are never looked up.
//
// The Database of a server (through its catalog) supplies it, e.g.
//     NameResolver r = [catalog](const NameLookup& n) { return catalog->storedName(n.name, n.role, n.table); };
//     SqlDialect::translate(text, SqlTarget::PostgreSql, r);
enum class NameRole { Table, Field };
struct NameLookup {
    std::string_view name;  // as written, without brackets
    NameRole role;
    std::string_view table; // see above; empty for a Table
};
using NameResolver = std::function<std::optional<std::string>(const NameLookup&)>;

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
    // For PostgreSQL the desktop functions (Left, Mid, Nz, IIf, DateAdd, Format ...) are written
    // as the server's (SqlFunctions.h); one without a sound form there raises 3085.
    static Translation translate(std::string_view statement, SqlTarget target = SqlTarget::Sqlite,
                                 const NameResolver& resolve = {});
    // An expression (FindFirst, Filter): translated the same way, no statement keywords.
    // Raises 3077 unless the text is one balanced expression (see checkExpression).
    static SqlText expression(std::string_view text, SqlTarget target = SqlTarget::Sqlite,
                              const NameResolver& resolve = {});
    // A criterion, an order or a filter is spliced into a larger statement, so it must be one
    // expression that cannot close what encloses it: no NUL character, parentheses balanced
    // (never closing one it did not open), no ; ending the statement. 3077 otherwise.
    static void checkExpression(std::string_view text);
    // An order (what follows ORDER BY): checkExpression, and no word outside parentheses that
    // would begin another clause (LIMIT, OFFSET, UNION, WHERE ...). 3077 otherwise.
    static void checkOrder(std::string_view text);

    static std::string quoteIdentifier(std::string_view name);
    static std::string quoteLiteral(std::string_view text);
    // The naming rule of tables and fields: 1 to 64 characters, no . ! ` [ ], no control
    // characters, no leading blank.
    static bool isValidName(std::string_view name);
    // 3125 when invalid; on PostgreSQL also when longer than its 63 bytes.
    static void checkName(std::string_view name, SqlTarget target = SqlTarget::Sqlite);
};

} // namespace qvkm
