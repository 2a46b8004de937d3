/*
 * Holds a web view as the only child of a file drop target, laid out edge to edge, and logs drag
 * events under "drop". Dropped files go to the installed callback, with the point mapped into
 * window coordinates.
 */
#include "WebDropTargetView.h"

#include "CaddoraWebView.h"
#include "DiagnosticsLogger.h"

#include <QVBoxLayout>

namespace caddora::web {

namespace {

void logDrop(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("drop"), message);
}

} // namespace

WebDropTargetView::WebDropTargetView(CaddoraWebView *webView, QWidget *parent)
    : FileDropTarget(parent)
    , m_webView(webView)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView);
    // The drop answers false when no callback is set, and true once the files have been handed on.
    setOnDrop([this](const QList<QUrl> &files) {
        if (!m_onFilesDropped)
            return false;
        m_onFilesDropped(files, mapTo(window(), dropPosition()));
        return true;
    });
}

void WebDropTargetView::fileDragEntered()
{
    logDrop(QStringLiteral("drag entered web drop target"));
}

void WebDropTargetView::filesDropping(qsizetype count)
{
    logDrop(QStringLiteral("performDragOperation on web drop target files=%1").arg(count));
}

} // namespace caddora::web
