/*
 * A dashed drop target: the constructor centres a prompt and the extension list between stretches,
 * setActive turns drop acceptance on and off, drags carrying URLs light the highlight until they
 * leave or drop, and a drop emits every URL as dropped, unfiltered.
 */
#include "AnalysisDropZone.h"

#include "ButtonStyle.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QVBoxLayout>

namespace caddora::analysis_tab {

using ui::Caddora;

AnalysisDropZone::AnalysisDropZone(QWidget *parent)
    : DashedDropArea(parent)
{
    setObjectName(QStringLiteral("dropZone"));
    setMinimumHeight(96);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addStretch();
    layout->addWidget(
        ui::TextStyle::label(QStringLiteral("Drag and drop audio files here"), 12, Caddora::ink()),
        0, Qt::AlignHCenter);
    layout->addWidget(
        ui::TextStyle::label(
            QStringLiteral("wav · aiff · flac · mp3 · m4a · aac · ogg · opus · wma · caf · "
                           "w64 · amb"),
            10, Caddora::muted()),
        0, Qt::AlignHCenter);
    layout->addStretch();
}

void AnalysisDropZone::setActive(bool active)
{
    // Also clears the highlight, in case a drag is over the zone when it turns inactive.
    setAcceptDrops(active);
    if (!active)
        setDropping(false);
}

void AnalysisDropZone::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags with no URLs are ignored, so they get neither acceptance nor highlight.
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
