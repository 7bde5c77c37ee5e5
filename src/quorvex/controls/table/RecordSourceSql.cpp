#include "quorvex/controls/table/RecordSourceSql.h"

#include "quorvex/engine/Field.h"
#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/Fields.h"
#include "quorvex/engine/Recordset.h"
#include "quorvex/engine/SqlDialect.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/base/Variant.h"

#include <fmt/format.h>

#include <vector>

namespace qvkm {

bool RecordSourceSql::isSelectText(const std::string& recordSource)
{
    return text::upper(text::left(text::trim(recordSource), 6)) == "SELECT";
}

std::string RecordSourceSql::ComposeSql(const std::string& recordSource, const std::string& orderCriterion)
{
    std::string sql;
    if (isSelectText(recordSource)) {
        if (recordSource.find('\0') != std::string::npos)
            raise(3075, "Syntax error: the record source holds a NUL character.");
        sql = recordSource;
    } else {
        // A table or query name goes between brackets: a ] or anything else the names may not
        // hold would end the name and let the rest be read as SQL. An empty one stays empty,
        // so that opening it says the record source is not defined.
        if (!recordSource.empty())
            SqlDialect::checkName(recordSource);
        sql = "SELECT * FROM [" + recordSource + "]";
    }
    if (!orderCriterion.empty()) {
        SqlDialect::checkExpression(orderCriterion);
        sql += " ORDER BY " + orderCriterion;
    }
    return sql;
}

std::string RecordSourceSql::EscapeQuotes(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\'')
            out += "'+\"'\"+'";
        else
            out += c;
    }
    return out;
}

std::string RecordSourceSql::FieldCriterion(Recordset& rs, const std::string& fieldName)
{
    try {
        const auto field = rs.Fields(fieldName);
        const Variant v = field->Value();
        const std::string n = "[" + field->Name() + "]";
        if (v.isNull())
            return n + " IS NULL";
        switch (field->Type()) {
        case dbMemo:
            return {};
        case dbDate: {
            const DateParts p = v.toDate().parts();
            return n + fmt::format("=#{}/{}/{} {}:{}:{}#", p.month, p.day, p.year, p.hour, p.minute, p.second);
        }
        case dbText:
            return n + "='" + EscapeQuotes(v.toString()) + "'";
        case dbBoolean:
            return n + "=" + v.toString();
        case dbLongBinary:
            return {};
        default:
            // Each number kind writes its shortest text that reads back to exactly its value
            // (a Single as the decimal it is stored as).
            return n + "=" + v.toStr();
        }
    } catch (const Error&) {
        return {};
    }
}

std::string RecordSourceSql::GetFindmark(Recordset& rs)
{
    try {
        const auto fields = rs.Fields();
        std::string m;
        for (int i = 0; i < fields->Count(); ++i) {
            const std::string c = FieldCriterion(rs, fields->Item(i)->Name());
            if (!c.empty() && !m.empty())
                m += " AND ";
            m += c;
        }
        // A record whose fields are all long texts (tables that declare every text as TEXT)
        // would get no mark at all and could never be found again: then the long texts serve.
        if (m.empty()) {
            for (int i = 0; i < fields->Count(); ++i) {
                const auto f = fields->Item(i);
                if (f->Type() != dbMemo)
                    continue;
                const Variant v = f->Value();
                const std::string c = "[" + f->Name() + "]" +
                                      (v.isNull() ? " IS NULL" : "='" + EscapeQuotes(v.toString()) + "'");
                m += (m.empty() ? "" : " AND ") + c;
            }
        }
        // Without a current record every criterion failed; an empty mark finds nothing.
        (void)rs.Bookmark();
        return m;
    } catch (const Error&) {
        return {};
    }
}

