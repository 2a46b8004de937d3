#include "AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace caddora::app::AppIcon {

QIcon icon()
{
    // Drawn once per size rather than scaled, so that the small sizes stay crisp.
    static const QIcon drawn = [] {
        QSvgRenderer picture(QStringLiteral(":/caddora/icons/caddora-desktop.svg"));
        QIcon icon;
        if (!picture.isValid())
            return icon;
        for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            picture.render(&painter);
            painter.end();
            icon.addPixmap(pixmap);
        }
        return icon;
    }();
    return drawn;
}

} // namespace caddora::app::AppIcon
