/*
 * Opens record sets over a database server and serves their reads, edits and finds. open picks the
 * form: a dynaset over a keyed table, or a snapshot copied into a temporary table when the source
 * cannot be keyed. openSource builds the TableKeyset first, then the set, then its fields (init).
 * Reads go through currentRow, which reads rows a page at a time. Edits collect in buffer_ and
 * assigned_ against original_, and Update writes them through the keyset. Clones share keys_,
 * while Requery replaces it.
 */
#include "quorvex/engine/odbc/OdbcRecordset.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string_view>

namespace qvkm::odbc {

namespace {

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

// Raised wherever the current position is a hole in the keyset or its row is no longer on the
// server.
[[noreturn]] void recordDeleted() { raise(err::RecordDeleted, "The record was deleted."); }

// The value as the engine keeps stored values (what a criterion compares with): Yes/No as
// -1/0, dates as the engine's ISO text, Currency as a number, bytes as a Blob.
SqlValue toSql(const Variant& v, const DeclaredType& t)
{
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null:
        return std::monostate{};
    case VarType::Boolean:
        return std::int64_t{v.toBool() ? -1 : 0};
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
        return v.toInt64();
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
        return v.toDouble();
    case VarType::Date:
        return FieldType::isoText(v.toDate());
    default:
        // Strings and every other type land here: bytes only for a field declared dbLongBinary,
        // text otherwise.
        if (t.type == dbLongBinary)
            return Blob{v.toString()};
        return v.toString();
    }
}

// A snapshot's temporary table, dropped when the last record set reading it goes.
std::shared_ptr<void> ownTemporary(const std::shared_ptr<Connection>& c, const std::string& name)
{
    // The string is owned by the deleter, so every copy of an OdbcSource keeps the table alive.
    // Exceptions are swallowed because this runs while a record set is destroyed.
    return std::shared_ptr<void>(new std::string(name), [c](void* p) {
        std::unique_ptr<std::string> n(static_cast<std::string*>(p));
        try {
            if (c->isOpen() && !c->lost())
                c->execute("DROP TABLE IF EXISTS " + q(*n));
        } catch (...) { // a connection closing or gone takes its temporary tables with it
        }
    });
}

// The column type of a snapshot's copy: the server's own type name, with the length of a
// text and the precision of a number kept.
std::string copyType(const Column& c)
{
    // Only lowercase letters, digits, underscore and space may pass, since the name is spliced
    // into CREATE TABLE; anything else, or an empty name, becomes text.
    std::string t = text::lower(c.typeName);
    if (t.empty() || t.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_ ") != std::string::npos)
        return "text";
    // Examples: VARCHAR of size 50 gives varchar(50), numeric of size 10 with 2 digits gives
    // numeric(10,2), and a size of 0 keeps the bare name.
    if ((t == "varchar" || t == "bpchar" || t == "char") && c.size > 0 && c.size < 10485760)
        return fmt::format("{}({})", t, c.size);
    if ((t == "numeric" || t == "decimal") && c.size > 0 && c.size <= 1000)
        return fmt::format("numeric({},{})", c.size, c.digits);
    return t;
}

// Joins two criteria, the parameters of a first and then b. Parentheses keep an OR on either side
// from binding across: "x=?" and "y=? OR z=?" give "(x=?) AND (y=? OR z=?)".
SqlText andText(const SqlText& a, const SqlText& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    SqlText out{"(" + a.sql + ") AND (", a.params};
    out.append(b);
    out.append(")");
    return out;
}

// A SELECT (or a parenthesised one) rather than the name of a table or view.
bool isSelect(const std::string& s)
{
    // The keyword must be followed by a character that is not a letter or digit. "Selection" is a
    // table name, but "SELECT *" and "(SELECT ...)" are statements.
    const std::string t = text::upper(text::trim(s));
    const auto word = [&](std::string_view w) {
        return t.rfind(w, 0) == 0 && (t.size() == w.size() || !std::isalnum(static_cast<unsigned char>(t[w.size()])));
    };
    return word("SELECT") || word("TRANSFORM") || (!t.empty() && t.front() == '(');
}

} // namespace

SqlText serverCriterion(const std::string& text, const OdbcSource& source)
{
    // Without stored names, identifiers reach the server as written. With them, names are resolved
    // against the source's table in the server's spelling.
    if (!source.names)
        return SqlDialect::expression(text, SqlTarget::PostgreSql);
    return SqlDialect::expression(text, SqlTarget::PostgreSql, source.names->resolver(source.table));
}

// Stores only; keys_ must be set and init called afterwards, because init reads the keyset's
// columns.
OdbcRecordset::OdbcRecordset(std::shared_ptr<Connection> c, OdbcSource source, int type)
    : conn_(std::move(c)), source_(std::move(source)), type_(type)
{
}

OdbcRecordset::~OdbcRecordset() = default;

std::shared_ptr<OdbcRecordset> OdbcRecordset::open(std::shared_ptr<Connection> c, const std::string& source, int type,
                                                   bool readOnly, std::shared_ptr<StoredNames> names)
{
    // Four type values are accepted; any other raises before the source is read.
    if (type != dbOpenTable && type != dbOpenDynaset && type != dbOpenSnapshot && type != 8)
        raise(err::InvalidArgument, fmt::format("{} is not a record set type.", type));
    const std::string s = text::trim(source);
    if (s.empty())
        raise(err::RecordSourceNotDefined, "The record source is empty.");
    OdbcSource src;
    src.updatable = !readOnly;
    src.names = names;
    SqlText all;
    if (!isSelect(s)) {
        std::string name = s;
        // "[Orders]" becomes "Orders"; the name is checked before the stored-name lookup may
        // replace its spelling.
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        SqlDialect::checkName(name, SqlTarget::PostgreSql);
        if (names)
            if (auto stored = names->find(NameLookup{name, NameRole::Table, {}}))
                name = *stored;
        src.table = name;
        all = SqlText{"SELECT * FROM " + q(name), {}};
    } else {
        // A table-type set needs a table name, so a SELECT is refused here rather than silently
        // given another type.
        if (type == dbOpenTable)
            raise(err::TableNotFound, "A table-type record set opens a table by its name, not a SELECT.");
        const Translation tr =
            names ? SqlDialect::translate(s, SqlTarget::PostgreSql, names->resolver())
                  : SqlDialect::translate(s, SqlTarget::PostgreSql);
        if (tr.kind != StatementKind::Select)
            raise(err::InvalidOperation, "The statement returns no records; run it with Execute.");
        all = tr.text;
        // A SELECT that is not one plain or mapped table cannot be keyed, so it is copied; its
        // WHERE and ORDER BY are only kept for keyed sets.
        if (!(tr.shape.simple || tr.shape.mapped) || type == dbOpenSnapshot)
            return snapshot(std::move(c), all);
        src.table = tr.shape.table;
        src.where = tr.shape.where;
        src.orderBy = tr.shape.orderBy;
        src.columns = tr.shape.columns;
        if (tr.shape.mapped)
            src.fields = tr.shape.fields;
    }
    // A name asked for as a snapshot is copied through SELECT * of the table.
    if (type == dbOpenSnapshot)
        return snapshot(std::move(c), all);
    try {
        // openSource raises ReadOnlyDatabase for a source it cannot key; that case alone falls
        // back to a copy, and other errors propagate.
        return openSource(c, std::move(src), type);
    } catch (const Error& e) {
        // A table without a primary key or a view: browsed from a snapshot, never updated.
        if (e.number() != err::ReadOnlyDatabase)
            throw;
    }
    return snapshot(std::move(c), all);
}

std::shared_ptr<OdbcRecordset> OdbcRecordset::snapshot(std::shared_ptr<Connection> c, const SqlText& select)
{
    // The counter gives each snapshot in the process its own temporary table name.
    static int counter = 0;
    const std::string name = fmt::format("qv_snapshot_{}", ++counter);
    auto st = c->statement();
    // WHERE FALSE returns no rows but gives the result's columns and types to build the copy from.
    st->prepare("SELECT * FROM (" + select.sql + ") AS qv_s WHERE FALSE");
    st->execute(select.params);
    const std::vector<Column> cols = st->columns();
    st->closeCursor();
    // qv_pos numbers the copied rows and serves as the key the keyset reads by.
    std::string create = "CREATE TEMPORARY TABLE " + q(name) + " (qv_pos BIGINT PRIMARY KEY";
    OdbcSource src;
    for (const Column& col : cols) {
        create += ", " + q(col.name) + " " + copyType(col);
        src.columns.push_back(col.name);
    }
    c->execute(create + ")");
    // Registered right after CREATE, so if the INSERT below throws, src is destroyed and the table
    // is dropped.
    src.temporary = ownTemporary(c, name);
    // The rows keep the order the SELECT gave them: row_number() numbers them as they come.
    st->prepare("INSERT INTO " + q(name) + " SELECT row_number() OVER (), qv_s.* FROM (" + select.sql + ") AS qv_s");
    // The SELECT's parameters are bound a second time, since the statement text is run twice.
    st->execute(select.params);
    src.table = name;
    src.key = {"qv_pos"};
    src.updatable = false;
    return openSource(std::move(c), std::move(src), dbOpenSnapshot);
}

std::shared_ptr<OdbcRecordset> OdbcRecordset::openSource(std::shared_ptr<Connection> c, OdbcSource source, int type)
{
    // The keyset is opened before any set exists, so a source it refuses leaves nothing half
    // built.
    std::shared_ptr<TableKeyset> keys =
        TableKeyset::open(c, source.table, source.where, source.orderBy, source.columns, source.key, source.fields);
    // A set that cannot write reports itself as a snapshot whatever type was asked for.
    if (!source.updatable)
        type = dbOpenSnapshot;
    std::shared_ptr<OdbcRecordset> rs(new OdbcRecordset(std::move(c), std::move(source), type));
    rs->keys_ = std::move(keys);
    rs->init();
    // An empty set starts with no current record (-1), otherwise on the first.
    rs->pos_ = rs->RecordCount() > 0 ? 0 : -1;
    return rs;
}

void OdbcRecordset::init()
{
    // The fields belong to no TableDef; each is attached to this set by its column index.
    fields_ = std::make_shared<qvkm::Fields>(std::weak_ptr<TableDef>{}, true);
    types_.clear();
    const auto& cols = keys_->columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const Column& c = cols[i];
        DeclaredType t;
        t.type = c.typeCode;
        // A text's length is clamped from the server's 64-bit size to int; other types take the
        // engine's fixed size.
        t.size = c.typeCode == dbText ? static_cast<int>(std::min<std::uint64_t>(c.size, INT_MAX))
                                      : FieldType::fixedSize(c.typeCode);
        types_.push_back(t);
        auto f = std::make_shared<Field>(c.name, t.type, t.size);
        f->setDeclared(t);
        f->setRequired(!c.nullable);
        // weak_from_this needs the set already owned by a shared_ptr, which is why init runs after
        // construction.
        f->attachToRecordset(weak_from_this(), static_cast<int>(i));
        fields_->items().push_back(std::move(f));
    }
}

