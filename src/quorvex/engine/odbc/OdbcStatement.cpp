/*
 * Wraps one ODBC statement handle for a Connection. Values are converted into Param buffers, bound
 * and executed, or a catalog call (primary keys, tables, columns) opens a result instead.
 * describe() then records each result column with its desktop type code, and fetch() and value()
 * read rows, converting each field by its ODBC type. Text crosses the driver boundary as UTF-16
 * through toUtf16 and toUtf8. Before work starts on the handle, the code checks that the handle
 * still belongs to the connection's current session, and open_ tracks whether a cursor must be
 * closed before the handle is reused.
 */
#include "quorvex/engine/odbc/OdbcStatement.h"

#include "quorvex/engine/FieldType.h"
#include "quorvex/engine/odbc/OdbcConnection.h"
#include "quorvex/base/Error.h"
#include "quorvex/base/Text.h"

#include <fmt/format.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <iterator>
#include <optional>

// The casts between SQLWCHAR buffers and char16_t strings below rely on the two having the same
// size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's SQLWCHAR is expected to be UTF-16");

namespace qvkm::odbc {

// Decodes UTF-8 one sequence at a time and emits UTF-16 units; for example C3 A9 gives lead bits
// 0x03 and continuation bits 0x29, so cp = (0x03 << 6) | 0x29 = 0xE9, one unit.
std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Starts as the replacement character; n is the sequence length the lead byte announces.
        char32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6) {
            n = 2, cp = c & 0x1F;
        } else if ((c >> 4) == 0xE) {
            n = 3, cp = c & 0x0F;
        } else if ((c >> 3) == 0x1E) {
            n = 4, cp = c & 0x07;
        } else {
            // A stray continuation byte (10xxxxxx) or a lead byte above 0xF7 announces no valid
            // length.
            n = 0;
        }
        // A sequence cut off by the end of the input is rejected here.
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Surrogate code points and values past U+10FFFF are not characters; on any failure only
        // the lead byte is consumed (n = 1), so the bytes after it are decoded afresh.
        if (!ok || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = 0xFFFD;
            n = 1;
        }
        // Splits a supplementary code point into a surrogate pair: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return out;
}

// Encodes UTF-16 as UTF-8; the reserve is only a lower bound, since each unit yields at least one
// byte.
std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one combines into one code point, e.g. D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the second unit is skipped.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        // Byte count by range: below 0x80 one byte, below 0x800 two, below 0x10000 three,
        // otherwise four.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Maps an ODBC column description to a desktop type code, checking the server's type name before
// the SQL type.
int typeCodeFor(short sqlType, const std::string& typeName, std::uint64_t size, short digits)
{
    // A server type named "bool" is Boolean whatever SQL type the driver reports for it.
    if (text::equalsNoCase(typeName, "bool"))
        return dbBoolean;
    switch (sqlType) {
    case SQL_BIT:
        return dbBoolean;
    case SQL_TINYINT:
        return dbByte;
    case SQL_SMALLINT:
        return dbInteger;
    case SQL_INTEGER:
    case SQL_BIGINT:
        return dbLong;
    case SQL_REAL:
        return dbSingle;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return dbDouble;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // Only scales 1 to 4 within 19 digits fit the Currency's four fixed places: NUMERIC(19,4)
        // gives dbCurrency, while NUMERIC(10,0) or NUMERIC(20,2) give dbDouble.
        return digits >= 1 && digits <= 4 && size <= 19 ? dbCurrency : dbDouble;
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
        return dbDate;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        // A size of 0 or above 255 makes a memo: VARCHAR(255) is dbText, VARCHAR(256) dbMemo.
        return size > 0 && size <= 255 ? dbText : dbMemo;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return dbLongBinary;
    // Long text types and any type not listed, SQL_LONGVARCHAR among them, become memo.
    default:
        return dbMemo;
    }
}

