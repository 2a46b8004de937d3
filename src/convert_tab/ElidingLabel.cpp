/*
 * Keeps the full text apart from what QLabel draws: setFullText stores it, sets it as the tooltip
 * and elides it to the current width, and each resize elides again. The size hint asks for the
 * full width, so layouts widen the label whenever they have room.
 */
#include "ElidingLabel.h"

namespace caddora::convert_tab {

ElidingLabel::ElidingLabel(Qt::TextElideMode mode, QWidget *parent)
    : QLabel(parent)
    , m_mode(mode)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidingLabel::setFullText(const QString &text)
{
    // Skips unchanged text, but elides again while nothing is drawn yet.
    if (text == m_fullText && !this->text().isEmpty())
        return;
    m_fullText = text;
    setToolTip(text);
    elide();
    updateGeometry();
}

QSize ElidingLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // Width of the whole text plus horizontal margins and one spare pixel.
    return {fontMetrics().horizontalAdvance(m_fullText) + margins.left() + margins.right() + 1,
            QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const
{
    // At least room for three ellipsis widths.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3,
            QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // The drawn text is shortened again for the new width.
    elide();
}

void ElidingLabel::elide()
{
    // The size hint follows the full text; only what is drawn is shortened.
    setText(fontMetrics().elidedText(m_fullText, m_mode, std::max(width(), 1)));
}

} // namespace caddora::convert_tab
