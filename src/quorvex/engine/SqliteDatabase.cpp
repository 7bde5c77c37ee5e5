#include "quorvex/engine/SqliteDatabase.h"

#include "quorvex/engine/SqliteRecordset.h"
#include "quorvex/engine/SqliteRowReader.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

#include <filesystem>

namespace qvkm {

Database::~Database() = default;

namespace {

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

void prepareChecked(SqliteConnection& c, const Translation& tr)
{
    try {
        c.prepare(tr.text.sql);
    } catch (const Error& e) {
        const int at = SqliteConnection::lastSyntaxErrorOffset();
        if (e.number() == err::SyntaxError && tr.fromBegin >= 0 && at >= tr.fromBegin && at <= tr.fromEnd)
            raise(err::FromClauseSyntaxError, "The FROM clause of the statement has a syntax error.");
        throw;
    }
}

} // namespace

SqliteDatabase::SqliteDatabase(std::shared_ptr<SqliteConnection> c, std::string name, std::string connect)
    : conn_(std::move(c)), name_(std::move(name)), connect_(std::move(connect))
{
}

SqliteDatabase::~SqliteDatabase() = default;

const std::shared_ptr<SqliteConnection>& SqliteDatabase::connection() const
{
    if (!conn_->isOpen())
        raise(err::ObjectClosed, "The database was closed.");
    return conn_;
}

bool SqliteDatabase::Updatable() const { return !connection()->readOnly(); }

std::shared_ptr<qvkm::TableDefs> SqliteDatabase::TableDefs()
{
    if (!tableDefs_)
        tableDefs_ = std::make_shared<qvkm::TableDefs>(connection());
    return tableDefs_;
}

std::shared_ptr<qvkm::QueryDefs> SqliteDatabase::QueryDefs() { return std::make_shared<qvkm::QueryDefs>(connection()); }

std::shared_ptr<TableDef> SqliteDatabase::CreateTableDef(const std::string& name)
{
    connection();
    if (!name.empty())
        SqlDialect::checkName(name);
    return TableDef::create(name);
}

std::shared_ptr<Recordset> SqliteDatabase::OpenRecordset(const std::string& source, int type)
{
    const auto& c = connection();
    return SqliteRecordset::open(c, RecordSource::open(c, source, type), type);
}

std::shared_ptr<Recordset> SqliteDatabase::CreateSnapshot(const std::string& sql)
{
    return OpenRecordset(sql, dbOpenSnapshot);
}

std::unique_ptr<RowReader> SqliteDatabase::OpenForwardOnly(const std::string& sql)
{
    return std::make_unique<SqliteRowReader>(connection(), sql);
}

long SqliteDatabase::Execute(const std::string& sql, int /*options*/)
{
    const auto& c = connection();
    const Translation tr = SqlDialect::translate(sql);
    if (tr.kind == StatementKind::Select)
        raise(err::SelectNotExecutable, "A SELECT returns records; open it with OpenRecordset instead of Execute.");
    if (tr.kind != StatementKind::Insert)
        SqliteConnection::noteRemoval(); // deletes, updates, structure changes free values
    if (tr.kind == StatementKind::SelectInto) {
        recordsAffected_ = selectInto(tr.into);
    } else {
        prepareChecked(*c, tr);
        if (tr.kind == StatementKind::Definition)
            c->clearCache();
        auto s = c->prepare(tr.text.sql);
        s->bindAll(tr.text.params);
        while (s->step()) {
        }
        recordsAffected_ = tr.kind == StatementKind::Definition ? 0 : c->changes();
    }
    if (tableDefs_ && (tr.kind == StatementKind::Definition || tr.kind == StatementKind::SelectInto))
        tableDefs_->Refresh();
    return recordsAffected_;
}

// SELECT <list> INTO target FROM source [IN 'file' ['connect']]: the new table gets the
// declared types of the source's columns (CREATE TABLE AS would lose them), then the rows.
long SqliteDatabase::selectInto(const SelectIntoParts& p)
{
    auto& c = *connection();
    if (!text::trim(p.connect).empty() && !text::equalsNoCase(text::trim(p.connect), "Access"))
        raise(err::FormatNotAvailable, fmt::format("The format '{}' cannot be read yet; only SQLite database files can.", p.connect));
    std::string schema = "main";
    bool attached = false;
    if (p.hasIn) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path parent = fs::path(p.file).parent_path();
        if (!parent.empty() && !fs::is_directory(parent, ec))
            raise(err::FolderNotFound, fmt::format("The folder '{}' does not exist.", parent.string()));
        if (!fs::is_regular_file(p.file, ec))
            raise(err::DatabaseNotFound, fmt::format("The database file '{}' does not exist.", p.file));
        if (fs::equivalent(p.file, name_, ec)) {
            schema = "main";
        } else {
            auto a = c.prepare("ATTACH DATABASE ?1 AS qv_source");
            a->bindAll({p.file});
            a->step();
            schema = "qv_source";
            attached = true;
        }
    }
    struct Detach {
        SqliteConnection& c;
        bool on;
        ~Detach()
        {
            if (on) {
                try {
                    c.exec("DETACH DATABASE qv_source");
                } catch (...) { // detaching fails only while a statement still runs; none does
                }
            }
        }
    } detach{c, attached};