// One bound parameter and the buffer the driver reads it from at execute time.
struct Statement::Param {
    // The C type of the buffer and the SQL type declared to the server; these defaults are what
    // the null parameter uses.
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLSMALLINT sqlType = SQL_VARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    // Byte length of bytes for byte-held values, SQL_NULL_DATA for null, and 0 for the fixed
    // types, whose length the driver takes from the C type.
    SQLLEN indicator = 0;
    std::string bytes; // texts (UTF-16 bytes), binary data, numbers as text
    // Holds the value of the fixed-size C types; which member is live follows cType.
    union {
        std::int64_t i;
        double d;
        unsigned char bit;
        SQL_TIMESTAMP_STRUCT ts;
    } fixed{};

    // A null parameter keeps the default VARCHAR type with a positive column size of 1.
    static Param null()
    {
        Param p;
        p.indicator = SQL_NULL_DATA;
        p.columnSize = 1;
        return p;
    }
    // The text is bound as UTF-16 bytes; columnSize counts UTF-16 units, not bytes, and is at
    // least 1 so an empty text still declares a positive size.
    static Param text(std::string_view utf8)
    {
        Param p;
        const std::u16string w = toUtf16(utf8);
        p.bytes.assign(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(char16_t));
        p.cType = SQL_C_WCHAR;
        // More than 4000 units is declared as a long text type rather than WVARCHAR.
        p.sqlType = w.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        p.columnSize = std::max<SQLULEN>(w.size(), 1);
        // The indicator is in bytes: "abc" is 3 units and an indicator of 6.
        p.indicator = static_cast<SQLLEN>(p.bytes.size());
        return p;
    }
    // Binary data is always declared as a long binary, with its byte count as both size (at least
    // 1) and indicator.
    static Param binary(std::string_view data)
    {
        Param p;
        p.bytes.assign(data);
        p.cType = SQL_C_BINARY;
        p.sqlType = SQL_LONGVARBINARY;
        p.columnSize = std::max<SQLULEN>(data.size(), 1);
        p.indicator = static_cast<SQLLEN>(data.size());
        return p;
    }
    static Param integer(std::int64_t v)
    {
        Param p;
        p.cType = SQL_C_SBIGINT;
        p.sqlType = SQL_BIGINT;
        // 19 digits is the width of the largest int64 value, 9223372036854775807.
        p.columnSize = 19;
        p.fixed.i = v;
        return p;
    }
    static Param real(double v)
    {
        Param p;
        p.cType = SQL_C_DOUBLE;
        p.sqlType = SQL_DOUBLE;
        // 15 is the count of decimal digits a double holds reliably.
        p.columnSize = 15;
        p.fixed.d = v;
        return p;
    }
    // Dispatches on the alternative the SqlValue holds; any alternative other than these four
    // becomes a null parameter.
    static Param from(const SqlValue& v)
    {
        if (std::holds_alternative<std::int64_t>(v))
            return integer(std::get<std::int64_t>(v));
        if (std::holds_alternative<double>(v))
            return real(std::get<double>(v));
        if (std::holds_alternative<std::string>(v))
            return text(std::get<std::string>(v));
        if (std::holds_alternative<Blob>(v))
            return binary(std::get<Blob>(v).bytes);
        return null();
    }
    static Param from(const Variant& v)
    {
        switch (v.type()) {
        case VarType::Empty:
        case VarType::Null:
            return null();
        case VarType::Boolean: {
            Param p;
            p.cType = SQL_C_BIT;
            p.sqlType = SQL_BIT;
            p.columnSize = 1;
            // Booleans travel as a single bit, 1 or 0.
            p.fixed.bit = v.toBool() ? 1 : 0;
            return p;
        }
        case VarType::Byte:
        case VarType::Integer:
        case VarType::Long:
        case VarType::LongLong:
            // Every integer width widens to a BIGINT parameter.
            return integer(v.toInt64());
        case VarType::Single:
        case VarType::Double:
            return real(v.toDouble());
        case VarType::Currency: {
            // Exact: the decimal text with its four places, as a NUMERIC(19,4).
            Param p;
            // The text goes into bytes like other texts, so bindParams points the driver at that
            // buffer for SQL_C_CHAR.
            p.bytes = numtext::formatCurrency(v.toCurrency());
            p.cType = SQL_C_CHAR;
            p.sqlType = SQL_NUMERIC;
            p.columnSize = 19;
            p.digits = 4;
            p.indicator = static_cast<SQLLEN>(p.bytes.size());
            return p;
        }
        case VarType::Date: {
            const DateParts d = v.toDate().parts();
            Param p;
            p.cType = SQL_C_TYPE_TIMESTAMP;
            p.sqlType = SQL_TYPE_TIMESTAMP;
            // Column size 23 is the length of "yyyy-mm-dd hh:mm:ss.fff", with 3 fraction digits.
            p.columnSize = 23;
            p.digits = 3;
            // ODBC's fraction counts nanoseconds, so 250 milliseconds becomes 250000000.
            p.fixed.ts = SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(d.year), static_cast<SQLUSMALLINT>(d.month),
                                              static_cast<SQLUSMALLINT>(d.day), static_cast<SQLUSMALLINT>(d.hour),
                                              static_cast<SQLUSMALLINT>(d.minute), static_cast<SQLUSMALLINT>(d.second),
                                              static_cast<SQLUINTEGER>(d.millisecond) * 1000000u};
            return p;
        }
        case VarType::String:
            return text(v.toString());
        // Objects have no parameter form and leave the switch to raise TypeMismatch.
        case VarType::Object:
            break;
        }
        raise(err::TypeMismatch, "An object cannot be a value of a statement.");
    }
};

