/*
 * Builds the Convert tab's labels and buttons on top of the shared label and font helpers. Buttons
 * are made without a parent, so the caller's layout takes them, and their looks live in style
 * sheets with separate enabled and disabled rules.
 */
#include "ConvertStyle.h"

#include "Theme.h"

#include <QLabel>
#include <QPushButton>

namespace caddora::convert_tab::ConvertStyle {

using app::Caddora;

QLabel *wrappingLabel(const QString &text, int pixelSize, const QColor &color)
{
    QLabel *wrapping = label(text, pixelSize, color);
    wrapping->setWordWrap(true);
    return wrapping;
}

QLabel *caption(const QString &text, int pixelSize, qreal letterSpacing)
{
    QLabel *caption = label(text, pixelSize, Caddora::muted(), QFont::Bold);
    QFont font = caption->font();
    font.setCapitalization(QFont::AllUppercase);
    // Absolute spacing adds the given pixels between letters whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    caption->setFont(font);
    return caption;
}

QLabel *symbolLabel(ConvertSymbol symbol, const QColor &color, int size)
{
    auto *label = new QLabel;
    label->setPixmap(symbolPixmap(symbol, color, size));
    // A transparent background lets the symbol sit on any card colour.
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

QPushButton *borderedButton(const QString &text, const QColor &tint, ButtonSize size)
{
    auto *button = new QPushButton(text);
    // Mini buttons get 9 px text, a 4 px radius and 1px 6px padding; small ones 11 px, 5 px and
    // 3px 9px.
    const bool mini = size == ButtonSize::mini;
    setFont(button, mini ? 9 : 11);
    button->setCursor(Qt::PointingHandCursor);
    // %1 is the tint for text and border, %2 the card fill, %3 the disabled colour for both text
    // and border, %4 the radius and %5 the padding.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1;"
                       " border-radius: %4px; padding: %5; }"
                       "QPushButton:disabled { color: %3; border-color: %3; }")
            .arg(Caddora::css(tint), Caddora::css(Caddora::card()),
                 Caddora::css(Caddora::disabled()), QLatin1String(mini ? "4" : "5"),
                 QLatin1String(mini ? "1px 6px" : "3px 9px")));
    return button;
}

QPushButton *prominentButton(const QString &text, const QColor &tint, int pixelSize,
                             QFont::Weight weight)
{
    auto *button = new QPushButton(text);
    setFont(button, pixelSize, weight);
    button->setCursor(Qt::PointingHandCursor);
    // Disabled, the fill turns to the disabled colour while the text stays white.
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 5px; padding: 3px 10px; }"
                                         "QPushButton:disabled { background: %2; }")
                              .arg(Caddora::css(tint), Caddora::css(Caddora::disabled())));
    return button;
}

QPushButton *borderlessButton(const QString &text, const QColor &color, int pixelSize,
                              QFont::Weight weight)
{
    auto *button = new QPushButton(text);
    setFont(button, pixelSize, weight);
    // Flat with a transparent, borderless sheet leaves only the text; disabled, the text takes the
    // disabled colour.
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " padding: 2px; }"
                       "QPushButton:disabled { color: %2; }")
            .arg(Caddora::css(color), Caddora::css(Caddora::disabled())));
    return button;
}

} // namespace caddora::convert_tab::ConvertStyle
