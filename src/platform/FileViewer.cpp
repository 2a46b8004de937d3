/*
 * Asks the desktop file manager over D-Bus to show the file selected, and falls back to opening
 * its parent folder with the default handler when the session bus is not connected or the call
 * returns an error. The call is asynchronous, so reveal returns at once.
 */
#include "FileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace caddora::platform::FileViewer {

namespace {

void openFolder(const QString &path)
{
    (void)QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void reveal(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, here left empty.
    call << QStringList(QUrl::fromLocalFile(path).toString()) << QString();
    // The watcher has no parent; it deletes itself after the reply, whatever the outcome.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             openFolder(path);
                         finished->deleteLater();
                     });
}

} // namespace caddora::platform::FileViewer
