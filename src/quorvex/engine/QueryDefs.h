#pragma once
// The stored queries (views) of a database, in the order they were created.
#include "quorvex/engine/QueryDef.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qvkm {

class SqliteConnection;

class QueryDefs : public Object {
public:
    explicit QueryDefs(std::shared_ptr<SqliteConnection> c);
    // The queries another backend lists (name, SQL as stored), read again by Refresh.
    using Reader = std::function<std::vector<std::pair<std::string, std::string>>()>;
    explicit QueryDefs(Reader reader);
    int Count() const { return static_cast<int>(items_.size()); }
    std::shared_ptr<QueryDef> Item(int index) const;               // 3265 out of range
    std::shared_ptr<QueryDef> Item(const std::string& name) const; // 3265 missing
    void Refresh();

private:
    std::shared_ptr<SqliteConnection> conn_;
    Reader reader_;
    std::vector<std::shared_ptr<QueryDef>> items_;
};

} // namespace qvkm
