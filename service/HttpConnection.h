#pragma once

#include "HttpRequest.h"
#include "HttpResponder.h"

#include <QObject>
#include <QString>

#include <functional>

class QTcpSocket;

namespace caddora::service {

// One client connection: reads requests one after the other (keep-alive), hands each to the
// handler and writes its answer before it reads the next.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(HttpRequest, HttpResponderPtr)>;

    struct Limits
    {
        qint64 spoolThreshold = 4 * 1024 * 1024; // bodies above this go to a temporary file
        QString spoolDirectory;
    };

    HttpConnection(QTcpSocket *socket, Limits limits, Handler handler, QObject *parent = nullptr);
    ~HttpConnection() override;

    // Called by the responder of request number `sequence`; stale calls are ignored.
    void sendResponse(quint64 sequence, int status, const QByteArray &body,
                      const QByteArray &contentType, const HttpResponder::HeaderList &headers);
    // Declares `declaredLength` bytes, sends `part` and closes.
    void sendTruncated(quint64 sequence, int status, const QByteArray &part, qint64 declaredLength,
                       const QByteArray &contentType, const HttpResponder::HeaderList &headers);
    void abortFor(quint64 sequence);

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Waiting, Closed };

    void process();
    bool step();
    bool parseHead();
    bool readRequestLine(const QByteArray &line);
    bool readHeaders(const QList<QByteArray> &lines);
    bool startBody();
    bool readBody();
    bool parseChunkSize();
    bool parseChunkDataEnd();
    bool parseTrailers();
    bool appendBody(const char *data, qint64 size);
    void completeRequest();
    void reject(int status, const QByteArray &detail);
    void close();
    [[nodiscard]] QByteArray responseHead(int status, qint64 length, const QByteArray &contentType,
                                          const HttpResponder::HeaderList &headers,
                                          bool &keepAlive) const;

    QTcpSocket *m_socket;
    Limits m_limits;
    Handler m_handler;
    QByteArray m_buffer;
    State m_state = State::Head;
    HttpRequest m_request;
    qint64 m_remaining = 0;
    bool m_keepAlive = true;
    quint64 m_sequence = 0;
};

} // namespace caddora::service
