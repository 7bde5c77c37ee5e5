#pragma once
// A stored query: a view of the database.
#include "quorvex/base/Variant.h"

#include <string>

namespace qvkm {

class QueryDef : public Object {
public:
    QueryDef(std::string name, std::string sql) : name_(std::move(name)), sql_(std::move(sql)) {}
    const std::string& Name() const { return name_; }
    // The view's SELECT as stored (SQLite SQL).
    const std::string& SQL() const { return sql_; }

private:
    std::string name_;
    std::string sql_;
};

} // namespace qvkm
