#pragma once
// The stored queries (views) of a database, in the order they were created.
#include "quorvex/engine/QueryDef.h"

#include <memory>
#include <string>
#include <vector>

namespace qvkm {

class SqliteConnection;

class QueryDefs : public Object {
public:
    explicit QueryDefs(std::shared_ptr<SqliteConnection> c);
    int Count() const { return static_cast<int>(items_.size()); }
    std::shared_ptr<QueryDef> Item(int index) const;               // 3265 out of range
    std::shared_ptr<QueryDef> Item(const std::string& name) const; // 3265 missing
    void Refresh();

private:
    std::shared_ptr<SqliteConnection> conn_;
    std::vector<std::shared_ptr<QueryDef>> items_;
};

} // namespace qvkm
