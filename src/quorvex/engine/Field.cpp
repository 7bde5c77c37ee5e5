/*
 * Keeps a field's declared type, size and Required flag, and reaches values through the record set
 * it is attached to by a weak reference and column index. A stored table's field renames its
 * column through the TableDef, and type, size and Required are frozen once the field is attached
 * to a table or record set.
 */
#include "quorvex/engine/Field.h"

#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/TableDef.h"
#include "quorvex/base/Error.h"

namespace qvkm {

Field::Field(std::string name, int type, int size) : name_(std::move(name))
{
    declared_.type = type;
    // Only Text keeps the size given; any other type takes its fixed size, whatever was passed.
    declared_.size = type == dbText ? size : FieldType::fixedSize(type);
}

void Field::setName(const std::string& name)
{
    if (name == name_)
        return;
    SqlDialect::checkName(name);
    if (!recordset_.expired())
        raise(err::InvalidOperation, "The fields of a record set cannot be renamed.");
    // A field of an unstored table, or of none, only changes its own name here.
    if (auto t = table_.lock(); t && t->isStored()) {
        t->renameColumn(name_, name);
        return; // renameColumn renamed this object too
    }
    name_ = name;
}

void Field::setType(int type)
{
    if (isAttached())
        raise(err::InvalidOperation, "The type of a stored field cannot be changed.");
    if (!FieldType::isValidCode(type))
        raise(err::InvalidFieldType, "That is not a field type code.");
    declared_.type = type;
    // Changing the type resets the size, so a size set earlier is lost.
    declared_.size = type == dbText ? FieldType::defaultTextSize : FieldType::fixedSize(type);
}

int Field::Size() const { return declared_.size; }

void Field::setSize(int size)
{
    if (isAttached())
        raise(err::InvalidOperation, "The size of a stored field cannot be changed.");
    // A size given to a field that is not Text is ignored without an error.
    if (declared_.type == dbText)
        declared_.size = size;
}

void Field::setRequired(bool required)
{
    if (isAttached())
        raise(err::InvalidOperation, "Whether a stored field is required cannot be changed.");
    required_ = required;
}

Variant Field::Value() const
{
    // Once the record set is gone, the field counts as a definition, and reading it raises 3219.
    auto rs = recordset_.lock();
    if (!rs)
        raise(err::InvalidOperation, "A field definition has no value; read values from a record set.");
    return rs->fieldValue(index_);
}

SqlValue Field::storedValue() const
{
    auto rs = recordset_.lock();
    if (!rs)
        raise(err::InvalidOperation, "A field definition has no value; read values from a record set.");
    return rs->storedFieldValue(index_);
}

void Field::setValue(const Variant& v)
{
    auto rs = recordset_.lock();
    if (!rs)
        raise(err::InvalidOperation, "A field definition has no value; write values through a record set.");
    rs->setFieldValue(index_, v);
}

} // namespace qvkm
