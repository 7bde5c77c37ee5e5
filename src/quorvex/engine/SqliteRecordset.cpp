#include "quorvex/engine/SqliteRecordset.h"

#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/Statement.h"
#include "quorvex/engine/TableRebuild.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace qvkm {

namespace {

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

[[noreturn]] void recordDeleted() { raise(err::RecordDeleted, "The record was deleted."); }

std::string unquote(const std::string& quoted)
{
    if (quoted.size() < 2 || quoted.front() != '"')
        return quoted;
    std::string out;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        out += quoted[i];
        if (quoted[i] == '"' && quoted[i + 1] == '"')
            ++i;
    }
    return out;
}

} // namespace

// A write's statement depends only on its kind and the fields assigned, so each shape is built
// and prepared once for the life of the set (a form writes the same fields again and again).
struct SqliteRecordset::WriteStatement {
    WriteKind kind;
    std::vector<bool> assigned;
    std::vector<std::size_t> checked; // the columns compared with the base, in parameter order
    std::unique_ptr<Statement> stmt;
};

SqliteRecordset::SqliteRecordset(std::shared_ptr<SqliteConnection> c, RecordSource source, int type)
    : conn_(std::move(c)), source_(std::move(source)), type_(type)
{
}

SqliteRecordset::~SqliteRecordset() = default;

std::shared_ptr<SqliteRecordset> SqliteRecordset::open(std::shared_ptr<SqliteConnection> c, RecordSource source, int type)
{
    if (type != dbOpenTable && type != dbOpenDynaset && type != dbOpenSnapshot && type != 8)
        raise(err::InvalidArgument, fmt::format("{} is not a record set type.", type));
    if (!source.updatable)
        type = dbOpenSnapshot;
    std::shared_ptr<SqliteRecordset> rs(new SqliteRecordset(c, std::move(source), type));
    rs->source_.load(*c);
    rs->init();
    if (const std::string& from = rs->source_.writeTable(); rs->source_.updatable && from.size() > 1 && from.front() == '"') {
        std::string table = from.substr(1, from.size() - 2);
        for (auto p = table.find("\"\""); p != std::string::npos; p = table.find("\"\"", p + 1))
            table.erase(p, 1);
        rs->tableUse_ = TableUse::acquire(c->path(), table);
    }
    rs->pos_ = rs->RecordCount() > 0 ? 0 : -1;
    return rs;
}

void SqliteRecordset::init()
{
    fields_ = std::make_shared<qvkm::Fields>(std::weak_ptr<TableDef>{}, true);
    for (std::size_t i = 0; i < source_.columns.size(); ++i) {
        const ColumnInfo& ci = source_.columns[i];
        auto f = std::make_shared<Field>(ci.name, ci.type.type, ci.type.size);
        f->setDeclared(ci.type);
        f->setRequired(ci.required);
        f->attachToRecordset(weak_from_this(), static_cast<int>(i));
        fields_->items().push_back(std::move(f));
    }
    rowStmt_ = conn_->prepare(source_.rowSql());
    std::string sql = source_.rowSql();
    sql = "SELECT rowid, " + sql.substr(7, sql.size() - 7 - std::string(" WHERE rowid = ?1").size()) + " WHERE rowid IN (";
    for (std::size_t i = 0; i < pageSize; ++i)
        sql += i ? ", ?" : "?";
    pageStmt_ = conn_->prepare(sql + ")");
    findIdentity();
}

// A primary key identifies a record across rowid reuse only when it is not the rowid itself
// (an INTEGER PRIMARY KEY is reused like the rowid) and the record set reads all its fields.
void SqliteRecordset::findIdentity()
{
    keyColumns_.clear();
    if (!source_.updatable || source_.from.rfind("temp.", 0) == 0)
        return;
    auto s = conn_->prepare("SELECT name, upper(type) FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk");
    s->bindAll({unquote(source_.writeTable())});
    std::vector<std::pair<std::string, std::string>> pk;
    while (s->step())
        pk.emplace_back(std::get<std::string>(s->column(0)), std::get<std::string>(s->column(1)));
    if (pk.empty() || (pk.size() == 1 && pk[0].second == "INTEGER"))
        return;
    // Not a structured binding: a lambda may not capture one before C++20 compilers caught up
    // (clang 14 refuses it).
    for (const auto& key : pk) {
        const std::string& name = key.first;
        auto it = std::find_if(source_.columns.begin(), source_.columns.end(),
                               [&](const ColumnInfo& ci) { return !ci.computed() && text::equalsNoCase(ci.writeName(), name); });
        if (it == source_.columns.end()) {
            keyColumns_.clear();
            return;
        }
        keyColumns_.push_back(static_cast<std::size_t>(it - source_.columns.begin()));
    }
}

