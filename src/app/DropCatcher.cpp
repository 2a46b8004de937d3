#include "DropCatcher.h"

#include "DiagnosticsLogger.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace caddora::app {

namespace {

void logDrop(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("drop"), message);
}

// The file URLs of a drag, in the order it carries them; other URLs are left out.
QList<QUrl> fileURLs(const QMimeData *mime)
{
    QList<QUrl> files;
    if (!mime || !mime->hasUrls())
        return files;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

} // namespace

DropCatcher::DropCatcher(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    setAcceptDrops(true);
}

void DropCatcher::dragEnterEvent(QDragEnterEvent *event)
{
    // A destination for file URLs only: other drags are not ours and leave no trace.
    if (fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    logDrop(QStringLiteral("drag entered window"));
    reportTargeted(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropCatcher::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void DropCatcher::dragLeaveEvent(QDragLeaveEvent *event)
{
    reportTargeted(false);
    event->accept();
}

void DropCatcher::dropEvent(QDropEvent *event)
{
    reportTargeted(false);
    const QList<QUrl> urls = fileURLs(event->mimeData());
    if (urls.isEmpty() || !m_onDrop) {
        event->ignore();
        return;
    }
    logDrop(QStringLiteral("window-level drop files=%1").arg(urls.size()));
    if (m_onDrop(urls)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropCatcher::reportTargeted(bool targeted)
{
    if (m_onTargeted)
        m_onTargeted(targeted);
}

} // namespace caddora::app
