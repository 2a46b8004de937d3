#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

namespace caddora::service {

class AudioAnalyzer;

// Uploaded files and the analysis jobs run on them. A job goes queued → running → completed
// (or failed), one step at least `stepMs` apart, so clients see every state when they poll.
class AnalysisJobs : public QObject
{
    Q_OBJECT
public:
    enum class Status { Queued, Running, Completed, Failed, Cancelled };
    enum class CancelResult { Cancelled, AlreadyFinished, Unknown };

    struct Upload
    {
        QString id;
        QString path;
        QString fileName;
        qint64 size = 0;
    };

    struct Job
    {
        QString id;
        QString uploadId;
        QString fileName;
        Status status = Status::Queued;
        QString errorSummary;
        QJsonObject analysis;
        QString report;
        QDateTime createdAt;
        QDateTime updatedAt;
    };

    AnalysisJobs(int stepMs, QObject *parent = nullptr);
    ~AnalysisJobs() override;

    void addUpload(const Upload &upload);
    [[nodiscard]] bool hasUpload(const QString &uploadId) const;
    // A new job on a known upload; none when the upload is unknown.
    [[nodiscard]] std::optional<QString> startJob(const QString &uploadId);
    [[nodiscard]] const Job *job(const QString &jobId) const;
    CancelResult cancel(const QString &jobId);

    [[nodiscard]] static QJsonObject toJson(const Job &job);
    [[nodiscard]] static QString statusText(Status status);

private:
    void begin(const QString &jobId);
    void measured(const QString &jobId, bool ok, const QString &errorSummary,
                  const QJsonObject &analysis, const QString &report);
    void setStatus(Job &job, Status status);

    int m_stepMs;
    QHash<QString, Upload> m_uploads;
    QHash<QString, Job> m_jobs;
    QHash<QString, AudioAnalyzer *> m_running;
    QHash<QString, QElapsedTimer> m_runningSince;
};

} // namespace caddora::service
