/*
 * Builds the Analysis tab's two button looks. Each is a new, parentless QPushButton whose font
 * comes from the shared text style and whose colours come from a style sheet filled with theme
 * colours.
 */
#include "TabStyle.h"

#include "Theme.h"

#include <QLabel>
#include <QPushButton>

namespace caddora::analysis_tab::TabStyle {

using app::Caddora;

// The tint fills both %1 slots, so text and border share it; a disabled button switches both to
// the theme's disabled colour.
QPushButton *borderedButton(const QString &text, const QColor &tint, int pixelSize,
                            QFont::Weight weight)
{
    // Created without a parent; the caller owns it until it is placed in a layout or widget.
    auto *button = new QPushButton(text);
    setFont(button, pixelSize, weight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1;"
                       " border-radius: 5px; padding: 3px 9px; }"
                       "QPushButton:disabled { color: %3; border-color: %3; }")
            .arg(Caddora::css(tint), Caddora::css(Caddora::card()),
                 Caddora::css(Caddora::disabled())));
    return button;
}

QPushButton *borderlessButton(const QString &text, const QColor &color, int pixelSize,
                              QFont::Weight weight)
{
    auto *button = new QPushButton(text);
    setFont(button, pixelSize, weight);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // With a transparent background and no border, only the text shows, in the given colour or,
    // when disabled, in the disabled colour.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " padding: 2px; }"
                       "QPushButton:disabled { color: %2; }")
            .arg(Caddora::css(color), Caddora::css(Caddora::disabled())));
    return button;
}

} // namespace caddora::analysis_tab::TabStyle
