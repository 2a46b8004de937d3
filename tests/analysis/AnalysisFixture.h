#pragma once

#include "StandInFixture.h"

// The analysis tests' fixture: the stand-in service on loopback (jobs stepping fast), a session
// store signed in to it, generated audio files, answers scripted in turn per request, and the
// diagnostics lines of the test.

#include "APIClient.h"
#include "DiagnosticsLogger.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QQueue>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace caddora::test {

inline service::ScriptedAnswer scripted(int status, const QByteArray &body, int delayMs = 0)
{
    service::ScriptedAnswer answer;
    answer.status = status;
    answer.body = body;
    answer.delayMs = delayMs;
    answer.times = 1;
    return answer;
}

class AnalysisFixture : public StandInFixture
{
public:
    static service::StandInService::Options fastJobs()
    {
        service::StandInService::Options options;
        options.jobStepMs = 20;
        return options;
    }

    bool start(const service::StandInService::Options &options = fastJobs())
    {
        if (!startService(options))
            return false;
        m_store = std::make_unique<core::SessionStore>();
        m_inTurn.clear();
        m_files = std::make_unique<QTemporaryDir>();
        QObject::connect(m_service.get(), &service::StandInService::requestReceived,
                         m_service.get(), [this](const QByteArray &method, const QByteArray &path) {
                             // The stand-in looks for a script after this signal, so the next
                             // answer in turn serves this very request; the last one stays.
                             auto it = m_inTurn.find({method, path});
                             if (it == m_inTurn.end() || it->isEmpty())
                                 return;
                             service::ScriptedAnswer answer = it->dequeue();
                             if (it->isEmpty())
                                 answer.times = -1;
                             m_service->script(method, path, answer);
                         });
        return m_files->isValid();
    }
    void stop()
    {
        m_store.reset();
        stopService();
    }

    core::SessionStore &store() { return *m_store; }

    bool signIn()
    {
        QCoro::waitFor(m_store->connect(service::StandInService::developmentKey()));
        return m_store->state().isConnected();
    }

    // Each request to the method and path takes the next of these answers; the last one answers
    // every further request. Replaces what was scripted in turn for the path before.
    void scriptInTurn(const QByteArray &method, const QByteArray &path,
                      const QList<service::ScriptedAnswer> &answers)
    {
        auto &queue = m_inTurn[{method, path}];
        queue.clear();
        for (service::ScriptedAnswer answer : answers) {
            answer.times = 1;
            queue.enqueue(answer);
        }
    }

    // Uploads, the job start and the polls of job "job-1" answered by script.
    void scriptJob(const QList<service::ScriptedAnswer> &polls)
    {
        scriptInTurn("POST", "/v1/uploads", {scripted(200, R"({"upload_id":"up-1"})")});
        scriptInTurn("POST", "/v1/jobs/up-1/process", {scripted(202, R"({"job_id":"job-1"})")});
        scriptInTurn("GET", "/v1/jobs/job-1", polls);
    }

    [[nodiscard]] QList<service::RecordedRequest> requestsTo(const QByteArray &method,
                                                             const QByteArray &pathPrefix) const
    {
        QList<service::RecordedRequest> matching;
        for (const service::RecordedRequest &request : m_service->requests()) {
            if (request.method == method && request.path.startsWith(pathPrefix))
                matching.append(request);
        }
        return matching;
    }


    // A tone made by ffmpeg, in a folder of its own unless one is given.
    QString tone(const QString &name, double seconds = 0.5, const QString &folder = {})
    {
        const QString path = (folder.isEmpty() ? m_files->path() : folder) + u'/' + name;
        QProcess ffmpeg;
        ffmpeg.start(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds),
             QStringLiteral("-af"), QStringLiteral("volume=-12dB"), QStringLiteral("-c:a"),
             QStringLiteral("pcm_s24le"), path});
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
            qFatal("ffmpeg could not make %s", qPrintable(name));
        return path;
    }

    QString file(const QString &name, const QByteArray &content = "x")
    {
        const QString path = m_files->filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(name));
        return path;
    }

    [[nodiscard]] QString folder() const { return m_files->path(); }

private:
    std::unique_ptr<core::SessionStore> m_store;
    std::unique_ptr<QTemporaryDir> m_files;
    QHash<QPair<QByteArray, QByteArray>, QQueue<service::ScriptedAnswer>> m_inTurn;
};

} // namespace caddora::test
