/*
 * Draws a 270-degree arc whose start turns 30 degrees every 50 ms, a full turn every 600 ms, with
 * the timer running only between show and hide events.
 */
#include "BusyIndicator.h"

#include "Theme.h"

#include <QPainter>

namespace caddora::ui {

BusyIndicator::BusyIndicator(int diameter, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(diameter, diameter);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Caddora::muted(), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF bounds = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt arc angles are sixteenths of a degree counted counterclockwise, so the negated angle
    // makes the arc turn clockwise.
    painter.drawArc(bounds, -m_angle * 16, 270 * 16);
}

void BusyIndicator::showEvent(QShowEvent *)
{
    m_timer.start();
}

void BusyIndicator::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

} // namespace caddora::ui
