#pragma once

#include "AnalysisJobs.h"
#include "AuthRegistry.h"
#include "HttpRequest.h"
#include "HttpResponder.h"
#include "StandInService.h"
#include "ToolDownloads.h"

#include <QObject>
#include <QThreadPool>

namespace caddora::service {

// The service's own routes: sign-in and tokens, scripts, usage reports and analysis jobs.
class ServiceApi : public QObject
{
    Q_OBJECT
public:
    struct Config
    {
        QStringList clientKeys;
        // Milliseconds: the default 3600 * 1000 is one hour, and StandInService fills it from its
        // seconds option times 1000.
        qint64 tokenTtlMs = 3600 * 1000;
        QString uploadDirectory;
        int jobStepMs = 1000;
    };

    explicit ServiceApi(Config config, QObject *parent = nullptr);
    ~ServiceApi() override;

    void handle(const HttpRequest &request, const HttpResponderPtr &responder);
    // A reference into m_usage that is valid only while this object lives; StandInService copies
    // it into a new list before handing it out.
    [[nodiscard]] const QList<UsageReport> &usageReports() const { return m_usage; }

private:
    using Handler = void (ServiceApi::*)(const HttpRequest &, const QString &id,
                                         const HttpResponderPtr &);
    // All handlers share one signature so that one table can hold them all; the id argument
    // carries the path segment that matched "*".
    struct Route
    {
        QByteArray method;
        QStringList pattern; // "*" stands for one id segment
        Handler handler;
    };

    [[nodiscard]] std::optional<QString> authorize(const HttpRequest &request,
                                                   const HttpResponderPtr &responder);
    [[nodiscard]] static std::optional<QJsonObject> jsonBody(const HttpRequest &request,
                                                             const HttpResponderPtr &responder);

    void health(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void activate(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void refresh(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void logout(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void presets(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void usage(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void upload(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void process(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void jobState(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void jobReport(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void jobCancel(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void ffmpegZip(const HttpRequest &, const QString &, const HttpResponderPtr &);
    void ffmpegSums(const HttpRequest &, const QString &, const HttpResponderPtr &);

    void uploadStored(const QString &uploadId, const QString &partPath, bool ok,
                      const QString &fileName, qint64 size, const QString &error,
                      const HttpResponderPtr &responder);

    Config m_config;
    QList<Route> m_routes;
    AuthRegistry m_auth;
    AnalysisJobs m_jobs;
    QList<UsageReport> m_usage;
    ToolDownloads m_tools;
    // Declared last, so it is destroyed first, and QThreadPool's destructor waits for running
    // tasks, so a copy still in progress ends before the members above it are destroyed.
    QThreadPool m_pool; // copies large uploads out of their spool files
};

} // namespace caddora::service