std::vector<std::string> SqliteRecordset::KeyFields() const
{
    std::vector<std::string> names;
    for (std::size_t i : keyColumns_)
        names.push_back(source_.columns[i].name);
    return names;
}

std::string SqliteRecordset::checkWhere(UpdateCheck check, std::vector<std::size_t>& columns) const
{
    columns.clear();
    if (check == UpdateCheck::Identity && !keyColumns_.empty())
        columns = keyColumns_;
    else
        for (std::size_t i = 0; i < source_.columns.size(); ++i)
            columns.push_back(i);
    // Exact: the stored value must be the value read, by storage class and bytes. A field's
    // own collation (NOCASE, RTRIM) or SQLite's numeric comparison (1 IS 1.0) would take
    // another user's change of case, of trailing blanks or of a number's class for no change.
    // Each checked value is bound twice (bindChecked).
    std::string where;
    for (std::size_t i : columns) {
        const std::string base = source_.baseSql(i);
        where += " AND " + base + " IS ? COLLATE BINARY AND typeof(" + base + ") = typeof(?)";
    }
    return where;
}

SqliteRecordset::WriteStatement& SqliteRecordset::writeStatement(WriteKind kind)
{
    static const std::vector<bool> none;
    const std::vector<bool>& assigned = kind == WriteKind::Delete ? none : assigned_;
    for (auto& w : writes_)
        if (w->kind == kind && w->assigned == assigned)
            return *w;
    auto w = std::make_unique<WriteStatement>();
    w->kind = kind;
    w->assigned = assigned;
    const auto& cols = source_.columns;
    std::string sql;
    if (kind == WriteKind::Insert) {
        std::string names, marks;
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (assigned[i]) {
                names += (names.empty() ? "" : ", ") + q(cols[i].writeName());
                marks += marks.empty() ? "?" : ", ?";
            }
        sql = names.empty() ? "INSERT INTO " + source_.writeTable() + " DEFAULT VALUES"
                            : "INSERT INTO " + source_.writeTable() + " (" + names + ") VALUES (" + marks + ")";
    } else if (kind == WriteKind::Delete) {
        sql = "DELETE FROM " + source_.writeTable() + " WHERE rowid = ?" + checkWhere(UpdateCheck::Identity, w->checked);
    } else {
        std::string set;
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (assigned[i])
                set += (set.empty() ? "" : ", ") + q(cols[i].writeName()) + " = ?";
        sql = "UPDATE " + source_.writeTable() + " SET " + set + " WHERE rowid = ?" +
              checkWhere(kind == WriteKind::UpdateValues ? UpdateCheck::Values : UpdateCheck::Identity, w->checked);
    }
    w->stmt = conn_->prepare(sql);
    writes_.push_back(std::move(w));
    facts_.reset(); // learnt again, now that the statement is compiled against the schema
    return *writes_.back();
}

namespace {

// SQLite's affinity of a declared column type ('B': none, values kept as bound).
char affinityOf(std::string_view declaredType)
{
    const std::string declared = text::upper(declaredType);
    const auto has = [&](const char* part) { return declared.find(part) != std::string::npos; };
    if (has("INT"))
        return 'I';
    if (has("CHAR") || has("CLOB") || has("TEXT"))
        return 'T';
    if (declared.empty() || has("BLOB"))
        return 'B';
    if (has("REAL") || has("FLOA") || has("DOUB"))
        return 'R';
    return 'N';
}

// Whether SQLite stores v, bound to a field of this affinity, as it is (no conversion).
bool storedAsIs(const SqlValue& v, char affinity)
{
    if (std::holds_alternative<std::monostate>(v) || std::holds_alternative<Blob>(v))
        return true;
    if (std::holds_alternative<std::int64_t>(v))
        return affinity == 'I' || affinity == 'N';
    if (const auto* d = std::get_if<double>(&v))
        // NaN is stored as NULL; a negative zero comes back as zero.
        return affinity == 'R' && !std::isnan(*d) && !(*d == 0 && std::signbit(*d));
    return affinity == 'T';
}

// Whether a table defined by create (its CREATE TABLE) may change a row it stores besides the
// values written: a generated column ("AS (...)") or a foreign key to the table itself, whose
// cascade can rewrite the row. Errs on the side of yes.
bool mayChangeWrittenRow(const std::string& create, const std::string& table)
{
    const std::string upper = text::upper(create);
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); };
    const auto skipSpace = [&](std::size_t p) {
        while (p < upper.size() && std::isspace(static_cast<unsigned char>(upper[p])))
            ++p;
        return p;
    };
    const auto word = [&](std::size_t p, const char* w) {
        const std::size_t n = std::strlen(w);
        return upper.compare(p, n, w) == 0 && (p == 0 || !isWord(upper[p - 1])) &&
               (p + n >= upper.size() || !isWord(upper[p + n]));
    };
    const std::string name = text::upper(table);
    for (std::size_t p = 0; p < upper.size(); ++p) {
        if (word(p, "AS") && skipSpace(p + 2) < upper.size() && upper[skipSpace(p + 2)] == '(')
            return true;
        if (word(p, "REFERENCES")) {
            std::size_t q = skipSpace(p + 10);
            if (q < upper.size() && (upper[q] == '"' || upper[q] == '[' || upper[q] == '`'))
                ++q;
            if (upper.compare(q, name.size(), name) == 0)
                return true; // the table itself, or a name it begins
        }
    }
    return false;
}

} // namespace

