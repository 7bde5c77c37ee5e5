#include "quorvex/engine/RecordSource.h"

#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <atomic>
#include <cctype>

namespace qvkm {

namespace {

constexpr int dbOpenTable = 1;
constexpr int dbOpenSnapshot = 4;

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

bool isSelect(const std::string& s)
{
    return s.size() >= 6 && text::upper(s.substr(0, 6)) == "SELECT"
           && (s.size() == 6 || !(std::isalnum(static_cast<unsigned char>(s[6])) || s[6] == '_'));
}

// Prepares a statement to find its errors before any work is done; a syntax error inside the
// FROM clause is 3131, a FROM that names something unknown 3078 (raised by the connection).
void validate(SqliteConnection& c, const std::string& sql, int fromBegin, int fromEnd)
{
    try {
        c.prepare(sql);
    } catch (const Error& e) {
        const int at = SqliteConnection::lastSyntaxErrorOffset();
        if (e.number() == err::SyntaxError && fromBegin >= 0 && at >= fromBegin && at <= fromEnd)
            raise(err::FromClauseSyntaxError, "The FROM clause of the statement has a syntax error.");
        throw;
    }
}

std::vector<ColumnInfo> tableColumns(SqliteConnection& c, const std::string& table)
{
    std::vector<ColumnInfo> cols;
    auto s = c.prepare("SELECT name, type, \"notnull\" FROM pragma_table_info(?1)");
    s->bindAll({table});
    while (s->step())
        cols.push_back(ColumnInfo{std::get<std::string>(s->column(0)),
                                  FieldType::fromDeclared(std::get<std::string>(s->column(1))),
                                  s->columnInt64(2) != 0, {}, {}});
    return cols;
}

bool hasRowid(SqliteConnection& c, const std::string& table)
{
    try {
        c.prepare("SELECT rowid FROM " + q(table) + " LIMIT 0");
        return true;
    } catch (const Error&) {
        return false; // a WITHOUT ROWID table
    }
}

RecordSource tableSource(SqliteConnection& c, const std::string& table, const std::vector<std::string>& only)
{
    RecordSource r;
    r.from = q(table);
    auto all = tableColumns(c, table);
    if (only.empty()) {
        r.columns = std::move(all);
    } else {
        for (const auto& name : only) {
            auto it = std::find_if(all.begin(), all.end(),
                                   [&](const ColumnInfo& ci) { return text::equalsNoCase(ci.name, name); });
            if (it == all.end())
                raise(err::UnknownNameInStatement, fmt::format("The statement names '{}', which is no field of the table '{}'.", name, table));
            r.columns.push_back(*it);
        }
    }
    r.updatable = !c.readOnly();
    return r;
}

// The source a SELECT over one table is served by through that table, so that its records can
// be changed as a desktop database changes such a query, or nullptr when it cannot be (no such
// table, a WITHOUT ROWID table, a field named twice, an alias that is the name of another column
// of the table). Fields renamed or computed are read through a subquery that keeps the table's
// rowid and its other columns (the condition and the order may name them); writes go to the
// table's own columns, and computed fields are read-only.
std::unique_ptr<RecordSource> throughBaseTable(SqliteConnection& c, const SelectShape& sh)
{
    std::string table;
    if (!(sh.simple || sh.mapped) || !c.tableExists(sh.table, &table) || !hasRowid(c, table))
        return nullptr;
    if (sh.simple) {
        auto r = std::make_unique<RecordSource>(tableSource(c, table, sh.columns));
        r->where = sh.where;
        r->orderBy = sh.orderBy;
        return r;
    }
    auto r = std::make_unique<RecordSource>(tableSource(c, table, {}));
    const std::vector<ColumnInfo> all = std::move(r->columns);
    r->columns.clear();
    const auto named = [](const std::vector<ColumnInfo>& v, const std::string& n) {
        return std::find_if(v.begin(), v.end(), [&](const ColumnInfo& ci) { return text::equalsNoCase(ci.name, n); });
    };
    std::string list = "rowid AS rowid";
    for (const SelectField& f : sh.fields) {
        if (named(r->columns, f.name) != r->columns.end())
            return nullptr;
        ColumnInfo ci;
        const auto same = named(all, f.name);
        if (!f.column.empty()) {
            const auto it = named(all, f.column);
            if (it == all.end())
                raise(err::UnknownNameInStatement, fmt::format("The statement names '{}', which is no field of the table '{}'.", f.column, table));
            if (same != all.end() && same != it)
                return nullptr;
            ci = *it;
            ci.column = it->name;
            ci.name = f.name;
            list += ", " + q(it->name) + " AS " + q(f.name);
        } else {
            if (same != all.end())
                return nullptr;
            ci.name = f.name;
            ci.type = FieldType::fromDeclared("");
            ci.expression = f.sql;
            list += ", (" + f.sql + ") AS " + q(f.name);
        }
        r->columns.push_back(std::move(ci));
    }
    for (const ColumnInfo& ci : all)
        if (named(r->columns, ci.name) == r->columns.end())
            list += ", " + q(ci.name);
    r->table = r->from;
    r->from = "(SELECT " + list + " FROM " + r->table + ")";
    r->where = sh.where;
    r->orderBy = sh.orderBy;
    return r;
}

// A view that reads one table by its plain field names (SELECT a, b FROM t WHERE ...) is
// served by that table, as a desktop database updates such a query: a keyset over the table's
// rowids under the view's condition (fields it renames or computes as throughBaseTable maps
// them). Anything else (joins, aggregates, a column list of the view's own, a condition this
// reading does not give the same rows for) stays a read-only snapshot: nullptr.
std::unique_ptr<RecordSource> viewOverOneTable(SqliteConnection& c, const std::string& view)
{
    std::string text;
    {
        auto s = c.prepare("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?1");
        s->bindAll({view});
        if (!s->step())
            return nullptr;
        text = std::get<std::string>(s->column(0));
    }
    // CREATE [TEMP] VIEW [IF NOT EXISTS] name AS select: the select starts after the first AS
    // that follows the name; a view with a column list of its own renames fields.
    const std::string upper = text::upper(text);
    std::size_t i = upper.find("VIEW");
    if (i == std::string::npos)
        return nullptr;
    i += 4;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (upper.compare(i, 13, "IF NOT EXISTS") == 0) {
        i += 13;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    }
    // The name: quoted ("..", [..], `..`) or a plain word.
    if (i < text.size() && (text[i] == '"' || text[i] == '[' || text[i] == '`')) {
        const char close = text[i] == '[' ? ']' : text[i];
        const std::size_t end = text.find(close, i + 1);
        if (end == std::string::npos)
            return nullptr;
        i = end + 1;
    } else {
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '(')
            ++i;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (upper.compare(i, 2, "AS") != 0 || i + 2 >= text.size() || !std::isspace(static_cast<unsigned char>(text[i + 2])))
        return nullptr;
    const std::string select = text::trim(text.substr(i + 2));
    try {
        const Translation tr = SqlDialect::translate(select);
        if (tr.kind != StatementKind::Select)
            return nullptr;
        auto r = throughBaseTable(c, tr.shape);
        if (!r)
            return nullptr;
        // The condition as read here must give exactly the view's rows.
        SqlText count{"SELECT COUNT(*) FROM " + r->from, {}};
        if (!r->where.empty()) {
            count.append(" WHERE ");
            count.append(r->where);
        }
        auto ours = c.prepare(count.sql);
        ours->bindAll(count.params);
        auto theirs = c.prepare("SELECT COUNT(*) FROM " + q(view));
        if (!ours->step() || !theirs->step() || ours->columnInt64(0) != theirs->columnInt64(0))
            return nullptr;
        return r;
    } catch (const Error&) {
        return nullptr;
    }
}

} // namespace

RecordSource RecordSource::open(const std::shared_ptr<SqliteConnection>& c, const std::string& source, int type)
{
    const std::string s = text::trim(source);
    if (s.empty())
        raise(err::RecordSourceNotDefined, "The record source is not defined.");
    const std::string first = text::upper(s.substr(0, s.find(' ')));
    for (const char* action : {"DELETE", "INSERT", "UPDATE", "CREATE", "DROP", "ALTER"})
        if (first == action)
            raise(err::InvalidOperation, "The statement returns no records; run it with Execute.");
    if (isSelect(s)) {
        const Translation tr = SqlDialect::translate(s);
        if (tr.kind != StatementKind::Select)
            raise(err::InvalidOperation, "The statement returns no records; run it with Execute.");
        if (type == dbOpenTable)
            raise(err::InvalidOperation, "A table-type record set opens a table, not a statement.");
        validate(*c, tr.text.sql, tr.fromBegin, tr.fromEnd);
        std::string table;
        if (type != dbOpenSnapshot)
            if (auto r = throughBaseTable(*c, tr.shape))
                return std::move(*r);
        // A plain read of a view that reads one table: through that table, narrowed further.
        if (type != dbOpenSnapshot && tr.shape.simple && !c->readOnly() && c->viewExists(tr.shape.table, &table))
            if (auto base = viewOverOneTable(*c, table)) {
                bool plain = true;
                if (!tr.shape.columns.empty()) {
                    std::vector<ColumnInfo> only;
                    for (const auto& name : tr.shape.columns) {
                        auto it = std::find_if(base->columns.begin(), base->columns.end(), [&](const ColumnInfo& ci) {
                            return text::equalsNoCase(ci.name, name);
                        });
                        if (it == base->columns.end())
                            plain = false;
                        else
                            only.push_back(*it);
                    }
                    base->columns = std::move(only);
                }
                if (plain) {
                    if (!tr.shape.where.empty()) {
                        if (base->where.empty()) {
                            base->where = tr.shape.where;
                        } else {
                            SqlText both{"(", {}};
                            both.append(base->where);
                            both.append(std::string_view(") AND ("));
                            both.append(tr.shape.where);
                            both.append(std::string_view(")"));
                            base->where = std::move(both);
                        }
                    }
                    if (!tr.shape.orderBy.empty())
                        base->orderBy = tr.shape.orderBy;
                    return std::move(*base);
                }
            }
        return materialise(c, tr.text, tr.fromBegin, tr.fromEnd);
    }
    std::string name = s;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    SqlDialect::checkName(name);
    std::string stored;
    if (c->tableExists(name, &stored)) {
        if (type == dbOpenSnapshot || !hasRowid(*c, stored))
            return materialise(c, SqlText{"SELECT * FROM " + q(stored), {}});
        return tableSource(*c, stored, {});
    }
    if (c->viewExists(name, &stored)) {
        if (type == dbOpenTable)
            raise(err::InvalidOperation, fmt::format("'{}' is a query; a table-type record set opens a table.", stored));
        if (type != dbOpenSnapshot && !c->readOnly())
            if (auto base = viewOverOneTable(*c, stored))
                return std::move(*base);
        return materialise(c, SqlText{"SELECT * FROM " + q(stored), {}});
    }
    if (type == dbOpenTable)
        raise(err::TableNotFound, fmt::format("There is no table named '{}'.", name));
    raise(err::RecordSourceNotFound, fmt::format("There is no table or query named '{}'.", name));
}

RecordSource RecordSource::materialise(const std::shared_ptr<SqliteConnection>& c, const SqlText& select,
                                       int fromBegin, int fromEnd)
{
    static std::atomic<int> counter{0};
    validate(*c, select.sql, fromBegin, fromEnd);
    const std::string tempName = fmt::format("qv_snapshot_{}", ++counter);
    RecordSource r;
    r.from = "temp." + q(tempName);
    std::string create = "CREATE TEMP TABLE " + q(tempName) + " (";
    {
        auto s = c->prepare(select.sql);
        for (int i = 0; i < s->columnCount(); ++i) {
            std::string name = s->columnName(i);
            // Duplicate names (a join of two tables with an ID each) get a suffix.
            const std::string base = name;
            for (int k = 1; std::any_of(r.columns.begin(), r.columns.end(),
                                        [&](const ColumnInfo& ci) { return text::equalsNoCase(ci.name, name); });
                 ++k)
                name = fmt::format("{}:{}", base, k);
            const std::string decl = s->columnDeclType(i);
            r.columns.push_back(ColumnInfo{name, FieldType::fromDeclared(decl), false, {}, {}});
            create += (i ? ", " : "") + q(name) + (decl.empty() ? "" : " " + FieldType::declarationSql(decl));
        }
    }
    create += ")";
    c->exec(create);
    r.keys = std::make_shared<Keyset>();
    r.keys->ownTemporaryTable(c, r.from);
    {
        auto ins = c->prepare("INSERT INTO " + r.from + " " + select.sql);
        ins->bindAll(select.params);
        ins->step();
    }
    r.orderBy.sql = "rowid";
    r.updatable = false;
    return r;
}

int RecordSource::delColumn() const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (text::equalsNoCase(columns[i].name, "DEL"))
            return static_cast<int>(i);
    return -1;
}

