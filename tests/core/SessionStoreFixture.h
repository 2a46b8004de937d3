#pragma once

#include "StandInFixture.h"

// The session store tests' fixture: a fresh stand-in on loopback with the client pointed at
// it, a fresh store, the diagnostics lines of this test and helpers to stage races with the
// stand-in's delayed answers.

#include "APIClient.h"
#include "DiagnosticsLogger.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace caddora::core {

inline char *toString(const ConnectionState &state)
{
    static const char *const kinds[] = {"disconnected", "connecting", "connected", "failed"};
    return QTest::toString(
        QStringLiteral("%1(%2)").arg(QLatin1StringView(kinds[int(state.kind())]),
                                     state.isConnected() ? state.clientId() : state.message()));
}

} // namespace caddora::core

namespace caddora::test {

class SessionStoreFixture : public StandInFixture
{
public:
    bool start(const service::StandInService::Options &options = {})
    {
        if (!startService(options))
            return false;
        m_store = std::make_unique<core::SessionStore>();
        return true;
    }
    void stop()
    {
        m_store.reset();
        stopService();
    }

    core::SessionStore &store() { return *m_store; }

    // Signs the store in; true when it ends connected.
    bool signIn(const QString &key = service::StandInService::developmentKey())
    {
        QCoro::waitFor(m_store->connect(key));
        return m_store->state().isConnected();
    }

    // A live session of the key, activated past the store.
    static core::Session activate(const QString &key)
    {
        return QCoro::waitFor(core::APIClient::activate(key, std::nullopt));
    }

    void script(const QByteArray &method, const QByteArray &path, int status,
                const QByteArray &body = {}, int delayMs = 0, int times = -1)
    {
        service::ScriptedAnswer answer;
        answer.status = status;
        answer.body = body;
        answer.delayMs = delayMs;
        answer.times = times;
        m_service->script(method, path, answer);
    }
    void scriptDrop(const QByteArray &method, const QByteArray &path)
    {
        service::ScriptedAnswer answer;
        answer.dropConnection = true;
        m_service->script(method, path, answer);
    }

    [[nodiscard]] QList<service::RecordedRequest> requestsTo(const QByteArray &path) const
    {
        QList<service::RecordedRequest> matching;
        for (const service::RecordedRequest &request : m_service->requests()) {
            if (request.path == path)
                matching.append(request);
        }
        return matching;
    }

    // Waits until `count` requests to the path have arrived (their answers may be delayed).
    [[nodiscard]] bool waitForRequests(const QByteArray &path, qsizetype count = 1) const
    {
        return QTest::qWaitFor([&] { return requestsTo(path).size() >= count; }, 10000);
    }


    // A session as the service would answer it, for scripted sign-in and refresh answers.
    static QByteArray sessionJson(const QString &tag)
    {
        return QJsonDocument(
                   QJsonObject{
                       {QStringLiteral("access_token"), QStringLiteral("access-") + tag},
                       {QStringLiteral("refresh_token"), QStringLiteral("refresh-") + tag},
                       {QStringLiteral("installation_id"), QStringLiteral("inst-") + tag},
                       {QStringLiteral("client_id"), QStringLiteral("client-") + tag},
                       {QStringLiteral("session_id"), QStringLiteral("session-") + tag},
                   })
            .toJson(QJsonDocument::Compact);
    }

    static QJsonObject jsonObject(const QByteArray &body)
    {
        return QJsonDocument::fromJson(body).object();
    }

private:
    std::unique_ptr<core::SessionStore> m_store;
};

} // namespace caddora::test
