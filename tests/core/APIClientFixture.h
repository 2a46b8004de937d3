#pragma once

#include "Await.h"

// Shared pieces of the API client tests: the stand-in service on loopback with the client
// pointed at it, the "api" lines of the diagnostics log, and awaiting a call's failure.

#include "APIError.h"
#include "DiagnosticsLogger.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

namespace caddora::test {

// A fresh stand-in for every test, with the diagnostics switch on so "api" lines are kept.
class APIClientFixture
{
public:
    bool start()
    {
        resetUserDefaults();
        m_service = std::make_unique<service::StandInService>();
        if (!m_service->listen(0))
            return false;
        pointAt(m_service->baseUrl().toString());
        m_logMark = core::DiagnosticsLogger::shared().buffer().size();
        return true;
    }
    void stop() { m_service.reset(); }

    // Launch-argument override of "baseURL", as the application gets it.
    static void pointAt(const QString &baseURL)
    {
        core::UserDefaults::standard().setLaunchArguments(
            {QStringLiteral("app"), QStringLiteral("-baseURL"), baseURL,
             QStringLiteral("-caddoraDiag"), QStringLiteral("YES")});
    }

    service::StandInService &service() { return *m_service; }

    void script(const QByteArray &method, const QByteArray &path, int status,
                const QByteArray &body)
    {
        service::ScriptedAnswer answer;
        answer.status = status;
        answer.body = body;
        m_service->script(method, path, answer);
    }
    void scriptDrop(const QByteArray &method, const QByteArray &path)
    {
        service::ScriptedAnswer answer;
        answer.dropConnection = true;
        m_service->script(method, path, answer);
    }

    // The one request the stand-in received (fails the test when there are others).
    service::RecordedRequest onlyRequest()
    {
        const auto requests = m_service->requests();
        if (requests.size() != 1) {
            QTest::qFail(
                qPrintable(QStringLiteral("expected one request, got %1").arg(requests.size())),
                __FILE__, __LINE__);
            return {};
        }
        return requests.front();
    }

    // Messages of the "api" lines logged since the test started.
    QStringList apiLines()
    {
        const QStringList lines = core::DiagnosticsLogger::shared().buffer().mid(m_logMark);
        const QString tag = QStringLiteral(" [api] ");
        QStringList messages;
        for (const QString &line : lines) {
            const qsizetype at = line.indexOf(tag);
            if (at < 0)
                continue;
            QString message = line.mid(at + tag.size());
            while (message.endsWith(u'\n') || message.endsWith(u'\r'))
                message.chop(1);
            messages.append(message);
        }
        return messages;
    }

private:
    std::unique_ptr<service::StandInService> m_service;
    qsizetype m_logMark = 0;
};

inline QJsonObject jsonObject(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace caddora::test
