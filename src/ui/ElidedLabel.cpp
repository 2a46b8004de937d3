#include "ElidedLabel.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace caddora::ui {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString &text)
{
    if (text == m_fullText && !this->text().isEmpty())
        return;
    m_fullText = text;
    setToolTip(text);
    applyReadableMinimum();
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right() + 1,
            QLabel::sizeHint().height()};
}

void ElidedLabel::setReadableMinimum(int characters)
{
    m_readableMinimum = characters;
    applyReadableMinimum();
}

void ElidedLabel::applyReadableMinimum()
{
    // An explicit minimum, so that it holds under every size policy (Ignored included).
    if (m_readableMinimum > 0)
        setMinimumWidth(
            std::min(sizeHint().width(), fontMetrics().averageCharWidth() * m_readableMinimum));
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyReadableMinimum();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3,
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // The size hint follows the full text; only what is drawn is shortened. The shortening
    // leaves out the letter spacing after the last character, which the text's advance counts.
    const QFont shown = font();
    const int spacing = shown.letterSpacingType() == QFont::AbsoluteSpacing
                            ? int(std::ceil(std::max(shown.letterSpacing(), 0.0)))
                            : 0;
    const QString text =
        fontMetrics().horizontalAdvance(m_fullText) <= width()
            ? m_fullText
            : fontMetrics().elidedText(m_fullText, m_mode, std::max(width() - spacing, 1));
    setText(text);
}

} // namespace caddora::ui
