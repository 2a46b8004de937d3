/*
 * Gives widgets and new labels the application's text styles. Pixel size and weight are set on a
 * copy of a font. Colour goes through a style sheet that also clears the label's background.
 */
#include "TextStyle.h"

#include "DiagnosticsLogger.h"
#include "Theme.h"

#include <QFontDatabase>
#include <QLabel>

namespace caddora::ui::TextStyle {

void setFont(QWidget *widget, int pixelSize, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}

void setMonospaceFont(QWidget *widget, int pixelSize, QFont::Weight weight)
{
    // Starts from the system fixed-width font rather than the widget's own, taking only size and
    // weight from the arguments.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    widget->setFont(font);
}

QLabel *label(const QString &text, int pixelSize, const QColor &color, QFont::Weight weight)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    setFont(label, pixelSize, weight);
    setTextColor(label, color);
    return label;
}

void setTextColor(QLabel *label, const QColor &color)
{
    // Replaces the label's whole style sheet, so any earlier rules set on it are lost.
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(Caddora::css(color)));
}

QLabel *wrappingLabel(const QString &text, int pixelSize, const QColor &color)
{
    QLabel *wrapping = label(text, pixelSize, color);
    wrapping->setWordWrap(true);
    return wrapping;
}

QLabel *caption(const QString &text, int pixelSize, qreal letterSpacing)
{
    QLabel *caption = label(text, pixelSize, Caddora::muted(), QFont::Bold);
    // Read back after label has set size and weight, so uppercase and letter spacing are added on
    // top of that font.
    QFont font = caption->font();
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    caption->setFont(font);
    return caption;
}

QString shownName(const QString &name)
{
    // Uses the logger's one-line form of the name for display.
    return core::DiagnosticsLogger::oneLine(name);
}

} // namespace caddora::ui::TextStyle
