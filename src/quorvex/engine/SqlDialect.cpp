#include "quorvex/engine/SqlDialect.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/SqlFunctions.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"
#include "quorvex/base/Variant.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <optional>

namespace qvkm {

void SqlText::append(const SqlText& other)
{
    sql += other.sql;
    params.insert(params.end(), other.params.begin(), other.params.end());
}

namespace {

enum class Tok { Word, Name, String, Date, Number, Op };

struct Token {
    Tok kind;
    std::string text; // a word or operator as written; a name or text without its quotes
    bool space = false; // blank before it in the source
    int depth = 0;      // parentheses open before it
};

bool isWordStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool isWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

[[noreturn]] void syntax(std::string_view what)
{
    raise(err::SyntaxError, fmt::format("Syntax error: {}.", what));
}

std::vector<Token> tokenize(std::string_view s)
{
    // SQLite ends a statement at a NUL, so text after one would never be seen by any check.
    if (s.find('\0') != std::string_view::npos)
        syntax("the text holds a NUL character");
    std::vector<Token> out;
    std::size_t i = 0;
    bool space = false;
    int depth = 0;
    auto push = [&](Tok k, std::string t) {
        out.push_back(Token{k, std::move(t), space, depth});
        space = false;
    };
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            space = true;
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            space = true;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            // A block comment is skipped here as SQLite would skip it, so that nothing inside
            // it counts for the checks made on the tokens (parentheses, names).
            const auto end = s.find("*/", i + 2);
            if (end == std::string_view::npos)
                syntax("a comment is not closed with */");
            i = end + 2;
            space = true;
        } else if (c == '[' || c == '`') {
            const char close = c == '[' ? ']' : '`';
            const auto end = s.find(close, i + 1);
            if (end == std::string_view::npos)
                syntax(fmt::format("the name beginning '{}' is not closed", s.substr(i, 20)));
            push(Tok::Name, std::string(s.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else if (c == '\'' || c == '"') {
            std::string value;
            std::size_t j = i + 1;
            for (;;) {
                if (j >= s.size())
                    syntax(fmt::format("the text beginning {} is not closed", s.substr(i, 20)));
                if (s[j] == static_cast<char>(c)) {
                    if (j + 1 < s.size() && s[j + 1] == static_cast<char>(c)) {
                        value += static_cast<char>(c);
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += s[j++];
            }
            push(Tok::String, std::move(value));
            i = j + 1;
        } else if (c == '#') {
            const auto end = s.find('#', i + 1);
            if (end == std::string_view::npos)
                syntax("a date literal is not closed with #");
            push(Tok::Date, std::string(s.substr(i + 1, end - i - 1)));
            i = end + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    j = k;
                    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
                        ++j;
                }
            }
            push(Tok::Number, std::string(s.substr(i, j - i)));
            i = j;
        } else if (isWordStart(c)) {
            std::size_t j = i;
            while (j < s.size() && isWordChar(static_cast<unsigned char>(s[j])))
                ++j;
            push(Tok::Word, std::string(s.substr(i, j - i)));
            i = j;
        } else {
            // SQLite reads these as parameters; bound values are ours to place, never the text's.
            if (c == '?' || c == '@' || c == ':' || c == '$')
                syntax(fmt::format("'{}' has no meaning here", static_cast<char>(c)));
            static const char* twoChar[] = {"<>", "<=", ">=", "!=", "==", "||"};
            std::string op(1, static_cast<char>(c));
            for (const char* t : twoChar)
                if (s.substr(i, 2) == t)
                    op = t;
            if (op == ")")
                --depth;
            push(Tok::Op, op);
            if (op == "(")
                ++depth;
            i += op.size();
        }
    }
    return out;
}

bool isWord(const Token& t, std::string_view w) { return t.kind == Tok::Word && text::equalsNoCase(t.text, w); }
bool isOp(const Token& t, std::string_view o) { return t.kind == Tok::Op && t.text == o; }
bool isNameLike(const Token& t) { return t.kind == Tok::Name || t.kind == Tok::Word; }
bool isComparison(const Token& t)
{
    return t.kind == Tok::Op && (t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" ||
                                 t.text == "<=" || t.text == ">=" || t.text == "!=" || t.text == "==");
}

// Desktop LIKE pattern to SQLite: * and ? are the wildcards, [*] [?] [#] stand for themselves;
// SQLite's own % and _ are escaped so that they match literally.
std::string likePattern(std::string_view p, bool& escaped)
{
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '[' && i + 2 < p.size() && p[i + 2] == ']' && (p[i + 1] == '*' || p[i + 1] == '?' || p[i + 1] == '#')) {
            out += p[i + 1];
            i += 2;
        } else if (c == '*') {
            out += '%';
        } else if (c == '?') {
            out += '_';
        } else if (c == '%' || c == '_' || c == '\\') {
            out += '\\';
            out += c;
            escaped = true;
        } else {
            out += c;
        }
    }
    return out;
}

// SQLite reserves words the desktop dialect leaves free for names (Nothing, Do, Action, Plan,
// Rows ...). Such a word used as a name is quoted; the words both dialects use as keywords stay.
bool reservedOnlyBySqlite(const Token& t, const Token* next)
{
    static const char* shared[] = {
        "ADD", "ALL", "ALTER", "AND", "AS", "ASC", "BETWEEN", "BY", "CASE", "CAST", "CHECK", "COLLATE",
        "COLUMN", "CONSTRAINT", "CREATE", "CROSS", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE",
        "END", "ESCAPE", "EXCEPT", "EXISTS", "FOREIGN", "FROM", "FULL", "GROUP", "HAVING", "IN", "INDEX",
        "INNER", "INSERT", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "KEY", "LEFT", "LIKE", "LIMIT",
        "NATURAL", "NOT", "NOTNULL", "NULL", "OFFSET", "ON", "OR", "ORDER", "OUTER", "PRIMARY", "REFERENCES",
        "RIGHT", "SELECT", "SET", "TABLE", "THEN", "UNION", "UNIQUE", "UPDATE", "USING", "VALUES", "VIEW",
        "WHEN", "WHERE", "TRUE", "FALSE"};
    if (t.kind != Tok::Word || (next && isOp(*next, "(")))
        return false;
    if (!sqlite3_keyword_check(t.text.data(), static_cast<int>(t.text.size())))
        return false;
    for (const char* w : shared)
        if (text::equalsNoCase(t.text, w))
            return false;
    return true;
}

std::vector<std::pair<std::size_t, std::size_t>> splitTop(const std::vector<Token>& t, std::size_t b,
                                                          std::size_t e);

class Emitter {
public:
    // truth: a plain field compared with True or False is compared by truth (see truthTest);
    // off where "=" assigns (UPDATE ... SET).
    Emitter(const std::vector<Token>& t, bool inlineLiterals, bool truth = true,
            SqlTarget target = SqlTarget::Sqlite, const NameResolver* resolve = nullptr)
        : t_(t), inline_(inlineLiterals), truth_(truth && !inlineLiterals && target == SqlTarget::Sqlite),
          pg_(target == SqlTarget::PostgreSql), resolve_(pg_ && resolve && *resolve ? resolve : nullptr)
    {
        if (resolve_)
            table_ = statementTable();
    }