// owner_ keeps the connection alive as long as the statement; conn_ is initialised from it and
// relies on owner_ being declared first.
Statement::Statement(std::shared_ptr<Connection> c) : owner_(std::move(c)), conn_(*owner_)
{
    conn_.checkUsable(); // connects again after a loss
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conn_.handle(), &h)))
        conn_.fail(SQL_HANDLE_DBC, conn_.handle(), "making a statement");
    stmt_ = h;
    // session_ records the session the handle was made in, so later calls can tell whether the
    // handle is still live.
    session_ = conn_.session();
}

Statement::~Statement()
{
    // A handle of an ended session was freed with its connection handle.
    if (stmt_ && session_ == conn_.session())
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

// A closed connection is reported before a lost or replaced one.
void Statement::usable() const
{
    if (!conn_.isOpen())
        raise(err::ObjectClosed, "The connection to the database server was closed.");
    if (conn_.lost() || session_ != conn_.session())
        conn_.raiseLost();
}

// Gathers the statement diagnostics, closes an open cursor on a live handle so the statement can
// be reused, and hands the diagnostics with the context to the connection's fail.
void Statement::fail(std::string_view context)
{
    // The diagnostics first: closing the cursor clears them.
    const auto d = diagnostics(SQL_HANDLE_STMT, stmt_);
    // Same condition as closeCursor: the handle of a lost or replaced session is not touched.
    if (open_ && !conn_.lost() && session_ == conn_.session())
        SQLFreeStmt(stmt_, SQL_CLOSE);
    open_ = false;
    conn_.fail(d, context);
}

// Any open cursor is closed first, since ODBC rejects preparing while a cursor is open; sql_ is
// stored and old column descriptions are dropped before the driver is called.
void Statement::prepare(const std::string& sql)
{
    usable();
    closeCursor();
    sql_ = sql;
    columns_.clear();
    std::u16string w = toUtf16(sql);
    // The length is given in UTF-16 units, so the SQL needs no terminator.
    if (!SQL_SUCCEEDED(SQLPrepareW(stmt_, reinterpret_cast<SQLWCHAR*>(w.data()), static_cast<SQLINTEGER>(w.size()))))
        fail("preparing a statement");
    // Only a successful prepare enables execute().
    prepared_ = true;
}

// SQL_RESET_PARAMS drops the previous bindings so a shorter list leaves none behind. The driver
// keeps the addresses of each Param's buffer and indicator until execute, so params must not grow,
// move or be destroyed before SQLExecute returns.
void Statement::bindParams(std::vector<Param>& params)
{
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    for (std::size_t i = 0; i < params.size(); ++i) {
        Param& p = params[i];
        // Texts, binary data and currency text live in bytes; every other value lives in the fixed
        // union.
        const bool inBytes = p.cType == SQL_C_WCHAR || p.cType == SQL_C_BINARY || p.cType == SQL_C_CHAR;
        void* data = inBytes ? static_cast<void*>(p.bytes.data()) : static_cast<void*>(&p.fixed);
        // The buffer length is 0 for fixed values.
        const SQLLEN bufLen = static_cast<SQLLEN>(p.bytes.size());
        // Parameter numbers are 1-based.
        if (!SQL_SUCCEEDED(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, p.cType,
                                            p.sqlType, p.columnSize, p.digits, data, bufLen, &p.indicator)))
            fail(fmt::format("binding value {} of a statement", i + 1));
    }
}

