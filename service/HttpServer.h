#pragma once

#include "HttpConnection.h"

#include <QObject>
#include <QSslConfiguration>

#include <optional>

class QTcpServer;

namespace caddora::service {

// A small HTTP/1.1 server on 127.0.0.1 that lets handlers answer late or drop the connection,
// and keeps large request bodies on disk rather than in memory.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    // With a TLS configuration it speaks https only.
    explicit HttpServer(HttpConnection::Limits limits, HttpConnection::Handler handler,
                        std::optional<QSslConfiguration> tls = std::nullopt,
                        QObject *parent = nullptr);
    ~HttpServer() override;

    // Port 0 picks a free one; false when the port cannot be bound.
    [[nodiscard]] bool listen(quint16 port);
    [[nodiscard]] quint16 port() const;

private:
    void acceptConnections();

    QTcpServer *m_server;
    HttpConnection::Limits m_limits;
    HttpConnection::Handler m_handler;
};

} // namespace caddora::service