    void range(SqlText& out, std::size_t b, std::size_t e)
    {
        for (std::size_t i = b; i < e; ++i) {
            if (pg_ && i + 1 < e && isWord(t_[i], "ORDER") && isWord(t_[i + 1], "BY")) {
                one(out, i);
                one(out, i + 1);
                const std::size_t end = orderListEnd(i + 2, e);
                orderList(out, i + 2, end);
                i = end - 1;
            } else if (pg_ || isCall(i, e)) {
                i = call(out, i, e);
            } else {
                i += truthTest(out, i, e);
            }
        }
    }

    // The items of an ORDER BY list (without the words ORDER BY). On PostgreSQL every item
    // says where empty values go: the desktop engine and SQLite put them first when ascending
    // and last when descending, the server the other way round, and a form must list the
    // same records in the same order on either.
    void orderList(SqlText& out, std::size_t b, std::size_t e)
    {
        if (!pg_) {
            range(out, b, e);
            return;
        }
        bool first = true;
        for (auto [ib, ie] : splitTop(t_, b, e)) {
            if (!first)
                out.sql += ",";
            first = false;
            range(out, ib, ie);
            bool placed = false;
            for (std::size_t k = ib; k < ie; ++k)
                placed = placed || (t_[k].depth == t_[ib].depth && isWord(t_[k], "NULLS"));
            if (!placed && ie > ib)
                out.sql += isWord(t_[ie - 1], "DESC") ? " NULLS LAST" : " NULLS FIRST";
        }
    }

    // The catalog's spelling of a name (PostgreSQL only; as written without a resolver or
    // when the resolver does not know it).
    std::string resolved(const std::string& written, NameRole role, std::string_view table = {}) const
    {
        if (!resolve_)
            return written;
        auto stored = (*resolve_)(NameLookup{written, role, role == NameRole::Field ? table : std::string_view()});
        return stored ? *stored : written;
    }
    const std::string& table() const { return table_; }

private:
    // Where an ORDER BY list that starts at b ends: at the end of its parentheses, or at a
    // clause that may follow it.
    std::size_t orderListEnd(std::size_t b, std::size_t e) const
    {
        if (b >= e)
            return e;
        const int depth = t_[b].depth;
        for (std::size_t i = b; i < e; ++i) {
            if (t_[i].depth < depth)
                return i;
            if (t_[i].depth == depth)
                for (const char* w : {"LIMIT", "OFFSET", "FETCH", "UNION", "EXCEPT", "INTERSECT", "FOR"})
                    if (isWord(t_[i], w))
                        return i;
        }
        return e;
    }

    static bool isBooleanWord(const Token& t)
    {
        return isWord(t, "True") || isWord(t, "False");
    }
    static bool isEquality(const Token& t)
    {
        return t.kind == Tok::Op && (t.text == "=" || t.text == "==" || t.text == "<>" || t.text == "!=");
    }