std::size_t OdbcRecordset::keyCount() const { return keys_->size(); }

void OdbcRecordset::checkOpen() const
{
    if (closed_)
        raise(err::ObjectClosed, "The record set was closed.");
    // A lost connection is not refused here: what the record set holds (the edit buffer, the
    // rows read) stays readable and an edit can be dropped; the next statement connects again
    // or raises 3151.
    if (!conn_->isOpen())
        raise(err::ObjectClosed, "The connection to the database server was closed.");
}

const TableKeyset::Row* OdbcRecordset::currentRow()
{
    requireCurrent();
    // A hole is a position whose row this set or a clone removed; it yields no row without
    // reading.
    if (keys_->isHole(static_cast<std::size_t>(pos_)))
        return nullptr;
    // A page is read again only when the position has left the page held.
    if (pageStart_ < 0 || pos_ < pageStart_ || pos_ >= pageStart_ + static_cast<long>(page_.size())) {
        // Reading on record by record, forward or back, reads the next page in one statement;
        // a jump reads the one row.
        long start = pos_;
        std::size_t n = 1;
        // Example: lastRead_ 4 and pos_ 5 read rows 5 to 44. lastRead_ 50 and pos_ 49 read rows 10
        // to 49, so the current row is the last of the page. Any other move reads one row.
        if (pos_ == lastRead_ + 1) {
            n = std::min(pageSize, keys_->size() - static_cast<std::size_t>(pos_));
        } else if (pos_ == lastRead_ - 1) {
            start = std::max(0L, pos_ - static_cast<long>(pageSize) + 1);
            n = static_cast<std::size_t>(pos_ - start + 1);
        }
        page_ = keys_->page(static_cast<std::size_t>(start), n);
        pageStart_ = start;
    }
    lastRead_ = pos_;
    const TableKeyset::Row& row = page_[static_cast<std::size_t>(pos_ - pageStart_)];
    if (row.deleted)
        return nullptr;
    // seen_ is captured only on the first read after the record became current, so a page read
    // later does not move the base Version reports.
    if (seenPos_ != pos_) {
        seen_ = row;
        seenPos_ = pos_;
    }
    return &row;
}

