/*
 * Keeps the full path and shows a copy shortened in the middle to fit the label's current width,
 * redone for each new path and each resize.
 */
#include "PreferencesPathLabel.h"

#include "TextStyle.h"
#include "Theme.h"

#include <QResizeEvent>

namespace caddora::app {

using ui::Caddora;

PreferencesPathLabel::PreferencesPathLabel(int pixelSize, const QColor &colour, QWidget *parent)
    : QLabel(parent)
{
    ui::TextStyle::setMonospaceFont(this, pixelSize);
    setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(colour)));
    // Ignored horizontally, so a long path never widens the form: the layout sets the width and
    // the text is elided to it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void PreferencesPathLabel::setFullText(const QString &text)
{
    // An unchanged path skips the tool tip and the elision.
    if (text == m_fullText)
        return;
    m_fullText = text;
    setToolTip(text);
    elide();
}

QSize PreferencesPathLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("/…/")),
            QLabel::minimumSizeHint().height()};
}

void PreferencesPathLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void PreferencesPathLabel::elide()
{
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideMiddle, qMax(width(), 1)));
}

} // namespace caddora::app
