#pragma once
// Field type codes of the desktop engine, the SQLite column types that store them, and the
// conversions between stored values and Variants.
//
// Declared types written:  Yes/No BOOLEAN, Byte TINYINT, Integer SMALLINT, Long INTEGER,
// Currency DECIMAL(19,4), Single SINGLE, Double DOUBLE, Date/Time DATETIME, Text VARCHAR(n),
// OLE Object BLOB, Memo TEXT. Declared types read (tables of other tools): see fromDeclared.
// Stored forms: Yes/No -1/0; dates ISO-8601 text ("yyyy-mm-dd", or "yyyy-mm-dd hh:nn:ss"
// when there is a time of day); Currency a REAL (exact to 15 significant digits).
#include "quorvex/engine/SqlValue.h"
#include "quorvex/base/Variant.h"

#include <optional>
#include <string>

namespace qvkm {

enum FieldTypeCode : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
};

struct DeclaredType {
    int type = dbMemo;
    int size = 0;
    bool typeless = false; // no declared type: values read by their storage class
};

class FieldType {
public:
    static constexpr int defaultTextSize = 255;

    static bool isValidCode(int type);
    // Maps a declared column type to a code and size. NUMERIC/DECIMAL with a scale of 1 to 4
    // read as Currency, without a scale (or a larger one) as Double.
    static DeclaredType fromDeclared(const std::string& declared);
    // The declaration a new column of this code gets; raises 3259 for an unknown code.
    static std::string declaredFor(int type, int size);
    // The same in a STRICT table, which takes only INT, INTEGER, REAL, TEXT, BLOB and ANY:
    // INTEGER for Yes/No, Byte, Integer and Long, REAL for Currency, Single and Double, TEXT for
    // Date/Time (stored as ISO text), Text and Memo, BLOB for OLE Object. Such a column reads
    // back as Long, Double, Memo or OLE Object (fromDeclared): a Text's size is not kept.
    static std::string strictDeclaredFor(int type);
    // A declared type read from a file (a column's as SQLite reports it), as it is written
    // into a CREATE TABLE of this engine: as it stands when it is type words with an optional
    // (n) or (n, m), otherwise in double quotes. SQLite reports the type without its quotes, so
    // a type of a hostile file ("x); DROP TABLE t; --") could otherwise close the definition
    // or add a constraint ("NOT NULL"); quoted, it is read back as the same text, with the
    // same affinity.
    static std::string declarationSql(const std::string& declared);
    // The size the engine reports for a code (Text: its length in characters).
    static int fixedSize(int type);

    static Variant toVariant(const SqlValue& stored, const DeclaredType& t);
    // Converts an assigned value to the stored form of the field, or raises 3421 (no
    // conversion) / 3163 (text longer than the field). fieldName goes into the messages.
    static SqlValue fromVariant(const Variant& v, const DeclaredType& t, const std::string& fieldName);

    // The stored text of a date: date only at midnight, else date and time.
    static std::string isoText(const Date& d);
    // A date other tools store as a number (a Julian day, a Unix time, or our day count), told
    // apart by magnitude; empty when the number is in none of their ranges.
    static std::optional<Date> dateFromNumber(double x);
};

} // namespace qvkm
