#pragma once
// The database formats a Table can be bound to, by connection label, and the naming rules each
// format imposes on tables and fields.
#include <string>
#include <vector>

namespace qvkm {

class FormatRules {
public:
    // The connection labels in the order the Table page lists them: "Access" first (a SQLite
    // file here), then the installable formats, "ODBC;" last.
    static const std::vector<std::string>& ConnectionLabels();

    // The engine's connect string for a label: "" for "Access" (exact), else the label.
    static std::string EngineConnect(const std::string& label);
    // The label or connect string names an ODBC source (odbc::isOdbcConnect: its first part,
    // blanks left out, is "ODBC" in any case).
    static bool isOdbc(const std::string& connect);
    // An ODBC connect string that names a server (more than the bare "ODBC;" label).
    static bool namesServer(const std::string& connect);
    // The connect string without its password (PWD=, PASSWORD=, any case, read as the driver
    // manager reads it, and no fragment of it: odbc::withoutPassword); `had` tells whether there
    // was one. What a form document keeps must not hold a password.
    static std::string withoutPassword(const std::string& connect, bool* had = nullptr);
    // The connect-string policy of form documents (odbc::checkDocumentConnect) at design time:
    // raises 3001 naming the part for whatever the form would be refused at run time. A data
    // source not configured on this machine is not refused here (the machine that runs the
    // form may have it); its keys are still checked. Not ODBC: nothing to check.
    static void checkConnect(const std::string& connect);
    // "ODBC;DSN=<name>;" for a data source.
    static std::string dataSourceConnect(const std::string& dsn);

    // False when the name breaks the rule of the format. dBASE and FoxPro: the trimmed name
    // has no blank and at most 11 characters. Every format: the trimmed name is one the engine
    // can hold (1 to 64 characters, none of . ! ` [ ]), because structure changes put it into
    // SQL; blanks at either end are the engine's to refuse (error 3125).
    static bool IsValidFieldName(const std::string& connect, const std::string& name);
    // False when the name breaks the rule of the format. dBASE, FoxPro, Paradox and Text: the
    // trimmed name has no blank and no dot (a text file's table is written "sales#csv").
    // Every format: the engine can hold the trimmed name, and it is not an SQL statement (a record
    // source "SELECT ..." never becomes the name of a new table).
    static bool IsValidTableName(const std::string& label, const std::string& name);
};

} // namespace qvkm
