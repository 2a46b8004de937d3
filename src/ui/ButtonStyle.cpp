/*
 * Builds new, parentless QPushButtons in three looks, each with the theme's font, a pointing-hand
 * cursor and a style sheet setting its colors and its disabled look. The caller owns and parents
 * each returned button.
 */
#include "ButtonStyle.h"

#include "TextStyle.h"
#include "Theme.h"

#include <QPushButton>

namespace caddora::ui::ButtonStyle {

QPushButton *bordered(const QString &text, const QColor &tint, Size size, QFont::Weight weight)
{
    auto *button = new QPushButton(text);
    const bool mini = size == Size::mini;
    TextStyle::setFont(button, mini ? 9 : 11, weight);
    button->setCursor(Qt::PointingHandCursor);
    // Placeholders: %1 tint for text and border, %2 card background, %3 disabled color, %4 radius,
    // %5 padding; mini gives 9-pixel text, radius 4 and padding 1px 6px, small gives 11, 5 and 3px
    // 9px.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1;"
                       " border-radius: %4px; padding: %5; }"
                       "QPushButton:disabled { color: %3; border-color: %3; }")
            .arg(Caddora::css(tint), Caddora::css(Caddora::card()),
                 Caddora::css(Caddora::disabled()), QLatin1String(mini ? "4" : "5"),
                 QLatin1String(mini ? "1px 6px" : "3px 9px")));
    return button;
}

QPushButton *prominent(const QString &text, const QColor &tint, int pixelSize, QFont::Weight weight)
{
    auto *button = new QPushButton(text);
    TextStyle::setFont(button, pixelSize, weight);
    button->setCursor(Qt::PointingHandCursor);
    // When disabled the text stays white and the tint fill is replaced by the disabled color.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 5px; padding: 3px 10px; }"
                                         "QPushButton:disabled { background: %2; }")
                              .arg(Caddora::css(tint), Caddora::css(Caddora::disabled())));
    return button;
}

QPushButton *borderless(const QString &text, const QColor &color, int pixelSize,
                        QFont::Weight weight)
{
    auto *button = new QPushButton(text);
    TextStyle::setFont(button, pixelSize, weight);
    // Flat drops the native button frame; the style sheet also clears background and border.
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " padding: 2px; }"
                       "QPushButton:disabled { color: %2; }")
            .arg(Caddora::css(color), Caddora::css(Caddora::disabled())));
    return button;
}

} // namespace caddora::ui::ButtonStyle
