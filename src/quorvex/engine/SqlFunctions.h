#pragma once
// The desktop functions written as PostgreSQL expressions with the same results (used by
// SqlDialect for SqlTarget::PostgreSql; the SQLite translation never calls it).
//
// Each call is rewritten from its already-translated arguments: Left(s, n) becomes
// left(CAST(s AS TEXT), n), Nz(v, w) COALESCE(v, w), IIf(c, a, b) a CASE, DateAdd("m", 1, d)
// d + 1 month, and so on (docs/server-backend.md lists them all). Texts count characters, not
// bytes; Null goes in, Null comes out, as on the desktop. An argument may appear twice in the
// result (DateDiff reads each date twice); its bound values are then bound twice, in order.
//
// A function the server spells the same with the same meaning (Abs, Upper, Replace, Coalesce,
// aggregates ...) and a function nobody knows are left as written: the server answers an
// unknown one with SQLSTATE 42883, error 3085, as SQLite answers with 3085. A function whose
// desktop meaning has no sound form on the server (Nz without its second argument, an interval
// or format that is not a quoted constant, SQLite's own typeof, random, strftime ...) is refused
// here with 3085 and a description saying what to write instead, never turned into something
// that computes another result.
#include "quorvex/engine/SqlDialect.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvkm::sqlfn {

struct Argument {
    SqlText sql;                        // translated, without leading blanks
    std::optional<std::string> literal; // the text when the argument is one quoted constant
};

// Whether postgres() rewrites or refuses calls of this name (any case, with or without $);
// other calls are left as written, and their arguments need not be translated apart.
bool handles(std::string_view name);

// The call name(args) for PostgreSQL, or nullopt when the call is to stay as written.
// inlineLiterals: a definition (no parameters), so constants the form adds are written as
// literals. Raises 3085 (UnknownFunction) for a refused function and for a wrong number of
// arguments, with the reason in the description.
std::optional<SqlText> postgres(std::string_view name, const std::vector<Argument>& args, bool inlineLiterals);

} // namespace qvkm::sqlfn
