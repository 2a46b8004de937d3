#pragma once

#include "NprScenario.h"
#include "StandInFixture.h"

#include <QDir>
#include <QTemporaryDir>

namespace caddora::test {

// A fresh stand-in per test with the parse engine client pointed at it, and a folder for the
// projects the test writes.
class EngineFixture : public StandInFixture
{
public:
    bool startEngine(const service::StandInService::Options &options = {})
    {
        if (!startService(options) || !m_dir.isValid())
            return false;
        core::UserDefaults::standard().setValue(
            QStringLiteral("engineBaseURL"),
            m_service->baseUrl().toString() + QStringLiteral("/private/npr-engine"));
        return true;
    }

    // Writes a fixture project with this JSON and returns its path, empty on failure.
    QString project(const QString &name, const QByteArray &json)
    {
        const QString path = m_dir.filePath(name);
        return NprScenario::writeProject(path, json) ? path : QString();
    }
    QString folder() const { return m_dir.path(); }

    // The requests that reached the engine's routes.
    QList<service::RecordedRequest> engineRequests() const
    {
        QList<service::RecordedRequest> found;
        for (const service::RecordedRequest &request : m_service->requests()) {
            if (request.path.startsWith("/private/npr-engine/"))
                found.append(request);
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace caddora::test
