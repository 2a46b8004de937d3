#include "HttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace caddora::service {

HttpServer::HttpServer(HttpConnection::Limits limits, HttpConnection::Handler handler,
                       QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_limits(std::move(limits))
    , m_handler(std::move(handler))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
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
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new HttpConnection(socket, m_limits, m_handler, this);
}

} // namespace caddora::service