    // "[B] = True" (either way round, with = or <>): SQLite tools store True as 1, the desktop
    // engine as -1, so a Yes/No field is compared by its truth, not with -1: any non-zero
    // number is True. Emits the test and returns the tokens it used beyond i; otherwise emits
    // token i alone and returns 0.
    std::size_t truthTest(SqlText& out, std::size_t i, std::size_t e)
    {
        if (truth_ && i + 2 < e && isEquality(t_[i + 1])) {
            std::size_t name = 0, word = 0;
            if (plainName(i) && isBooleanWord(t_[i + 2]) && !(i + 3 < t_.size() && isOp(t_[i + 3], "(")))
                name = i, word = i + 2;
            else if (isBooleanWord(t_[i]) && plainName(i + 2) && !(i > 0 && isOp(t_[i - 1], ".")))
                name = i + 2, word = i;
            // Only a comparison standing alone: not a part of arithmetic or of a longer chain.
            const auto alone = [](const Token* t) {
                return !t || t->kind == Tok::Word || isOp(*t, "(") || isOp(*t, ")") || isOp(*t, ",");
            };
            if (word != name && alone(i > 0 ? &t_[i - 1] : nullptr) && alone(i + 3 < e ? &t_[i + 3] : nullptr) &&
                !(i > 0 && isOp(t_[i - 1], ")")) && !(i + 3 < e && isOp(t_[i + 3], "("))) {
                const bool wantTrue = isWord(t_[word], "True") == (t_[i + 1].text == "=" || t_[i + 1].text == "==");
                if (t_[i].space && !out.sql.empty() && out.sql.back() != ' ')
                    out.sql += ' ';
                const Token& n = t_[name];
                if (n.kind == Tok::Name)
                    SqlDialect::checkName(n.text);
                const std::string field = n.kind == Tok::Name || reservedOnlyBySqlite(n, nullptr)
                                              ? SqlDialect::quoteIdentifier(n.text)
                                              : n.text;
                out.sql += "(CAST(" + field + " AS NUMERIC) " + (wantTrue ? "<>" : "=") + " 0)";
                return 2;
            }
        }
        one(out, i);
        return 0;
    }

    // A plain (unqualified) field name directly compared with a #date# literal, either way round.
    bool plainName(std::size_t i) const
    {
        return (t_[i].kind == Tok::Name || t_[i].kind == Tok::Word) && !(i > 0 && isOp(t_[i - 1], ".")) &&
               !(i + 1 < t_.size() && isOp(t_[i + 1], "."));
    }
    bool comparedWithDate(std::size_t i) const
    {
        if (!plainName(i))
            return false;
        return (i + 2 < t_.size() && isComparison(t_[i + 1]) && t_[i + 2].kind == Tok::Date) ||
               (i >= 2 && isComparison(t_[i - 1]) && t_[i - 2].kind == Tok::Date);
    }
    bool comparedWithName(std::size_t i) const
    {
        return (i + 2 < t_.size() && isComparison(t_[i + 1]) && plainName(i + 2)) ||
               (i >= 2 && isComparison(t_[i - 1]) && plainName(i - 2));
    }

    bool isCall(std::size_t i, std::size_t e) const
    {
        const Token& k = t_[i];
        return k.kind == Tok::Word && i + 1 < e && isOp(t_[i + 1], "(") && callable(i) && sqlfn::handles(k.text);
    }

    // A desktop function call written as the server's, or checked and named for the file
    // engine (see SqlFunctions.h); returns the index of its closing parenthesis. Anything else
    // is emitted as one token.
    std::size_t call(SqlText& out, std::size_t i, std::size_t e)
    {
        const Token& k = t_[i];
        if (!isCall(i, e)) {
            one(out, i);
            return i;
        }
        const int inner = t_[i + 1].depth + 1;
        std::size_t close = i + 2;
        while (close < e && !(isOp(t_[close], ")") && t_[close].depth == inner - 1))
            ++close;
        if (close >= e) {
            one(out, i);
            return i;
        }
        std::vector<sqlfn::Argument> args;
        if (close > i + 2) {
            std::size_t b = i + 2;
            for (std::size_t j = i + 2; j <= close; ++j) {
                if (j < close && !(isOp(t_[j], ",") && t_[j].depth == inner))
                    continue;
                sqlfn::Argument a;
                range(a.sql, b, j);
                if (j == b + 1 && t_[b].kind == Tok::String)
                    a.literal = t_[b].text;
                args.push_back(std::move(a));
                b = j + 1;
            }
        }
        auto written = pg_ ? sqlfn::postgres(k.text, args, inline_) : sqlfn::sqlite(k.text, args);
        if (!written) {
            one(out, i);
            return i;
        }
        if (k.space && !out.sql.empty() && out.sql.back() != ' ')
            out.sql += ' ';
        out.append(*written);
        return close;
    }

    // A word followed by "(" is a call unless it is a type: CAST(x AS CHAR(10)), or a column's
    // type in a definition ([Code] CHAR(10)).
    bool callable(std::size_t i) const
    {
        if (i == 0)
            return true;
        const Token& p = t_[i - 1];
        if (isWord(p, "AS") || p.kind == Tok::Name || tableFollows(p))
            return false;
        if (inline_ && p.kind == Tok::Word)
            for (const char* w : {"DEFAULT", "CHECK", "AND", "OR", "NOT", "THEN", "ELSE", "WHEN", "SELECT", "WHERE"})
                if (isWord(p, w))
                    return true;
        return !(inline_ && p.kind == Tok::Word);
    }

    // A word after these is a table even when "(" follows it: CREATE TABLE T (...), INSERT
    // INTO T (...), REFERENCES T (...), CREATE INDEX i ON T (...).
    bool tableFollows(const Token& p) const
    {
        return isWord(p, "TABLE") || isWord(p, "INTO") || isWord(p, "REFERENCES") || (inline_ && isWord(p, "ON"));
    }