Variant OdbcRecordset::fieldValue(int index)
{
    checkOpen();
    const auto i = static_cast<std::size_t>(index);
    // During an edit, reads come from the buffer; after AddNew every field reads Null until
    // assigned.
    if (editMode_ != dbEditNone)
        return buffer_.at(i);
    const TableKeyset::Row* row = currentRow();
    if (!row)
        recordDeleted();
    return row->values.at(i);
}

SqlValue OdbcRecordset::storedFieldValue(int index)
{
    return toSql(fieldValue(index), types_.at(static_cast<std::size_t>(index)));
}

void OdbcRecordset::setFieldValue(int index, const Variant& v)
{
    checkOpen();
    if (editMode_ == dbEditNone)
        raise(err::NoEditInProgress, "Call Edit or AddNew before assigning a field.");
    const auto i = static_cast<std::size_t>(index);
    // An empty write name marks a computed field, which has no column to write.
    if (keys_->writeName(i).empty())
        raise(err::FieldNotUpdatable,
              fmt::format("The field '{}' is computed; it cannot be updated.", keys_->columns()[i].name));
    const DeclaredType& t = types_.at(i);
    // Converted as the file engine converts (3421 no conversion, 3163 too long), then kept
    // in the field's own type.
    buffer_[i] = FieldType::toVariant(FieldType::fromVariant(v, t, keys_->columns()[i].name), t);
    // A Currency or string source is taken again through toCurrency, so a value such as 0.1 is not
    // rounded through a double.
    if (t.type == dbCurrency && !buffer_[i].isNull() && (v.type() == VarType::Currency || v.isString()))
        buffer_[i] = Variant(v.toCurrency()); // exact, not through a double
    assigned_[i] = true;
}