void SqliteRecordset::learnStoredFacts()
{
    StoredFacts f;
    const std::size_t n = source_.columns.size();
    f.affinity.assign(n, 'B');
    f.key.assign(n, false);
    f.notNull.assign(n, false);
    facts_ = f; // not exact unless every check below passes
    for (const ColumnInfo& ci : source_.columns)
        if (ci.computed())
            return;
    const std::string table = unquote(source_.writeTable());
    {
        // The table's own definition and its triggers (a temporary trigger may watch a table of
        // the file too). Read from the schema's text, which costs a fraction of SQLite's pragma
        // tables; a doubt only means the row is read after the write, as it always was.
        Statement& s = conn_->cached(
            "SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE AND type IN ('table', 'trigger') "
            "UNION ALL SELECT type, sql FROM sqlite_temp_master WHERE tbl_name = ?1 COLLATE NOCASE "
            "AND type IN ('table', 'trigger')");
        s.bindAll({table});
        bool doubt = false;
        while (!doubt && s.step()) {
            const SqlValue sql = s.column(1);
            const auto* text = std::get_if<std::string>(&sql);
            doubt = std::get<std::string>(s.column(0)) != "table" || !text || mayChangeWrittenRow(*text, table);
        }
        s.reset();
        if (doubt)
            return;
    }
    {
        Statement& s = conn_->cached("PRAGMA encoding");
        const bool utf8 = s.step() && s.column(0) == SqlValue{std::string("UTF-8")};
        s.reset();
        if (!utf8) // text would be stored converted
            return;
    }
    sqlite3* db = conn_->handle();
    for (std::size_t i = 0; i < n; ++i) {
        const char* declared = nullptr;
        const char* collation = nullptr;
        int notNull = 0, primaryKey = 0, autoIncrement = 0;
        if (sqlite3_table_column_metadata(db, nullptr, table.c_str(), source_.columns[i].writeName().c_str(), &declared,
                                          &collation, &notNull, &primaryKey, &autoIncrement) != SQLITE_OK)
            return;
        f.affinity[i] = affinityOf(declared ? declared : "");
        if (f.affinity[i] == 'B' || !collation || !text::equalsNoCase(collation, "BINARY"))
            return;
        f.key[i] = primaryKey != 0;
        f.notNull[i] = notNull != 0;
    }
    f.exact = true;
    facts_ = std::move(f);
}

bool SqliteRecordset::storesAsBound()
{
    if (!facts_)
        learnStoredFacts();
    if (!facts_->exact)
        return false;
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
        if (!assigned_[i] || buffer_[i] == original_[i])
            continue;
        if (facts_->key[i] || !storedAsIs(buffer_[i], facts_->affinity[i]) ||
            (facts_->notNull[i] && std::holds_alternative<std::monostate>(buffer_[i])))
            return false;
    }
    return true;
}

bool SqliteRecordset::runUpdate(WriteKind kind, std::int64_t key)
{
    WriteStatement& w = writeStatement(kind);
    Statement& s = *w.stmt;
    s.reset();
    // Bound without copies: buffer_ and original_ stay as they are until this write is done,
    // and every parameter is bound again before the statement's next step.
    int n = 0;
    for (std::size_t i = 0; i < buffer_.size(); ++i)
        if (assigned_[i])
            s.bindStatic(++n, buffer_[i]);
    s.bind(++n, key);
    for (std::size_t i : w.checked) {
        s.bindStatic(++n, original_[i]);
        s.bindStatic(++n, original_[i]);
    }
    const int reprepared = sqlite3_stmt_status(s.handle(), SQLITE_STMTSTATUS_REPREPARE, 0);
    s.step();
    s.reset();
    // SQLite compiled the statement again: the schema changed since the facts were learnt.
    if (sqlite3_stmt_status(s.handle(), SQLITE_STMTSTATUS_REPREPARE, 0) != reprepared)
        facts_.reset(); // this write is not known as stored; learnt again at the next write
    return conn_->changes() > 0;
}