namespace {

// Whether SQLite answers the statement from an index alone: reading another field of the
// table would then cost a lookup per row, more than a second pass that stops early.
bool onCoveringIndex(SqliteConnection& c, const SqlText& sql)
{
    auto s = c.prepare("EXPLAIN QUERY PLAN " + sql.sql);
    s->bindAll(sql.params);
    bool covering = false;
    while (s->step()) {
        const SqlValue detail = s->column(3);
        if (const auto* d = std::get_if<std::string>(&detail); d && d->find("COVERING INDEX") != std::string::npos)
            covering = true;
    }
    return covering;
}

// While the key scan runs, the connection's page cache holds a few pages. The scan reads every
// page of the table once, and a full cache would end up holding the table's last pages, which
// no later read wants: on a large table that is the cache's whole size (2 MB by default) at the
// moment the keys take their own memory. The size the connection had is given back after the
// scan, and the cache fills again with the pages browsing reads. Inside a transaction the cache
// may hold changes not yet written, so it is left as it is.
class ScanCache {
public:
    explicit ScanCache(SqliteConnection& c) : c_(c)
    {
        if (c_.inTransaction())
            return;
        Statement& get = c_.cached("PRAGMA main.cache_size");
        if (get.step())
            kept_ = get.columnInt64(0);
        get.reset();
        if (!kept_ || *kept_ == scanPages)
            return;
        c_.exec("PRAGMA main.cache_size = " + std::to_string(scanPages));
    }
    ~ScanCache()
    {
        if (!kept_ || *kept_ == scanPages)
            return;
        try {
            c_.exec("PRAGMA main.cache_size = " + std::to_string(*kept_));
        } catch (...) { // only a closed connection refuses it; nothing is cached then
        }
    }
    ScanCache(const ScanCache&) = delete;
    ScanCache& operator=(const ScanCache&) = delete;

private:
    // The path from the root to a leaf, with room for an index's and an overflow page.
    static constexpr std::int64_t scanPages = 16;
    SqliteConnection& c_;
    std::optional<std::int64_t> kept_;
};

} // namespace