    // What a name at i stands for: a table after FROM, JOIN, INTO, UPDATE, TABLE (and after a
    // comma in a FROM list) or before a ".", otherwise a field. Names that are being defined
    // (an alias after AS, the new name after TO) are not looked up.
    std::optional<NameRole> roleOf(std::size_t i) const
    {
        const Token* prev = i > 0 ? &t_[i - 1] : nullptr;
        if (prev && (isWord(*prev, "AS") || isWord(*prev, "TO")))
            return std::nullopt;
        if (i + 1 < t_.size() && isOp(t_[i + 1], "."))
            return NameRole::Table;
        if (prev && (isWord(*prev, "FROM") || isWord(*prev, "JOIN") || isWord(*prev, "INTO") ||
                     isWord(*prev, "UPDATE") || isWord(*prev, "TABLE")))
            return NameRole::Table;
        if (prev && isOp(*prev, ",")) {
            for (std::size_t j = i - 1; j-- > 0;) {
                if (t_[j].depth != t_[i].depth)
                    continue;
                if (isWord(t_[j], "FROM"))
                    return NameRole::Table;
                if (isWord(t_[j], "SELECT") || isWord(t_[j], "WHERE") || isWord(t_[j], "ON") || isWord(t_[j], "SET") ||
                    isWord(t_[j], "BY") || isWord(t_[j], "VALUES"))
                    break;
            }
        }
        return NameRole::Field;
    }

    // The first table the statement names: the context fields are looked up in.
    std::string statementTable() const
    {
        for (std::size_t i = 0; i + 1 < t_.size(); ++i)
            if (t_[i].depth == 0 && isNameLike(t_[i + 1]) &&
                (isWord(t_[i], "FROM") || isWord(t_[i], "UPDATE") || isWord(t_[i], "INTO") || isWord(t_[i], "TABLE")))
                return resolved(t_[i + 1].text, NameRole::Table);
        return {};
    }

    // The table a qualifier stands for: a table, or an alias given to one in the statement
    // (FROM Orders AS o, FROM Orders o).
    std::string qualifierTable(const std::string& q) const
    {
        if (auto stored = (*resolve_)(NameLookup{q, NameRole::Table, {}}))
            return *stored;
        for (std::size_t j = 1; j < t_.size(); ++j) {
            if (!isNameLike(t_[j]) || !text::equalsNoCase(t_[j].text, q) || (j + 1 < t_.size() && isOp(t_[j + 1], ".")))
                continue;
            std::size_t k = j - 1;
            if (isWord(t_[k], "AS") && k > 0)
                --k;
            if (k < j && isNameLike(t_[k]) && roleOf(k) == NameRole::Table)
                return resolved(t_[k].text, NameRole::Table);
        }
        return q;
    }

    // A name written for the server: in double quotes, in the catalog's spelling.
    std::string serverName(std::size_t i) const
    {
        const Token& k = t_[i];
        SqlDialect::checkName(k.text, SqlTarget::PostgreSql);
        const auto role = resolve_ ? roleOf(i) : std::nullopt;
        if (!role)
            return SqlDialect::quoteIdentifier(k.text);
        std::string table = table_;
        if (*role == NameRole::Field && i >= 2 && isOp(t_[i - 1], ".") && isNameLike(t_[i - 2]))
            table = qualifierTable(t_[i - 2].text);
        return SqlDialect::quoteIdentifier(resolved(k.text, *role, table));
    }

    void one(SqlText& out, std::size_t i)
    {
        const Token& k = t_[i];
        if (k.space && !out.sql.empty() && out.sql.back() != ' ')
            out.sql += ' ';
        const Token* prev = i > 0 ? &t_[i - 1] : nullptr;
        const Token* next = i + 1 < t_.size() ? &t_[i + 1] : nullptr;
        if (pg_) {
            onePostgres(out, i, prev, next);
            return;
        }
        switch (k.kind) {
        case Tok::Word:
            if ((text::equalsNoCase(k.text, "True") || text::equalsNoCase(k.text, "False"))
                && !(next && isOp(*next, "(")) && !(prev && isOp(*prev, ".")))
                out.sql += text::equalsNoCase(k.text, "True") ? "-1" : "0";
            else if (comparedWithDate(i))
                out.sql += "julianday(" + k.text + ")";
            else if (!inline_ && reservedOnlyBySqlite(k, next))
                out.sql += SqlDialect::quoteIdentifier(k.text);
            else
                out.sql += k.text;
            break;
        case Tok::Name:
            SqlDialect::checkName(k.text);
            if (comparedWithDate(i))
                out.sql += "julianday(" + SqlDialect::quoteIdentifier(k.text) + ")";
            else
                out.sql += SqlDialect::quoteIdentifier(k.text);
            break;
        case Tok::String: {
            std::string v = k.text;
            bool escaped = false;
            if (prev && isWord(*prev, "LIKE"))
                v = likePattern(v, escaped);
            literal(out, v);
            if (escaped)
                out.sql += " ESCAPE '\\'";
            break;
        }
        case Tok::Date: {
            const auto d = Date::parse(text::trim(k.text));
            if (!d)
                syntax(fmt::format("#{}# is not a date", k.text));
            // Dates are stored as ISO text, with or without a time of midnight depending on the
            // tool that wrote them; compared as day numbers, both forms of a date are equal.
            if (comparedWithName(i)) {
                out.sql += "julianday(";
                literal(out, FieldType::isoText(*d));
                out.sql += ")";
            } else {
                literal(out, FieldType::isoText(*d));
            }
            break;
        }
        case Tok::Number:
            // A number with a fraction or an exponent is bound as the double it reads as, so a
            // value written with its shortest exact digits compares equal to the stored one
            // whatever SQLite's own reading of the text would round to.
            if (!inline_ && k.text.find_first_of(".eE") != std::string::npos) {
                if (const auto v = numtext::parse(k.text)) {
                    out.sql += '?';
                    out.params.emplace_back(*v);
                    break;
                }
            }
            out.sql += k.text;
            break;
        case Tok::Op:
            if (k.text == "&")
                out.sql += "||";
            else if (k.text == "+" && ((prev && prev->kind == Tok::String) || (next && next->kind == Tok::String)))
                out.sql += "||";
            else
                out.sql += k.text;
            break;
        }
    }