bool SqliteRecordset::StoredAsRead()
{
    checkOpen();
    if (editMode_ != dbEditNone || !hasCurrent() || seenPos_ != pos_ || !seenVersion_ ||
        source_.keys->isHole(static_cast<std::size_t>(pos_)))
        return false;
    try {
        const auto now = conn_->fileStamp(true);
        return now && *now == *seenVersion_;
    } catch (const Error&) {
        return false; // the caller's own read tells what is wrong
    }
}

// Why a checked write changed no row: the record is gone, another record has its rowid (a
// different key), or someone changed it.
void SqliteRecordset::raiseWriteFailed(std::int64_t key, const SqlRow& base)
{
    dropPage();
    SqlRow row;
    if (!readRow(key, row))
        raise(err::RecordDeleted, "The record was deleted by another user; nothing was written.");
    for (std::size_t i : keyColumns_)
        if (row[i] != base[i])
            raise(err::RecordDeleted, "The record was deleted by another user and its place taken by "
                                      "another record; nothing was written.");
    raise(err::WriteConflict, "Another user changed the record since you read it; your changes were not saved.");
}

RecordVersion SqliteRecordset::Version()
{
    checkOpen();
    if (editMode_ == dbEditInProgress)
        return RecordVersion{source_.keys->key(static_cast<std::size_t>(editPos_)), original_, {}};
    const SqlRow* row = currentRow();
    if (!row)
        recordDeleted();
    if (seenPos_ == pos_)
        return seen_;
    return RecordVersion{source_.keys->key(static_cast<std::size_t>(pos_)), *row, {}};
}

std::int64_t SqliteRecordset::VersionKey()
{
    checkOpen();
    if (editMode_ == dbEditInProgress)
        return source_.keys->key(static_cast<std::size_t>(editPos_));
    if (!currentRow())
        recordDeleted();
    return seenPos_ == pos_ ? seen_.key : source_.keys->key(static_cast<std::size_t>(pos_));
}

std::vector<std::string> SqliteRecordset::ChangedFields(const RecordVersion& base)
{
    checkOpen();
    SqlRow row;
    if (!readRow(base.key, row))
        recordDeleted();
    std::vector<std::string> names;
    for (std::size_t i : keyColumns_)
        if (row[i] != base.values[i])
            recordDeleted();
    for (std::size_t i = 0; i < row.size() && i < base.values.size(); ++i)
        if (row[i] != base.values[i])
            names.push_back(source_.columns[i].name);
    return names;
}

std::vector<int> SqliteRecordset::TouchedFields() const
{
    std::vector<int> touched;
    if (editMode_ != dbEditInProgress)
        return touched;
    for (std::size_t i = 0; i < buffer_.size(); ++i)
        if (assigned_[i] && buffer_[i] != original_[i])
            touched.push_back(static_cast<int>(i));
    return touched;
}

std::size_t SqliteRecordset::keyCount() const { return source_.keys->size(); }

void SqliteRecordset::checkOpen() const
{
    if (closed_)
        raise(err::ObjectClosed, "The record set was closed.");
    conn_->handle(); // 3420 when the database was closed
}


