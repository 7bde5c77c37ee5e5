#pragma once
// Connect strings of the ODBC backend ("ODBC;DSN=sales;UID=clerk;"), read as the driver manager
// (unixODBC) reads them, and the policy a connect string taken from a form document must meet
// before anything is connected.
//
// Reading. unixODBC's SQLDriverConnect skips blanks and ';' before a key, takes everything up to
// the next '=' as the key (blanks and ';' included), then a value: braced when its first
// character is '{' (up to the '}' that is not doubled, "}}" standing for one '}', or to the end
// of the text), otherwise up to the next ';'. Text after a closing brace starts the next key;
// text without '=' at the end is ignored. The wide entry point narrows every UTF-16 code unit
// to its low byte before it reads, so a character such as U+013B counts as ';' there while the
// driver, which gets the wide text, reads a letter: parseConnect reads that narrowed view, and
// the policy refuses such characters (ambiguousCharacter).
//
// The policy (checkDocumentConnect) is the one place that decides what a form document may ask
// of the driver manager and the driver: the keys a driver kind allows, DRIVER only as a driver
// registered with the driver manager, a data source's stored credentials sent nowhere but to the
// server the data source names. What it accepts is written again in a form every parser involved
// reads alike, and that text, not the document's, is what gets connected.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvkm::odbc {

// True when a Connect text selects the ODBC backend: its first part (up to the first ';', or
// the whole text), blanks at either end left out, is "ODBC" in any case. " ODBC;DSN=sales;",
// "ODBC", "odbc;" and "ODBC ;DSN=x" are ODBC; "ODBCX;..." and "Access" are not. The one rule
// for every layer that asks.
bool isOdbcConnect(std::string_view connect);
// The text after the "ODBC;" label of an ODBC Connect text ("" for the bare label), without the
// blanks at its ends. Only meaningful when isOdbcConnect(connect).
std::string odbcPart(std::string_view connect);

// One KEY=value part as the driver manager reads it. Offsets are byte offsets into the text
// given to parseConnect: the key [keyBegin, keyEnd), the value as written [valueBegin, valueEnd)
// (its braces included). value is the value as read: braces taken off, "}}" read as "}".
struct ConnectPart {
    std::string key;
    std::string value;
    bool braced = false;
    std::size_t keyBegin = 0, keyEnd = 0, valueBegin = 0, valueEnd = 0;
};

struct ParsedConnect {
    std::vector<ConnectPart> parts;
    // Text at the end that the driver manager ignores (no '=' follows it), [rest, restEnd);
    // empty when rest == restEnd. Blanks and ';' before it are not part of it.
    std::size_t rest = 0, restEnd = 0;
};

// The parts of a connect string without its "ODBC;" label (odbcPart), in the order written.
// Keys are not trimmed: "UID =x" has the key "UID ", which the driver manager does not take for
// UID either.
ParsedConnect parseConnect(std::string_view text);

// The first character of text that the driver manager's narrowed view reads as something else
// than the driver does (a code unit beyond ASCII whose low byte is a NUL, a blank, ';', '=',
// '{' or '}'), as "U+013B"; "" when there is none. Also "" for plain ASCII.
std::string ambiguousCharacter(std::string_view text);

// True for the keys that carry a password (PWD, PASSWORD, any case, blanks around the key
// ignored so that a mistyped key is masked too).
bool isPasswordKey(std::string_view key);

// The connect string with every password value replaced by "***", for messages and logs. The
// whole value goes: its braced form to the closing brace the driver manager finds, and further
// up to the next ';' whichever way the value could be read (a blank before '{', text after the
// closing brace), so no fragment of it is shown. Works on a full Connect text ("ODBC;...") and
// on the part after the label alike.
std::string redactConnect(std::string_view connect);
// An ODBC Connect text without its password parts, for what a form document keeps; the other
// parts as written, each ended by ';'. A part whose key would hold a fragment of a password,
// and text the driver manager ignores, are left out too. `had` tells whether a password was
// there. Without one, or for a text that is not ODBC, the text comes back unchanged.
std::string withoutPassword(std::string_view connect, bool* had = nullptr);

// The KEY=value parts (keys and values as read), for callers that only look keys up.
std::vector<std::pair<std::string, std::string>> connectParts(std::string_view text);
// The value of the first part whose key equals key (any case); "" when there is none.
std::string connectValue(std::string_view text, std::string_view key);

// The driver manager's view of the machine: the drivers registered in odbcinst.ini (SQLDrivers:
// the name and its library) and the data sources of odbc.ini (SQLDataSources). Never connects.
struct InstalledDriver {
    std::string name;
    std::string library; // the Driver64 or Driver entry
};
std::vector<InstalledDriver> installedDrivers();

// What the policy knows a driver by: its library file.
enum class DriverKind { PostgreSql, Sqlite, Other };
DriverKind driverKindOfLibrary(std::string_view library);
std::string_view driverKindName(DriverKind kind);

struct CheckedConnect {
    std::string text;       // what to hand the driver manager, without the "ODBC;" label
    DriverKind kind = DriverKind::Other;
    std::string dataSource; // the DSN as configured, "" for a DRIVER= connection
};

// Checks the connect string a form document gives (the part after "ODBC;") before anything is
// connected, and returns the text to connect with. Raises 3001 (err::InvalidArgument) naming the
// key for: a key the driver kind does not allow (LoadExt, ConnSettings, Debug, CommLog, Database
// of SQLite's driver, FILEDSN, SAVEFILE, the driver manager's DM...Attr ...); DRIVER naming
// anything but a driver registered with the driver manager; DSN and DRIVER together; a key given
// twice; a value of the wrong form (Port, Server, SSLmode, Timeout); a NUL, control character,
// bad UTF-8 or an ambiguous character; text the driver manager would ignore; a data source sent
// to another server, port or database, or with weaker SSL, without a user name and password of
// the document's own. Raises 3024 (err::DatabaseNotFound) for a data source that is not
// configured and for a text naming neither DSN nor DRIVER. Messages never show a password.
//
// Allowed keys (any case): every kind DSN, DRIVER; PostgreSQL (psqlODBC) Server, Servername,
// Port, Database, UID, Username, PWD, Password, SSLmode; SQLite's driver Timeout; another driver
// UID, PWD.
CheckedConnect checkDocumentConnect(std::string_view text);

// The smaller check of every connection, trusted callers' included: DRIVER names a registered
// driver (never a library file), no FILEDSN, SAVEFILE or DM...Attr, no NUL or ambiguous
// character. Raises 3001.
void checkConnectSafe(std::string_view text);

} // namespace qvkm::odbc