SqlRow OdbcRecordset::toSqlRow(const std::vector<Variant>& values) const
{
    SqlRow out;
    // Positional: the values must be in the order of types_, that is, the keyset's columns.
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back(toSql(values[i], types_[i]));
    return out;
}

std::vector<Variant> OdbcRecordset::fromSqlRow(const SqlRow& values) const
{
    std::vector<Variant> out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back(FieldType::toVariant(values[i], types_[i]));
    return out;
}

RecordVersion OdbcRecordset::Version()
{
    checkOpen();
    // While editing, the version is the record as Edit took it, reported at its own position even
    // if the cursor has moved.
    if (editMode_ == dbEditInProgress)
        return RecordVersion{editPos_, toSqlRow(original_.values), original_.version};
    const TableKeyset::Row* row = currentRow();
    if (!row)
        recordDeleted();
    // Base values are the row as first seen, not any fresher page read since.
    const TableKeyset::Row& seen = seenPos_ == pos_ ? seen_ : *row;
    return RecordVersion{pos_, toSqlRow(seen.values), seen.version};
}

std::vector<std::string> OdbcRecordset::ChangedFields(const RecordVersion& base)
{
    checkOpen();
    if (base.key < 0 || base.key >= RecordCount())
        recordDeleted();
    // The row is read by key as stored now, then compared in stored form with the base, column by
    // column, up to the shorter of the two.
    const TableKeyset::Row now = keys_->row(static_cast<std::size_t>(base.key));
    if (now.deleted)
        recordDeleted();
    const SqlRow values = toSqlRow(now.values);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < values.size() && i < base.values.size(); ++i)
        if (values[i] != base.values[i])
            names.push_back(keys_->columns()[i].name);
    return names;
}

