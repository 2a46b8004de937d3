#include "ProgressStrip.h"

#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace caddora::export_tab {

namespace {

constexpr int stripHeight = 8;
constexpr qreal cornerRadius = 3;
constexpr qreal barShare = 0.3; // of the track's width
constexpr int stepsPerSweep = 1000;
// At most 30 frames a second, with room for a frame that comes late on a busy machine; a sweep
// still takes about 1.4 s.
constexpr int tickMs = 36;
constexpr int stepPerTick = 25;

} // namespace

ProgressStrip::ProgressStrip(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Paints every pixel itself, the page's background in the corners included, so that a
    // frame repaints the strip alone and nothing beneath it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + stepPerTick) % stepsPerSweep;
        update();
    });
}

void ProgressStrip::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_phase = 0;
    updateTimer();
    update();
}

QSize ProgressStrip::sizeHint() const
{
    return {200, stripHeight};
}

void ProgressStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    painter.fillRect(track, ui::Caddora::bg());
    QPainterPath clip;
    clip.addRoundedRect(track, cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(track, ui::Caddora::line());
    if (!m_active)
        return;
    // The bar enters at the left and leaves at the right.
    const qreal barWidth = track.width() * barShare;
    const qreal travel = track.width() + barWidth;
    const qreal left = -barWidth + travel * m_phase / stepsPerSweep;
    painter.setBrush(ui::Caddora::accent());
    painter.drawRoundedRect(QRectF(left, 0, barWidth, track.height()), cornerRadius, cornerRadius);
}

void ProgressStrip::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void ProgressStrip::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void ProgressStrip::updateTimer()
{
    if (m_active && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

} // namespace caddora::export_tab