bool SqliteRecordset::readRow(std::int64_t key, SqlRow& row)
{
    // Every read ends with the statement reset, whatever leaves it (an open read would block
    // schema changes and writers' checkpoints); so the next read binds its one key as it is,
    // with no reset or clearing of bindings first.
    struct ResetAtEnd {
        Statement& s;
        ~ResetAtEnd() { s.reset(); }
    } atEnd{*rowStmt_};
    rowStmt_->bind(1, SqlValue{key});
    const bool found = rowStmt_->step();
    ++rowsRead_;
    if (found) {
        row.resize(source_.columns.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = rowStmt_->column(static_cast<int>(i));
    }
    return found;
}

const SqlRow* SqliteRecordset::currentRow()
{
    requireCurrent();
    const Keyset& keys = *source_.keys;
    if (keys.isHole(static_cast<std::size_t>(pos_)))
        return nullptr;
    if (pageStart_ < 0 || pos_ < pageStart_ || pos_ >= pageStart_ + static_cast<long>(page_.size())) {
        // One statement reads the rows of the next pageSize keys, or of the rows announced by
        // readAhead (a window of 25 reads 25 rows, not a first row and then a page of 40).
        const std::size_t left = keys.size() - static_cast<std::size_t>(pos_);
        std::size_t n = pos_ == lastRead_ + 1 ? std::min(pageSize, left) : 1;
        if (pos_ >= readAheadFrom_ && pos_ < readAheadEnd_ && (pos_ == readAheadFrom_ || pos_ == lastRead_ + 1))
            n = std::min({pageSize, left, static_cast<std::size_t>(readAheadEnd_ - pos_)});
        else
            readAheadFrom_ = readAheadEnd_ = -1;
        if (n == 1) {
            // The one row is read into the storage of the page's first row (no allocation
            // when the row's texts fit where the last row's were); a row not found is never
            // read from the page (pageFound_).
            page_.resize(1);
            pageFound_.assign(1, readRow(keys.key(static_cast<std::size_t>(pos_)), page_[0]));
            pageVersion_ = conn_->fileStamp(false);
            pageStart_ = pos_;
            lastRead_ = pos_;
            return remember(pageFound_[0] ? &page_[0] : nullptr);
        }
        std::vector<SqlValue> params(pageSize);
        for (std::size_t i = 0; i < n; ++i)
            params[i] = keys.key(static_cast<std::size_t>(pos_) + i);
        pageStmt_->bindAll(params);
        std::unordered_map<std::int64_t, SqlRow> rows;
        while (pageStmt_->step()) {
            SqlRow row(source_.columns.size());
            for (std::size_t c = 0; c < row.size(); ++c)
                row[c] = pageStmt_->column(static_cast<int>(c + 1));
            rows.emplace(pageStmt_->columnInt64(0), std::move(row));
        }
        pageStmt_->reset();
        pageVersion_ = conn_->fileStamp(false);
        rowsRead_ += n;
        page_.assign(n, SqlRow{});
        pageFound_.assign(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t p = static_cast<std::size_t>(pos_) + i;
            auto it = rows.find(keys.key(p));
            if (it != rows.end() && !keys.isHole(p)) {
                page_[i] = it->second;
                pageFound_[i] = true;
            }
        }
        pageStart_ = pos_;
    }
    lastRead_ = pos_;
    const auto i = static_cast<std::size_t>(pos_ - pageStart_);
    return remember(pageFound_[i] ? &page_[i] : nullptr);
}

const SqlRow* SqliteRecordset::remember(const SqlRow* row)
{
    if (row && seenPos_ != pos_) {
        // Assigned in place, reusing the storage of the record seen before.
        seen_.key = source_.keys->key(static_cast<std::size_t>(pos_));
        seen_.values = *row;
        seen_.digest.clear();
        seenVersion_ = pageVersion_;
        seenPos_ = pos_;
    }
    return row;
}

Variant SqliteRecordset::fieldValue(int index)
{
    checkOpen();
    const auto i = static_cast<std::size_t>(index);
    if (editMode_ != dbEditNone)
        return FieldType::toVariant(buffer_[i], source_.columns[i].type);
    const SqlRow* row = currentRow();
    if (!row)
        recordDeleted();
    return FieldType::toVariant((*row)[i], source_.columns[i].type);
}

SqlValue SqliteRecordset::storedFieldValue(int index)
{
    checkOpen();
    const auto i = static_cast<std::size_t>(index);
    if (editMode_ != dbEditNone)
        return buffer_[i];
    const SqlRow* row = currentRow();
    if (!row)
        recordDeleted();
    return (*row)[i];
}

void SqliteRecordset::setFieldValue(int index, const Variant& v)
{
    checkOpen();
    if (editMode_ == dbEditNone)
        raise(err::NoEditInProgress, "Call Edit or AddNew before assigning a field.");
    const auto i = static_cast<std::size_t>(index);
    if (source_.columns[i].computed())
        raise(err::FieldNotUpdatable, fmt::format("The field '{}' is computed; it cannot be updated.", source_.columns[i].name));
    buffer_[i] = FieldType::fromVariant(v, source_.columns[i].type, source_.columns[i].name);
    assigned_[i] = true;
}

void SqliteRecordset::Edit(const RecordVersion& base)
{
    checkUpdatable();
    ownWriteUnasked_ = false;
    if (editMode_ != dbEditNone)
        CancelUpdate();
    requireCurrent();
    if (source_.keys->isHole(static_cast<std::size_t>(pos_)) || base.empty()
        || base.key != source_.keys->key(static_cast<std::size_t>(pos_))
        || base.values.size() != source_.columns.size())
        recordDeleted();
    original_ = base.values;
    buffer_ = original_;
    assigned_.assign(buffer_.size(), false);
    editPos_ = pos_;
    editMode_ = dbEditInProgress;
}

void SqliteRecordset::AddNew()
{
    checkUpdatable();
    ownWriteUnasked_ = false;
    if (editMode_ != dbEditNone)
        CancelUpdate();
    buffer_.assign(source_.columns.size(), std::monostate{});
    assigned_.assign(buffer_.size(), false);
    editPos_ = pos_;
    editMode_ = dbEditAdd;
}

void SqliteRecordset::CancelUpdate()
{
    checkOpen();
    if (editMode_ == dbEditNone)
        raise(err::NoEditInProgress, "There is no Edit or AddNew to cancel.");
    editMode_ = dbEditNone;
    buffer_.clear();
    original_.clear();
    assigned_.clear();
    dropPage();
}

void SqliteRecordset::Update(UpdateCheck check)
{
    checkOpen();
    if (editMode_ == dbEditNone)
        raise(err::NoEditInProgress, "Update needs Edit or AddNew first.");
    const auto& cols = source_.columns;
    if (editMode_ == dbEditAdd) {
        Statement& s = *writeStatement(WriteKind::Insert).stmt;
        s.reset();
        int n = 0;
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (assigned_[i])
                s.bindStatic(++n, buffer_[i]); // buffer_ is left as it is until the step is done
        s.step();
        s.reset();
        source_.keys->push(conn_->lastInsertRowid());
        lastModified_ = RecordCount() - 1;
        editMode_ = dbEditNone;
        // The current record is the one that was current before AddNew.
        pos_ = editPos_;
        dropPage();
        notify();
        return;
    }
    const std::int64_t key = source_.keys->key(static_cast<std::size_t>(editPos_));
    ownWriteUnasked_ = false;
    bool asBound = false;
    if (std::find(assigned_.begin(), assigned_.end(), true) != assigned_.end()) {
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (assigned_[i] && buffer_[i] != original_[i]) {
                SqliteConnection::noteRemoval(); // a changed value frees the one it replaces
                break;
            }
        // Optimistic: the row is written only if it is still the record read and, unless only
        // its identity is asked for, every field still holds the value read. A write that
        // checked every field stored the fields it did not assign as read, so the row stored
        // is known when SQLite stores the new values as bound. For an identity check the write
        // that checks every field is tried first when that is so: it finds no row only when
        // someone changed the record, and then the identity-checked write runs as always.
        const WriteKind kind = check == UpdateCheck::Identity ? WriteKind::UpdateIdentity : WriteKind::UpdateValues;
        writeStatement(WriteKind::UpdateValues); // compiled before the facts are judged
        const bool known = storesAsBound();
        if (known && kind == WriteKind::UpdateIdentity)
            asBound = runUpdate(WriteKind::UpdateValues, key);
        if (!asBound) {
            if (!runUpdate(kind, key))
                raiseWriteFailed(key, original_);
            asBound = known && kind == WriteKind::UpdateValues;
        }
        // The facts may have been found stale by the write itself.
        asBound = asBound && facts_ && facts_->exact;
    }
    lastModified_ = editPos_;
    editMode_ = dbEditNone;
    if (asBound) {
        // The record as stored now is this write: the current row and the base of the next.
        const auto stamp = conn_->fileStamp(false);
        page_.resize(1);
        page_[0] = std::move(buffer_);
        pageFound_.assign(1, true);
        pageStart_ = lastRead_ = editPos_;
        pageVersion_ = stamp;
        seen_.key = key;
        seen_.values = page_[0];
        seen_.digest.clear();
        seenVersion_ = stamp;
        seenPos_ = editPos_;
        writtenAt_ = editPos_;
        ownWriteUnasked_ = true;
        return;
    }
    seenPos_ = -1; // what is stored now is this write
    dropPage();
}

bool SqliteRecordset::HoldsOwnWrite()
{
    checkOpen();
    const bool asked = std::exchange(ownWriteUnasked_, false); // answered once per write
    if (!asked || editMode_ != dbEditNone || !hasCurrent() || writtenAt_ != pos_ || seenPos_ != pos_ ||
        !seenVersion_ || source_.keys->isHole(static_cast<std::size_t>(pos_)))
        return false;
    // Without a read of the file: what this connection has seen and written is unchanged.
    return conn_->fileStamp(false) == seenVersion_;
}

void SqliteRecordset::Resync()
{
    ownWriteUnasked_ = false;
    // Right after this set's own write, whose stored row it holds, a read adds nothing while
    // nobody has written since.
    if (editMode_ == dbEditNone && writtenAt_ >= 0 && writtenAt_ == pos_ && seenPos_ == pos_ && StoredAsRead())
        return;
    KeyedRecordset::Resync();
}

void SqliteRecordset::Delete()
{
    checkUpdatable();
    ownWriteUnasked_ = false;
    if (editMode_ != dbEditNone)
        CancelUpdate();
    requireCurrent();
    if (source_.keys->isHole(static_cast<std::size_t>(pos_)))
        recordDeleted();
    const RecordVersion seen = Version();
    SqliteConnection::noteRemoval();
    WriteStatement& w = writeStatement(WriteKind::Delete);
    Statement& s = *w.stmt;
    s.reset();
    int n = 0;
    s.bind(++n, seen.key);
    for (std::size_t i : w.checked) {
        s.bind(++n, seen.values[i]);
        s.bind(++n, seen.values[i]);
    }
    s.step();
    s.reset();
    if (conn_->changes() == 0)
        raiseWriteFailed(seen.key, seen.values);
    source_.keys->markHole(static_cast<std::size_t>(pos_));
    seenPos_ = -1;
    dropPage();
}

void SqliteRecordset::Close()
{
    if (closed_)
        return;
    closed_ = true;
    tableUse_.reset();
    clearListeners();
    editMode_ = dbEditNone;
    writes_.clear();
    rowStmt_.reset();
}

std::shared_ptr<Recordset> SqliteRecordset::Clone()
{
    checkOpen();
    std::shared_ptr<SqliteRecordset> rs(new SqliteRecordset(conn_, source_, type_));
    rs->init();
    rs->pos_ = -1;
    return rs;
}

std::shared_ptr<Recordset> SqliteRecordset::OpenRecordset(int type)
{
    checkOpen();
    if (filter_.empty()) {
        RecordSource copy = source_;
        copy.keys.reset();
        if (type == dbOpenSnapshot && source_.updatable)
            copy = RecordSource::materialise(conn_, source_.selectAll());
        else if (source_.from.rfind("temp.", 0) == 0)
            copy = RecordSource::materialise(conn_, source_.selectAll());
        return open(conn_, std::move(copy), type);
    }
    return open(conn_, source_.filtered(conn_, filter_, type == dbOpenSnapshot), type);
}

void SqliteRecordset::Requery()
{
    checkOpen();
    ownWriteUnasked_ = false;
    if (editMode_ != dbEditNone)
        CancelUpdate();
    if (source_.from.rfind("temp.", 0) != 0) {
        auto fresh = std::make_shared<Keyset>();
        source_.keys = fresh; // clones keep the old keyset
        source_.load(*conn_);
        writes_.clear(); // built again from the source as loaded now
    }
    moveTo(RecordCount() > 0 ? 0 : -1);
}

bool SqliteRecordset::AnyMarked()
{
    checkOpen();
    const int del = source_.delColumn();
    if (del < 0)
        raise(err::UnknownNameInCriterion, "The criterion names 'DEL', which is no field of the record set.");
    if (const auto& marks = source_.keys->marksAtLoad())
        return marks->count > 0;
    SqlText sql{"SELECT 1 FROM " + source_.from + " WHERE " + q(source_.columns[static_cast<std::size_t>(del)].name) +
                    " IS NOT NULL",
                {}};
    if (!source_.where.empty()) {
        sql.append(" AND (");
        sql.append(source_.where);
        sql.append(")");
    }
    sql.append(" LIMIT 1");
    const std::optional<WriteStamp> before = conn_->writeStamp();
    Statement& s = conn_->cached(sql.sql);
    s.bindAll(sql.params);
    bool found = false;
    try {
        found = s.step();
    } catch (...) {
        s.reset();
        throw;
    }
    s.reset();
    // None found is a count too: kept with the keys, as the scan's count would be.
    if (!found)
        source_.keys->setMarksAtLoad(Keyset::Marks{0, before, KeyDigest{}});
    return found;
}

std::optional<Recordset::MarksAtOpen> SqliteRecordset::marksAtOpen()
{
    checkOpen();
    const auto& marks = source_.keys->marksAtLoad();
    if (!marks || !marks->stamp)
        return std::nullopt;
    return MarksAtOpen{marks->count, *marks->stamp, marks->keys};
}

std::optional<Recordset::TableRowsAtOpen> SqliteRecordset::tableRowsAtOpen()
{
    checkOpen();
    const auto& rows = source_.keys->rowsAtLoad();
    const std::string& f = source_.from;
    // from is the table's quoted name ("name", with "" for a quote inside).
    if (!rows || f.size() < 2 || f.front() != '"' || f.back() != '"')
        return std::nullopt;
    std::string table;
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        if (f[i] == '"' && (i + 2 >= f.size() || f[++i] != '"'))
            return std::nullopt; // not one quoted name
        table += f[i];
    }
    return TableRowsAtOpen{std::move(table), rows->count, rows->stamp};
}

