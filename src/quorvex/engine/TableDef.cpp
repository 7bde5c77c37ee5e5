/*
 * Holds one table definition that is either a plan with no catalog or a stored table bound to a
 * Catalog. A plan becomes stored only through storeIn, which issues CREATE TABLE; every later
 * schema change goes through catalog(), which raises for a plan. Definitions are built only by
 * create, so each is owned by a shared_ptr, which weak_from_this needs when fields are attached to
 * their table. reload rebuilds the field list from the catalog's columns and is used both when a
 * stored table is first read and after a column's type changes.
 */
#include "quorvex/engine/TableDef.h"

#include "quorvex/engine/Catalog.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

TableDef::TableDef(std::string name) : name_(std::move(name)) {}

std::shared_ptr<TableDef> TableDef::create(std::string name)
{
    // The constructor is private, which std::make_shared cannot reach, so the shared_ptr is built
    // from new.
    std::shared_ptr<TableDef> t(new TableDef(std::move(name)));
    // Fields is made only once the owning shared_ptr exists, so it can be handed the table it
    // belongs to.
    t->fields_ = std::make_shared<qvkm::Fields>(t);
    return t;
}

std::shared_ptr<TableDef> TableDef::stored(std::shared_ptr<Catalog> c, std::string name)
{
    auto t = create(std::move(name));
    // The catalog must be set before reload, because reload reads the columns through catalog(),
    // which raises while catalog_ is null.
    t->catalog_ = std::move(c);
    t->reload();
    return t;
}

Catalog& TableDef::catalog() const
{
    if (!catalog_)
        raise(err::InvalidOperation, "The table is not stored yet; append it to TableDefs first.");
    return *catalog_;
}

void TableDef::reload()
{
    auto columns = catalog().columns(name_);
    auto& items = fields_->items();
    // Field objects from before are dropped, not updated, so one still held elsewhere is no longer
    // in this list.
    items.clear();
    for (auto& c : columns) {
        auto f = std::make_shared<Field>(c.name, c.type.type, c.type.size);
        f->setDeclared(c.type);
        f->setRequired(c.required);
        // A weak reference lets each field reach its table without a shared_ptr cycle, since the
        // table owns fields_ and fields_ owns the fields.
        f->attachToTable(weak_from_this());
        items.push_back(std::move(f));
    }
}

void TableDef::setName(const std::string& name)
{
    // Only an identical spelling is skipped; a change in case alone still goes to the catalog.
    if (name == name_)
        return;
    if (catalog_) {
        SqlDialect::checkName(name, catalog_->target());
        // The database is renamed before name_ changes, so a rename that raises leaves the
        // object's name as it was.
        catalog_->renameTable(name_, name);
    } else {
        // A plan is checked by the default rules alone, since it has no target yet.
        SqlDialect::checkName(name);
    }
    name_ = name;
}

void TableDef::takeNameOf(const std::string& name)
{
    auto& c = catalog();
    SqlDialect::checkName(name, c.target());
    c.takeNameOf(name_, name);
    name_ = name;
}

std::int32_t TableDef::Attributes() const
{
    if (catalog_)
        return catalog_->isSystemTable(name_) ? dbSystemObject : 0;
    // A plan's name counts as a system table when its upper-cased form starts with SQLITE_; rfind
    // at position 0 matches only at the start, so 'sqlite_x' counts and 'my_sqlite_x' does not.
    return text::upper(name_).rfind("SQLITE_", 0) == 0 ? dbSystemObject : 0;
}

std::shared_ptr<Field> TableDef::CreateField(const std::string& name, int type, int size)
{
    SqlDialect::checkName(name);
    if (!FieldType::isValidCode(type))
        raise(err::InvalidFieldType, fmt::format("{} is not a field type code.", type));
    // A Text field given a size of zero or less gets the default size, so CreateField("Name",
    // dbText) is valid while a size of 300 is refused below.
    if (type == dbText && size <= 0)
        size = FieldType::defaultTextSize;
    if (type == dbText && size > 255)
        raise(err::InvalidFieldSize, fmt::format("A Text field holds at most 255 characters, not {}.", size));
    // The field is neither added to fields_ nor stored; the caller appends it.
    return std::make_shared<Field>(name, type, size);
}

void TableDef::storeIn(std::shared_ptr<Catalog> c)
{
    SqlDialect::checkName(name_, c->target());
    if (catalog_)
        raise(err::AlreadyInCollection, fmt::format("The table '{}' is stored already.", name_));
    // A table with no fields is refused before any column is checked or sent to the catalog.
    if (fields_->Count() == 0)
        raise(err::NoFieldsDefined, fmt::format("The table '{}' has no fields.", name_));
    std::vector<CatalogColumn> columns;
    for (int i = 0; i < fields_->Count(); ++i) {
        const auto& f = *fields_->Item(i);
        SqlDialect::checkName(f.Name(), c->target());
        columns.push_back({f.Name(), f.declared(), f.Required()});
    }
    // createTable runs before catalog_ is set, so if it raises the object is still a plan and can
    // be stored again.
    c->createTable(name_, columns);
    catalog_ = std::move(c);
    for (auto& f : fields_->items())
        f->attachToTable(weak_from_this());
}

void TableDef::addColumn(const Field& f)
{
    auto& c = catalog();
    SqlDialect::checkName(f.Name(), c.target());
    c.addColumn(name_, {f.Name(), f.declared(), f.Required()});
}

void TableDef::renameColumn(const std::string& from, const std::string& to)
{
    auto& c = catalog();
    SqlDialect::checkName(to, c.target());
    // When from and to differ only in case, e.g. 'qty' to 'Qty', the field found is taken to be
    // the one being renamed, so the rename is allowed; any other field with that name refuses it.
    if (const int other = fields_->indexOf(to); other >= 0 && !text::equalsNoCase(from, to))
        raise(err::FieldDefinedTwice, fmt::format("The table '{}' has a field named '{}' already.", name_,
                                                  fields_->Item(other)->Name()));
    c.renameColumn(name_, from, to);
    // The local Field is renamed only after the database rename succeeds, and a column missing
    // from fields_ is renamed in the database alone.
    if (const int i = fields_->indexOf(from); i >= 0)
        fields_->items()[static_cast<std::size_t>(i)]->renameStored(to);
}

void TableDef::dropColumn(const std::string& name) { catalog().dropColumn(name_, name); }

void TableDef::changeColumn(const std::string& column, const std::string& newName, int type, int size)
{
    auto& c = catalog();
    if (!newName.empty())
        SqlDialect::checkName(newName, c.target());
    c.changeColumn(name_, column, newName, type, size);
    // The field list is read again so that it matches the column's new type and, if given, its new
    // name.
    reload();
}

void TableDef::createNotNullIndex(const std::string& column) { catalog().createNotNullIndex(name_, column); }

std::vector<std::string> TableDef::primaryKey() const { return catalog().primaryKey(name_); }

} // namespace qvkm
