#include "AnalysisDropZone.h"

#include "TabStyle.h"
#include "Theme.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace caddora::analysis_tab {

using app::Caddora;

AnalysisDropZone::AnalysisDropZone(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dropZone"));
    setMinimumHeight(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addStretch();
    layout->addWidget(
        TabStyle::label(QStringLiteral("Drag and drop audio files here"), 12, Caddora::ink()), 0,
        Qt::AlignHCenter);
    layout->addWidget(
        TabStyle::label(
            QStringLiteral("wav · aiff · flac · mp3 · m4a · aac · ogg · opus · wma · caf · "
                           "w64 · amb"),
            10, Caddora::muted()),
        0, Qt::AlignHCenter);
    layout->addStretch();
}

void AnalysisDropZone::setActive(bool active)
{
    setAcceptDrops(active);
    if (!active)
        setDropping(false);
}

void AnalysisDropZone::setDropping(bool dropping)
{
    if (dropping == m_dropping)
        return;
    m_dropping = dropping;
    update();
}

void AnalysisDropZone::paintEvent(QPaintEvent *)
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

void AnalysisDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDropping(true);
}

void AnalysisDropZone::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropping(false);
}

void AnalysisDropZone::dropEvent(QDropEvent *event)
{
    setDropping(false);
    // Accepted even when nothing in it is audio: the runner then says so.
    event->acceptProposedAction();
    Q_EMIT dropped(event->mimeData()->urls());
}

} // namespace caddora::analysis_tab
