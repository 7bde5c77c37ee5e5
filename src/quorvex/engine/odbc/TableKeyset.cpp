/*
 * TableKeyset keeps the primary keys of a table's rows in the order of a condition and a sort, and
 * reads, updates, inserts, deletes and finds rows by their position in that list. open reads the
 * fields' descriptions, takes the key from the caller or the server's catalog, and can map a
 * query's renamed and computed fields onto the table through a subquery held in from_; it then
 * reads every key. A single whole-number key is kept as int64 in intKeys_ with an ascending_ flag,
 * and any other key as a vector of values in keys_. page reads a version digest with each row, and
 * update and remove write only where the row still has that digest, so another user's change or
 * delete is refused and a deleted row becomes a hole whose position stays. Finds turn keys back
 * into positions through indexes that are built on first use, extended by pushKey and dropped by
 * setKey.
 */
#include "quorvex/engine/odbc/TableKeyset.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

namespace qvkm::odbc {

namespace {

std::string q(const std::string& name)
{
    return SqlDialect::quoteIdentifier(name);
}

// Decides whether a one-column key can be kept as int64 in intKeys_ rather than as a vector of
// values.
bool isWholeNumber(const Column& c)
{
    return c.typeCode == dbInteger || c.typeCode == dbLong || c.typeCode == dbByte;
}

// A key as one text, to find a row read again among the positions asked for (key fields are
// never null).
std::string keyText(const std::vector<Variant>& key)
{
    // A separator follows each value, so the keys ("ab", "c") and ("a", "bc") give different
    // texts. A null value gives empty text before its separator.
    std::string out;
    for (const Variant& v : key) {
        out += v.isNull() ? std::string() : v.toString();
        out += '\x1f';
    }
    return out;
}

// A value assigned to a field, converted to the field's own type so that the server receives
// it typed as the column is (a text "5" into a number field arrives as the number 5).
Variant coerce(const Column& c, const Variant& v)
{
    // An empty value and a null both become null, so a field left blank is written as null and not
    // as 0 or empty text.
    if (v.isNull() || v.isEmpty())
        return Variant::null();
    // Any type not listed here, binary included, is sent as text; insert and update mark
    // long-binary parameters separately.
    switch (c.typeCode) {
    case dbBoolean:
        return Variant(v.toBool());
    case dbByte:
    case dbInteger:
    case dbLong:
        return Variant(v.toInt64());
    case dbSingle:
    case dbDouble:
        return Variant(v.toDouble());
    case dbCurrency:
        return Variant(v.toCurrency());
    case dbDate:
        return Variant(v.toDate());
    default:
        return Variant(v.toString());
    }
}

} // namespace

std::unique_ptr<TableKeyset> TableKeyset::open(std::shared_ptr<Connection> c, const std::string& table,
                                               const SqlText& where, const SqlText& orderBy,
                                               const std::vector<std::string>& columns,
                                               const std::vector<std::string>& knownKey,
                                               const std::vector<SelectField>& fields)
{
    // Every name is checked before it is put into SQL text.
    SqlDialect::checkName(table, SqlTarget::PostgreSql);
    for (const auto& name : columns)
        SqlDialect::checkName(name, SqlTarget::PostgreSql);
    std::unique_ptr<TableKeyset> k(new TableKeyset());
    k->conn_ = std::move(c);
    k->table_ = table;
    k->where_ = where;
    auto st = k->conn_->statement();

    // The fields, described by the server from an empty result.
    std::string list;
    for (const auto& name : columns)
        list += (list.empty() ? "" : ", ") + q(name);
    try {
        // WHERE FALSE returns no rows, but the result still describes its columns. With no columns
        // asked for, every column of the table is described.
        st->run(fmt::format("SELECT {} FROM {} WHERE FALSE", list.empty() ? "*" : list, q(table)));
    } catch (const Error& e) {
        // A missing table is reported again with the table's name; any other error goes on
        // unchanged.
        if (e.number() == err::RecordSourceNotFound)
            raise(err::RecordSourceNotFound, fmt::format("There is no table named '{}' on the server.", table));
        throw;
    }
    k->columns_ = st->columns();
    st->closeCursor();

    // Pairs of (place in the key, column name). A key given by the caller keeps the order in which
    // it was given.
    std::vector<std::pair<int, std::string>> key;
    for (const auto& name : knownKey)
        key.emplace_back(static_cast<int>(key.size()), name);
    const bool fromCatalog = key.empty();
    if (fromCatalog)
        st->primaryKeys(table);
    while (fromCatalog && st->fetch()) {
        (void)st->value(0), (void)st->value(1), (void)st->value(2);
        // The catalog's result has the column name in its fifth column and its place in the key in
        // its sixth. The first three columns are read first so that the values are read in column
        // order.
        std::string name = st->value(3).toString();
        const int seq = st->value(4).toInt32();
        key.emplace_back(seq, std::move(name));
    }
    // Without a key a row cannot be found again for writing, so such a table is refused here.
    if (key.empty())
        raise(err::ReadOnlyDatabase, fmt::format("The table '{}' has no primary key: its rows can be browsed but "
                                                 "not updated.",
                                                 table));
    // Sorting by place puts a key of several columns in the order the server declares.
    std::sort(key.begin(), key.end());
    for (auto& [seq, name] : key)
        k->keyNames_.push_back(std::move(name));

    // How each field is written: its own column, or (renamed) the column it reads, or nothing
    // (computed: read-only). Renamed and computed fields are read through a subquery over the
    // table that keeps the key and the table's other columns (a condition, an order or a find
    // may name them).
    k->from_ = q(table);
    // narrowed_ makes checkNamesFields test a criterion against the fields actually shown.
    k->narrowed_ = !columns.empty() || !fields.empty();
    if (fields.empty()) {
        for (const Column& col : k->columns_) {
            k->writeNames_.push_back(col.name);
            k->baseExprs_.push_back(q(col.name));
        }
    } else {
        // mapFields puts the subquery in from_. Its first fields.size() columns are the fields in
        // their order, followed by the table's other columns, and columns_ keeps only the fields.
        k->mapFields(fields);
        st->run(fmt::format("SELECT * FROM {} WHERE FALSE", k->from_));
        k->columns_.resize(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            k->columns_[i] = st->columns().at(i);
        st->closeCursor();
    }

    // The keys in record order; the key itself decides between equal sort values, so that
    // the order is the same every time.
    std::string keyList;
    for (const auto& name : k->keyNames_)
        keyList += (keyList.empty() ? "" : ", ") + q(name);
    // Keys are read through from_, so the condition and the order may name renamed fields.
    std::string sql = fmt::format("SELECT {} FROM {}", keyList, k->from_);
    if (!where.empty())
        sql += " WHERE " + where.sql;
    sql += " ORDER BY ";
    // The key comes last in the order. Rows with equal sort values then come in key order, which
    // makes positions the same each time the keyset is opened.
    if (!orderBy.empty())
        sql += orderBy.sql + ", ";
    sql += keyList;
    // The condition's parameters come before the order's, as their text does in the statement.
    std::vector<SqlValue> params = where.params;
    params.insert(params.end(), orderBy.params.begin(), orderBy.params.end());
    st->prepare(sql);
    st->execute(params);
    const auto& keyColumns = st->columns();
    // Only one whole-number key column takes the int64 path; a key of two columns, or of text,
    // goes to keys_.
    k->intKey_ = keyColumns.size() == 1 && isWholeNumber(keyColumns[0]);
    while (st->fetch()) {
        if (k->intKey_) {
            const Variant v = st->value(0);
            const std::int64_t key = v.toInt64();
            // Any key not greater than the one before clears ascending_, so keys 3, 5, 5 or 3, 1
            // leave it false. positionOf and nearestByKey search intKeys_ by halves only while it
            // holds.
            if (!k->intKeys_.empty() && key <= k->intKeys_.back())
                k->ascending_ = false;
            k->intKeys_.push_back(key);
        } else {
            std::vector<Variant> one;
            for (std::size_t i = 0; i < keyColumns.size(); ++i)
                one.push_back(st->value(i));
            k->keys_.push_back(std::move(one));
        }
    }
    return k;
}

// Builds from_ as a subquery that reads each field under its own name and records, for each field,
// the column it writes (empty for a computed one) and its expression over the table itself.
// Example: fields Town from City and Total as a+b, over a table of Id, City, a and b, give SELECT
// "City" AS "Town", (a+b) AS "Total", "Id", "City", "a", "b" FROM the table.
void TableKeyset::mapFields(const std::vector<SelectField>& fields)
{
    // columns_ holds the table's own columns here.
    const auto named = [](const auto& v, const std::string& n, auto nameOf) {
        // Names are matched without regard to case, as desktop SQL matches them.
        return std::find_if(v.begin(), v.end(), [&](const auto& x) { return text::equalsNoCase(nameOf(x), n); });
    };
    const auto fieldName = [](const SelectField& f) -> const std::string& { return f.name; };
    const auto columnName = [](const Column& c) -> const std::string& { return c.name; };
    const auto notMappable = [&](const std::string& why) {
        raise(err::ReadOnlyDatabase,
              fmt::format("The fields of the query cannot be written through the table '{}': {}.", table_, why));
    };
    std::string list;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const SelectField& f = fields[i];
        SqlDialect::checkName(f.name, SqlTarget::PostgreSql);
        // A name is given twice when its first match among the fields is not this field.
        if (named(fields, f.name, fieldName) != fields.begin() + static_cast<long>(i))
            notMappable(fmt::format("the name '{}' is given twice", f.name));
        // A table column with the field's own name. A renamed field may share a name only with the
        // column it reads, or it would hide another column in the subquery.
        const auto same = named(columns_, f.name, columnName);
        if (!f.column.empty()) {
            const auto it = named(columns_, f.column, columnName);
            if (it == columns_.end())
                raise(err::UnknownNameInStatement,
                      fmt::format("The statement names '{}', which is no field of the table '{}'.", f.column, table_));
            if (same != columns_.end() && same != it)
                notMappable(fmt::format("'{}' is also the name of another field of the table", f.name));
            list += (list.empty() ? "" : ", ") + q(it->name) + " AS " + q(f.name);
            writeNames_.push_back(it->name);
            baseExprs_.push_back(q(it->name));
        } else {
            if (same != columns_.end())
                notMappable(fmt::format("'{}' is also the name of a field of the table", f.name));
            list += (list.empty() ? "" : ", ") + ("(" + f.sql + ") AS " + q(f.name));
            // An empty write name marks a computed field; writable refuses to update it.
            writeNames_.emplace_back();
            baseExprs_.push_back("(" + f.sql + ")");
        }
    }
    // The key must be readable under its own name: a field named like a key column that is
    // not that column would hide it.
    for (const auto& k : keyNames_) {
        // A field named like a key column must read that column, or page and the finds would read
        // its values as the key.
        const auto f = named(fields, k, fieldName);
        if (f != fields.end() && !text::equalsNoCase(f->column, k))
            notMappable(fmt::format("'{}' names the key field '{}'", f->name, k));
    }
    // Columns not named by any field are added after the fields, so a condition, an order or a
    // find can still name them. A column that a field of the same name reads is not repeated.
    for (const Column& c : columns_)
        if (named(fields, c.name, fieldName) == fields.end())
            list += ", " + q(c.name);
    from_ = "(SELECT " + list + " FROM " + q(table_) + ") AS qv_m";
}

// pos is not checked here; callers check it against size().
std::vector<Variant> TableKeyset::keyAt(std::size_t pos) const
{
    if (intKey_)
        return {Variant(intKeys_[pos])};
    return keys_[pos];
}

// The index is dropped only when the key really changed, and the next find rebuilds it. A changed
// whole-number key may break the ascending order, so ascending_ is cleared.
void TableKeyset::setKey(std::size_t pos, const std::vector<Variant>& key)
{
    // A changed key may stand anywhere now: the finds' index is built again.
    if (intKey_) {
        const std::int64_t k = key.at(0).toInt64();
        if (k != intKeys_[pos]) {
            intKeys_[pos] = k;
            ascending_ = false;
            intPositions_.clear();
        }
    } else if (keyText(key) != keyText(keys_[pos])) {
        keys_[pos] = key;
        positions_.clear();
    }
}

std::size_t TableKeyset::pushKey(const std::vector<Variant>& key)
{
    // The new key goes at the end: any key not greater than the last one clears ascending_, as in
    // open.
    if (intKey_ && !intKeys_.empty() && key.at(0).toInt64() <= intKeys_.back())
        ascending_ = false;
    // An index that is already built is extended with the new position, which is size() before the
    // push. An empty index stays empty and is built in full by the next find.
    if (!positions_.empty())
        positions_.emplace(keyText(key), size());
    if (!intPositions_.empty())
        intPositions_.emplace(key.at(0).toInt64(), size());
    if (intKey_)
        intKeys_.push_back(key.at(0).toInt64());
    else
        keys_.push_back(key);
    return size() - 1;
}

// Example: a key of a and b over 2 rows gives ("a", "b") IN ((?, ?), (?, ?)); a key of id over 3
// rows gives "id" IN (?, ?, ?). The parameters follow row by row, each in key order.
std::string TableKeyset::keyMatch(std::size_t rows) const
{
    std::string cols, one;
    for (std::size_t i = 0; i < keyNames_.size(); ++i) {
        cols += (i ? ", " : "") + q(keyNames_[i]);
        one += i ? ", ?" : "?";
    }
    if (keyNames_.size() > 1) {
        cols = "(" + cols + ")";
        one = "(" + one + ")";
    }
    std::string out = cols + " IN (";
    for (std::size_t r = 0; r < rows; ++r)
        out += (r ? ", " : "") + one;
    return out + ")";
}

// The same expression is compared in the WHERE clause of writes and read by page into Row.version,
// so a write matches only while the row is as it was read.
std::string TableKeyset::versionExpr(bool onTable) const
{
    // Over the table itself (UPDATE, DELETE) each field is its base expression; read through
    // from_ it is the field's name. Both give the same values, so the same digest.
    const auto field = [&](std::size_t i) { return onTable ? baseExprs_[i] : q(columns_[i].name); };
    std::string cols;
    switch (conn_->server()) {
    case ServerKind::PostgreSql:
        for (std::size_t i = 0; i < columns_.size(); ++i)
            cols += (cols.empty() ? "" : ", ") + field(i);
        return "md5(CAST(ROW(" + cols + ") AS TEXT))";
    case ServerKind::Sqlite:
        // SQLite has no digest function; quote() writes each value as an exact literal (a
        // real to its last bit), so the joined literals are the row itself.
        for (std::size_t i = 0; i < columns_.size(); ++i)
            cols += (cols.empty() ? "" : " || ',' || ") + ("quote(" + field(i) + ")");
        return "(" + cols + ")";
    case ServerKind::Other:
        break;
    }
    return "NULL"; // no way known to compare the row: writing is refused (checkWritable)
}

void TableKeyset::checkWritable() const
{
    // Only the server kinds that versionExpr knows may be written.
    if (conn_->server() == ServerKind::Other)
        raise(err::ReadOnlyDatabase,
              fmt::format("The table '{}' can be browsed but not changed through the driver of '{}': there is no "
                          "known way on it to check that another user did not change a row in the meantime.",
                          table_, conn_->dbmsName()));
}

// Returns the field's index in columns_, matched without regard to case. It raises for a computed
// field and for a name the record set lacks.
std::size_t TableKeyset::writable(const std::string& field) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (text::equalsNoCase(columns_[i].name, field)) {
            if (writeNames_[i].empty())
                raise(err::FieldNotUpdatable, fmt::format("The field '{}' is computed; it cannot be updated.", field));
            return i;
        }
    raise(err::ItemNotFound, fmt::format("The record set has no field named '{}'.", field));
}