// Every value is converted before prepared_ is checked, so an Object raises TypeMismatch even on
// an unprepared statement.
void Statement::execute(const std::vector<Variant>& values, const std::vector<bool>& binary)
{
    std::vector<Param> params;
    params.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Variant& v = values[i];
        // A binary flag applies only where it exists and the value is not null or empty: with
        // values {"abc", 5} and binary {true}, "abc" is bound as three bytes and 5 as a BIGINT.
        const bool bytes = i < binary.size() && binary[i] && !v.isNull() && !v.isEmpty();
        params.push_back(bytes ? Param::binary(v.toString()) : Param::from(v));
    }
    if (!prepared_)
        raise(err::InvalidOperation, "The statement was not prepared.");
    usable();
    closeCursor();
    // Binding comes after every Param is built, so the vector no longer reallocates under the
    // addresses the driver holds.
    bindParams(params);
    run(SQLExecute(stmt_));
}

// Same sequence for the dialect's SqlValues, which need no flags since a Blob alternative already
// marks bytes.
void Statement::execute(const std::vector<SqlValue>& values)
{
    std::vector<Param> params;
    params.reserve(values.size());
    for (const SqlValue& v : values)
        params.push_back(Param::from(v));
    if (!prepared_)
        raise(err::InvalidOperation, "The statement was not prepared.");
    usable();
    closeCursor();
    bindParams(params);
    run(SQLExecute(stmt_));
}

// Marks the cursor open and describes the result; a statement with no result set describes zero
// columns, which fetch() treats as nothing to read.
void Statement::run(short rc)
{
    // SQL_NO_DATA: a statement that touched no row (an UPDATE ... RETURNING among them) has
    // no result to describe.
    if (rc == SQL_NO_DATA) {
        columns_.clear();
        return;
    }
    if (!SQL_SUCCEEDED(rc))
        fail("running a statement");
    open_ = true;
    describe();
}

// Prepares anew on each call; to run one statement repeatedly, prepare once and call execute().
void Statement::run(const std::string& sql, const std::vector<Variant>& params, const std::vector<bool>& binary)
{
    prepare(sql);
    execute(params, binary);
}

// Catalog calls leave the statement unprepared and sql_ empty, so a later execute() raises instead
// of rerunning an older statement. Catalog and schema go as null, the table name as given.
void Statement::primaryKeys(const std::string& table)
{
    usable();
    closeCursor();
    prepared_ = false;
    sql_.clear();
    std::u16string w = toUtf16(table);
    if (!SQL_SUCCEEDED(SQLPrimaryKeysW(stmt_, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(w.data()),
                                       static_cast<SQLSMALLINT>(w.size()))))
        fail(fmt::format("reading the primary key of '{}'", table));
    open_ = true;
    describe();
}

void Statement::tables(const std::string& schema)
{
    usable();
    closeCursor();
    prepared_ = false;
    sql_.clear();
    // "%" matches every table name and the type list limits the result to tables and views; an
    // empty schema is passed as a null pointer.
    std::u16string s = toUtf16(schema), all = toUtf16("%"), types = toUtf16("TABLE,VIEW");
    if (!SQL_SUCCEEDED(SQLTablesW(stmt_, nullptr, 0, schema.empty() ? nullptr : reinterpret_cast<SQLWCHAR*>(s.data()),
                                  static_cast<SQLSMALLINT>(schema.empty() ? 0 : s.size()),
                                  reinterpret_cast<SQLWCHAR*>(all.data()), static_cast<SQLSMALLINT>(all.size()),
                                  reinterpret_cast<SQLWCHAR*>(types.data()), static_cast<SQLSMALLINT>(types.size()))))
        fail("listing the tables");
    open_ = true;
    describe();
}

