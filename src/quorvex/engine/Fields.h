#pragma once
// The fields of a table definition or of a record set, in their stored order.
#include "quorvex/engine/Field.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class TableDef;

class Fields : public Object {
public:
    // owner: the table definition whose structure Append and Delete change; none for the
    // fields of a record set (which cannot be appended to, 3219).
    explicit Fields(std::weak_ptr<TableDef> owner = {}, bool readOnly = false)
        : owner_(std::move(owner)), readOnly_(readOnly)
    {
    }

    int Count() const { return static_cast<int>(items_.size()); }
    // 3265 when there is no such item.
    std::shared_ptr<Field> Item(int index) const;
    std::shared_ptr<Field> Item(const std::string& name) const; // case-insensitive
    // A field appended to a stored table becomes a new column at its end.
    void Append(const std::shared_ptr<Field>& field);
    void Delete(const std::string& name);
    void Refresh();

    // Engine internals.
    int indexOf(const std::string& name) const; // -1 when missing
    std::vector<std::shared_ptr<Field>>& items() { return items_; }

private:
    std::weak_ptr<TableDef> owner_;
    bool readOnly_;
    std::vector<std::shared_ptr<Field>> items_;
};

} // namespace qvkm