// The key a row will have after changes. Example: a key of Id at 7 and the changes Id = "9" give
// {9} when Id is a whole-number field, since coerce converts the text.
std::vector<Variant> TableKeyset::keyAfter(std::size_t pos, const Assignments& changes) const
{
    std::vector<Variant> key = keyAt(pos);
    for (const auto& [name, value] : changes) {
        const std::size_t c = writable(name);
        for (std::size_t i = 0; i < keyNames_.size(); ++i)
            if (text::equalsNoCase(keyNames_[i], writeNames_[c]))
                key[i] = coerce(columns_[c], value);
    }
    return key;
}

// The fields, then the key columns, then the version. page reads them by these offsets: n fields,
// nk key values, then the digest.
std::string TableKeyset::selectList() const
{
    std::string out;
    for (const Column& c : columns_)
        out += q(c.name) + ", ";
    for (const auto& k : keyNames_)
        out += q(k) + ", ";
    return out + versionExpr(false);
}

std::vector<TableKeyset::Row> TableKeyset::page(std::size_t pos, std::size_t count)
{
    if (pos >= size())
        raise(err::NoCurrentRecord, "There is no current record: the position is beyond the last record.");
    // A page that would run past the end is cut short. Example: pos 98 and count 10 in 100 keys
    // read 2 rows.
    count = std::min(count, size() - pos);
    std::vector<Variant> params;
    for (std::size_t i = 0; i < count; ++i)
        for (Variant& v : keyAt(pos + i))
            params.push_back(std::move(v));
    auto st = conn_->statement();
    // All the rows of the page are read in one statement; the server returns them in no set order.
    st->run(fmt::format("SELECT {} FROM {} WHERE {}", selectList(), from_, keyMatch(count)), params);
    std::unordered_map<std::string, Row> found;
    const std::size_t n = columns_.size(), nk = keyNames_.size();
    while (st->fetch()) {
        Row r;
        for (std::size_t i = 0; i < n; ++i)
            r.values.push_back(st->value(i));
        std::vector<Variant> key;
        for (std::size_t i = 0; i < nk; ++i)
            key.push_back(st->value(n + i));
        r.version = st->value(n + nk).toString();
        // The key read back is turned into int64, so its text is the same as the text of keyAt's
        // key, whatever type the driver returns.
        if (intKey_)
            key[0] = Variant(key[0].toInt64());
        found.emplace(keyText(key), std::move(r));
    }
    std::vector<Row> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto it = found.find(keyText(keyAt(pos + i)));
        // A key the server no longer has, or a position marked as a hole, is returned as a deleted
        // row.
        if (isHole(pos + i) || it == found.end()) {
            out[i].deleted = true;
            continue;
        }
        out[i] = it->second;
    }
    return out;
}

