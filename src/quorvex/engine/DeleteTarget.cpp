/*
 * Splits a translated DELETE into the one table it removes rows from, the text after its word
 * DELETE, and the condition after WHERE, refusing anything else with 3219. It scans the text by
 * hand, skipping only spaces: FROM and WHERE count only as whole words, and the name is read
 * either quoted or as a run of word characters.
 */
#include "quorvex/engine/DeleteTarget.h"

#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <cctype>

namespace qvkm {

DeleteTarget deleteTarget(const Translation& tr)
{
    if (tr.kind != StatementKind::Delete || tr.text.sql.rfind("DELETE", 0) != 0)
        raise(err::InvalidOperation, "An erase runs a DELETE statement.");
    // Dropping the six letters of DELETE leaves rest starting at its space, e.g. ' FROM "T" WHERE
    // x = ?'.
    DeleteTarget d{{}, SqlText{tr.text.sql.substr(6), tr.text.params}, {}};
    const std::string& s = d.rest.sql;
    // Bytes from 0x80 up count as word characters, so a UTF-8 name is read whole.
    const auto word = [](unsigned char ch) { return std::isalnum(ch) || ch == '_' || ch >= 0x80; };
    std::size_t i = s.find_first_not_of(' ');
    const bool from = i != std::string::npos && text::equalsNoCase(s.substr(i, 4), "FROM") &&
                      (i + 4 >= s.size() || !word(static_cast<unsigned char>(s[i + 4])));
    i = from ? s.find_first_not_of(' ', i + 4) : std::string::npos;
    bool closed = false;
    if (i != std::string::npos && s[i] == '"') {
        for (++i; i < s.size(); ++i) {
            if (s[i] == '"') {
                // A doubled quote stands for one quote in the name: "a""b" gives a"b.
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    d.table += '"';
                    ++i;
                    continue;
                }
                closed = true;
                ++i;
                break;
            }
            d.table += s[i];
        }
    } else if (i != std::string::npos) {
        while (i < s.size() && word(static_cast<unsigned char>(s[i])))
            d.table += s[i++];
        closed = !d.table.empty();
    }
    // Only the condition may follow the table: a second table, a schema or an alias would make
    // it another delete than the one checked.
    const std::size_t next = closed ? s.find_first_not_of(' ', i) : std::string::npos;
    const bool whereFollows = next != std::string::npos && text::equalsNoCase(s.substr(next, 5), "WHERE") &&
                              (next + 5 >= s.size() || !word(static_cast<unsigned char>(s[next + 5])));
    if (!closed || d.table.empty() || (next != std::string::npos && !whereFollows))
        raise(err::InvalidOperation, "An erase removes rows of one table, named after FROM.");
    // The condition keeps all the statement's parameters, since it holds every placeholder the
    // statement has.
    if (whereFollows)
        d.where = SqlText{s.substr(next + 5), d.rest.params};
    return d;
}

} // namespace qvkm
