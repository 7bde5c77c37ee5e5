/*
 * Turns a desktop-dialect SELECT into a forward-only read. The constructor translates the text,
 * prepares and binds it on the connection, and records each column's declared type once. `next`
 * steps the statement and remembers whether it stands on a row. `value` may only be called after
 * `next` has returned true, and it converts the current column by the type recorded for it.
 * `close` drops the statement, after which `next` raises and `value` has no row.
 */
#include "quorvex/engine/SqliteRowReader.h"

#include "quorvex/engine/SqlDialect.h"
#include "quorvex/engine/SqliteConnection.h"
#include "quorvex/engine/Statement.h"
#include "quorvex/base/Error.h"

namespace qvkm {

SqliteRowReader::SqliteRowReader(std::shared_ptr<SqliteConnection> c, const std::string& sql) : conn_(std::move(c))
{
    const Translation tr = SqlDialect::translate(sql);
    if (tr.kind != StatementKind::Select)
        raise(err::InvalidOperation, "The statement returns no records; run it with Execute.");
    try {
        stmt_ = conn_->prepare(tr.text.sql);
    } catch (const Error& e) {
        const int at = SqliteConnection::lastSyntaxErrorOffset();
        // A syntax error whose offset falls inside the FROM clause's span of the translated text
        // becomes the FROM-clause error. For example, an offset of 20 with FROM at 14..30
        // qualifies; any other error is rethrown unchanged.
        if (e.number() == err::SyntaxError && tr.fromBegin >= 0 && at >= tr.fromBegin && at <= tr.fromEnd)
            raise(err::FromClauseSyntaxError, "The FROM clause of the statement has a syntax error.");
        throw;
    }
    stmt_->bindAll(tr.text.params);
    for (int i = 0; i < stmt_->columnCount(); ++i)
        types_.push_back(FieldType::fromDeclared(stmt_->columnDeclType(i)));
}

SqliteRowReader::~SqliteRowReader() { close(); }

bool SqliteRowReader::next()
{
    if (!stmt_)
        raise(err::ObjectClosed, "The read was closed.");
    // Becomes false after the last row, so `value` raises NoCurrentRecord there instead of reading
    // a finished statement.
    onRow_ = stmt_->step();
    return onRow_;
}

Variant SqliteRowReader::value(int i) const
{
    if (!onRow_)
        raise(err::NoCurrentRecord, "There is no current record.");
    if (i < 0 || i >= fieldCount())
        raise(err::ItemNotFound, "Item not found in this collection.");
    return FieldType::toVariant(stmt_->column(i), types_[static_cast<std::size_t>(i)]);
}

void SqliteRowReader::close()
{
    // Cleared so that `value` raises NoCurrentRecord rather than touching a released statement.
    onRow_ = false;
    stmt_.reset();
}

} // namespace qvkm
