/*
 * Places web downloads in the Downloads folder under a unique name and watches each request until
 * it completes or is interrupted. A completed download is logged, and an interruption is logged
 * and shown as a desktop notification.
 */
#include "WebDownloads.h"

#include "DesktopNotifier.h"
#include "DiagnosticsLogger.h"
#include "OutputNaming.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <QWebEngineDownloadRequest>

namespace caddora::web::WebDownloads {

namespace {

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("download"), message);
}

QString lastComponent(const QString &name)
{
    // Skipping empty parts means "a/b/" gives "b", while "/" gives empty text, which the caller
    // replaces with "download".
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Only the last dot counts; a name that begins with its only dot has no extension. The
// extension comes with its dot.
std::pair<QString, QString> stemAndExtension(const QString &name)
{
    // For example, "report.tar.gz" gives ("report.tar", ".gz"). ".bashrc" (dot at 0) and "name."
    // (trailing dot) are kept whole with no extension.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

void failed(const QString &reason)
{
    log(QStringLiteral("failed: ") + reason);
    // A fresh UUID per failure gives every failed download its own notification instead of one
    // that replaces the last.
    platform::DesktopNotifier::shared().post(
        {QStringLiteral("caddora-download-") +
             QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
         QStringLiteral("Caddora download failed"), reason});
}

} // namespace

std::optional<QString> destination(const QString &suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // mkpath creates a missing Downloads folder. When it fails, there is no destination and start
    // cancels the request.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return std::nullopt;
    QString name = lastComponent(suggestedName);
    if (name.isEmpty())
        name = QStringLiteral("download");
    const auto [stem, extension] = stemAndExtension(name);
    return convert::OutputNaming::freePath(folder, stem, extension);
}

void start(QWebEngineDownloadRequest *request)
{
    const std::optional<QString> path = destination(request->suggestedFileName());
    if (!path) {
        request->cancel();
        return;
    }
    const QFileInfo target(*path);
    request->setDownloadDirectory(target.path());
    request->setDownloadFileName(target.fileName());
    const QUrl source = request->url();
    // The request is the connection's context, so the lambda is dropped along with the request.
    // The URL is read before accept, while the request is still in hand.
    QObject::connect(request, &QWebEngineDownloadRequest::stateChanged, request,
                     [request, source](QWebEngineDownloadRequest::DownloadState state) {
                         if (state == QWebEngineDownloadRequest::DownloadCompleted) {
                             const QString name = source.fileName();
                             log(QStringLiteral("finished: ") +
                                 (name.isEmpty() ? QStringLiteral("?") : name));
                         } else if (state == QWebEngineDownloadRequest::DownloadInterrupted) {
                             failed(request->interruptReasonString());
                         }
                     });
    request->accept();
}

} // namespace caddora::web::WebDownloads
