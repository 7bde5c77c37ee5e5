#include "quorvex/engine/TableDef.h"

#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/TableRebuild.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

namespace {

std::string q(const std::string& name) { return SqlDialect::quoteIdentifier(name); }

std::string columnDefinition(const Field& f)
{
    return q(f.Name()) + " " + FieldType::declaredFor(f.Type(), f.Size()) + (f.Required() ? " NOT NULL" : "");
}

} // namespace

TableDef::TableDef(std::string name) : name_(std::move(name)) {}

std::shared_ptr<TableDef> TableDef::create(std::string name)
{
    std::shared_ptr<TableDef> t(new TableDef(std::move(name)));
    t->fields_ = std::make_shared<qvkm::Fields>(t);
    return t;
}

std::shared_ptr<TableDef> TableDef::stored(std::shared_ptr<SqliteConnection> c, std::string name)
{
    auto t = create(std::move(name));
    t->conn_ = std::move(c);
    t->reload();
    return t;
}

SqliteConnection& TableDef::connection() const
{
    if (!conn_)
        raise(err::InvalidOperation, "The table is not stored yet; append it to TableDefs first.");
    return *conn_;
}

void TableDef::reload()
{
    auto& items = fields_->items();
    items.clear();
    auto s = connection().prepare("SELECT name, type, \"notnull\" FROM pragma_table_info(?1)");
    s->bindAll({name_});
    while (s->step()) {
        const DeclaredType d = FieldType::fromDeclared(std::get<std::string>(s->column(1)));
        auto f = std::make_shared<Field>(std::get<std::string>(s->column(0)), d.type, d.size);
        f->setDeclared(d);
        f->setRequired(s->columnInt64(2) != 0);
        f->attachToTable(weak_from_this());
        items.push_back(std::move(f));
    }
}

void TableDef::setName(const std::string& name)
{
    if (name == name_)
        return;
    SqlDialect::checkName(name);
    if (conn_) {
        conn_->clearCache();
        conn_->exec(fmt::format("ALTER TABLE {} RENAME TO {}", q(name_), q(name)));
    }
    name_ = name;
}

void TableDef::takeNameOf(const std::string& name)
{
    SqlDialect::checkName(name);
    auto& c = connection();
    c.clearCache();
    // The legacy rename neither checks nor rewrites the stored queries.
    bool legacy = false;
    {
        auto s = c.prepare("PRAGMA legacy_alter_table");
        legacy = s->step() && s->columnInt64(0) != 0;
    }
    c.exec("PRAGMA legacy_alter_table=ON");
    try {
        c.exec(fmt::format("ALTER TABLE {} RENAME TO {}", q(name_), q(name)));
    } catch (...) {
        if (!legacy)
            c.exec("PRAGMA legacy_alter_table=OFF");
        throw;
    }
    if (!legacy)
        c.exec("PRAGMA legacy_alter_table=OFF");
    name_ = name;
}

std::int32_t TableDef::Attributes() const
{
    return text::upper(name_).rfind("SQLITE_", 0) == 0 ? dbSystemObject : 0;
}

std::shared_ptr<Field> TableDef::CreateField(const std::string& name, int type, int size)
{
    SqlDialect::checkName(name);
    if (!FieldType::isValidCode(type))
        raise(err::InvalidFieldType, fmt::format("{} is not a field type code.", type));
    if (type == dbText && size <= 0)
        size = FieldType::defaultTextSize;
    if (type == dbText && size > 255)
        raise(err::InvalidFieldSize, fmt::format("A Text field holds at most 255 characters, not {}.", size));
    return std::make_shared<Field>(name, type, size);
}

void TableDef::storeIn(std::shared_ptr<SqliteConnection> c)
{
    SqlDialect::checkName(name_);
    if (conn_)
        raise(err::AlreadyInCollection, fmt::format("The table '{}' is stored already.", name_));
    if (fields_->Count() == 0)
        raise(err::NoFieldsDefined, fmt::format("The table '{}' has no fields.", name_));
    std::string sql = "CREATE TABLE " + q(name_) + " (";
    for (int i = 0; i < fields_->Count(); ++i)
        sql += (i ? ", " : "") + columnDefinition(*fields_->Item(i));
    sql += ")";
    c->exec(sql);
    conn_ = std::move(c);
    for (auto& f : fields_->items())
        f->attachToTable(weak_from_this());
}

void TableDef::addColumn(const Field& f)
{
    connection().clearCache();
    connection().exec("ALTER TABLE " + q(name_) + " ADD COLUMN " + columnDefinition(f));
}

void TableDef::renameColumn(const std::string& from, const std::string& to)
{
    connection().clearCache();
    connection().exec(fmt::format("ALTER TABLE {} RENAME COLUMN {} TO {}", q(name_), q(from), TableRebuild::nameForSql(to)));
    if (const int i = fields_->indexOf(from); i >= 0)
        fields_->items()[static_cast<std::size_t>(i)]->renameStored(to);
}

void TableDef::dropColumn(const std::string& name)
{
    connection().clearCache();
    connection().exec(fmt::format("ALTER TABLE {} DROP COLUMN {}", q(name_), q(name)));
}

void TableDef::changeColumn(const std::string& column, const std::string& newName, int type, int size)
{
    if (!newName.empty())
        SqlDialect::checkName(newName);
    TableRebuild::changeColumn(connection(), name_, column, newName, FieldType::declaredFor(type, size));
    reload();
}

} // namespace qvkm
