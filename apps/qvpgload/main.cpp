// qvpgload: copies the tables of a SQLite database file to a database server through ODBC
// (structure with primary keys, and rows; see PgLoad.h), and optionally writes a copy of a form
// document that connects its Tables to that server.
//   qvpgload [--schema NAME] [--replace] [--form IN --form-out OUT] FILE CONNECT [TABLE...]
// CONNECT is an ODBC connect string ("ODBC;DSN=quorvex_demo;"). Give no password in it: the
// command line is visible to other users of the machine; let the data source and the driver's
// own password file (PGPASSFILE for PostgreSQL) supply the login.
#include "qvpgload/PgLoad.h"

#include "quorvex/base/Error.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv)
{
    CLI::App app{"Copies the tables of a SQLite database file to a database server through ODBC."};
    std::string file, connect, formIn, formOut;
    qvkm::pgload::Options options;
    app.add_option("file", file, "the SQLite database file")->required();
    app.add_option("connect", connect, "the server's ODBC connect string, \"ODBC;DSN=...;\"")->required();
    app.add_option("tables", options.tables, "the tables to copy (all when none is named)");
    app.add_option("--schema", options.schema, "make the tables in this schema");
    app.add_flag("--replace", options.replace, "drop a table of the same name first");
    app.add_option("--form", formIn, "a form document to copy with its Tables connected to the server");
    app.add_option("--form-out", formOut, "where the form's copy is written")->needs("--form");
    CLI11_PARSE(app, argc, argv);
    if (!formIn.empty() && formOut.empty()) {
        std::fprintf(stderr, "qvpgload: --form needs --form-out\n");
        return 2;
    }
    try {
        auto c = qvkm::odbc::Connection::open(connect);
        options.progress = [](const std::string& table, std::int64_t rows) {
            std::printf("  %-20s %8lld rows\n", table.c_str(), static_cast<long long>(rows));
        };
        std::printf("Loading %s into %s (%s %s)\n", file.c_str(), qvkm::odbc::redactConnect(connect).c_str(),
                    c->dbmsName().c_str(), c->dbmsVersion().c_str());
        qvkm::pgload::load(file, c, options);
        if (!formIn.empty()) {
            qvkm::pgload::writeForm(formIn, formOut, connect);
            std::printf("Wrote %s\n", formOut.c_str());
        }
    } catch (const qvkm::Error& e) {
        std::fprintf(stderr, "qvpgload: %s (%d)\n", e.description().c_str(), e.number());
        return 1;
    }
    return 0;
}
