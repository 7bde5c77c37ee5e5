#pragma once
// The driver manager's own reading of a connect string, asked of unixODBC itself: how the tests
// and the connect_string fuzz target check odbc::parseConnect against the real thing.
//
// The driver manager does not say how it split a text, but it names the library it fails to
// open: when a part's key is renamed DRIVER (and every other key the driver manager acts on is
// renamed away), a driver name that is not registered is taken as a library file, and the
// failure "Can't open lib 'VALUE'" repeats the value as the driver manager read it. Renaming a
// key never moves a part's bounds: a key holds no '=' and the new name begins with a letter.
// The texts go through SQLDriverConnectW, as the engine's connection sends them.
//
// A value that could name a real library (empty, or holding '/' or '.') or a registered driver
// is not probed: the driver manager would load it.
#include "quorvex/engine/odbc/ConnectString.h"

#include <optional>
#include <string>
#include <string_view>

namespace qvtest {

// SQLDriverConnectW without prompting on a fresh connection handle: "SQLSTATE message" of the
// first diagnostic ("ok" when it connected, and then disconnected at once).
std::string driverManagerAnswer(std::string_view connect);

// The value the driver manager reads for part `index` of parsed (read from text), or nullopt
// when the value may not be probed. When the driver manager does not answer with the library
// it failed to open, the result is "?" followed by its answer.
std::optional<std::string> driverManagerValue(std::string_view text, const qvkm::odbc::ParsedConnect& parsed,
                                              std::size_t index);

// True when the driver manager finds neither DRIVER nor DSN in text once the parts parsed
// names DSN, DRIVER, FILEDSN or SAVEFILE are renamed away (it answers IM002): it sees no part
// that decides what to load beyond the ones parsed has. nullopt when text may not be probed
// (it holds '/' or '.').
std::optional<bool> driverManagerSeesNothingElse(std::string_view text, const qvkm::odbc::ParsedConnect& parsed);

// The driver manager's narrowed view of a value as it repeats it (the low byte of each UTF-16
// code unit).
std::string narrowed(std::string_view utf8);

} // namespace qvtest