std::optional<WriteStamp> SqliteRecordset::writeStamp(bool withCommits)
{
    checkOpen();
    return conn_->writeStamp(withCommits);
}

std::size_t SqliteRecordset::keysetBytes() const { return source_.keys->memoryBytes(); }

void SqliteRecordset::readAhead(long rows)
{
    if (!hasCurrent() || rows <= 1) {
        readAheadFrom_ = readAheadEnd_ = -1;
        return;
    }
    readAheadFrom_ = pos_;
    readAheadEnd_ = pos_ + rows;
    dropPage(); // the rows are read now, not taken from an earlier page
}

// ---- finding ----

void SqliteRecordset::FindFirst(const std::string& c) { find(c, Direction::First); }
void SqliteRecordset::FindLast(const std::string& c) { find(c, Direction::Last); }
void SqliteRecordset::FindNext(const std::string& c) { find(c, Direction::Next); }
void SqliteRecordset::FindPrevious(const std::string& c) { find(c, Direction::Previous); }

void SqliteRecordset::find(const std::string& criteria, Direction d)
{
    checkOpen();
    if (criteria != lastCriterion_ || lastCriterion_.empty()) {
        lastCriterionSql_ = source_.criterion(*conn_, criteria);
        lastCriterion_ = criteria;
    }
    const SqlText crit = lastCriterionSql_;
    if (editMode_ != dbEditNone)
        CancelUpdate();
    const std::optional<long> found = source_.keys->ascending() ? findAscending(crit, d) : findAny(crit, d);
    noMatch_ = !found;
    if (found)
        moveTo(*found);
}