    void literal(SqlText& out, const std::string& v)
    {
        if (inline_) {
            out.sql += SqlDialect::quoteLiteral(v);
        } else {
            out.sql += '?';
            out.params.emplace_back(v);
        }
    }

    // PostgreSQL: names keep their case only in double quotes, so every name is quoted; a
    // word is a name unless it is a keyword, a function (a "(" follows) or a type after AS
    // (CAST). Dates are cast from bound ISO texts; numbers stay as written (the server reads
    // them as exact decimals); True and False are its own TRUE and FALSE.
    void onePostgres(SqlText& out, std::size_t i, const Token* prev, const Token* next)
    {
        const Token& k = t_[i];
        switch (k.kind) {
        case Tok::Word: {
            const bool call = next && isOp(*next, "(") && !(prev && tableFollows(*prev));
            const bool qualified = (prev && isOp(*prev, ".")) || (next && isOp(*next, "."));
            if ((isWord(k, "True") || isWord(k, "False")) && !call && !qualified) {
                out.sql += isWord(k, "True") ? "TRUE" : "FALSE";
            } else if (inline_ && !qualified && postgresTypeFor(k.text)) {
                out.sql += postgresTypeFor(k.text);
            } else if (inline_ && !qualified && isWord(k, "DOUBLE") && !(next && isWord(*next, "PRECISION"))) {
                out.sql += "DOUBLE PRECISION"; // the server has no type named DOUBLE alone
            } else if (prev && isWord(*prev, "AS") && next && (isOp(*next, ")") || isOp(*next, "("))) {
                out.sql += k.text; // CAST(x AS INTEGER)
            } else if (call || (!qualified && !(prev && isWord(*prev, "AS")) && isPostgresKeyword(k.text, inline_))) {
                out.sql += k.text; // after AS (not in a CAST) comes a name, even one like Full
            } else {
                out.sql += serverName(i);
            }
            break;
        }
        case Tok::Name:
            out.sql += serverName(i);
            break;
        case Tok::String: {
            std::string v = k.text;
            bool escaped = false;
            if (prev && isWord(*prev, "LIKE"))
                v = likePattern(v, escaped);
            literal(out, v);
            if (escaped)
                out.sql += " ESCAPE '\\'";
            break;
        }
        case Tok::Date: {
            const auto d = Date::parse(text::trim(k.text));
            if (!d)
                syntax(fmt::format("#{}# is not a date", k.text));
            if (inline_) {
                out.sql += "TIMESTAMP " + SqlDialect::quoteLiteral(d->toIsoDateTime());
            } else {
                out.sql += "CAST(? AS TIMESTAMP)";
                out.params.emplace_back(d->toIsoDateTime());
            }
            break;
        }
        case Tok::Number:
            out.sql += k.text;
            break;
        case Tok::Op:
            if (k.text == "&")
                out.sql += "||";
            else if (k.text == "+" && ((prev && prev->kind == Tok::String) || (next && next->kind == Tok::String)))
                out.sql += "||";
            else if (k.text == "==")
                out.sql += "=";
            else
                out.sql += k.text;
            break;
        }
    }

    static bool isPostgresKeyword(std::string_view w, bool definition)
    {
        static const char* words[] = {
            "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BETWEEN", "BY", "CASE", "CAST", "CHECK", "COLLATE",
            "COLUMN", "CONSTRAINT", "CREATE", "CROSS", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
            "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "END", "ESCAPE", "EXCEPT", "EXISTS",
            "FIRST", "FOREIGN", "FROM", "FULL", "GROUP", "HAVING", "ILIKE", "IN", "INDEX", "INNER", "INSERT",
            "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "KEY", "LAST", "LEFT", "LIKE", "LIMIT", "NATURAL", "NOT",
            "NOTNULL", "NULL", "NULLS", "OFFSET", "ON", "OR", "ORDER", "OUTER", "PRIMARY", "REFERENCES", "RIGHT",
            "SELECT", "SET", "SOME", "TABLE", "THEN", "UNION", "UNIQUE", "UPDATE", "USING", "VALUES", "VIEW",
            "WHEN", "WHERE"};
        // Definitions add their own words and the type names they declare columns with.
        static const char* definitionWords[] = {
            "BIGINT", "BIGSERIAL", "BOOLEAN", "BYTEA", "CASCADE", "CHAR", "CHARACTER", "DATE", "DECIMAL",
            "DOUBLE", "EXISTS", "FLOAT", "IF", "INT", "INTEGER", "NO", "ACTION", "NUMERIC", "PRECISION", "REAL",
            "RENAME", "RESTRICT", "SERIAL", "SMALLINT", "TEXT", "TIME", "TIMESTAMP", "TO", "TYPE", "VARCHAR",
            "VARYING"};
        for (const char* k : words)
            if (text::equalsNoCase(w, k))
                return true;
        if (definition)
            for (const char* k : definitionWords)
                if (text::equalsNoCase(w, k))
                    return true;
        return false;
    }

