/*
 * Builds a new unparented frame one pixel tall, filled by its style sheet in the theme's line
 * colour.
 */
#include "Divider.h"

#include "Theme.h"

#include <QFrame>

namespace caddora::ui {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(Caddora::css(Caddora::line())));
    return line;
}

} // namespace caddora::ui
