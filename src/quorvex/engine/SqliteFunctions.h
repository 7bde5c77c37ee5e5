#pragma once
// The desktop functions (Left, Mid, Len, Nz, Val, Str, DateAdd, Format ...) as SQLite
// application-defined functions, registered on every connection the file engine opens.
//
// Which functions are registered, and with how many arguments, comes from the table shared
// with the server's translation (SqlFunctions.h); they give the values the server gives for
// the same inputs: texts count characters (UTF-8), Null in gives Null out (Nz excepted), dates
// are read as the file engine stores them (ISO texts, or numbers other tools write) and
// written back in its stored form (FieldType::isoText), True is -1. The arguments are values:
// no function builds SQL from them. All are flagged deterministic except the clock (Date, Now,
// Time), so SQLite may use them in indexes and constant folding.
//
// A value a function cannot take (CLng('abc'), Chr(0), a date that is no date) fails the
// statement with 3421, as the server's data errors do.

struct sqlite3;

namespace qvkm {

void registerDesktopFunctions(sqlite3* db);

} // namespace qvkm