void Statement::columnsOf(const std::string& schema, const std::string& table)
{
    usable();
    closeCursor();
    prepared_ = false;
    sql_.clear();
    // The table and schema arguments are search patterns: '_' and '%' in a name must be
    // escaped with the driver's escape character, or "a_b" would also list "axb".
    SQLWCHAR esc[8] = {};
    SQLSMALLINT escLen = 0;
    // Backslash is used when the driver does not answer.
    std::string escape = "\\";
    // escLen is in bytes, so it is turned into units and capped at 7, one less than the buffer's
    // 8.
    if (SQL_SUCCEEDED(SQLGetInfoW(conn_.handle(), SQL_SEARCH_PATTERN_ESCAPE, esc, sizeof esc, &escLen)))
        escape = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(esc),
                                            std::min<std::size_t>(static_cast<std::size_t>(escLen) / sizeof(SQLWCHAR), 7)));
    // Puts the escape before each '_', '%' and escape character: with a backslash, "a_b" becomes
    // "a\_b". An empty escape from the driver leaves names unescaped.
    auto pattern = [&](const std::string& name) {
        std::string out;
        for (char ch : name) {
            if (!escape.empty() && (ch == '_' || ch == '%' || escape.find(ch) != std::string::npos))
                out += escape;
            out += ch;
        }
        return toUtf16(out);
    };
    std::u16string s = pattern(schema), t = pattern(table);
    // A null column name asks for every column of the table.
    if (!SQL_SUCCEEDED(SQLColumnsW(stmt_, nullptr, 0, schema.empty() ? nullptr : reinterpret_cast<SQLWCHAR*>(s.data()),
                                   static_cast<SQLSMALLINT>(schema.empty() ? 0 : s.size()),
                                   reinterpret_cast<SQLWCHAR*>(t.data()), static_cast<SQLSMALLINT>(t.size()), nullptr, 0)))
        fail(fmt::format("reading the columns of '{}'", table));
    open_ = true;
    describe();
}

// Rebuilds columns_ from the current result, numbering columns from 1 for the driver; each is
// described by SQLDescribeColW, then SQLColAttributeW supplies the server's type name.
void Statement::describe()
{
    columns_.clear();
    SQLSMALLINT n = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &n)))
        fail("describing a result");
    for (SQLSMALLINT i = 1; i <= n; ++i) {
        // A name longer than 255 units is cut to what the 256-unit buffer holds; nameLen counts
        // characters, hence the cap.
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(stmt_, static_cast<SQLUSMALLINT>(i), name,
                                           static_cast<SQLSMALLINT>(std::size(name)), &nameLen, &type, &size, &digits,
                                           &nullable)))
            fail("describing a result");
        Column c;
        c.name = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(name),
                                            std::min<std::size_t>(static_cast<std::size_t>(nameLen), 255)));
        c.sqlType = type;
        c.size = size;
        c.digits = digits;
        // An unknown nullability counts as nullable.
        c.nullable = nullable != SQL_NO_NULLS;
        SQLWCHAR typeName[128] = {};
        SQLSMALLINT typeLen = 0;
        // The type-name length comes back in bytes, hence the halving; if the call fails, typeName
        // stays empty and typeCodeFor goes by the SQL type alone.
        if (SQL_SUCCEEDED(SQLColAttributeW(stmt_, static_cast<SQLUSMALLINT>(i), SQL_DESC_TYPE_NAME, typeName,
                                           sizeof typeName, &typeLen, nullptr)))
            c.typeName = toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(typeName),
                                                    std::min<std::size_t>(static_cast<std::size_t>(typeLen) / 2, 127)));
        c.typeCode = typeCodeFor(type, c.typeName, size, digits);
        columns_.push_back(std::move(c));
    }
}

