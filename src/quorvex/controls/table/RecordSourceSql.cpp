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

#include <cctype>
#include <cmath>
#include <vector>

namespace qvkm {


std::string RecordSourceSql::ComposeSql(const std::string& recordSource, const std::string& orderCriterion)
{
    std::string sql;
    if (isSelectText(recordSource)) {
        if (recordSource.find('\0') != std::string::npos)
            raise(err::SyntaxError, "Syntax error: the record source holds a NUL character.");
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
        SqlDialect::checkOrder(orderCriterion);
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

namespace {

// The stored value itself as a criterion literal: a text in quotes, a whole number in digits, a
// floating value in the shortest digits that read back to exactly that double (the engine binds
// such a literal as the double it reads as). Empty for a value that no literal can stand for.
std::string storedLiteral(const SqlValue& stored)
{
    if (const auto* i = std::get_if<std::int64_t>(&stored))
        return Variant(*i).toStr();
    if (const auto* d = std::get_if<double>(&stored))
        return std::isfinite(*d) ? Variant(*d).toStr() : std::string();
    if (const auto* s = std::get_if<std::string>(&stored))
        return "'" + RecordSourceSql::EscapeQuotes(*s) + "'";
    return {};
}

// Whether the criterion matches the current record of rs and no other. Asked of a second
// cursor, so the record set itself does not move; any failure keeps the criterion as it is.
bool singlesOut(Recordset& rs, const std::string& criterion)
{
    try {
        auto other = rs.Clone();
        other->FindFirst(criterion);
        if (other->NoMatch() || other->AbsolutePosition() != rs.AbsolutePosition())
            return false;
        other->FindNext(criterion);
        return other->NoMatch();
    } catch (const Error&) {
        return true;
    }
}

} // namespace

std::string RecordSourceSql::FieldCriterion(Recordset& rs, const std::string& fieldName)
{
    try {
        const auto field = rs.Fields(fieldName);
        const SqlValue stored = field->storedValue();
        const std::string n = "[" + field->Name() + "]";
        if (isSqlNull(stored))
            return n + " IS NULL";
        switch (field->Type()) {
        case dbMemo:
            // A column declared without a type reads as Memo but holds any value: it takes
            // part like the others.
            if (!field->declared().typeless)
                return {};
            break;
        case dbLongBinary:
            return {};
        case dbDate:
            // A date stored in the engine's own ISO form is written as a date, which also finds
            // the same day written with a midnight time; any other form (fractions of a second,
            // "T", day numbers) is compared as stored, at the precision stored.
            if (const auto* s = std::get_if<std::string>(&stored)) {
                const auto d = Date::parse(*s);
                if (d && d->parts().millisecond == 0 && FieldType::isoText(*d) == *s) {
                    const DateParts p = d->parts();
                    return n + fmt::format("=#{}/{}/{} {}:{}:{}#", p.month, p.day, p.year, p.hour, p.minute, p.second);
                }
            }
            break;
        case dbBoolean:
            // By truth: a Yes/No value another tool stored as 1 equals True as -1 does.
            if (std::holds_alternative<std::int64_t>(stored) || std::holds_alternative<double>(stored))
                return n + "=" + field->Value().toString();
            break;
        default:
            break;
        }
        // Numbers, texts, and values another tool stored in a form their type does not expect
        // ('abc' in a SMALLINT): compared with what is stored, so the mark finds its record.
        const std::string literal = storedLiteral(stored);
        return literal.empty() ? std::string() : n + "=" + literal;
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
        // Long texts take no part while the other fields single the record out. Tables that
        // declare every text as TEXT (Northwind) would otherwise get a mark that names only a
        // few numbers, or nothing at all, and would land on another record: then the long
        // texts, compared as stored, join the mark.
        std::string texts;
        for (int i = 0; i < fields->Count(); ++i) {
            const auto f = fields->Item(i);
            if (f->Type() != dbMemo || f->declared().typeless)
                continue;
            const SqlValue stored = f->storedValue();
            if (const auto* t = std::get_if<std::string>(&stored))
                texts += (texts.empty() ? "" : " AND ") + ("[" + f->Name() + "]='" + EscapeQuotes(*t) + "'");
        }
        if (!texts.empty() && (m.empty() || !singlesOut(rs, m)))
            m += (m.empty() ? "" : " AND ") + texts;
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

// A record source is SQL by its grammar, not by its first six letters: the word SELECT on its
// own, followed by a FROM clause at any depth. A table called "Selections" or "Select Items"
// is a name. A text the tokens cannot even be read from (an open quote) but that starts with
// the word SELECT is SQL, so that the engine says what is wrong with it.
bool RecordSourceSql::isSelectText(const std::string& recordSource)
{
    const std::string s = text::trim(recordSource);
    if (text::upper(text::left(s, 6)) != "SELECT")
        return false;
    if (s.size() > 6) {
        const auto next = static_cast<unsigned char>(s[6]);
        if (std::isalnum(next) || next == '_' || next == '.' || next >= 0x80)
            return false; // a longer word: Selections, Select_1
    }
    try {
        for (const Token& t : tokenize(s))
            if (t.kind == Tk::Word && t.upper == "FROM")
                return true;
        return false;
    } catch (const Error&) {
        return true;
    }
}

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
