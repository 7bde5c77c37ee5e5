#pragma once
// A field: either the definition of a table's column (from TableDef::Fields or CreateField) or
// a column of a record set, whose Value is that of the record set's current record or of its
// edit buffer.
#include "quorvex/engine/FieldType.h"
#include "quorvex/base/Variant.h"

#include <memory>
#include <string>

namespace qvkm {

class Recordset;
class TableDef;

class Field : public Object {
public:
    Field(std::string name, int type, int size);

    const std::string& Name() const { return name_; }
    // Renames the column in place (it keeps its position) when the field belongs to a stored
    // table; 3125 for an invalid name, 3191 when the table has a field of that name already.
    void setName(const std::string& name);
    int Type() const { return declared_.type; }
    // Type and size can change only before the field is appended (3219 after).
    void setType(int type);
    int Size() const;
    void setSize(int size);
    bool Required() const { return required_; }
    void setRequired(bool required);

    // The current record's value (3021 without a current record, 3167 on a deleted one).
    // Null when the field holds none. A definition has no value (3219).
    Variant Value() const;
    // Needs Edit or AddNew (3020). Null clears the field; any other value is converted to the
    // field's type (3421 when it cannot be, 3163 for a text longer than a Text field).
    void setValue(const Variant& v);
    // The current record's value exactly as stored, in its storage class (an INTEGER, a REAL,
    // a TEXT ...), whatever the declared type: what a criterion must compare with to find this
    // very record again. Same errors as Value.
    SqlValue storedValue() const;

    // Engine internals.
    const DeclaredType& declared() const { return declared_; }
    void setDeclared(const DeclaredType& d) { declared_ = d; }
    void attachToTable(std::weak_ptr<TableDef> table) { table_ = std::move(table); }
    void attachToRecordset(std::weak_ptr<Recordset> rs, int index)
    {
        recordset_ = std::move(rs);
        index_ = index;
    }
    bool isAttached() const { return !table_.expired() || !recordset_.expired(); }
    void renameStored(const std::string& name) { name_ = name; }

private:
    std::string name_;
    DeclaredType declared_;
    bool required_ = false;
    std::weak_ptr<TableDef> table_;
    std::weak_ptr<Recordset> recordset_;
    int index_ = -1;
};

} // namespace qvkm
