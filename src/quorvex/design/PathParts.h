#pragma once
// Splitting a chosen file's path into the parts a database name and a record source are made
// of. Both separators are understood, "\" (paths written the desktop way) and "/" (this
// platform's), so a path works whichever way it was written.
#include <string>

namespace qvkm {

class PathParts {
public:
    // The text after the last separator; the whole text when there is none.
    static std::string FileNamePart(const std::string& path);
    // The text before the separator that precedes the file-name part; "" when there is none.
    // A file in a drive's root gives the drive ("C:\orders.dbf" gives "C:"); a file in the
    // root of a "/" path gives "/", which still names that folder.
    static std::string DirectoryPart(const std::string& path);
    // What follows the first dot of the file-name part ("data.tar.gz" gives "tar.gz"); "" when
    // that part has no dot.
    static std::string ExtensionPart(const std::string& path);
    // The text before its first dot; the whole text when it has none.
    static std::string StripExtension(const std::string& text);
};

} // namespace qvkm
