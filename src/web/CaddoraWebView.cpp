/*
 * A web view that takes file drags away from the engine. event() installs the view as event filter
 * on each child widget as it is added. eventFilter notes spontaneous clicks, keys and touches in
 * m_sinceUserInput and sends drag events to takeDragEvent. That calls the view's own drag
 * handlers, which mark the page's drop area through DropRouter and a page script. On a drop, they
 * hand the file URLs and a window-coordinate point to the drop callback.
 */
#include "CaddoraWebView.h"

#include "DiagnosticsLogger.h"
#include "DropRouter.h"
#include "DropTrace.h"
#include "FileDropTarget.h"
#include "PageScripts.h"

#include <QChildEvent>
#include <QDropEvent>
#include <QMimeData>

#include <cmath>

namespace caddora::web {

namespace {

// hadRecentUserInput is true for input less than 1000 ms ago.
constexpr qint64 userInputWindowMs = 1000;

void logDrop(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("drop"), message);
}

} // namespace

CaddoraWebView::CaddoraWebView(QWidget *parent)
    : QWebEngineView(parent)
{
    setAcceptDrops(true);
}

void CaddoraWebView::log(const QString &text)
{
    DropTrace::print(QStringLiteral("WEBVIEW ") + text);
}

bool CaddoraWebView::hadRecentUserInput() const
{
    // The timer is invalid until the first real input, so a fresh view reports none.
    return m_sinceUserInput.isValid() && m_sinceUserInput.elapsed() < userInputWindowMs;
}

bool CaddoraWebView::event(QEvent *event)
{
    // The engine's input widget is a child made when the page first renders.
    if (event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool CaddoraWebView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // Only window-system events count; events the application posts itself, such as
        // synthesized clicks, are not spontaneous.
        if (event->spontaneous())
            m_sinceUserInput.start();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (watched->isWidgetType())
            return takeDragEvent(static_cast<QWidget *>(watched), event);
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

bool CaddoraWebView::takeDragEvent(QWidget *receiver, QEvent *event)
{
    // A hidden tab is no drop destination, and the engine never sees a drag.
    if (!acceptDrops()) {
        event->ignore();
        // The event is consumed but not accepted, so the drag gets no drop target here.
        return true;
    }
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent *>(event));
        break;
    case QEvent::DragMove:
        dragMoveEvent(static_cast<QDragMoveEvent *>(event));
        break;
    case QEvent::Drop: {
        // Only the drop reads its point: re-addressed to the view, in the view's coordinates.
        auto *drop = static_cast<QDropEvent *>(event);
        // The drop arrives in the engine child's coordinates; mapTo turns it into the view's
        // coordinates before the view's handler reads it.
        QDropEvent own(receiver->mapTo(this, drop->position()), drop->possibleActions(),
                       drop->mimeData(), drop->buttons(), drop->modifiers());
        dropEvent(&own);
        // The result is copied back so the drag source sees the action and acceptance that
        // dropEvent chose.
        drop->setDropAction(own.dropAction());
        drop->setAccepted(own.isAccepted());
        break;
    }
    default:
        // Only DragLeave reaches this branch, because eventFilter passes just the four drag types.
        dragLeaveEvent(static_cast<QDragLeaveEvent *>(event));
        break;
    }
    return true;
}

void CaddoraWebView::markDragOver(bool marked)
{
    DropRouter::shared().setDragTargeted(marked);
    page()->runJavaScript(PageScripts::dragOver(marked));
}

void CaddoraWebView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag without files is refused, and the page is not marked.
    if (!ui::FileDropTarget::carriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    log(QStringLiteral("draggingEntered"));
    logDrop(QStringLiteral("drag entered webview"));
    markDragOver(true);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CaddoraWebView::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CaddoraWebView::dragLeaveEvent(QDragLeaveEvent *event)
{
    log(QStringLiteral("draggingExited"));
    markDragOver(false);
    event->accept();
}

void CaddoraWebView::dropEvent(QDropEvent *event)
{
    const QList<QUrl> files = ui::FileDropTarget::fileURLs(event->mimeData());
    // The callback expects window coordinates, so the point is mapped from the view to its window.
    const QPointF at = mapTo(window(), event->position());
    log(QStringLiteral("performDragOperation files=%1 handler=%2")
            .arg(files.size())
            .arg(DropTrace::flag(bool(m_onFilesDropped))));
    logDrop(QStringLiteral("performDragOperation files=%1 point=%2,%3")
                .arg(files.size())
                .arg(qint64(std::trunc(at.x())))
                .arg(qint64(std::trunc(at.y()))));
    // Whatever the drop holds, the hover is over.
    markDragOver(false);
    // A drop that yields no file URLs is refused.
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    if (m_onFilesDropped)
        m_onFilesDropped(files, at);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

} // namespace caddora::web
