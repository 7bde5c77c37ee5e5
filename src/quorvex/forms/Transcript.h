#pragma once
// The record of a run: one entry per line, in the order things happened (message boxes,
// events, programs started, the output of show, dump and call). Each entry is written to the
// sink at once, so a run that stops early still leaves everything up to that point.
#include "quorvex/base/Variant.h"

#include <ostream>
#include <string>
#include <vector>

namespace qvkm {

class Transcript {
public:
    // With a sink the entries are written to it as they come and only the last is kept, so a
    // long run costs no memory; without one (sink null) every entry is kept.
    explicit Transcript(std::ostream* sink = nullptr) : sink_(sink) {}

    // Adds one entry. Line breaks inside it are written as \n, so an entry stays one line.
    void add(const std::string& entry);
    // The entries kept: all of them without a sink, none with one.
    const std::vector<std::string>& entries() const { return entries_; }
    // How many entries were added.
    std::size_t size() const { return count_; }
    // The last entry; "" when there is none.
    const std::string& last() const { return last_; }

    // A text in double quotes with \\, \", \n, \r, \t and other control characters (\xNN)
    // escaped; every other byte (UTF-8 included) as it is.
    static std::string quote(const std::string& text);
    // A value as the transcript writes it: "text" quoted, True/False, numbers with "." as
    // decimal point, Null, Empty, <object>.
    static std::string value(const Variant& v);

private:
    std::ostream* sink_;
    std::vector<std::string> entries_;
    std::string last_;
    std::size_t count_ = 0;
};

} // namespace qvkm
