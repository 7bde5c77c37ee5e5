#pragma once
// The help topics file (QVKM.HLP): comment lines "#" before the first topic, then topics, each
// starting with a line "[CODE]"; the topic's first line is its title, the lines up to the next
// topic its text.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvkm::help {

struct Topic {
    std::string code;
    std::string title;
    std::string text; // lines joined with "\n", without trailing blank lines
};

class HelpTopics {
public:
    // Reads the file; nullopt when it cannot be read.
    static std::optional<HelpTopics> load(const std::string& path);
    static HelpTopics parse(const std::string& content);

    // The topic of that code (letter case ignored); nullopt when the file has none.
    std::optional<Topic> find(const std::string& code) const;
    const std::vector<Topic>& topics() const { return topics_; }

    // Where the help file of that name is: a name with a folder part is that file; a bare name
    // is looked for in the program's folder only (never the current folder); nullopt when it
    // is not there. `searched` receives the places looked at.
    static std::optional<std::string> locate(const std::string& name, const std::string& programFolder,
                                             std::vector<std::string>* searched = nullptr);

private:
    std::vector<Topic> topics_;
};

} // namespace qvkm::help