std::vector<int> OdbcRecordset::TouchedFields() const
{
    std::vector<int> touched;
    if (editMode_ != dbEditInProgress)
        return touched;
    // A field counts only if assigned and different in stored form: assigning 5 to a Long that
    // holds 5 touches nothing.
    for (std::size_t i = 0; i < buffer_.size(); ++i)
        if (assigned_[i] && toSql(buffer_[i], types_[i]) != toSql(original_.values[i], types_[i]))
            touched.push_back(static_cast<int>(i));
    return touched;
}

std::vector<std::string> OdbcRecordset::KeyFields() const
{
    if (!source_.updatable)
        return {};
    std::vector<std::string> names;
    const auto& cols = keys_->columns();
    // Each primary key column is reported by this set's field name. If one is not among the set's
    // fields, the list is empty, as it is for a read-only set.
    for (const auto& k : keys_->primaryKey()) {
        std::size_t i = 0;
        while (i < cols.size() && keys_->writeName(i) != k)
            ++i;
        if (i == cols.size())
            return {};
        names.push_back(cols[i].name);
    }
    return names;
}

void OdbcRecordset::Edit(const RecordVersion& base)
{
    checkUpdatable();
    if (editMode_ != dbEditNone)
        CancelUpdate();
    requireCurrent();
    // The base must describe the current record with one value per field; a stale or foreign base
    // is treated as a deleted record.
    if (keys_->isHole(static_cast<std::size_t>(pos_)) || base.empty() || base.key != pos_
        || base.values.size() != types_.size())
        recordDeleted();
    // The base's digest becomes the version Update checks against, so a row changed since the base
    // was taken is refused.
    original_ = TableKeyset::Row{fromSqlRow(base.values), base.digest, false};
    buffer_ = original_.values;
    assigned_.assign(buffer_.size(), false);
    editPos_ = pos_;
    editMode_ = dbEditInProgress;
}

void OdbcRecordset::AddNew()
{
    checkUpdatable();
    if (editMode_ != dbEditNone)
        CancelUpdate();
    buffer_.assign(types_.size(), Variant::null());
    assigned_.assign(buffer_.size(), false);
    // Remembered so that Update and CancelUpdate leave the record that was current before AddNew
    // current.
    editPos_ = pos_;
    editMode_ = dbEditAdd;
}

void OdbcRecordset::CancelUpdate()
{
    checkOpen();
    if (editMode_ == dbEditNone)
        raise(err::NoEditInProgress, "There is no Edit or AddNew to cancel.");
    editMode_ = dbEditNone;
    buffer_.clear();
    original_ = {};
    assigned_.clear();
    // Dropping the page makes the record current again be read afresh after the edit ends.
    dropPage();
}

TableKeyset::Assignments OdbcRecordset::assignments() const
{
    TableKeyset::Assignments out;
    // Only assigned fields are written, so unassigned columns keep server defaults on insert and
    // their stored values on update.
    for (std::size_t i = 0; i < buffer_.size(); ++i)
        if (assigned_[i])
            out.emplace_back(keys_->columns()[i].name, buffer_[i]);
    return out;
}

void OdbcRecordset::Update(UpdateCheck check)
{
    checkOpen();
    if (editMode_ == dbEditNone)
        raise(err::NoEditInProgress, "Update needs Edit or AddNew first.");
    if (editMode_ == dbEditAdd) {
        const std::size_t at = keys_->insert(assignments());
        lastModified_ = static_cast<long>(at);
        editMode_ = dbEditNone;
        // The current record is the one that was current before AddNew.
        pos_ = editPos_;
        dropPage();
        notify();
        return;
    }
    const TableKeyset::Assignments changes = assignments();
    // With nothing assigned, no statement runs, but the edit still ends and the record becomes
    // LastModified.
    if (!changes.empty()) {
        const auto pos = static_cast<std::size_t>(editPos_);
        if (check == UpdateCheck::Identity) {
            // Only that it is still the record: the row as stored now is the base.
            const TableKeyset::Row now = keys_->row(pos);
            if (now.deleted)
                raise(err::RecordDeleted, "The record was deleted by another user; nothing was written.");
            // Identity: the freshly read row serves as its own base, so only a deletion stops the
            // write.
            keys_->update(pos, now, changes);
        } else {
            // Values: the base is the row Edit took, and the keyset refuses the write if another
            // user changed it since.
            keys_->update(pos, original_, changes);
        }
    }
    lastModified_ = editPos_;
    editMode_ = dbEditNone;
    seenPos_ = -1; // what is stored now is this write
    dropPage();
}

