/*
 * Parses a help topics file into Topic records, finds a topic by code and decides which single
 * path the file is read from. parse walks the lines in order. A "[CODE]" line opens a new Topic,
 * and finish closes the previous one by turning its collected lines into title and text. Lines
 * before the first topic are dropped. load reads the whole file and hands it to parse.
 */
#include "qvhelp/HelpTopics.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qvkm::help {

namespace {

std::string upper(std::string s)
{
    // Turns only the ASCII letters a to z into capitals. Other bytes stay unchanged.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

void finish(std::vector<Topic>& topics, std::vector<std::string>& lines)
{
    if (topics.empty())
        return;
    // Drops trailing blank or whitespace-only lines. Together with the skip of leading blanks in
    // parse, "[A]", "", "Title", "x", "y", "" gives title "Title" and text "x\ny".
    while (!lines.empty() && lines.back().find_first_not_of(" \t") == std::string::npos)
        lines.pop_back();
    Topic& t = topics.back();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0)
            t.title = lines[0];
        else
            t.text += (i > 1 ? "\n" : "") + lines[i];
    }
    lines.clear();
}

} // namespace

HelpTopics HelpTopics::parse(const std::string& content)
{
    HelpTopics h;
    std::istringstream in(content);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A header needs at least one character between the brackets. "[]" is therefore kept as an
        // ordinary line, and "[AB]" opens topic "AB".
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            finish(h.topics_, lines);
            h.topics_.push_back({line.substr(1, line.size() - 2), {}, {}});
        } else if (!h.topics_.empty()) {
            // Blank lines are skipped until the topic's first non-blank line, which becomes its
            // title. After that, blank lines are kept as part of the text.
            if (!lines.empty() || line.find_first_not_of(" \t") != std::string::npos)
                lines.push_back(line);
        }
    }
    finish(h.topics_, lines);
    return h;
}

std::optional<HelpTopics> HelpTopics::load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return parse(s.str());
}

std::optional<Topic> HelpTopics::find(const std::string& code) const
{
    for (const Topic& t : topics_)
        if (upper(t.code) == upper(code))
            return t;
    return std::nullopt;
}

std::optional<std::string> HelpTopics::locate(const std::string& name, const std::string& programFolder,
                                              std::vector<std::string>* searched)
{
    namespace fs = std::filesystem;
    const fs::path given(name);
    std::vector<fs::path> places;
    // If the name is empty, or it is bare and programFolder is empty, no place is tried: the
    // result is nullopt and searched stays empty.
    if (given.has_parent_path()) {
        // A name with a folder ("./QVKM.HLP", "/opt/x/QVKM.HLP") is the file the caller chose.
        places.push_back(given);
    } else if (!programFolder.empty() && !given.empty()) {
        // A bare name is the file installed beside the programs, never one that happens to lie
        // in the folder the viewer was started from.
        places.push_back(fs::path(programFolder) / given);
    }
    for (const fs::path& p : places) {
        if (searched)
            searched->push_back(p.string());
        std::error_code ec;
        // The error_code form reports a missing or unreadable path as false instead of throwing,
        // so the next place, if any, is tried.
        if (fs::is_regular_file(p, ec))
            return p.string();
    }
    return std::nullopt;
}

} // namespace qvkm::help
