/*
 * Splits a path text at its last "\" or "/" by string search alone, never consulting the file
 * system; each function answers with the whole text or an empty text rather than failing.
 */
#include "quorvex/design/PathParts.h"

namespace qvkm {

namespace {
constexpr const char* kSeparators = "\\/";
}

std::string PathParts::FileNamePart(const std::string& path)
{
    const auto at = path.find_last_of(kSeparators);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string PathParts::DirectoryPart(const std::string& path)
{
    const auto at = path.find_last_of(kSeparators);
    if (at == std::string::npos)
        return "";
    // For a separator at position 0, "/orders.dbf" gives "/", but "\orders.dbf" gives "".
    if (at == 0)
        return path[0] == '/' ? "/" : "";
    return path.substr(0, at);
}

std::string PathParts::ExtensionPart(const std::string& path)
{
    const std::string name = FileNamePart(path);
    // The first dot is used, not the last.
    const auto dot = name.find('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1);
}

std::string PathParts::StripExtension(const std::string& text)
{
    return text.substr(0, text.find('.'));
}

} // namespace qvkm
