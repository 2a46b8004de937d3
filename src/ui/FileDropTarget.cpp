/*
 * Narrows drags to local file URLs and routes a drop through performDrop to a callback the owner
 * supplies. dragEnterEvent accepts only when the mime data holds at least one local file, calling
 * the fileDragEntered hook and reporting the hover. Move events keep the copy action. Leaving or
 * dropping reports the hover's end through the optional targeted callback.
 */
#include "FileDropTarget.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <algorithm>

namespace caddora::ui {

namespace {

QList<QUrl> localFiles(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    // Keeps the URLs' order; URLs that are not local files are left out.
    std::copy_if(urls.cbegin(), urls.cend(), std::back_inserter(files),
                 [](const QUrl &url) { return url.isLocalFile(); });
    return files;
}

} // namespace

QList<QUrl> FileDropTarget::fileURLs(const QMimeData *mime)
{
    // Null mime data, or data without URLs, gives an empty list, so carriesFiles answers false.
    if (!mime || !mime->hasUrls())
        return {};
    return localFiles(mime->urls());
}

bool FileDropTarget::carriesFiles(const QMimeData *mime)
{
    return !fileURLs(mime).isEmpty();
}

FileDropTarget::FileDropTarget(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

void FileDropTarget::setActive(bool active)
{
    m_isActive = active;
    // setAcceptDrops is what keeps drags from reaching the events; m_isActive only mirrors it for
    // isActive.
    setAcceptDrops(active);
}

void FileDropTarget::dragEnterEvent(QDragEnterEvent *event)
{
    // A destination for file URLs only: other drags are not ours and leave no trace.
    if (!carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    fileDragEntered();
    reportTargeted(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDropTarget::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDropTarget::dragLeaveEvent(QDragLeaveEvent *event)
{
    reportTargeted(false);
    event->accept();
}

void FileDropTarget::dropEvent(QDropEvent *event)
{
    // Stored before performDrop runs, so the drop action can read dropPosition.
    m_dropPosition = event->position();
    if (performDrop(event->mimeData()->urls())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool FileDropTarget::performDrop(const QList<QUrl> &urls)
{
    // The hover ends before anything else, whatever the drop then does.
    reportTargeted(false);
    const QList<QUrl> files = localFiles(urls);
    // No local files, or no action set, rejects the drop; the hover has already been reported as
    // ended either way.
    if (files.isEmpty() || !m_onDrop)
        return false;
    filesDropping(files.size());
    // The action's answer decides whether dropEvent accepts or ignores the drop.
    return m_onDrop(files);
}

void FileDropTarget::reportTargeted(bool targeted)
{
    if (m_onTargeted)
        m_onTargeted(targeted);
}

} // namespace caddora::ui
