#pragma once
// The entry point: opens and creates databases, choosing the backend by the connect string.
#include "quorvex/engine/Database.h"

#include <memory>
#include <string>

namespace qvkm {

class DBEngine {
public:
    // connect "" (or "Access") opens a SQLite file; it is never created here. Errors: 3024 no
    // such file, 3044 no such folder, 3343 not a database, 3045 in exclusive use elsewhere,
    // 3170 a connect string of a format not available (dBASE, Text, Excel ...).
    // connect "ODBC;DSN=...;" or "ODBC;DRIVER={...};SERVER=...;" opens a database server
    // (OdbcBackend in Backend.h: name may be empty, or the data source's name); 3024 no such
    // data source or driver, 3151 the server unreachable or the login refused.
    static std::shared_ptr<Database> OpenDatabase(const std::string& name, bool exclusive = false,
                                                  bool readOnly = false, const std::string& connect = "");
    // A new SQLite file; 3204 when the file exists, 3044 when its folder does not; 3170 for an
    // "ODBC;..." name (a server database is created on the server). The locale
    // and options are accepted for compatibility and have no effect (see Backend.cpp).
    static std::shared_ptr<Database> CreateDatabase(const std::string& name,
                                                    const std::string& locale = ";LANGID=0x0409;CP=1252;COUNTRY=0",
                                                    int options = 0);
};

} // namespace qvkm
