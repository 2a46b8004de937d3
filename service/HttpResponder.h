#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointer>

#include <functional>
#include <memory>

namespace caddora::service {

class HttpConnection;

// The one answer to one request. Handlers may keep it and answer later (from a timer, after a
// child process) or drop the connection instead; only the first answer counts.
class HttpResponder
{
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    HttpResponder(HttpConnection *connection, quint64 sequence);
    ~HttpResponder();
    HttpResponder(const HttpResponder &) = delete;
    HttpResponder &operator=(const HttpResponder &) = delete;

    void respond(int status, const QByteArray &body,
                 const QByteArray &contentType = "application/json",
                 const HeaderList &headers = {});
    void respondJson(int status, const QJsonObject &object, const HeaderList &headers = {});
    // Declares `declaredLength` bytes, sends only `part` and closes the connection: an answer
    // that breaks off mid-body.
    void respondTruncated(int status, const QByteArray &part, qint64 declaredLength,
                          const QByteArray &contentType, const HeaderList &headers = {});
    // Closes the connection without an answer.
    void drop();

    [[nodiscard]] bool isAnswered() const { return m_answered; }
    // Called once with the status sent (0 for a dropped connection).
    void setFinishedHook(std::function<void(int status)> hook) { m_hook = std::move(hook); }

private:
    void finish(int status);

    QPointer<HttpConnection> m_connection;
    quint64 m_sequence;
    bool m_answered = false;
    std::function<void(int)> m_hook;
};

using HttpResponderPtr = std::shared_ptr<HttpResponder>;

} // namespace caddora::service
