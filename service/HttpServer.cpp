/*
 * Accepts plain TCP or TLS connections on the loopback address and turns each accepted socket into
 * an HttpConnection that shares the same limits and handler. The server type is fixed in the
 * constructor; both signals lead to acceptConnections, which drains the pending queue.
 */
#include "HttpServer.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace caddora::service {

HttpServer::HttpServer(HttpConnection::Limits limits, HttpConnection::Handler handler,
                       std::optional<QSslConfiguration> tls, QObject *parent)
    : QObject(parent)
    , m_limits(std::move(limits))
    , m_handler(std::move(handler))
{
    if (tls) {
        auto *server = new QSslServer(this);
        server->setSslConfiguration(*tls);
        m_server = server;
    } else {
        m_server = new QTcpServer(this);
    }
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
    // A TLS connection is handed over once its handshake is done.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this,
            &HttpServer::acceptConnections);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

void HttpServer::acceptConnections()
{
    // Each connection is parented to the server, so Qt deletes any still alive when the server
    // goes.
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new HttpConnection(socket, m_limits, m_handler, this);
}

} // namespace caddora::service
