#pragma once
// The foreign keys a SQLite file declares that refer to one table: which table refers, through
// which of its columns, to which columns of the table. They are read from the file's schema as
// declared (whether the connection enforces them or not: the engine never switches SQLite's
// enforcement on, since other tools' files may hold references that already dangle). The erase
// checks them before it removes rows (Database::EraseRows), and an auto-number steps over the
// numbers they still refer to (FreeNumbers).
//
// Table names match as SQLite matches them: ASCII letters without regard to case, every other
// character exactly.
#include <string>
#include <vector>

namespace qvkm {

class SqliteConnection;

struct ForeignKey {
    std::string child;                     // the table that refers (the parent itself for a self-reference)
    std::vector<std::string> childColumns; // its columns, in the key's order
    std::vector<std::string> parentColumns; // the columns of the parent they refer to
};

// Every foreign key of the main database that refers to table. A key that names no parent
// columns refers to the parent's primary key; one whose parent has none, or names a different
// number of columns, is left out (SQLite itself refuses to use it).
std::vector<ForeignKey> foreignKeysTo(SqliteConnection& c, const std::string& table);

} // namespace qvkm