    // The desktop type names a definition may use that PostgreSQL spells otherwise.
    static const char* postgresTypeFor(std::string_view w)
    {
        static const std::pair<const char*, const char*> map[] = {
            {"DATETIME", "TIMESTAMP"}, {"SINGLE", "REAL"}, {"TINYINT", "SMALLINT"}, {"BYTE", "SMALLINT"},
            {"SHORT", "SMALLINT"}, {"LONG", "INTEGER"}, {"BLOB", "BYTEA"}, {"LONGBINARY", "BYTEA"},
            {"MEMO", "TEXT"}, {"LONGTEXT", "TEXT"}, {"CURRENCY", "NUMERIC(19,4)"}, {"YESNO", "BOOLEAN"},
            {"BIT", "BOOLEAN"}, {"COUNTER", "SERIAL"}, {"AUTOINCREMENT", "SERIAL"}};
        for (const auto& [from, to] : map)
            if (text::equalsNoCase(w, from))
                return to;
        return nullptr;
    }

    const std::vector<Token>& t_;
    bool inline_;
    bool truth_;
    bool pg_;
    const NameResolver* resolve_;
    std::string table_;
};

// Index of the first top-level word w in [b, e), or e.
std::size_t findTop(const std::vector<Token>& t, std::string_view w, std::size_t b, std::size_t e)
{
    for (std::size_t i = b; i < e; ++i)
        if (t[i].depth == 0 && isWord(t[i], w))
            return i;
    return e;
}

std::size_t clauseEnd(const std::vector<Token>& t, std::size_t b)
{
    static const char* stops[] = {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT", "LIMIT"};
    for (std::size_t i = b; i < t.size(); ++i)
        if (t[i].depth == 0)
            for (const char* s : stops)
                if (isWord(t[i], s))
                    return i;
    return t.size();
}

void checkEmptyNames(const std::vector<Token>& t)
{
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i].kind == Tok::Name && t[i].text.empty()) {
            if (i > 0 && isWord(t[i - 1], "FROM"))
                raise(err::RecordSourceNotDefined, "The record source is not defined: the statement reads from an empty name.");
            raise(err::InvalidName, "'' is not a valid name.");
        }
}

// Name a select-list item carries into an INSERT's target: its alias, or its field name.
std::optional<std::string> itemName(const std::vector<Token>& t, std::size_t b, std::size_t e)
{
    if (e == b)
        return std::nullopt;
    if (e - b >= 2 && isWord(t[e - 2], "AS") && isNameLike(t[e - 1]))
        return t[e - 1].text;
    if (e - b == 1 && isNameLike(t[b]))
        return t[b].text;
    if (e - b == 3 && isNameLike(t[b]) && isOp(t[b + 1], ".") && isNameLike(t[b + 2]))
        return t[b + 2].text;
    return std::nullopt;
}

std::vector<std::pair<std::size_t, std::size_t>> splitTop(const std::vector<Token>& t, std::size_t b,
                                                          std::size_t e)
{
    std::vector<std::pair<std::size_t, std::size_t>> items;
    std::size_t start = b;
    const int base = b < t.size() ? t[b].depth : 0;
    for (std::size_t i = b; i < e; ++i)
        if (isOp(t[i], ",") && t[i].depth == base) {
            items.emplace_back(start, i);
            start = i + 1;
        }
    items.emplace_back(start, e);
    return items;
}

