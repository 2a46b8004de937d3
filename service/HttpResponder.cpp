/*
 * Carries one request's answer back to its HttpConnection, tagged with the sequence number it was
 * made for, so the connection can tell a current answer from a stale one. respond,
 * respondTruncated and drop each check m_answered first and end in finish, so only the first of
 * them reaches the connection and the finished hook runs at most once. The QPointer lets a
 * responder outlive its connection; a later answer is then only marked done.
 */
#include "HttpResponder.h"

#include "HttpConnection.h"

#include <QJsonDocument>

namespace caddora::service {

HttpResponder::HttpResponder(HttpConnection *connection, quint64 sequence)
    : m_connection(connection)
    , m_sequence(sequence)
{}

HttpResponder::~HttpResponder()
{
    // A handler that forgot to answer must not leave the client hanging on a live connection.
    if (!m_answered && m_connection)
        respond(500, R"({"detail":"no answer"})");
}

void HttpResponder::respond(int status, const QByteArray &body, const QByteArray &contentType,
                            const HeaderList &headers)
{
    if (m_answered)
        return;
    if (m_connection)
        m_connection->sendResponse(m_sequence, status, body, contentType, headers);
    // finish runs even when the connection is gone, so the hook still learns the status that was
    // meant.
    finish(status);
}

void HttpResponder::respondJson(int status, const QJsonObject &object, const HeaderList &headers)
{
    respond(status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json",
            headers);
}

void HttpResponder::respondTruncated(int status, const QByteArray &part, qint64 declaredLength,
                                     const QByteArray &contentType, const HeaderList &headers)
{
    if (m_answered)
        return;
    if (m_connection)
        m_connection->sendTruncated(m_sequence, status, part, declaredLength, contentType,
                                    headers);
    finish(status);
}

void HttpResponder::drop()
{
    if (m_answered)
        return;
    if (m_connection)
        m_connection->abortFor(m_sequence);
    finish(0);
}

void HttpResponder::finish(int status)
{
    m_answered = true;
    // Moving the hook out before calling it leaves m_hook empty, so nothing can call it a second
    // time.
    if (auto hook = std::move(m_hook))
        hook(status);
}

} // namespace caddora::service