// Always raises. It is called after a write that touched no row, and looks the key up again to
// tell a delete apart from a change.
void TableKeyset::changedOrDeleted(std::size_t pos)
{
    auto st = conn_->statement();
    st->run(fmt::format("SELECT 1 FROM {} WHERE {}", from_, keyMatch(1)), keyAt(pos));
    if (!st->fetch()) {
        // holes_ grows only when a hole is marked, to cover every position so far.
        if (holes_.size() < size())
            holes_.resize(size());
        holes_[pos] = true;
        raise(err::RecordDeleted, "Another user deleted this record; nothing was written.");
    }
    raise(err::WriteConflict, "Another user changed this record since it was read; nothing was written. Read it "
                              "again to see the other user's values.");
}

TableKeyset::Row TableKeyset::update(std::size_t pos, const Row& read, const Assignments& changes)
{
    if (pos >= size())
        raise(err::NoCurrentRecord, "There is no current record.");
    if (isHole(pos) || read.deleted)
        raise(err::RecordDeleted, "The record is deleted.");
    checkWritable();
    // With nothing to assign, the row is read again and not written.
    if (changes.empty())
        return row(pos);
    std::string set;
    std::vector<Variant> params;
    std::vector<bool> binary;
    for (const auto& [name, value] : changes) {
        const std::size_t i = writable(name);
        const auto col = columns_.begin() + static_cast<long>(i);
        set += (set.empty() ? "" : ", ") + q(writeNames_[i]) + " = ?";
        params.push_back(coerce(*col, value));
        // binary runs beside params and marks the long-binary values.
        binary.resize(params.size());
        binary.back() = col->typeCode == dbLongBinary;
    }
    // The parameters follow the statement's order: the assigned values, then the key, then the
    // version read.
    for (Variant& v : keyAt(pos))
        params.push_back(std::move(v));
    params.emplace_back(read.version);
    // The key comes back as the server now holds it: an assignment may have changed it.
    std::string keyList;
    for (const auto& name : keyNames_)
        keyList += (keyList.empty() ? "" : ", ") + q(name);
    auto st = conn_->statement();
    std::vector<Variant> key;
    if (conn_->server() == ServerKind::PostgreSql) {
        // The row is written only if its version is still the one read. RETURNING gives the key as
        // it now stands, so a change to a key field is kept.
        st->run(fmt::format("UPDATE {} SET {} WHERE {} AND {} = ? RETURNING {}", q(table_), set, keyMatch(1),
                            versionExpr(true), keyList),
                params, binary);
        if (!st->fetch())
            changedOrDeleted(pos);
        for (std::size_t i = 0; i < keyNames_.size(); ++i)
            key.push_back(st->value(i));
        st->closeCursor();
    } else {
        // Drivers that return no rows from RETURNING (SQLite's): the key is the one read, with
        // what was assigned to its fields.
        st->run(fmt::format("UPDATE {} SET {} WHERE {} AND {} = ?", q(table_), set, keyMatch(1), versionExpr(true)),
                params, binary);
        if (st->rowCount() == 0)
            changedOrDeleted(pos);
        key = keyAfter(pos, changes);
    }
    // setKey updates the stored key, and the row is read again to return the values the server
    // holds.
    setKey(pos, key);
    return row(pos);
}

