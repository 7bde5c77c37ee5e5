/*
 * Turns a model's picture name into a pixmap: path picks a bundled icon for a bare name that
 * exists there, else takes the name as a file path; pixmap renders SVG at the asked size and
 * scales other images to fit it, keeping their aspect ratio; icon stacks five square sizes.
 */
#include "quorvex/qt/Pictures.h"

#include "quorvex/qt/QtConvert.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace qvkm::qt {

QString Pictures::path(const std::string& name)
{
    const QString n = QtConvert::text(name);
    if (n.isEmpty())
        return {};
    if (!n.contains('/') && !n.contains('\\') && QFile::exists(":/icons/" + n))
        return ":/icons/" + n;
    return n;
}

QPixmap Pictures::pixmap(const std::string& name, QSize size)
{
    const QString p = path(name);
    if (p.isEmpty())
        return {};
    if (p.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgRenderer svg(p);
        if (!svg.isValid())
            return {};
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        svg.render(&painter);
        return pm;
    }
    QPixmap pm(p);
    return pm.isNull() ? pm : pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon Pictures::icon(const std::string& name)
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64}) {
        const QPixmap pm = pixmap(name, QSize(side, side));
        // Any size that cannot be made leaves the whole icon null.
        if (pm.isNull())
            return {};
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace qvkm::qt
