#include "quorvex/engine/FreeNumbers.h"

#include "quorvex/engine/ForeignKeys.h"
#include "quorvex/engine/SqliteDatabase.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/Statement.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qvkm {

namespace {

// "SELECT [field] FROM from", translated once; the clauses below are SQLite's own.
SqlText selectField(const std::string& from, const std::string& field)
{
    SqlDialect::checkName(field);
    return SqlDialect::translate("SELECT [" + field + "] FROM " + from).text;
}

// Steps a cached statement to its first row; the statement is reset on every way out.
template <class F>
void firstRows(Statement& s, const std::vector<SqlValue>& params, F&& row)
{
    s.bindAll(params);
    try {
        while (s.step())
            if (!row(s))
                break;
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
}

// Whether any row holds a text in the field. Texts sort after every number, so on an indexed
// field this is one seek.
bool holdsText(SqliteConnection& c, const SqlText& base, const std::string& qf)
{
    bool found = false;
    firstRows(c.cached(base.sql + " WHERE " + qf + " >= '' AND typeof(" + qf + ") = 'text' LIMIT 1"), base.params,
              [&](Statement&) {
                  found = true;
                  return false;
              });
    return found;
}

// The first whole number from low on that no numeric value of the field holds: the values
// from low on, in order, until the first one beyond the next number expected.
std::int64_t walkNumbers(SqliteConnection& c, const SqlText& base, const std::string& qf, std::int64_t low)
{
    std::vector<SqlValue> params = base.params;
    params.emplace_back(low);
    std::int64_t expected = low;
    firstRows(c.cached(base.sql + " WHERE " + qf + " >= ? ORDER BY " + qf), params, [&](Statement& s) {
        const SqlValue v = s.column(0);
        std::int64_t whole = 0;
        if (const auto* i = std::get_if<std::int64_t>(&v)) {
            whole = *i;
        } else if (const auto* d = std::get_if<double>(&v)) {
            if (*d != std::floor(*d) || !(std::fabs(*d) < 9.0e18))
                return true; // a fraction blocks nothing
            whole = static_cast<std::int64_t>(*d);
        } else {
            return false; // texts and blobs sort after every number
        }
        if (whole > expected)
            return false;
        if (whole == expected)
            ++expected;
        return true; // the same number again (3 and 3.0)
    });
    return expected;
}

// A database other than a SQLite file (a server): its fields hold numbers of their declared
// type only, so the one ordered pass runs on the field itself, in the server's SQL.
std::int64_t serverRead(Database& db, const std::string& from, const std::string& field, std::int64_t start)
{
    SqlDialect::checkName(field, db.dialect());
    const std::string f = "[" + field + "]";
    const std::string low = std::to_string(start);
    auto rows = db.OpenForwardOnly("SELECT MIN(CASE WHEN V <> " + low + " + RN THEN RN END) AS GAP, COUNT(*) AS TAKEN FROM "
                                   "(SELECT V, ROW_NUMBER() OVER (ORDER BY V) AS RN FROM "
                                   "(SELECT DISTINCT " + f + " AS V FROM " + from + ") AS W WHERE V > " + low + ") AS X");
    Variant gap;
    std::int64_t taken = 0;
    if (rows->next()) {
        gap = rows->value(0);
        taken = rows->value(1).toInt64();
    }
    rows->close();
    return start + (gap.isNull() || gap.isEmpty() ? taken + 1 : gap.toInt64());
}

// The one table a from part names, without its brackets; empty for anything else (a join).
std::string plainTable(const std::string& from)
{
    std::string table = from;
    if (table.size() > 2 && table.front() == '[' && table.back() == ']')
        table = table.substr(1, table.size() - 2);
    if (table.empty() || table.find_first_of("[]\"'`., ()") != std::string::npos)
        return {};
    return table;
}

// The table from names when its field is the table's rowid (a lone INTEGER PRIMARY KEY with
// no index of its own: not one declared DESC, not a table without rowid); such a field holds
// distinct integers only. Empty otherwise (a join, a view, any other field).
std::string rowidTable(SqliteConnection& c, const std::string& from, const std::string& field)
{
    const std::string table = plainTable(from);
    if (table.empty())
        return {};
    bool key = false;
    firstRows(c.cached("SELECT (SELECT count(*) FROM pragma_table_info(?1) WHERE pk > 0) = 1"
                       " AND EXISTS (SELECT 1 FROM pragma_table_info(?1) WHERE pk = 1 AND upper(type) = 'INTEGER'"
                       " AND name = ?2 COLLATE NOCASE)"
                       " AND NOT EXISTS (SELECT 1 FROM pragma_index_list(?1) WHERE origin = 'pk')"),
              {SqlValue(table), SqlValue(field)}, [&](Statement& s) {
                  key = s.columnInt64(0) != 0;
                  return false;
              });
    return key ? table : std::string();
}

// On a rowid field: the answer when no number between the start and the highest is free (the
// usual table, numbered without gaps), from the row count SQLite takes from the table's pages
// and two seeks, instead of a walk over every row; nothing when there may be a gap.
std::optional<std::int64_t> withoutGaps(SqliteConnection& c, const std::string& table, const std::string& qf,
                                        std::int64_t start, const FreeNumbers::KnownRows* known)
{
    const std::string t = " FROM " + SqlDialect::quoteIdentifier(table);
    std::int64_t rows = 0;
    SqlValue low, high;
    bool counted = false;
    if (known && known->stillHolds && text::equalsNoCase(known->table, table)) {
        // The bounds first: when the count still holds after they were read, nothing was
        // written between the count and them.
        firstRows(c.cached("SELECT (SELECT min(" + qf + ")" + t + "), (SELECT max(" + qf + ")" + t + ")"), {},
                  [&](Statement& s) {
                      low = s.column(0);
                      high = s.column(1);
                      return false;
                  });
        if (known->stillHolds()) {
            rows = known->rows;
            counted = true;
        }
    }
    if (!counted)
        firstRows(c.cached("SELECT (SELECT count(*)" + t + "), (SELECT min(" + qf + ")" + t + "), (SELECT max(" + qf + ")" + t + ")"),
                  {}, [&](Statement& s) {
                      rows = s.columnInt64(0);
                      low = s.column(1);
                      high = s.column(2);
                      return false;
                  });
    if (rows == 0)
        return start + 1;
    const auto* lo = std::get_if<std::int64_t>(&low);
    const auto* hi = std::get_if<std::int64_t>(&high);
    if (!lo || !hi || *lo <= start)
        return std::nullopt; // numbers at or below the start: the walk counts from it
    if (*lo > start + 1)
        return start + 1;
    if (*hi - start == rows)
        return *hi + 1;
    return std::nullopt;
}

SqliteConnection& sqliteOf(Database& db) { return *dynamic_cast<SqliteDatabase&>(db).connection(); }

// The lowest whole number above start that no row of the table holds in the field, read from
// every row.
std::int64_t tableFullRead(Database& db, const std::string& from, const std::string& field, std::int64_t start)
{
    SqlDialect::checkName(field);
    const std::string f = "[" + field + "]";
    const std::string low = std::to_string(start);
    // Keys take a number however another tool stored it: an integer, a real that is whole, or
    // a text of digits only (Northwind's TerritoryID, leading zeros included).
    const std::string whole =
        "CASE WHEN TYPEOF(" + f + ") = 'integer' THEN " + f +
        " WHEN TYPEOF(" + f + ") = 'real' AND " + f + " = ROUND(" + f + ") AND ABS(" + f + ") < 9.0E18 THEN CAST(" + f + " AS INTEGER)"
        " WHEN TYPEOF(" + f + ") = 'text' AND LENGTH(TRIM(" + f + ")) BETWEEN 1 AND 18 AND LTRIM(TRIM(" + f +
        "), '0123456789') = '' THEN CAST(TRIM(" + f + ") AS INTEGER) END";
    // One ordered pass over the distinct whole numbers above start: the k-th of them is free
    // of gaps while it equals start + k, so the first k where it does not is the answer; with
    // no gap it is the one after the last.
    const SqlText sql = SqlDialect::translate(
        "SELECT MIN(CASE WHEN V <> " + low + " + RN THEN RN END) AS GAP, COUNT(*) AS TAKEN FROM "
        "(SELECT V, ROW_NUMBER() OVER (ORDER BY V) AS RN FROM "
        "(SELECT DISTINCT " + whole + " AS V FROM " + from + ") AS W WHERE V > " + low + ")").text;
    SqliteConnection& c = sqliteOf(db);
    SqlValue gap;
    std::int64_t taken = 0;
    firstRows(c.cached(sql.sql), sql.params, [&](Statement& s) {
        gap = s.column(0);
        taken = s.columnInt64(1);
        return false;
    });
    return start + (isSqlNull(gap) ? taken + 1 : std::get<std::int64_t>(gap));
}

} // namespace

std::vector<FreeNumbers::Referrer> FreeNumbers::referrersOf(Database& db, const std::string& from,
                                                            const std::string& field)
{
    SqliteConnection& c = sqliteOf(db);
    const std::string table = plainTable(from);
    if (table.empty())
        return {};
    std::vector<Referrer> out;
    for (const ForeignKey& fk : foreignKeysTo(c, table)) {
        for (std::size_t i = 0; i < fk.parentColumns.size(); ++i) {
            if (!text::equalsNoCase(fk.parentColumns[i], field))
                continue;
            const std::string& column = fk.childColumns[i];
            SqlText base{"SELECT " + SqlDialect::quoteIdentifier(column) + " FROM " + SqlDialect::quoteIdentifier(fk.child), {}};
            const bool known = std::any_of(out.begin(), out.end(), [&](const Referrer& r) { return r.base.sql == base.sql; });
            if (!known)
                out.push_back(Referrer{std::move(base), column});
        }
    }
    return out;
}

// found: the lowest number from some low on that the table does not hold; tableFree(x): the
// lowest from x on that it does not hold. The result: the lowest from found on that neither
// the table nor any referrer holds.
template <class TableFree>
std::int64_t FreeNumbers::steppedOverReferences(Database& db, const std::vector<Referrer>& referrers,
                                                std::int64_t found, TableFree&& tableFree)
{
    if (referrers.empty())
        return found;
    SqliteConnection& c = sqliteOf(db);
    for (;;) {
        std::int64_t x = found;
        for (const Referrer& r : referrers)
            x = walkNumbers(c, r.base, SqlDialect::quoteIdentifier(r.column), x);
        if (x == found)
            return found;
        found = tableFree(x);
    }
}

std::int64_t FreeNumbers::fullRead(Database& db, const std::string& from, const std::string& field, std::int64_t start)
{
    if (!dynamic_cast<SqliteDatabase*>(&db))
        return serverRead(db, from, field, start);
    return steppedOverReferences(db, referrersOf(db, from, field), tableFullRead(db, from, field, start),
                                 [&](std::int64_t x) { return tableFullRead(db, from, field, x - 1); });
}

std::int64_t FreeNumbers::next(Database& db, const std::string& from, const std::string& field, std::int64_t start,
                               const KnownRows* known)
{
    if (!dynamic_cast<SqliteDatabase*>(&db)) {
        forget(); // no memory: this process does not learn of a server's removals
        return serverRead(db, from, field, start);
    }
    SqliteConnection& c = sqliteOf(db);
    const std::string key = db.Name() + '\n' + db.Connect() + '\n' + from + '\n' + field + '\n' + std::to_string(start);
    if (!known_ || key != key_ || baseKey_ != key) {
        // Translated once per source and field, not on every add; the schema's facts are read
        // with it.
        base_ = selectField(from, field);
        baseKey_ = key;
        rowidTable_ = rowidTable(c, from, field);
        referrers_ = referrersOf(db, from, field);
    }
    const SqlText& base = base_;
    const std::string qf = SqlDialect::quoteIdentifier(field);
    // A referring table another program dropped or rebuilt since the keys were read fails its
    // walk: the keys are read again and the walk is done once more.
    const auto overReferences = [&](std::int64_t found, const auto& tableFree) {
        try {
            return steppedOverReferences(db, referrers_, found, tableFree);
        } catch (const Error&) {
            if (referrers_.empty())
                throw;
            referrers_ = referrersOf(db, from, field);
            return steppedOverReferences(db, referrers_, found, tableFree);
        }
    };
    if (rowidTable_.empty() && holdsText(c, base, qf)) {
        forget();
        return overReferences(tableFullRead(db, from, field, start),
                              [&](std::int64_t x) { return tableFullRead(db, from, field, x - 1); });
    }
    const std::uint64_t removals = SqliteConnection::removals();
    const bool remembered = known_ && key == key_ && removals == removals_;
    known_ = false; // until this search is done
    std::optional<std::int64_t> quick;
    if (!remembered) {
        low_ = start + 1;
        if (!rowidTable_.empty())
            quick = withoutGaps(c, rowidTable_, qf, start, known);
    }
    const std::int64_t found = overReferences(quick ? *quick : walkNumbers(c, base, qf, low_),
                                              [&](std::int64_t x) { return walkNumbers(c, base, qf, x); });
    key_ = key;
    low_ = found;
    removals_ = removals;
    known_ = true;
    return found;
}

} // namespace qvkm