std::size_t TableKeyset::insert(const Assignments& values)
{
    checkWritable();
    std::string cols, marks;
    std::vector<Variant> params;
    std::vector<bool> binary;
    for (const auto& [name, value] : values) {
        const std::size_t i = writable(name);
        const auto col = columns_.begin() + static_cast<long>(i);
        cols += (cols.empty() ? "" : ", ") + q(writeNames_[i]);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(coerce(*col, value));
        binary.push_back(col->typeCode == dbLongBinary);
    }
    std::string keyList;
    for (const auto& name : keyNames_)
        keyList += (keyList.empty() ? "" : ", ") + q(name);
    auto st = conn_->statement();
    const bool returning = conn_->server() == ServerKind::PostgreSql;
    // With no values the row takes the table's defaults. Only PostgreSQL adds RETURNING for the
    // new key.
    const std::string sql =
        (values.empty() ? fmt::format("INSERT INTO {} DEFAULT VALUES", q(table_))
                        : fmt::format("INSERT INTO {} ({}) VALUES ({})", q(table_), cols, marks)) +
        (returning ? " RETURNING " + keyList : std::string());
    st->run(sql, params, binary);
    std::vector<Variant> key;
    if (returning) {
        if (!st->fetch())
            raise(err::EngineFailure, "The server did not return the key of the new record.");
        for (std::size_t i = 0; i < keyNames_.size(); ++i)
            key.push_back(st->value(i));
        st->closeCursor();
        // The new row goes at the end of the keyset, whatever the keyset's order.
        return pushKey(key);
    }
    // Without RETURNING: the key as given, else the number SQLite gave its row id key.
    for (const auto& name : keyNames_) {
        // Each key field must have a non-null value among those given. A missing one clears the
        // key, which is then taken from SQLite.
        const auto given = std::find_if(values.begin(), values.end(),
                                        [&](const auto& v) { return text::equalsNoCase(writeNames_[writable(v.first)], name); });
        if (given == values.end() || given->second.isNull() || given->second.isEmpty()) {
            key.clear();
            break;
        }
        key.push_back(coerce(columns_[writable(given->first)], given->second));
    }
    // For a single whole-number key on SQLite, the number of the inserted row is asked for on the
    // same statement.
    if (key.empty() && intKey_ && conn_->server() == ServerKind::Sqlite) {
        st->run("SELECT last_insert_rowid()");
        if (st->fetch())
            key.push_back(st->value(0));
        st->closeCursor();
    }
    if (key.empty())
        raise(err::EngineFailure, "The server did not say the key of the new record.");
    return pushKey(key);
}