bool Statement::fetch()
{
    // Returns false without calling the driver when no cursor is open or the result has no
    // columns; at the end of the rows the cursor is closed, so later calls also return false.
    if (!open_ || columns_.empty())
        return false;
    if (session_ != conn_.session()) // the handle went with a lost session
        conn_.raiseLost();
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) {
        closeCursor();
        return false;
    }
    if (!SQL_SUCCEEDED(rc))
        fail("reading a row");
    return true;
}

namespace {

// Reads a variable-length value in pieces; empty optional for null.
template <class Unit>
std::optional<std::basic_string<Unit>> readLong(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT cType, bool& failed)
{
    // Reads in 4096-unit pieces: SQL_SUCCESS_WITH_INFO means more remains, SQL_SUCCESS ends it.
    // For a 5000-unit text the first call reports 10000 bytes and 4095 units are kept; the second
    // reports 1810 bytes, 905 units, with SQL_SUCCESS, 5000 in all.
    std::basic_string<Unit> out;
    Unit buf[4096];
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, col, cType, buf, sizeof buf, &ind);
        // SQL_NO_DATA ends reading with what was gathered, an empty string when it comes first.
        if (rc == SQL_NO_DATA)
            break;
        // The helper only sets failed; the caller raises with the field name.
        if (!SQL_SUCCEEDED(rc)) {
            failed = true;
            return std::nullopt;
        }
        if (ind == SQL_NULL_DATA)
            return std::nullopt;
        // Texts end with a terminator the driver adds to every piece.
        const std::size_t room = sizeof buf / sizeof(Unit) - (cType == SQL_C_BINARY ? 0 : 1);
        std::size_t got = room;
        // A known remainder smaller than the room is the exact piece; otherwise, including
        // SQL_NO_TOTAL, the buffer is full.
        if (ind != SQL_NO_TOTAL && static_cast<std::size_t>(ind) / sizeof(Unit) < room)
            got = static_cast<std::size_t>(ind) / sizeof(Unit);
        out.append(buf, got);
        if (rc == SQL_SUCCESS)
            break;
    }
    return out;
}

} // namespace

