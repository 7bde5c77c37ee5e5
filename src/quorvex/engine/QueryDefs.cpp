/*
 * Lists a database's stored queries, either from a caller-supplied Reader or from the view rows of
 * sqlite_master in rowid order. Both constructors fill items_ at once, and Refresh rebuilds it, so
 * the list reflects the database only as of the last call. Lookups by index or by case-insensitive
 * name raise ItemNotFound when nothing matches.
 */
#include "quorvex/engine/QueryDefs.h"

#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>

namespace qvkm {

QueryDefs::QueryDefs(std::shared_ptr<SqliteConnection> c) : conn_(std::move(c)) { Refresh(); }

QueryDefs::QueryDefs(Reader reader) : reader_(std::move(reader)) { Refresh(); }

void QueryDefs::Refresh()
{
    items_.clear();
    // When a Reader is given it is the only source, and conn_ is not used.
    if (reader_) {
        for (auto& [name, sql] : reader_())
            items_.push_back(std::make_shared<QueryDef>(std::move(name), std::move(sql)));
        return;
    }
    auto s = conn_->prepare("SELECT name, sql FROM sqlite_master WHERE type = 'view' ORDER BY rowid");
    while (s->step()) {
        // A view whose stored SQL is null gets an empty text.
        const SqlValue sql = s->column(1);
        items_.push_back(std::make_shared<QueryDef>(std::get<std::string>(s->column(0)),
                                                    isSqlNull(sql) ? "" : std::get<std::string>(sql)));
    }
}

std::shared_ptr<QueryDef> QueryDefs::Item(int index) const
{
    if (index < 0 || index >= Count())
        raise(err::ItemNotFound, fmt::format("There is no query number {} in this database.", index));
    return items_[static_cast<std::size_t>(index)];
}

std::shared_ptr<QueryDef> QueryDefs::Item(const std::string& name) const
{
    // When two names differ only in case, the one listed first is returned.
    for (auto& q : items_)
        if (text::equalsNoCase(q->Name(), name))
            return q;
    raise(err::ItemNotFound, fmt::format("There is no query named '{}' in this database.", name));
}

} // namespace qvkm
