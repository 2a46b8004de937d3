/*
 * Sends each notification either to a replacement set by setShared or to one static
 * FreedesktopNotifier, which posts it as an asynchronous Notify call on the session bus. The
 * replacement is a raw pointer kept in a function-local static; the caller keeps it alive while it
 * is set.
 */
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>
#include <QVariantMap>

namespace caddora::platform {

namespace {

DesktopNotifier *&replacement()
{
    static DesktopNotifier *notifier = nullptr;
    return notifier;
}

} // namespace

DesktopNotifier &DesktopNotifier::shared()
{
    static FreedesktopNotifier desktop;
    if (DesktopNotifier *notifier = replacement())
        return *notifier;
    return desktop;
}

void DesktopNotifier::setShared(DesktopNotifier *notifier)
{
    replacement() = notifier;
}

void FreedesktopNotifier::post(const DesktopNotification &notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("x-caddora-identifier"), notification.identifier}};
    // Notify's arguments in order: application name, replaces-id 0 for a new notification, no
    // icon, summary, body, no actions, hints, and timeout -1 so the server picks its default.
    call << QStringLiteral("Caddora Desktop") << uint(0) << QString() << notification.title
         << notification.body << QStringList() << hints << int(-1);
    // Not awaited: the answer changes nothing.
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace caddora::platform