void analyseSelect(const std::vector<Token>& t, Translation& tr, std::size_t from, SqlTarget target,
                   const NameResolver& resolve)
{
    SelectShape& sh = tr.shape;
    const std::size_t n = t.size();
    for (const char* w : {"DISTINCT", "GROUP", "HAVING", "UNION", "EXCEPT", "INTERSECT", "LIMIT", "JOIN"})
        if (findTop(t, w, 0, n) != n)
            return;
    const std::size_t fromEnd = clauseEnd(t, from + 1);
    if (fromEnd != from + 2 || !isNameLike(t[from + 1]))
        return; // several tables, an alias or a subquery
    Emitter fe(t, false, true, target, &resolve);
    // The table and its columns in the catalog's spelling: the keyset writes them again.
    const auto column = [&](const std::string& c) { return fe.resolved(c, NameRole::Field, fe.table()); };
    sh.table = fe.resolved(t[from + 1].text, NameRole::Table);
    std::size_t b = 1;
    if (b < from && isWord(t[b], "ALL"))
        ++b;
    bool plain = true, mappable = true, star = false;
    for (auto [ib, ie] : splitTop(t, b, from)) {
        // item AS name: a renamed column, or a computed field (read-only). An aggregate makes
        // the rows the list's own, not the table's.
        if (ie - ib >= 3 && isWord(t[ie - 2], "AS") && isNameLike(t[ie - 1])) {
            plain = false;
            SelectField f{t[ie - 1].text, {}, {}};
            const std::size_t xe = ie - 2;
            if (xe - ib == 1 && isNameLike(t[ib])) {
                f.column = column(t[ib].text);
            } else if (xe - ib == 3 && isNameLike(t[ib]) && isOp(t[ib + 1], ".") && isNameLike(t[ib + 2])
                       && text::equalsNoCase(t[ib].text, sh.table)) {
                f.column = column(t[ib + 2].text);
            } else {
                for (std::size_t k = ib; k + 1 < xe; ++k)
                    if (isNameLike(t[k]) && isOp(t[k + 1], "("))
                        for (const char* agg : {"COUNT", "SUM", "AVG", "MIN", "MAX", "FIRST", "LAST", "STDEV",
                                                "STDEVP", "VAR", "VARP", "TOTAL", "GROUP_CONCAT"})
                            if (text::equalsNoCase(t[k].text, agg))
                                mappable = false;
                for (std::size_t k = ib; k < xe; ++k)
                    if (isWord(t[k], "SELECT"))
                        mappable = false;
                SqlText x;
                fe.range(x, ib, xe);
                if (!x.params.empty() || x.sql.empty())
                    mappable = false;
                f.sql = x.sql;
            }
            sh.fields.push_back(std::move(f));
            continue;
        }
        if (ie - ib == 1 && isNameLike(t[ib]))
            sh.fields.push_back(SelectField{column(t[ib].text), column(t[ib].text), {}});
        else if (ie - ib == 3 && isNameLike(t[ib]) && isOp(t[ib + 1], ".") && isNameLike(t[ib + 2])
                 && text::equalsNoCase(t[ib].text, sh.table))
            sh.fields.push_back(SelectField{column(t[ib + 2].text), column(t[ib + 2].text), {}});
        else if (!(ie - ib == 1 && isOp(t[ib], "*")))
            mappable = false; // * among renamed fields, or an expression without a name
        if (ie - ib == 1 && isOp(t[ib], "*")) {
            star = true;
            continue;
        }
        if (ie - ib == 3 && isNameLike(t[ib]) && isOp(t[ib + 1], ".") && text::equalsNoCase(t[ib].text, sh.table)) {
            if (isOp(t[ib + 2], "*")) {
                star = true;
                continue;
            }
            if (isNameLike(t[ib + 2])) {
                sh.columns.push_back(column(t[ib + 2].text));
                continue;
            }
        }
        if (ie - ib == 1 && isNameLike(t[ib])) {
            sh.columns.push_back(column(t[ib].text));
            continue;
        }
        plain = false; // an expression: not a plain field
    }
    // columns and fields list the named items only: a * beside them would lose every column
    // it stands for, so such a list is read as a copy with all its fields.
    if (star && (!plain || !sh.columns.empty()))
        return;
    if (!plain) {
        sh.columns.clear();
        if (!mappable)
            return;
    } else {
        sh.fields.clear();
    }
    const std::size_t order = findTop(t, "ORDER", fromEnd, n);
    Emitter& em = fe;
    if (fromEnd < n && isWord(t[fromEnd], "WHERE"))
        em.range(sh.where, fromEnd + 1, order);
    else if (fromEnd != order)
        return;
    if (order < n) {
        if (order + 1 >= n || !isWord(t[order + 1], "BY"))
            return;
        em.orderList(sh.orderBy, order + 2, n);
    }
    sh.simple = plain;
    sh.mapped = !plain;
}

Translation translateSelectInto(const std::vector<Token>& t, std::size_t into, std::size_t from, SqlTarget target,
                                const NameResolver& resolve)
{
    Translation tr;
    tr.kind = StatementKind::SelectInto;
    SelectIntoParts& p = tr.into;
    const std::size_t n = t.size();
    if (into + 1 >= from || !isNameLike(t[into + 1]) || from + 1 >= n)
        syntax("SELECT ... INTO needs a target table and a source");
    p.target = t[into + 1].text;
    SqlDialect::checkName(p.target, target);
    Emitter em(t, false, true, target, &resolve);
    em.range(p.list, 1, into);
    if (p.list.sql.empty())
        syntax("the select list is empty");
    std::size_t rest = from + 2;
    p.source = em.resolved(t[from + 1].text, NameRole::Table);
    p.plainSource = isNameLike(t[from + 1]);
    if (rest < n && isWord(t[rest], "IN")) {
        if (rest + 1 >= n || t[rest + 1].kind != Tok::String)
            syntax("IN must name a database file in quotes");
        p.hasIn = true;
        p.file = t[rest + 1].text;
        rest += 2;
        if (rest < n && t[rest].kind == Tok::String) {
            p.connect = t[rest].text;
            ++rest;
        }
    }
    p.plainSource = p.plainSource && (rest == n || clauseEnd(t, rest) == rest);
    if (p.hasIn && !p.plainSource)
        syntax("a copy from another database reads one table");
    em.range(p.rest, rest, n);
    // The same statement without INTO, for a copy inside one database.
    p.select.append("SELECT ");
    p.select.append(p.list);
    p.select.append(" FROM ");
    em.range(p.select, from + 1, n);
    return tr;
}

} // namespace

std::string SqlDialect::quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string SqlDialect::quoteLiteral(std::string_view v)
{
    std::string out = "'";
    for (char c : v) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

bool SqlDialect::isValidName(std::string_view name)
{
    if (name.empty() || name.front() == ' ' || text::length(name) > 64)
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '.' || c == '!' || c == '`' || c == '[' || c == ']')
            return false;
    return true;
}

void SqlDialect::checkName(std::string_view name, SqlTarget target)
{
    // PostgreSQL cuts a longer name to 63 bytes without an error, so two names could meet.
    if (target == SqlTarget::PostgreSql && isValidName(name) && name.size() > 63)
        raise(err::InvalidName, fmt::format("'{}' is not a valid name on the database server: it is longer than "
                                            "63 bytes in UTF-8.",
                                            name));
    if (!isValidName(name))
        raise(err::InvalidName, fmt::format("'{}' is not a valid name: a name has 1 to 64 characters, does not "
                                "begin with a blank and holds no . ! ` [ ] or control characters.",
                                name));
}

