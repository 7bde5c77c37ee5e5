/*
 * Changes the declared type, and optionally the name, of a column of a SQLite table by rebuilding
 * the table. TableRebuild::changeColumn reads the stored CREATE TABLE text, rewrites the column's
 * type with a small tokenizer, creates a copy under a fresh name, copies the rows with their
 * rowids, drops the original and renames the copy back, then recreates indexes and triggers and
 * puts back the AUTOINCREMENT sequence and ANALYZE statistics. All of it runs in one transaction
 * with foreign keys switched off, and commit is reached only after the foreign key and integrity
 * checks pass. TableUse keeps a process-wide count of open users per file and table, and the
 * rebuild refuses a table whose count is above zero. A settable hook is called with a label after
 * each stage.
 */
#include "quorvex/engine/TableRebuild.h"

#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace qvkm {

namespace {

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

// ---- A tokenizer of SQLite's statement text, enough to find a column definition --------------

struct Token {
    // begin and end are byte offsets into the text, end exclusive.
    std::size_t begin = 0;
    std::size_t end = 0;
    char kind = 0; // 'w' word, 'q' quoted name or string, '(' ')' ',' '.', 'o' other
};

// Bytes of 0x80 and above count as word characters, so a name in UTF-8 stays one word.
bool wordChar(unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch == '$' || ch >= 0x80; }

// Splits SQL text into words, quoted items and punctuation, skipping whitespace and both kinds of
// comment; an unterminated quote or block comment runs to the end of the text. E.g. `a "b""c"(x)`
// gives the kinds w, q, (, w, ).
std::vector<Token> tokenize(const std::string& s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (std::isspace(ch)) {
            ++i;
        } else if (ch == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (ch == '/' && i + 1 < n && s[i + 1] == '*') {
            const auto e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
        } else if (ch == '"' || ch == '\'' || ch == '`' || ch == '[') {
            const char close = ch == '[' ? ']' : static_cast<char>(ch);
            std::size_t j = i + 1;
            while (j < n) {
                if (s[j] == close) {
                    // A doubled closing quote, as in 'it''s', is part of the quoted text; brackets
                    // have no such escape, so ']' always closes.
                    if (close != ']' && j + 1 < n && s[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // j + 1 is capped at n, so an unterminated quote ends at the end of the text.
            out.push_back({i, std::min(j + 1, n), 'q'});
            i = std::min(j + 1, n);
        } else if (wordChar(ch)) {
            std::size_t j = i;
            while (j < n && wordChar(static_cast<unsigned char>(s[j])))
                ++j;
            out.push_back({i, j, 'w'});
            i = j;
        } else if (ch == '(' || ch == ')' || ch == ',' || ch == '.') {
            out.push_back({i, i + 1, static_cast<char>(ch)});
            ++i;
        } else {
            out.push_back({i, i + 1, 'o'});
            ++i;
        }
    }
    return out;
}

std::string textOf(const std::string& s, const Token& t) { return s.substr(t.begin, t.end - t.begin); }

bool isWord(const std::string& s, const Token& t, std::initializer_list<const char*> words)
{
    if (t.kind != 'w')
        return false;
    // The comparison is made on the upper-cased token, so the words must be given in upper case.
    const std::string u = text::upper(textOf(s, t));
    for (const char* w : words)
        if (u == w)
            return true;
    return false;
}

// The name a token stands for: quotes removed, doubled quotes undone.
std::string nameOf(const std::string& s, const Token& t)
{
    std::string raw = textOf(s, t);
    // A word, or a token too short to hold two quotes, is returned as it is.
    if (t.kind != 'q' || raw.size() < 2)
        return raw;
    const char open = raw.front();
    const char close = open == '[' ? ']' : open;
    std::string inner = raw.substr(1, raw.size() - 2);
    // Brackets have no escape, so their inner text is the name as it stands.
    if (close == ']')
        return inner;
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == close && i + 1 < inner.size() && inner[i + 1] == close)
            ++i;
    }
    return out;
}

[[noreturn]] void notPlain(const std::string& table)
{
    raise(err::EngineFailure, fmt::format("The definition of the table '{}' cannot be changed: it is no plain CREATE TABLE "
                            "statement.",
                            table));
}

// ---- Reading the schema ---------------------------------------------------------------------

struct StoredObject {
    std::string type;
    std::string name;
    std::string sql;
};

// Returns 0 when the statement yields no row.
std::int64_t scalar(SqliteConnection& c, const std::string& sql)
{
    auto s = c.prepare(sql);
    return s->step() ? s->columnInt64(0) : 0;
}

// Each row of foreign_key_check is one reference whose parent row is missing, so the count is the
// number of such references.
std::int64_t foreignKeyViolations(SqliteConnection& c)
{
    std::int64_t n = 0;
    auto s = c.prepare("PRAGMA foreign_key_check");
    while (s->step())
        ++n;
    return n;
}

bool hasRowid(SqliteConnection& c, const std::string& table)
{
    try {
        // The statement is only prepared, never stepped; preparing fails for a table without a
        // rowid, so the exception is the answer.
        c.prepare("SELECT rowid FROM " + q(table) + " LIMIT 0");
        return true;
    } catch (const Error&) {
        return false; // a WITHOUT ROWID table
    }
}

// Restores a connection setting on every way out.
class PragmaRestore {
public:
    // Reads the current value and sets the wanted one only if it differs, remembering whether it
    // did so that the destructor restores only what it changed.
    PragmaRestore(SqliteConnection& c, std::string pragma, bool wanted) : c_(c), pragma_(std::move(pragma))
    {
        was_ = scalar(c_, "PRAGMA " + pragma_) != 0;
        if (was_ != wanted)
            c_.exec("PRAGMA " + pragma_ + (wanted ? "=ON" : "=OFF"));
        changed_ = was_ != wanted;
    }
    ~PragmaRestore()
    {
        if (changed_) {
            try {
                c_.exec("PRAGMA " + pragma_ + (was_ ? "=ON" : "=OFF"));
            } catch (...) { // the connection is gone; the setting went with it
            }
        }
    }
    PragmaRestore(const PragmaRestore&) = delete;
    PragmaRestore& operator=(const PragmaRestore&) = delete;
    bool was() const { return was_; }

private:
    SqliteConnection& c_;
    std::string pragma_;
    bool was_ = false;
    bool changed_ = false;
};

// ---- The statistics of ANALYZE ------------------------------------------------------------

// Rows of one of SQLite's statistics tables (sqlite_stat1, and sqlite_stat3/4 of builds that
// keep them), with their column names.
struct KeptRows {
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<SqlValue>> rows;
};

// Any of these tables may be absent from a given database; statisticsOf skips those that are.
const char* const statisticsTables[] = {"sqlite_stat1", "sqlite_stat3", "sqlite_stat4"};

// The statistics rows of `table` (its own and those of its indexes, which all carry the table's
// name in `tbl`), whatever the case they spell it in.
std::vector<KeptRows> statisticsOf(SqliteConnection& c, const std::string& table)
{
    std::vector<KeptRows> out;
    for (const char* name : statisticsTables) {
        if (!c.tableExists(name))
            continue;
        KeptRows kept{name, {}, {}};
        // COLLATE NOCASE also keeps rows that spell the table's name in another case.
        auto s = c.prepare(fmt::format("SELECT * FROM {} WHERE tbl = ?1 COLLATE NOCASE", name));
        s->bindAll({table});
        for (int i = 0; i < s->columnCount(); ++i)
            kept.columns.push_back(s->columnName(i));
        while (s->step()) {
            std::vector<SqlValue> row;
            for (int i = 0; i < s->columnCount(); ++i)
                row.push_back(s->column(i));
            kept.rows.push_back(std::move(row));
        }
        // A statistics table with no rows for this table is not kept, so restoreStatistics does
        // not touch it.
        if (!kept.rows.empty())
            out.push_back(std::move(kept));
    }
    return out;
}

void restoreStatistics(SqliteConnection& c, const std::string& table, const std::vector<KeptRows>& statistics)
{
    for (const auto& kept : statistics) {
        // DROP TABLE deleted only the rows spelling the name exactly as the table does.
        auto drop = c.prepare(fmt::format("DELETE FROM {} WHERE tbl = ?1 COLLATE NOCASE", kept.table));
        drop->bindAll({table});
        drop->step();
        // For sqlite_stat1, whose columns are tbl, idx and stat, this builds the three quoted
        // names and "?, ?, ?".
        std::string names, marks;
        for (std::size_t i = 0; i < kept.columns.size(); ++i) {
            names += (i ? ", " : "") + q(kept.columns[i]);
            marks += i ? ", ?" : "?";
        }
        auto insert = c.prepare(fmt::format("INSERT INTO {} ({}) VALUES ({})", kept.table, names, marks));
        for (const auto& row : kept.rows) {
            // bindAll resets the statement and clears its bindings each time, so one prepared
            // INSERT serves every row.
            insert->bindAll(row);
            insert->step();
        }
    }
    // This connection's query planner reads them again (other connections do when they next
    // read the changed schema); ANALYZE of SQLite's own table gathers nothing.
    c.exec("ANALYZE sqlite_master");
}

// ---- The use registry -----------------------------------------------------------------------

struct UseRegistry {
    std::mutex mutex;
    // Maps a canonical file path and upper-cased table name to the number of holders that have
    // acquired it and not yet released it.
    std::map<std::pair<std::string, std::string>, int> counts;
};

UseRegistry& registry()
{
    // A function-local static is made on first use, so the registry exists before any acquire or
    // count reaches it.
    static UseRegistry r;
    return r;
}

std::function<void(const std::string&)>& stepHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Calls the hook with the stage's label when one is set; otherwise does nothing.
void step(const char* name)
{
    if (stepHook())
        stepHook()(name);
}

} // namespace

// ---- TableRebuild ---------------------------------------------------------------------------

std::string TableRebuild::withColumnType(const std::string& sql, const std::string& tableName,
                                         const std::string& column, const std::string& declared)
{
    // Rewrites only the column's declared type and the table's name, keeping the rest of the text
    // byte for byte. E.g. column qty, declared REAL, tableName x: `CREATE TABLE t (id INTEGER
    // PRIMARY KEY, qty TEXT NOT NULL)` becomes `CREATE TABLE <quoted x> (id INTEGER PRIMARY KEY,
    // qty REAL NOT NULL)`.
    const auto tokens = tokenize(sql);
    std::size_t i = 0;
    auto at = [&](std::initializer_list<const char*> words) { return i < tokens.size() && isWord(sql, tokens[i], words); };
    if (!at({"CREATE"}))
        notPlain(tableName);
    ++i;
    if (at({"TEMP", "TEMPORARY"}))
        ++i;
    if (!at({"TABLE"}))
        notPlain(tableName);
    ++i;
    if (at({"IF"}))
        i += 3; // IF NOT EXISTS
    // The name, possibly schema-qualified.
    if (i >= tokens.size())
        notPlain(tableName);
    std::size_t nameBegin = tokens[i].begin;
    ++i;
    // For a qualified name such as main.t, the dot and the second name are skipped, so nameEnd
    // below covers both and the qualifier is replaced along with the name.
    if (i + 1 < tokens.size() && tokens[i].kind == '.')
        i += 2;
    if (i >= tokens.size() || tokens[i].kind != '(')
        notPlain(tableName); // CREATE TABLE ... AS SELECT has no definitions to change
    const std::size_t nameEnd = tokens[i - 1].end;
    ++i;

    // The items of the definition list, split at the commas of depth 1.
    std::size_t itemStart = i;
    // depth counts open parentheses; the definition list ends when it falls back to 0, and only
    // commas at depth 1 separate its items.
    int depth = 1;
    std::size_t typeBegin = std::string::npos, typeEnd = std::string::npos;
    bool followedByConstraint = false;
    auto examine = [&](std::size_t first, std::size_t last) { // tokens [first, last)
        // Only the first matching item is taken; later items are not examined.
        if (first >= last || typeBegin != std::string::npos)
            return;
        const Token& head = tokens[first];
        if (isWord(sql, head, {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"}))
            return; // a table constraint
        // The item's first token is compared without its quotes and without regard to case.
        if (!text::equalsNoCase(nameOf(sql, head), column))
            return;
        std::size_t k = first + 1;
        int d = 0;
        // The type ends at the first constraint keyword outside parentheses, so a type such as
        // NUMERIC(10, 2) is kept whole and its comma is not taken for the end.
        for (; k < last; ++k) {
            const Token& t = tokens[k];
            if (t.kind == '(')
                ++d;
            else if (t.kind == ')')
                --d;
            else if (d == 0 && isWord(sql, t, {"CONSTRAINT", "PRIMARY", "NOT", "NULL", "UNIQUE", "CHECK", "DEFAULT",
                                               "COLLATE", "REFERENCES", "GENERATED", "AS"}))
                break;
        }
        // The replacement starts right after the column name, so the old type and the spacing
        // before it are replaced by a single space and the new type.
        typeBegin = head.end;
        followedByConstraint = k < last;
        // With no constraint, the type runs to the item's last token; for a bare "qty" with no
        // type, last - 1 is the name itself, so the new type is simply inserted after it.
        typeEnd = followedByConstraint ? tokens[k].begin : tokens[last - 1].end;
    };
    for (; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == '(') {
            ++depth;
        } else if (t.kind == ')') {
            if (--depth == 0) {
                examine(itemStart, i);
                break;
            }
        } else if (t.kind == ',' && depth == 1) {
            examine(itemStart, i);
            itemStart = i + 1;
        }
    }
    if (depth != 0)
        notPlain(tableName);
    // typeBegin still unset means no item was a column with that name.
    if (typeBegin == std::string::npos)
        raise(err::ItemNotFound, fmt::format("The table '{}' has no field named '{}'.", tableName, column));

    std::string out = sql.substr(0, nameBegin) + q(tableName) + sql.substr(nameEnd, typeBegin - nameEnd);
    out += " " + declared + (followedByConstraint ? " " : "");
    out += sql.substr(typeEnd);
    return out;
}

// Leaves a name bare only when it is ASCII letters, digits and underscores, does not start with a
// digit and is not an SQLite keyword; so qty stays as it is, while order or "my col" are quoted.
std::string TableRebuild::nameForSql(const std::string& name)
{
    bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char ch : name)
        plain = plain && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
    if (plain && !sqlite3_keyword_check(name.c_str(), static_cast<int>(name.size())))
        return name;
    return q(name);
}

std::string TableRebuild::freshName(SqliteConnection& c, const std::string& base)
{
    auto taken = [&](const std::string& name) {
        auto s = c.prepare("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE "
                           "UNION ALL SELECT 1 FROM sqlite_temp_master WHERE name = ?1 COLLATE NOCASE");
        s->bindAll({name});
        return s->step();
    };
    // Tries qv_rebuild_<base>, then qv_rebuild_<base>_1, _2 and so on, until no object in the main
    // or temp schema has that name in any case.
    std::string name = "qv_rebuild_" + base;
    for (int n = 1; taken(name); ++n)
        name = fmt::format("qv_rebuild_{}_{}", base, n);
    return name;
}

void TableRebuild::changeColumn(SqliteConnection& c, const std::string& table, const std::string& column,
                                const std::string& newName, const std::string& declared)
{
    // The rebuild opens its own transaction and must switch foreign_keys off first, which SQLite
    // ignores inside an open transaction.
    if (c.inTransaction())
        raise(err::InTransaction, "The structure of a table cannot be changed inside an open transaction.");
    std::string stored;
    if (!c.tableExists(table, &stored))
        raise(err::ItemNotFound, fmt::format("There is no table named '{}' in this database.", table));
    TableUse::checkNotInUse(c.path(), stored);

    c.clearCache();
    // Dropping the old table must neither delete rows of other tables nor check references that
    // the new table takes over under the same name: foreign keys are off during the change and
    // checked before it is committed.
    PragmaRestore foreignKeys(c, "foreign_keys", false);
    // Declared after foreignKeys, so it ends before foreign keys are switched back on.
    Transaction tx(c);
    // Violations already present are counted first, so only those the change adds make it fail.
    const std::int64_t violationsBefore = foreignKeyViolations(c);

    std::string columnName = column;
    // A new name that equals the old spelling leaves the column's name alone.
    if (!newName.empty() && newName != column) {
        // SQLite's own rename: views, triggers and indexes follow the new name.
        c.exec(fmt::format("ALTER TABLE {} RENAME COLUMN {} TO {}", q(stored), q(column), nameForSql(newName)));
        columnName = newName;
        step("column renamed");
    }

    std::string createSql;
    {
        // The CREATE TABLE text is read after any rename, so it already holds the column's new
        // name.
        auto s = c.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
        s->bindAll({stored});
        if (!s->step())
            raise(err::ItemNotFound, fmt::format("There is no table named '{}' in this database.", table));
        createSql = std::get<std::string>(s->column(0));
    }
    // SQLite keeps in tbl_name the spelling that CREATE TRIGGER ... ON used, which may differ in
    // case from the table's own; DROP TABLE drops those triggers all the same.
    std::vector<StoredObject> dependents;
    {
        // sql IS NOT NULL leaves out the automatic indexes of UNIQUE and PRIMARY KEY constraints,
        // which the new table makes on its own; ORDER BY rowid recreates the rest in the order
        // they were made.
        auto s = c.prepare("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE "
                           "AND type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY rowid");
        s->bindAll({stored});
        while (s->step())
            dependents.push_back({std::get<std::string>(s->column(0)), std::get<std::string>(s->column(1)),
                                  std::get<std::string>(s->column(2))});
    }
    std::vector<std::string> columns;
    // A real column named rowid, oid or _rowid_ hides that alias, so the copy below must use one
    // of the others.
    bool rowidTaken[3] = {false, false, false};
    {
        auto s = c.prepare("SELECT name, hidden FROM pragma_table_xinfo(?1)");
        s->bindAll({stored});
        while (s->step()) {
            const std::string name = std::get<std::string>(s->column(0));
            const char* aliases[3] = {"rowid", "oid", "_rowid_"};
            for (int k = 0; k < 3; ++k)
                rowidTaken[k] = rowidTaken[k] || text::equalsNoCase(name, aliases[k]);
            if (s->columnInt64(1) == 0) // generated columns are computed, never copied
                columns.push_back(name);
        }
    }
    bool hasSequence = false;
    std::int64_t sequence = 0;
    // sqlite_sequence exists only once some AUTOINCREMENT table has been made in the file.
    if (c.tableExists("sqlite_sequence")) {
        auto s = c.prepare("SELECT seq FROM sqlite_sequence WHERE name = ?1");
        s->bindAll({stored});
        if (s->step()) {
            hasSequence = true;
            sequence = s->columnInt64(0);
        }
    }

    // DROP TABLE deletes the table's statistics (ANALYZE's rows for it and its indexes); they
    // are put back under the same names, which the rebuilt table and its indexes have again.
    const std::vector<KeptRows> statistics = statisticsOf(c, stored);

    const std::string temp = freshName(c, stored);
    // The copy is made under a fresh name, so the original stays in place until the rows have been
    // copied.
    c.exec(withColumnType(createSql, temp, columnName, declared));
    step("copy created");

    // The rows keep their rowids: a form holding a record's rowid still finds that record.
    std::string list;
    for (const auto& name : columns)
        list += (list.empty() ? "" : ", ") + q(name);
    std::string rowid;
    if (hasRowid(c, stored)) {
        const char* aliases[3] = {"rowid", "oid", "_rowid_"};
        for (int k = 0; k < 3 && rowid.empty(); ++k)
            if (!rowidTaken[k])
                rowid = aliases[k];
    }
    // E.g. for columns a and b with no column named rowid, this gives rowid followed by the quoted
    // a and b; if a column is named rowid, oid is used instead, and with all three aliases taken
    // only the columns are copied.
    const std::string target = rowid.empty() ? list : rowid + (list.empty() ? "" : ", " + list);
    try {
        c.exec(fmt::format("INSERT INTO {} ({}) SELECT {} FROM {}", q(temp), target, target, q(stored)));
    } catch (const Error& e) {
        // A STRICT table refuses a value its new type cannot hold.
        if (e.number() != err::ConversionError)
            throw;
        // Only a conversion error is restated with the field and its new type; any other error is
        // rethrown unchanged.
        raise(err::ConversionError, fmt::format("Some values of the field '{}' cannot be stored as {}; nothing was "
                                                "changed.",
                                                columnName, declared));
    }
    step("rows copied");
    // Dropping the original also drops its indexes and triggers, which is why their SQL was read
    // beforehand.
    c.exec("DROP TABLE " + q(stored));
    step("old dropped");
    {
        // The legacy rename leaves views and triggers that name the table as they are written:
        // they name the old table, and read the new one under the same name.
        PragmaRestore legacy(c, "legacy_alter_table", true);
        c.exec(fmt::format("ALTER TABLE {} RENAME TO {}", q(temp), q(stored)));
    }
    step("renamed");
    if (hasSequence) {
        // max keeps whichever is higher, e.g. a saved 12, left from deleted rows, stays when the
        // copied rows go only up to 7; changes() of 0 means no row named the table, so one is
        // inserted.
        auto s = c.prepare("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1");
        s->bindAll({stored, sequence});
        s->step();
        if (c.changes() == 0) {
            auto ins = c.prepare("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)");
            ins->bindAll({stored, sequence});
            ins->step();
        }
    }
    // The saved indexes and triggers are made again from their own SQL, under the table name that
    // exists again after the rename.
    for (const auto& d : dependents)
        c.exec(d.sql);
    step("dependents created");
    if (!statistics.empty()) {
        restoreStatistics(c, stored, statistics);
        step("statistics restored");
    }

    const std::int64_t violationsAfter = foreignKeyViolations(c);
    // E.g. 2 violations before and 5 after refuse the change and report 3.
    if (violationsAfter > violationsBefore)
        raise(err::RelatedRecordRequired, fmt::format("The change of the field '{}' would leave {} records of related tables without "
                                "the record they refer to; nothing was changed.",
                                columnName, violationsAfter - violationsBefore));
    // quick_check yields the single row 'ok' when it finds nothing, so any other row fails the
    // change.
    if (scalar(c, "SELECT count(*) FROM pragma_quick_check WHERE quick_check <> 'ok'") != 0)
        raise(err::EngineFailure, "The database failed its check after the change; nothing was changed.");
    // Commit comes only after both checks; the cache is cleared again after it.
    tx.commit();
    c.clearCache();
}

// The hook is held in one static for the whole process; an empty function turns it off.
void TableRebuild::setStepHook(std::function<void(const std::string&)> hook) { stepHook() = std::move(hook); }

// ---- TableUse -------------------------------------------------------------------------------

std::string TableUse::canonicalPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical accepts a path whose tail does not exist yet; on any error the path is used
    // as given, so two spellings of one file may then be counted apart.
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
    if (ec)
        return path;
    return p.string();
}

std::shared_ptr<void> TableUse::acquire(const std::string& path, const std::string& table)
{
    // The table name is upper-cased, so Orders and ORDERS share one count.
    auto key = std::make_pair(canonicalPath(path), text::upper(table));
    {
        std::lock_guard lock(registry().mutex);
        ++registry().counts[key];
    }
    // The returned pointer holds no object; only its deleter matters, lowering the count when the
    // last copy is released and erasing the entry once it reaches zero.
    return std::shared_ptr<void>(nullptr, [key](void*) {
        std::lock_guard lock(registry().mutex);
        auto it = registry().counts.find(key);
        if (it != registry().counts.end() && --it->second <= 0)
            registry().counts.erase(it);
    });
}

int TableUse::count(const std::string& path, const std::string& table)
{
    const auto key = std::make_pair(canonicalPath(path), text::upper(table));
    std::lock_guard lock(registry().mutex);
    const auto it = registry().counts.find(key);
    // A table never acquired, or fully released, counts 0.
    return it == registry().counts.end() ? 0 : it->second;
}

void TableUse::checkNotInUse(const std::string& path, const std::string& table)
{
    // The message counts the open users, e.g. 2 gives "2 open record sets" and "close them".
    if (const int n = count(path, table); n > 0)
        raise(err::TableInUse, fmt::format("The table '{}' is in use by {} open record set{} (a running form or another "
                                "connection); close {} and try again.",
                                table, n, n == 1 ? "" : "s", n == 1 ? "it" : "them"));
}

} // namespace qvkm
