/*
 * Keeps the wrapped content filling the target and reports the content's height, clamped, as the
 * target's own size hints, asking the layout again whenever the content's wish or the width
 * changes.
 */
#include "CardDropTarget.h"

#include <QEvent>

#include <algorithm>

namespace caddora::convert_tab {

CardDropTarget::CardDropTarget(QWidget *content, QWidget *parent)
    : FileDropTarget(parent)
    , m_content(content)
{
    m_content->setParent(this);
    m_content->setGeometry(rect());
    // Expanding width fills the grid column; Minimum height lets the row grow but never below the
    // hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

int CardDropTarget::clampedHeight() const
{
    const int natural = m_content->hasHeightForWidth() ? m_content->heightForWidth(width())
                                                       : m_content->sizeHint().height();
    // E.g. a natural height of 180 gives 255, and 700 gives 600.
    return std::clamp(natural, minimumHeight, maximumHeight);
}

QSize CardDropTarget::sizeHint() const
{
    return {m_content->sizeHint().width(), clampedHeight()};
}

QSize CardDropTarget::minimumSizeHint() const
{
    return {m_content->minimumSizeHint().width(), clampedHeight()};
}

bool CardDropTarget::event(QEvent *event)
{
    // The content's size wish changed: ask the grid for the height again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return FileDropTarget::event(event);
}

void CardDropTarget::resizeEvent(QResizeEvent *event)
{
    FileDropTarget::resizeEvent(event);
    m_content->setGeometry(rect());
    // The natural height depends on the width (wrapped hints).
    updateGeometry();
}

} // namespace caddora::convert_tab