namespace {

[[noreturn]] void notOneExpression(std::string_view text, std::string_view why)
{
    raise(err::CriterionSyntaxError, fmt::format("Syntax error in the expression '{}': {}.", text.substr(0, 200), why));
}

void checkBalanced(std::string_view text, const std::vector<Token>& t)
{
    int depth = 0;
    for (const Token& k : t) {
        if (isOp(k, "("))
            ++depth;
        else if (isOp(k, ")") && --depth < 0)
            notOneExpression(text, "a parenthesis closes one it did not open");
        else if (isOp(k, ";"))
            notOneExpression(text, "a ; would end the statement");
    }
    if (depth != 0)
        notOneExpression(text, "a parenthesis is not closed");
}

} // namespace

void SqlDialect::checkExpression(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        notOneExpression(text.substr(0, text.find('\0')), "the text holds a NUL character");
    std::vector<Token> t;
    try {
        t = tokenize(text);
    } catch (const Error& e) {
        raise(err::CriterionSyntaxError, e.description());
    }
    checkBalanced(text, t);
}

void SqlDialect::checkOrder(std::string_view text)
{
    checkExpression(text);
    // Outside parentheses an ORDER BY list holds expressions, ASC, DESC, COLLATE and NULLS
    // FIRST/LAST only; these words would end it and begin another clause.
    static const char* const clauses[] = {"LIMIT",  "OFFSET", "FETCH", "FOR",  "UNION",  "EXCEPT",
                                          "INTERSECT", "WHERE", "GROUP", "HAVING", "WINDOW", "FROM",
                                          "SELECT", "INTO",   "ORDER", "RETURNING"};
    for (const Token& k : tokenize(text))
        if (k.depth == 0)
            for (const char* w : clauses)
                if (isWord(k, w))
                    notOneExpression(text, fmt::format("{} would change the statement; an order lists fields only",
                                                       text::upper(k.text)));
}

SqlText SqlDialect::expression(std::string_view text, SqlTarget target, const NameResolver& resolve)
{
    checkExpression(text);
    const auto t = tokenize(text);
    checkEmptyNames(t);
    SqlText out;
    Emitter(t, false, true, target, &resolve).range(out, 0, t.size());
    return out;
}

Translation SqlDialect::translate(std::string_view statement, SqlTarget target, const NameResolver& resolve)
{
    auto t = tokenize(statement);
    while (!t.empty() && isOp(t.back(), ";"))
        t.pop_back();
    if (t.empty())
        raise(err::SyntaxError, "The statement is empty.");
    checkEmptyNames(t);
    const std::size_t n = t.size();
    Translation tr;
    const Token& first = t[0];
    if (isWord(first, "SELECT")) {
        const std::size_t from = findTop(t, "FROM", 0, n);
        const std::size_t into = findTop(t, "INTO", 0, from);
        if (into < from && from < n)
            return translateSelectInto(t, into, from, target, resolve);
        tr.kind = StatementKind::Select;
        Emitter em(t, false, true, target, &resolve);
        em.range(tr.text, 0, from);
        if (from < n) {
            tr.fromBegin = static_cast<int>(tr.text.sql.size());
            const std::size_t end = clauseEnd(t, from + 1);
            em.range(tr.text, from, end);
            tr.fromEnd = static_cast<int>(tr.text.sql.size());
            em.range(tr.text, end, n);
            analyseSelect(t, tr, from, target, resolve);
        }
        return tr;
    }
    if (isWord(first, "DELETE")) {
        tr.kind = StatementKind::Delete;
        const std::size_t from = findTop(t, "FROM", 0, n);
        tr.text.sql = "DELETE";
        // DELETE * FROM and DELETE [t].* FROM: SQLite takes no list there.
        Emitter(t, false, true, target, &resolve).range(tr.text, from, n);
        return tr;
    }
    if (isWord(first, "INSERT")) {
        tr.kind = StatementKind::Insert;
        Emitter em(t, false, true, target, &resolve);
        if (n > 3 && isWord(t[1], "INTO") && isNameLike(t[2]) && isWord(t[3], "SELECT")) {
            // Map the select list onto the target's fields by name, not by position.
            const std::size_t from = findTop(t, "FROM", 4, n);
            std::vector<std::string> names;
            for (auto [b, e] : splitTop(t, 4, from)) {
                auto name = itemName(t, b, e);
                if (!name) {
                    names.clear();
                    break;
                }
                names.push_back(*name);
            }
            em.range(tr.text, 0, 3);
            if (!names.empty()) {
                tr.text.sql += " (";
                for (std::size_t i = 0; i < names.size(); ++i)
                    tr.text.sql += (i ? "," : "") + quoteIdentifier(em.resolved(names[i], NameRole::Field, em.table()));
                tr.text.sql += ")";
            }
            em.range(tr.text, 3, n);
            return tr;
        }
        em.range(tr.text, 0, n);
        return tr;
    }
    const bool definition = isWord(first, "CREATE") || isWord(first, "ALTER") || isWord(first, "DROP");
    tr.kind = definition ? StatementKind::Definition
              : isWord(first, "UPDATE") ? StatementKind::Update
                                        : StatementKind::Other;
    Emitter(t, definition, tr.kind != StatementKind::Update, target, &resolve).range(tr.text, 0, n);
    return tr;
}

} // namespace qvkm
