/*
 * Builds transcript text. add flattens line breaks, counts the entry, remembers it as the last
 * one, and then either writes it to the sink and flushes or keeps it in memory. quote and value
 * give the text forms entries are made of.
 */
#include "quorvex/forms/Transcript.h"

#include <cstdio>

namespace qvkm {

void Transcript::add(const std::string& entry)
{
    std::string line;
    // Escaping only makes a line longer, so the entry's size is a lower bound.
    line.reserve(entry.size());
    for (char c : entry) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    // The count grows whether the entry is kept or only written, so size() still counts entries
    // with a sink.
    ++count_;
    if (sink_) {
        *sink_ << line << '\n';
        sink_->flush();
    } else {
        entries_.push_back(line);
    }
    last_ = std::move(line);
}

std::string Transcript::quote(const std::string& text)
{
    std::string out = "\"";
    for (char ch : text) {
        // Read as unsigned, bytes from 0x80 up (UTF-8) compare above 0x20 and are copied as they
        // are rather than escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                // A byte such as 0x07 becomes the four characters \x07, in upper-case hex.
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string Transcript::value(const Variant& v)
{
    switch (v.type()) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Object: return "<object>";
    case VarType::Boolean: return v.toBool() ? "True" : "False";
    case VarType::String: return quote(v.toString());
    case VarType::Date: return "#" + v.toString() + "#";
    // Numbers and other types rely on Variant's own text form.
    default: return v.toString();
    }
}

} // namespace qvkm
