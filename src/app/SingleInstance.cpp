#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace caddora::app {

namespace {

constexpr int handOverTimeoutMs = 2000;
const QByteArray activateMessage = "activate\n";

// The user's own runtime folder keeps other users from taking or faking the name.
QString place()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// Per user and per data folder, so isolated test homes never meet.
QString instanceName()
{
    const QByteArray scope =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toUtf8() + '|' +
        QByteArray::number(::getuid());
    return place() + QStringLiteral("/caddora-desktop-") +
           QString::fromLatin1(
               QCryptographicHash::hash(scope, QCryptographicHash::Sha256).toHex().left(16));
}

} // namespace

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
    , m_name(instanceName())
{}

bool SingleInstance::claim()
{
    // Two launches at once take turns, so exactly one of them ends up listening.
    QLockFile lock(m_name + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(handOverTimeoutMs * 2))
        return true;
    if (handOver())
        return false;
    listen();
    return true;
}

bool SingleInstance::handOver()
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(handOverTimeoutMs))
        return false;
    socket.write(activateMessage);
    if (!socket.waitForBytesWritten(handOverTimeoutMs))
        return false;
    // The running instance answers once it has taken the request.
    return socket.waitForReadyRead(handOverTimeoutMs) && socket.readAll() == "ok\n";
}

void SingleInstance::listen()
{
    // A server file left by a killed instance would make listening fail.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(m_name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == activateMessage) {
                    socket->write("ok\n");
                    Q_EMIT activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

} // namespace caddora::app