    SqlText select;
    if (p.hasIn || p.plainSource) {
        std::string stored;
        auto s = c.prepare("SELECT name FROM " + schema + ".sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
        s->bindAll({p.source});
        if (!s->step())
            raise(err::RecordSourceNotFound, fmt::format("There is no table or query named '{}'.", p.source));
        stored = std::get<std::string>(s->column(0));
        select.append("SELECT ");
        select.append(p.list);
        select.append(" FROM " + schema + "." + q(stored));
        if (!p.rest.empty()) {
            select.append(" ");
            select.append(p.rest);
        }
    } else {
        select = p.select;
    }
    if (c.tableExists(p.target) || c.viewExists(p.target))
        raise(err::ObjectExists, fmt::format("A table or query named '{}' exists already.", p.target));
    std::string create = "CREATE TABLE " + q(p.target) + " (";
    {
        auto s = c.prepare(select.sql);
        for (int i = 0; i < s->columnCount(); ++i) {
            const std::string decl = s->columnDeclType(i);
            create += (i ? ", " : "") + q(s->columnName(i)) + (decl.empty() ? "" : " " + FieldType::declarationSql(decl));
        }
    }
    create += ")";
    Transaction t(c);
    c.exec(create);
    auto ins = c.prepare("INSERT INTO main." + q(p.target) + " " + select.sql);
    ins->bindAll(select.params);
    ins->step();
    const long n = c.changes();
    ins.reset();
    t.commit();
    return n;
}

void SqliteDatabase::BeginTrans()
{
    auto& c = *connection();
    c.clearCache();
    if (transactionDepth_ == 0)
        c.exec("BEGIN IMMEDIATE");
    else
        c.exec(fmt::format("SAVEPOINT qv_trans_{}", transactionDepth_));
    ++transactionDepth_;
}

void SqliteDatabase::CommitTrans()
{
    if (transactionDepth_ == 0)
        raise(err::NoTransaction, "There is no transaction to commit; BeginTrans was not called.");
    auto& c = *connection();
    if (transactionDepth_ == 1)
        c.exec("COMMIT");
    else
        c.exec(fmt::format("RELEASE qv_trans_{}", transactionDepth_ - 1));
    --transactionDepth_;
}

void SqliteDatabase::Rollback()
{
    if (transactionDepth_ == 0)
        raise(err::NoTransaction, "There is no transaction to roll back; BeginTrans was not called.");
    auto& c = *connection();
    SqliteConnection::noteRemoval(); // undone inserts free their values
    // Cached statements of dropped or renamed tables must not outlive the undo.
    c.clearCache();
    --transactionDepth_;
    if (transactionDepth_ == 0) {
        c.exec("ROLLBACK");
    } else {
        const std::string sp = fmt::format("qv_trans_{}", transactionDepth_);
        c.exec("ROLLBACK TO " + sp);
        c.exec("RELEASE " + sp);
    }
    if (tableDefs_)
        tableDefs_->Refresh();
}

void SqliteDatabase::Close()
{
    transactionDepth_ = 0;
    tableDefs_.reset();
    conn_->close();
}

} // namespace qvkm