void OdbcRecordset::Delete()
{
    checkUpdatable();
    if (editMode_ != dbEditNone)
        CancelUpdate();
    requireCurrent();
    const auto pos = static_cast<std::size_t>(pos_);
    if (keys_->isHole(pos))
        recordDeleted();
    // The record is deleted if it is still there, whatever another user changed in it (as the
    // file engine deletes by identity); gone: 3167.
    const TableKeyset::Row now = keys_->row(pos);
    if (now.deleted)
        raise(err::RecordDeleted, "The record was deleted by another user.");
    // Removed against the row as it is now, so other users' changes do not stop the deletion.
    keys_->remove(pos, now);
    seenPos_ = -1;
    dropPage();
}

void OdbcRecordset::Close()
{
    // Closing twice is quiet. The keyset and any snapshot table stay held until the set itself is
    // destroyed.
    if (closed_)
        return;
    closed_ = true;
    clearListeners();
    editMode_ = dbEditNone;
    page_.clear();
}

std::shared_ptr<Recordset> OdbcRecordset::Clone()
{
    checkOpen();
    std::shared_ptr<OdbcRecordset> rs(new OdbcRecordset(conn_, source_, type_));
    // The clone shares the keyset, so holes and inserts made through either show in both. Its
    // page, edit and position are its own, starting with no current record.
    rs->keys_ = keys_;
    rs->init();
    rs->pos_ = -1;
    return rs;
}

SqlText OdbcRecordset::selectAll() const
{
    std::string list;
    for (const Column& c : keys_->columns())
        list += (list.empty() ? "" : ", ") + q(c.name);
    SqlText sql{"SELECT " + list + " FROM " + keys_->from(), {}};
    if (!source_.where.empty()) {
        sql.append(" WHERE ");
        sql.append(source_.where);
    }
    // The key columns always close the ORDER BY so the order is total: an orderBy of Name with key
    // id gives ORDER BY Name, "id".
    sql.append(" ORDER BY ");
    if (!source_.orderBy.empty()) {
        sql.append(source_.orderBy);
        sql.append(", ");
    }
    std::string keyList;
    for (const auto& k : keys_->primaryKey())
        keyList += (keyList.empty() ? "" : ", ") + q(k);
    sql.append(keyList);
    return sql;
}

std::shared_ptr<Recordset> OdbcRecordset::OpenRecordset(int type)
{
    checkOpen();
    if (type != dbOpenTable && type != dbOpenDynaset && type != dbOpenSnapshot && type != 8)
        raise(err::InvalidArgument, fmt::format("{} is not a record set type.", type));
    OdbcSource src = source_;
    // The filter is translated and its names checked before anything opens; a syntax error or
    // unknown name is reported as a criterion error.
    if (!filter_.empty()) {
        SqlText crit;
        try {
            crit = serverCriterion(filter_, source_);
        } catch (const Error& e) {
            if (e.number() == err::SyntaxError)
                raise(err::CriterionSyntaxError, e.description());
            throw;
        }
        try {
            keys_->checkNamesFields(crit);
        } catch (const Error& e) {
            if (e.number() == err::UnknownNameInStatement)
                raise(err::UnknownNameInCriterion, e.description());
            throw;
        }
        src.where = andText(source_.where, crit);
    }
    // Copying a keyed set takes its own columns, filtered WHERE and full order through a probe
    // that shares this keyset.
    if (type == dbOpenSnapshot && source_.updatable) {
        OdbcRecordset probe(conn_, src, type_);
        probe.keys_ = keys_;
        return snapshot(conn_, probe.selectAll());
    }
    try {
        // A set already read-only reopens over the same source, its temporary table kept alive by
        // the copied owner.
        return openSource(conn_, std::move(src), type);
    } catch (const Error& e) {
        if (e.number() == err::UnknownNameInStatement)
            raise(err::UnknownNameInCriterion, e.description());
        throw;
    }
}