// The rowids of the source's rows that meet crit, as a statement to extend.
SqlText SqliteRecordset::matchingKeys(const SqlText& crit) const
{
    SqlText sql{"SELECT rowid FROM " + source_.from + " WHERE (", {}};
    sql.append(crit);
    sql.append(")");
    if (!source_.where.empty()) {
        sql.append(" AND (");
        sql.append(source_.where);
        sql.append(")");
    }
    return sql;
}

// Keys in ascending order: SQLite walks the table in rowid order from the current key and
// stops at the first match, so a match near the start costs almost nothing.
std::optional<long> SqliteRecordset::findAscending(const SqlText& crit, Direction d)
{
    Keyset& keys = *source_.keys;
    const long n = static_cast<long>(keys.size());
    const bool forward = d == Direction::First || d == Direction::Next;
    std::int64_t bound = forward ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    if (d == Direction::Next || d == Direction::Previous) {
        if ((d == Direction::Next && pos_ >= n) || (d == Direction::Previous && pos_ < 0))
            return std::nullopt;
        if (hasCurrent())
            bound = keys.key(static_cast<std::size_t>(pos_));
    }
    SqlText sql = matchingKeys(crit);
    sql.append(forward ? " AND rowid > ? ORDER BY rowid LIMIT 1" : " AND rowid < ? ORDER BY rowid DESC LIMIT 1");
    Statement& s = conn_->cached(sql.sql);
    for (;;) {
        auto params = sql.params;
        params.emplace_back(bound);
        s.bindAll(params);
        const bool hit = s.step();
        const std::int64_t key = hit ? s.columnInt64(0) : 0;
        s.reset();
        if (!hit)
            return std::nullopt;
        // Each round must move past the last key seen, or the search would never end; the
        // criterion is one balanced expression, so this holds unless SQLite itself misreads it.
        if (forward ? key <= bound : key >= bound)
            return std::nullopt;
        // A row that is not in the keyset (inserted by someone else) or a deleted one: search on
        // past it.
        const auto at = keys.positionsOf(key);
        if (!at.empty() && !keys.isHole(at.front()))
            return static_cast<long>(at.front());
        bound = key;
    }
}

// Keys in any order (an ORDER BY): one query for every matching key, each mapped to its
// position through the key index; the nearest position in the search direction wins.
std::optional<long> SqliteRecordset::findAny(const SqlText& crit, Direction d)
{
    Keyset& keys = *source_.keys;
    SqlText sql = matchingKeys(crit);
    Statement& s = conn_->cached(sql.sql);
    s.bindAll(sql.params);
    std::optional<long> best;
    const long cur = pos_;
    while (s.step()) {
        for (std::size_t p : keys.positionsOf(s.columnInt64(0))) {
            const long lp = static_cast<long>(p);
            if (keys.isHole(p))
                continue;
            switch (d) {
            case Direction::First:
                if (!best || lp < *best)
                    best = lp;
                break;
            case Direction::Last:
                if (!best || lp > *best)
                    best = lp;
                break;
            case Direction::Next:
                if (lp > cur && (!best || lp < *best))
                    best = lp;
                break;
            case Direction::Previous:
                if (lp < cur && (!best || lp > *best))
                    best = lp;
                break;
            }
        }
    }
    s.reset();
    return best;
}

} // namespace qvkm
