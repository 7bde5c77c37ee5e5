/*
 * Keeps an ordered list of fields, looked up by name without regard to case. When the list belongs
 * to a stored table definition, each append and delete is first applied to the table's columns and
 * only then to the list; a read-only list refuses both.
 */
#include "quorvex/engine/Fields.h"

#include "quorvex/engine/TableDef.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

std::shared_ptr<Field> Fields::Item(int index) const
{
    // The index is zero-based; e.g. with 3 fields, index 3 raises ItemNotFound.
    if (index < 0 || index >= Count())
        raise(err::ItemNotFound, fmt::format("There is no field number {} in this collection.", index));
    return items_[static_cast<std::size_t>(index)];
}

int Fields::indexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (text::equalsNoCase(items_[i]->Name(), name))
            return static_cast<int>(i);
    return -1;
}

std::shared_ptr<Field> Fields::Item(const std::string& name) const
{
    const int i = indexOf(name);
    if (i < 0)
        raise(err::ItemNotFound, fmt::format("There is no field named '{}' in this collection.", name));
    return items_[static_cast<std::size_t>(i)];
}

void Fields::Append(const std::shared_ptr<Field>& field)
{
    if (readOnly_)
        raise(err::InvalidOperation, "Fields cannot be appended to a record set.");
    if (!field)
        raise(err::ObjectNotSet, "No field was given to append.");
    if (indexOf(field->Name()) >= 0)
        raise(err::FieldDefinedTwice, fmt::format("The field '{}' is defined already.", field->Name()));
    // The column is added before the field is attached and listed, so if addColumn raises, the
    // collection stays unchanged.
    auto owner = owner_.lock();
    if (owner && owner->isStored())
        owner->addColumn(*field);
    field->attachToTable(owner_);
    items_.push_back(field);
}

void Fields::Delete(const std::string& name)
{
    if (readOnly_)
        raise(err::InvalidOperation, "Fields cannot be deleted from a record set.");
    const int i = indexOf(name);
    if (i < 0)
        raise(err::ItemNotFound, fmt::format("There is no field named '{}' in this collection.", name));
    auto owner = owner_.lock();
    // The column is dropped by its stored name before the erase, so a failed drop leaves the field
    // listed.
    if (owner && owner->isStored())
        owner->dropColumn(items_[static_cast<std::size_t>(i)]->Name());
    items_.erase(items_.begin() + i);
}

void Fields::Refresh()
{
    // Only a stored owner is reloaded; otherwise Refresh does nothing.
    if (auto owner = owner_.lock(); owner && owner->isStored())
        owner->reload();
}

} // namespace qvkm