void RecordSource::load(SqliteConnection& c)
{
    if (!keys)
        keys = std::make_shared<Keyset>();
    keys->clear();
    const ScanCache scanCache(c);
    SqlText rest{" FROM " + from, {}};
    if (!where.empty()) {
        rest.append(" WHERE ");
        rest.append(where);
    }
    if (!orderBy.empty()) {
        rest.append(" ORDER BY ");
        rest.append(orderBy);
    } else {
        // Without an order the records come in the table's own order, whatever indexes it has
        // (SQLite would otherwise walk the smallest covering index, in that index's order):
        // ascending keys also let finds and positions use binary search.
        rest.append(" ORDER BY rowid");
    }
    if (where.empty()) {
        // The vector then takes the keys without growing: no copy, no spare half at the end.
        // The count is kept for whoever needs the table's row count while nothing changed
        // (an auto-number's first gap check, FreeNumbers).
        const std::optional<WriteStamp> before = c.writeStamp();
        auto count = c.prepare("SELECT count(*) FROM " + from);
        if (count->step()) {
            const std::int64_t rows = count->columnInt64(0);
            keys->reserve(static_cast<std::size_t>(rows));
            if (before && table.empty() && from.rfind("temp.", 0) != 0)
                keys->setRowsAtLoad(Keyset::TableRows{rows, *before});
        }
    }
    SqlText sql{"SELECT rowid", {}};
    const int del = delColumn();
    bool withMarks = false;
    if (del >= 0) {
        SqlText plain = sql;
        plain.append(rest);
        withMarks = !onCoveringIndex(c, plain);
        if (withMarks)
            sql.append(", " + q(columns[static_cast<std::size_t>(del)].name) + " IS NOT NULL");
    }
    sql.append(rest);
    // Taken before the scan: a commit made while it runs moves the stamp's commits.
    const std::optional<WriteStamp> before = withMarks ? c.writeStamp() : std::nullopt;
    auto s = c.prepare(sql.sql);
    s->bindAll(sql.params);
    if (withMarks) {
        KeyDigest marked;
        while (s->step()) {
            const std::int64_t key = s->columnInt64(0);
            keys->push(key);
            if (s->columnInt64(1) != 0)
                marked.add(key);
        }
        Keyset::Marks marks{marked.count, before, std::nullopt};
        if (from.rfind("temp.", 0) != 0)
            marks.keys = marked;
        // Rows this connection wrote while reading (none for a table) count as after the scan.
        if (const auto after = before ? c.writeStamp(false) : std::nullopt)
            marks.stamp->writes = after->writes;
        else
            marks.stamp.reset();
        keys->setMarksAtLoad(marks);
    } else {
        while (s->step())
            keys->push(s->columnInt64(0));
    }
}