void TableKeyset::remove(std::size_t pos, const Row& read)
{
    if (pos >= size())
        raise(err::NoCurrentRecord, "There is no current record.");
    if (isHole(pos) || read.deleted)
        raise(err::RecordDeleted, "The record is deleted.");
    checkWritable();
    // The key, then the version, as in the statement's two conditions.
    std::vector<Variant> params = keyAt(pos);
    params.emplace_back(read.version);
    auto st = conn_->statement();
    st->run(fmt::format("DELETE FROM {} WHERE {} AND {} = ?", q(table_), keyMatch(1), versionExpr(true)), params);
    if (st->rowCount() == 0)
        changedOrDeleted(pos);
    // The position stays in the keyset as a hole, so the positions after it do not move.
    if (holes_.size() < size())
        holes_.resize(size());
    holes_[pos] = true;
}

std::optional<std::size_t> TableKeyset::positionOf(const std::vector<Variant>& key)
{
    // Ascending whole-number keys are found by halving; otherwise a map from key to position is
    // built on first use. On a repeated key, emplace keeps the first position.
    if (intKey_) {
        const std::int64_t k = key.at(0).toInt64();
        if (ascending_) {
            const auto it = std::lower_bound(intKeys_.begin(), intKeys_.end(), k);
            if (it == intKeys_.end() || *it != k)
                return std::nullopt;
            return static_cast<std::size_t>(it - intKeys_.begin());
        }
        if (intPositions_.empty())
            for (std::size_t p = 0; p < intKeys_.size(); ++p)
                intPositions_.emplace(intKeys_[p], p);
        const auto it = intPositions_.find(k);
        return it == intPositions_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    // Keys of several columns, or of other types, are looked up by their keyText.
    if (positions_.empty())
        for (std::size_t p = 0; p < size(); ++p)
            positions_.emplace(keyText(keyAt(p)), p);
    const auto it = positions_.find(keyText(key));
    return it == positions_.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

// The server picks the matching keys, so the criterion may name any column of from_. The result is
// the sorted positions of those keys.
std::vector<std::size_t> TableKeyset::matching(const SqlText& criterion)
{
    std::string keyList;
    for (const auto& name : keyNames_)
        keyList += (keyList.empty() ? "" : ", ") + q(name);
    std::string sql = fmt::format("SELECT {} FROM {} WHERE ({})", keyList, from_, criterion.sql);
    std::vector<SqlValue> params = criterion.params;
    // The keyset's own condition is added, and its parameters follow the criterion's as its text
    // does.
    if (!where_.empty()) {
        sql += " AND (" + where_.sql + ")";
        params.insert(params.end(), where_.params.begin(), where_.params.end());
    }
    auto st = conn_->statement();
    st->prepare(sql);
    st->execute(params);
    std::vector<std::size_t> out;
    while (st->fetch()) {
        std::vector<Variant> key;
        for (std::size_t i = 0; i < keyNames_.size(); ++i)
            key.push_back(st->value(i));
        const auto at = positionOf(key);
        // A key not in the keyset (a row another user added) or a hole is left out.
        if (at && !isHole(*at))
            out.push_back(*at);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// Parameters a translation bound (SqlValue), as the Variants the keys are bound with, so that
// both go into one statement: each binds as Statement::execute would bind the SqlValue.
void appendParams(const std::vector<SqlValue>& from, std::vector<Variant>& params, std::vector<bool>& binary)
{
    for (const SqlValue& v : from) {
        // Padding binary to the length of params keeps it aligned when earlier values had no flag.
        // resize fills with false.
        binary.resize(params.size());
        // Whole numbers, reals and text bind as values of those types, a Blob binds as its bytes
        // marked binary, and anything else binds as null.
        if (const auto* i = std::get_if<std::int64_t>(&v))
            params.emplace_back(*i);
        else if (const auto* d = std::get_if<double>(&v))
            params.emplace_back(*d);
        else if (const auto* t = std::get_if<std::string>(&v))
            params.emplace_back(*t);
        else if (const auto* b = std::get_if<Blob>(&v)) {
            params.emplace_back(b->bytes);
            binary.push_back(true);
            continue;
        } else
            params.push_back(Variant::null());
        binary.push_back(false);
    }
}

} // namespace

// SELECT columns of the rows the criterion and the keyset's own WHERE both take; their
// parameters are appended to params in the statement's order.
std::string TableKeyset::matchingSelect(const std::string& columns, const SqlText& criterion,
                                        std::vector<Variant>& params, std::vector<bool>& binary) const
{
    std::string sql = fmt::format("SELECT {} FROM {} WHERE ({})", columns, from_, criterion.sql);
    appendParams(criterion.params, params, binary);
    if (!where_.empty()) {
        sql += " AND (" + where_.sql + ")";
        appendParams(where_.params, params, binary);
    }
    return sql;
}

std::optional<std::size_t> TableKeyset::nearest(const SqlText& criterion, std::optional<std::size_t> from,
                                                bool forward)
{
    // A start beyond the end counts as no start, so the find begins at the first or last record.
    if (from && *from >= size())
        from.reset();
    // Only while the keyset is in ascending key order can the server's key order stand for keyset
    // order.
    if (intKey_ && ascending_ && conn_->server() != ServerKind::Other)
        return nearestByKey(criterion, from, forward);
    return nearestInRuns(criterion, from, forward);
}

// Keyset order is key order here, so the server walks its key index from the current key and
// stops after a batch; a key that is not in the keyset (added by another user) or a hole is
// passed over.
std::optional<std::size_t> TableKeyset::nearestByKey(const SqlText& criterion, std::optional<std::size_t> from,
                                                     bool forward)
{
    constexpr std::size_t batch = 64;
    // Only the single key column is read, and it is compared directly against the current key.
    const std::string key = q(keyNames_.at(0));
    std::vector<Variant> params;
    std::vector<bool> binary;
    std::string base = matchingSelect(key, criterion, params, binary);
    std::optional<std::int64_t> bound;
    // With no start the walk begins at the first key going forward, or the last going back.
    if (from)
        bound = intKeys_[*from];
    auto st = conn_->statement();
    for (;;) {
        std::string sql = base;
        std::vector<Variant> p = params;
        if (bound) {
            // The comparison is strict, so the current record is never found again. Example: from
            // key 40 going forward, the first batch asks for keys above 40 in ascending order, 64
            // at most.
            sql += fmt::format(" AND {} {} ?", key, forward ? ">" : "<");
            p.emplace_back(*bound);
        }
        sql += fmt::format(" ORDER BY {}{} LIMIT {}", key, forward ? "" : " DESC", batch);
        st->run(sql, p, binary);
        std::size_t rows = 0;
        std::int64_t last = 0;
        while (st->fetch()) {
            ++rows;
            last = st->value(0).toInt64();
            // A key is looked up by halving, which is valid because ascending_ holds on this path.
            const auto it = std::lower_bound(intKeys_.begin(), intKeys_.end(), last);
            if (it != intKeys_.end() && *it == last) {
                const auto at = static_cast<std::size_t>(it - intKeys_.begin());
                if (!isHole(at)) {
                    st->closeCursor();
                    return at;
                }
            }
        }
        // Each batch must move past the last key seen, or the walk would not end.
        if (rows < batch || (bound && (forward ? last <= *bound : last >= *bound)))
            return std::nullopt;
        // The next batch starts after the last key seen, whether or not that key is in the keyset.
        bound = last;
    }
}

// Any keyset: the server is asked which of the keys of a run of positions (the holes left out)
// meet the criterion, the runs growing from the current record outwards; the nearest answer
// wins. A find that walked far without a match asks about the rest in one statement, so a
// rare match costs no more than reading the matching keys.
std::optional<std::size_t> TableKeyset::nearestInRuns(const SqlText& criterion, std::optional<std::size_t> from,
                                                      bool forward)
{
    // Runs hold 64 keys and double after each run without a match, up to 1024. After 16384
    // positions the rest is asked for at once through matching.
    constexpr std::size_t firstRun = 64, longestRun = 1024, walkLimit = 16384;
    const long n = static_cast<long>(size());
    // Forward from position 10, the walk starts at 11; back from 10, at 9. With no start it begins
    // at 0, or at n - 1 going back.
    long next = forward ? (from ? static_cast<long>(*from) + 1 : 0) : (from ? static_cast<long>(*from) - 1 : n - 1);
    std::string keyList;
    for (const auto& name : keyNames_)
        keyList += (keyList.empty() ? "" : ", ") + q(name);
    std::vector<Variant> params;
    std::vector<bool> binary;
    std::string base = matchingSelect(keyList, criterion, params, binary);
    const auto inRange = [&] { return forward ? next < n : next >= 0; };
    std::size_t run = firstRun, walked = 0;
    auto st = conn_->statement();
    while (inRange()) {
        if (walked >= walkLimit) {
            // matching returns sorted positions. Going forward the first at or after next is the
            // answer; going back, the last at or before next.
            const std::vector<std::size_t> all = matching(criterion);
            const auto at = static_cast<std::size_t>(next);
            if (forward) {
                const auto it = std::lower_bound(all.begin(), all.end(), at);
                return it == all.end() ? std::nullopt : std::optional<std::size_t>(*it);
            }
            const auto it = std::upper_bound(all.begin(), all.end(), at);
            return it == all.begin() ? std::nullopt : std::optional<std::size_t>(*std::prev(it));
        }
        std::vector<Variant> p = params;
        std::vector<bool> b = binary;
        // The criterion's parameters keep their binary flags; the key parameters added after them
        // get false from the later resize.
        b.resize(p.size());
        std::unordered_map<std::string, std::size_t> runPositions;
        std::size_t keys = 0;
        // Holes are skipped without being counted in the run, but they count toward walked.
        // Example: forward from 10 with no holes, the first run asks about positions 11 to 74 and
        // the second about 75 to 202.
        for (; keys < run && inRange(); next += forward ? 1 : -1, ++walked) {
            const auto at = static_cast<std::size_t>(next);
            if (isHole(at))
                continue;
            std::vector<Variant> key = keyAt(at);
            runPositions.emplace(keyText(key), at);
            for (Variant& v : key)
                p.push_back(std::move(v));
            ++keys;
        }
        // No key left in range: the walk reached the end without a match.
        if (keys == 0)
            break;
        b.resize(p.size());
        st->run(base + " AND " + keyMatch(keys), p, b);
        std::optional<std::size_t> best;
        while (st->fetch()) {
            std::vector<Variant> key;
            for (std::size_t i = 0; i < keyNames_.size(); ++i)
                key.push_back(st->value(i));
            // Keys read back are turned into int64 so their text matches keyAt's, as in page.
            if (intKey_)
                key[0] = Variant(key[0].toInt64());
            const auto it = runPositions.find(keyText(key));
            // Several keys of a run may match. The nearest one is kept: the lowest position going
            // forward, the highest going back.
            if (it != runPositions.end() && (!best || (forward ? it->second < *best : it->second > *best)))
                best = it->second;
        }
        if (best)
            return best;
        run = std::min(run * 2, longestRun);
    }
    return std::nullopt;
}

// Runs the criterion over only the fields shown, with WHERE FALSE so no rows come back. A
// criterion that names a column the fields do not show fails on the server, with the server's
// error.
void TableKeyset::checkNamesFields(const SqlText& criterion)
{
    // When not narrowed, the fields are the table's own columns, and there is nothing to check.
    if (!narrowed_)
        return;
    std::string fields;
    for (const Column& c : columns_)
        fields += (fields.empty() ? "" : ", ") + q(c.name);
    std::vector<Variant> params;
    std::vector<bool> binary;
    appendParams(criterion.params, params, binary);
    auto st = conn_->statement();
    st->run(fmt::format("SELECT 1 FROM (SELECT {} FROM {}) AS qv_c WHERE FALSE AND ({})", fields, from_, criterion.sql),
            params, binary);
    st->closeCursor();
}

bool TableKeyset::anyNotNull(const std::string& column)
{
    // The keyset's condition is applied too, so only the rows of this record set count, and LIMIT
    // 1 stops at the first one found.
    std::string sql = fmt::format("SELECT 1 FROM {} WHERE {} IS NOT NULL", from_, q(column));
    if (!where_.empty())
        sql += " AND (" + where_.sql + ")";
    auto st = conn_->statement();
    st->prepare(sql + " LIMIT 1");
    st->execute(where_.params);
    const bool found = st->fetch();
    if (found)
        st->closeCursor();
    return found;
}

std::size_t TableKeyset::memoryBytes() const
{
    // An estimate, not a measurement: holes_ is counted at one bit per position, and map entries
    // are counted at fixed sizes.
    std::size_t n = intKeys_.capacity() * sizeof(std::int64_t) + holes_.capacity() / 8;
    for (const auto& k : keys_)
        n += sizeof(k) + k.capacity() * sizeof(Variant);
    return n + intPositions_.size() * 32 + positions_.size() * 64;
}

} // namespace qvkm::odbc
