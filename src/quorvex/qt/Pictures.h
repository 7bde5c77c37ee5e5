#pragma once
// Pictures named by the models: a bare file name is one of the library's icons (compiled into
// the program from resources/icons), anything else a file on disk. SVG files are drawn at the
// size asked for.
#include <QIcon>
#include <QPixmap>

#include <string>

namespace qvkm::qt {

class Pictures {
public:
    // A null icon when the name is empty or the picture cannot be read.
    static QIcon icon(const std::string& name);
    static QPixmap pixmap(const std::string& name, QSize size);

private:
    static QString path(const std::string& name);
};

} // namespace qvkm::qt