std::string RecordSource::baseSql(std::size_t i) const
{
    const ColumnInfo& ci = columns[i];
    return ci.computed() ? "(" + ci.expression + ")" : q(ci.writeName());
}

std::string RecordSource::rowSql() const
{
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") + q(columns[i].name);
    return sql + " FROM " + from + " WHERE rowid = ?1";
}

SqlText RecordSource::selectAll() const
{
    SqlText sql{"SELECT ", {}};
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql.sql += (i ? ", " : "") + q(columns[i].name);
    sql.append(" FROM " + from);
    if (!where.empty()) {
        sql.append(" WHERE ");
        sql.append(where);
    }
    if (!orderBy.empty()) {
        sql.append(" ORDER BY ");
        sql.append(orderBy);
    }
    return sql;
}

SqlText RecordSource::criterion(SqliteConnection& c, const std::string& text) const
{
    if (text::trim(text).empty())
        raise(err::InvalidArgument, "The criterion is empty.");
    SqlText e;
    try {
        e = SqlDialect::expression(text);
        // Only the record set's own fields may be named, not every column of its table.
        std::string fields;
        for (std::size_t i = 0; i < columns.size(); ++i)
            fields += (i ? ", " : "") + q(columns[i].name);
        c.prepare("SELECT 1 FROM (SELECT " + fields + " FROM " + from + ") WHERE (" + e.sql + ")");
    } catch (const Error& err) {
        if (err.number() == err::UnknownNameInStatement) {
            const std::string& d = err.description();
            const auto a = d.find('\''), b = d.find('\'', a + 1);
            const std::string name = a != std::string::npos && b != std::string::npos ? d.substr(a + 1, b - a - 1) : text;
            raise(err::UnknownNameInCriterion, fmt::format("The criterion names '{}', which is no field of the record set.", name));
        }
        if (err.number() == err::SyntaxError)
            raise(err::CriterionSyntaxError, fmt::format("The criterion '{}' has a syntax error.", text));
        throw;
    }
    return e;
}

RecordSource RecordSource::filtered(const std::shared_ptr<SqliteConnection>& c, const std::string& crit,
                                    bool snapshot) const
{
    const SqlText e = criterion(*c, crit);
    RecordSource r = *this;
    r.keys.reset();
    SqlText w;
    if (!where.empty()) {
        w.append("(");
        w.append(where);
        w.append(") AND ");
    }
    w.append("(");
    w.append(e);
    w.append(")");
    r.where = w;
    const bool temporary = from.rfind("temp.", 0) == 0;
    if (snapshot || temporary)
        return materialise(c, r.selectAll());
    return r;
}

} // namespace qvkm