// Chooses the C type by the column's SQL type; get stores into the shared ind and returns false
// for a null field, which becomes a Null Variant.
Variant Statement::value(std::size_t i)
{
    if (i >= columns_.size())
        raise(err::ItemNotFound, fmt::format("The result has no column {}.", i));
    if (session_ != conn_.session())
        conn_.raiseLost();
    const Column& c = columns_[i];
    const auto col = static_cast<SQLUSMALLINT>(i + 1);
    SQLLEN ind = 0;
    auto get = [&](SQLSMALLINT cType, void* buf, SQLLEN len) {
        if (!SQL_SUCCEEDED(SQLGetData(stmt_, col, cType, buf, len, &ind)))
            fail(fmt::format("reading the field '{}'", c.name));
        return ind != SQL_NULL_DATA;
    };
    // A server type named "bool" is read as text whatever SQL type the driver reports: "1", "t",
    // "true" and "TRUE" are true, "0" or "f" false.
    const bool boolText = text::equalsNoCase(c.typeName, "bool");
    switch (boolText ? SQL_BIT : c.sqlType) {
    case SQL_BIT: {
        if (boolText) {
            char b[8] = {};
            if (!get(SQL_C_CHAR, b, sizeof b))
                return Variant::null();
            return Variant(b[0] == '1' || b[0] == 't' || b[0] == 'T');
        }
        unsigned char b = 0;
        return get(SQL_C_BIT, &b, sizeof b) ? Variant(b != 0) : Variant::null();
    }
    // A 16-bit read holds both a signed and an unsigned tinyint.
    case SQL_TINYINT:
    case SQL_SMALLINT: {
        SQLSMALLINT v = 0;
        return get(SQL_C_SSHORT, &v, sizeof v) ? Variant(static_cast<std::int16_t>(v)) : Variant::null();
    }
    case SQL_INTEGER: {
        SQLINTEGER v = 0;
        return get(SQL_C_SLONG, &v, sizeof v) ? Variant(static_cast<int>(v)) : Variant::null();
    }
    case SQL_BIGINT: {
        SQLBIGINT v = 0;
        return get(SQL_C_SBIGINT, &v, sizeof v) ? Variant(static_cast<std::int64_t>(v)) : Variant::null();
    }
    case SQL_REAL: {
        SQLREAL v = 0;
        return get(SQL_C_FLOAT, &v, sizeof v) ? Variant(static_cast<float>(v)) : Variant::null();
    }
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        SQLDOUBLE v = 0;
        return get(SQL_C_DOUBLE, &v, sizeof v) ? Variant(static_cast<double>(v)) : Variant::null();
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
        // Read as the server's decimal text so that nothing is rounded on the way.
        char buf[128] = {};
        if (!get(SQL_C_CHAR, buf, sizeof buf))
            return Variant::null();
        const std::string t(buf);
        // For a Currency column "12.5" splits into "12" and "5", the fraction is padded to "5000",
        // and 125000 is the value scaled to four places.
        if (c.typeCode == dbCurrency) {
            if (const auto d = numtext::parse(t)) {
                // Exact: the scaled integer from the digits, not from the double.
                const auto dot = t.find('.');
                std::string digits = dot == std::string::npos ? t : t.substr(0, dot);
                std::string frac = dot == std::string::npos ? "" : t.substr(dot + 1);
                if (frac.size() <= 4) {
                    frac.resize(4, '0');
                    if (const auto scaled = numtext::parseInt64(digits + frac))
                        return Variant(Currency{*scaled});
                }
                // More than four fraction digits, or digits beyond int64, fall back to the double.
                return Variant(Currency::fromDouble(*d));
            }
        }
        // A scale-0 value with no point or exponent becomes an integer, e.g. "123"; one too big
        // for int64 goes on to the double parse.
        if (c.digits == 0 && t.find_first_of(".eE") == std::string::npos)
            if (const auto w = numtext::parseInt64(t))
                return Variant(*w);
        if (const auto d = numtext::parse(t))
            return Variant(*d);
        // Text that parses as neither raises ConversionError.
        raise(err::ConversionError, fmt::format("The field '{}' holds '{}', which is no number.", c.name, t));
    }
    case SQL_TYPE_TIME:
    case SQL_TIME: {
        SQL_TIME_STRUCT t{};
        if (!get(SQL_C_TYPE_TIME, &t, sizeof t))
            return Variant::null();
        // Only the time of day is set; the date parts keep DateParts' defaults.
        DateParts p;
        p.hour = t.hour, p.minute = t.minute, p.second = t.second;
        return Variant(Date::fromParts(p));
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT t{};
        if (!get(SQL_C_TYPE_TIMESTAMP, &t, sizeof t))
            return Variant::null();
        // The nanosecond fraction is cut to milliseconds: 123456789 gives 123.
        DateParts p{t.year, t.month, t.day, t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000000u)};
        return Variant(Date::fromParts(p));
    }
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
        bool failed = false;
        // The bytes come back as a String Variant.
        auto bytes = readLong<char>(stmt_, col, SQL_C_BINARY, failed);
        if (failed)
            fail(fmt::format("reading the field '{}'", c.name));
        return bytes ? Variant(std::move(*bytes)) : Variant::null();
    }
    // Character types and every SQL type not listed are read as UTF-16 text and converted to
    // UTF-8.
    default: {
        bool failed = false;
        auto w = readLong<char16_t>(stmt_, col, SQL_C_WCHAR, failed);
        if (failed)
            fail(fmt::format("reading the field '{}'", c.name));
        return w ? Variant(toUtf8(*w)) : Variant::null();
    }
    }
}

std::int64_t Statement::rowCount()
{
    // -1 also when the session changed, since the handle is gone, or when the driver call fails.
    SQLLEN n = -1;
    if (session_ != conn_.session() || !SQL_SUCCEEDED(SQLRowCount(stmt_, &n)))
        return -1;
    return n;
}

void Statement::closeCursor()
{
    // The driver is called only for an open cursor on a live handle of the current session; open_
    // is cleared in every case.
    if (open_ && !conn_.lost() && session_ == conn_.session())
        SQLFreeStmt(stmt_, SQL_CLOSE);
    open_ = false;
}

} // namespace qvkm::odbc