namespace {

// Tokens of a desktop SELECT, enough to find its clauses at the top level without ever looking
// inside a name, a quoted text or a date.
enum class Tk { Word, Name, Quoted, Date, Open, Close, Comma, Other };
struct Token {
    Tk kind;
    std::size_t begin, end; // byte span in the text
    std::string upper;      // words only
};

[[noreturn]] void notReducible(const std::string& why)
{
    raise(err::InvalidProcedureCall,
          "The marked records cannot be erased: the record source " + why +
              ", so it cannot be reduced to a delete from one table");
}

std::vector<Token> tokenize(const std::string& s)
{
    std::vector<Token> out;
    std::size_t i = 0;
    auto closeAt = [&](char close, std::size_t from, bool doubled) {
        std::size_t j = from + 1;
        while (j < s.size()) {
            if (s[j] == close) {
                if (doubled && j + 1 < s.size() && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        raise(err::InvalidProcedureCall, "The record source is not a complete SELECT statement");
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        const std::size_t b = i;
        if (c == '[' || c == '`') {
            i = closeAt(c == '[' ? ']' : '`', i, false);
            out.push_back({Tk::Name, b, i, {}});
        } else if ((c == '-' || c == '/') && i + 1 < s.size() && s[i + 1] == (c == '-' ? '-' : '*')) {
            // A comment would swallow what the statement appends after the condition.
            notReducible("holds a comment");
        } else if (c == '\'' || c == '"') {
            i = closeAt(c, i, true);
            out.push_back({Tk::Quoted, b, i, {}});
        } else if (c == '#') {
            i = closeAt('#', i, false);
            out.push_back({Tk::Date, b, i, {}});
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.' ||
                                    static_cast<unsigned char>(s[i]) >= 0x80))
                ++i;
            out.push_back({Tk::Word, b, i, text::upper(s.substr(b, i - b))});
        } else {
            ++i;
            out.push_back({c == '(' ? Tk::Open : c == ')' ? Tk::Close : c == ',' ? Tk::Comma : Tk::Other, b, i, {}});
        }
    }
    return out;
}

} // namespace

std::string RecordSourceSql::EraseStatement(const std::string& recordSource, const std::string& orderCriterion)
{
    if (!isSelectText(recordSource)) {
        // The record source is a table: the statement keeps its usual text (with the blank the
        // cut ORDER BY leaves behind). Only a valid name may stand between the brackets.
        SqlDialect::checkName(recordSource);
        return "DELETE * FROM [" + recordSource + "]" + (orderCriterion.empty() ? "" : " ") +
               " WHERE DEL IS NOT NULL";
    }
    const std::string s = recordSource;
    if (s.find('\0') != std::string::npos)
        notReducible("holds a NUL character");
    const auto tokens = tokenize(s);
    // The condition is kept in parentheses with AND DEL IS NOT NULL after it: it must be one
    // balanced expression, or a ) in it would close them and the rest would widen the delete.
    int balance = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind == Tk::Open)
            ++balance;
        else if (tokens[k].kind == Tk::Close && --balance < 0)
            notReducible("closes a parenthesis it did not open");
        else if (tokens[k].kind == Tk::Other && s[tokens[k].begin] == ';') {
            for (std::size_t j = k + 1; j < tokens.size(); ++j)
                if (!(tokens[j].kind == Tk::Other && s[tokens[j].begin] == ';'))
                    notReducible("holds more than one statement");
        }
    }
    if (balance != 0)
        notReducible("leaves a parenthesis open");
    int depth = 0;
    std::size_t from = 0, where = 0, end = tokens.size();
    bool haveFrom = false, haveWhere = false;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind == Tk::Open)
            ++depth;
        else if (t.kind == Tk::Close)
            --depth;
        if (depth != 0 || t.kind != Tk::Word)
            continue;
        const std::string& w = t.upper;
        if (w == "FROM" && !haveFrom) {
            from = k, haveFrom = true;
        } else if (w == "WHERE" && haveFrom && !haveWhere) {
            where = k, haveWhere = true;
        } else if (w == "ORDER" && k + 1 < tokens.size() && tokens[k + 1].upper == "BY") {
            end = k;
            break;
        } else if (w == "GROUP" || w == "HAVING" || w == "UNION" || w == "JOIN" || w == "INTO" || w == "TOP" ||
                   w == "TRANSFORM" || w == "PIVOT") {
            notReducible("uses " + w);
        } else if (w == "IN" && haveFrom && !haveWhere) {
            notReducible("reads another database");
        }
    }
    if (!haveFrom)
        notReducible("has no FROM clause");
    while (end > 0 && tokens[end - 1].kind == Tk::Other && s[tokens[end - 1].begin] == ';')
        --end;
    const std::size_t tableEnd = haveWhere ? where : end;
    if (tableEnd != from + 2 || (tokens[from + 1].kind != Tk::Word && tokens[from + 1].kind != Tk::Name))
        notReducible("does not read exactly one table by its name");
    const Token& table = tokens[from + 1];
    std::string stmt = "DELETE * FROM " + s.substr(table.begin, table.end - table.begin);
    if (haveWhere && where + 1 < end) {
        const std::size_t cb = tokens[where + 1].begin;
        const std::size_t ce = tokens[end - 1].end;
        stmt += " WHERE (" + s.substr(cb, ce - cb) + ") AND DEL IS NOT NULL";
    } else {
        stmt += " WHERE DEL IS NOT NULL";
    }
    return stmt;
}

} // namespace qvkm