void OdbcRecordset::Requery()
{
    checkOpen();
    if (editMode_ != dbEditNone)
        CancelUpdate();
    // Clones keep the keyset they share; this set reads its keys afresh.
    keys_ = TableKeyset::open(conn_, source_.table, source_.where, source_.orderBy, source_.columns, source_.key, source_.fields);
    dropPage();
    // With -2 neither paging case matches at the first record, so the first read after Requery is
    // of that one row.
    lastRead_ = -2;
    moveTo(RecordCount() > 0 ? 0 : -1);
}

bool OdbcRecordset::AnyMarked()
{
    checkOpen();
    const auto& cols = keys_->columns();
    // The column is found by name with case ignored, and the question is whether any row holds a
    // non-Null value there.
    auto it = std::find_if(cols.begin(), cols.end(), [](const Column& c) { return text::equalsNoCase(c.name, "DEL"); });
    if (it == cols.end())
        raise(err::UnknownNameInCriterion, "The criterion names 'DEL', which is no field of the record set.");
    return keys_->anyNotNull(it->name);
}

std::size_t OdbcRecordset::keysetBytes() const { return keys_->memoryBytes(); }

// ---- finding ----

void OdbcRecordset::FindFirst(const std::string& c) { find(c, Direction::First); }
void OdbcRecordset::FindLast(const std::string& c) { find(c, Direction::Last); }
void OdbcRecordset::FindNext(const std::string& c) { find(c, Direction::Next); }
void OdbcRecordset::FindPrevious(const std::string& c) { find(c, Direction::Previous); }

void OdbcRecordset::find(const std::string& criteria, Direction d)
{
    checkOpen();
    // Translation is cached by criterion text; an empty criterion is always translated again.
    if (criteria != lastCriterion_ || lastCriterion_.empty()) {
        try {
            lastCriterionSql_ = serverCriterion(criteria, source_);
        } catch (const Error& e) {
            if (e.number() == err::SyntaxError)
                raise(err::CriterionSyntaxError, e.description());
            throw;
        }
        lastCriterion_ = criteria;
    }
    if (editMode_ != dbEditNone)
        CancelUpdate();
    const long n = RecordCount();
    // FindNext after the last record or FindPrevious before the first finds nothing, without a
    // statement.
    if ((d == Direction::Next && pos_ >= n) || (d == Direction::Previous && pos_ < 0)) {
        noMatch_ = true;
        return;
    }
    // Next and Previous go on from the current record; from BOF (or without a current record)
    // FindNext searches from the first record, FindPrevious from the last.
    const bool forward = d == Direction::First || d == Direction::Next;
    std::optional<std::size_t> from;
    if ((d == Direction::Next || d == Direction::Previous) && pos_ >= 0 && pos_ < n)
        from = static_cast<std::size_t>(pos_);
    std::optional<std::size_t> hit;
    try {
        // Names are checked once per criterion text; after a failure lastCriterion_ is cleared, so
        // the next call translates and checks again.
        if (checkedCriterion_ != lastCriterion_) {
            keys_->checkNamesFields(lastCriterionSql_);
            checkedCriterion_ = lastCriterion_;
        }
        // The search starts next to from in the chosen direction, or at the start or end of the
        // set when from is empty.
        hit = keys_->nearest(lastCriterionSql_, from, forward);
    } catch (const Error& e) {
        lastCriterion_.clear();
        if (e.number() == err::UnknownNameInStatement)
            raise(err::UnknownNameInCriterion, e.description());
        if (e.number() == err::SyntaxError)
            raise(err::CriterionSyntaxError, e.description());
        throw;
    }
    std::optional<long> found;
    if (hit)
        found = static_cast<long>(*hit);
    noMatch_ = !found;
    // On no match the position stays where it was and only NoMatch changes.
    if (found)
        moveTo(*found);
}

} // namespace qvkm::odbc
