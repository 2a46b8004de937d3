#include "DashedDropArea.h"

#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace caddora::ui {

DashedDropArea::DashedDropArea(QWidget *parent)
    : QWidget(parent)
{}

void DashedDropArea::setDropping(bool dropping)
{
    if (dropping == m_dropping)
        return;
    m_dropping = dropping;
    update();
}

void DashedDropArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr qreal width = 1.5;
    // Inside the edge: the shape is inset by half the border's width.
    const QRectF shape = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    painter.fillPath(path, m_dropping ? Caddora::accentSoft() : Caddora::bg());
    QPen pen(m_dropping ? Caddora::accent() : Caddora::line(), width);
    pen.setDashPattern({6 / width, 4 / width}); // in units of the pen's width
    painter.setPen(pen);
    painter.drawPath(path);
}

} // namespace caddora::ui
