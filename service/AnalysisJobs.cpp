/*
 * Keeps uploads and analysis jobs in hashes keyed by id, and drives each job through timed steps
 * on the event loop. startJob records a queued job and schedules begin after stepMs. begin starts
 * an AudioAnalyzer, whose completion callback hands the outcome to measured. measured holds the
 * final state back until stepMs has passed since the job began running. cancel can interrupt
 * either step; every deferred step first checks the job's status and returns if it has moved on.
 * Jobs and uploads are never removed.
 */
#include "AnalysisJobs.h"

#include "AudioAnalyzer.h"
#include "AuthRegistry.h"

#include <QTimer>

namespace caddora::service {

AnalysisJobs::AnalysisJobs(int stepMs, QObject *parent)
    : QObject(parent)
    , m_stepMs(stepMs)
{}

AnalysisJobs::~AnalysisJobs()
{
    // Deletes analyzers still in progress. Finished ones were already taken out of m_running
    // before deleteLater, so none is deleted twice.
    qDeleteAll(m_running);
}

void AnalysisJobs::addUpload(const Upload &upload)
{
    // An upload with an existing id replaces the earlier record.
    m_uploads.insert(upload.id, upload);
}

bool AnalysisJobs::hasUpload(const QString &uploadId) const
{
    return m_uploads.contains(uploadId);
}

std::optional<QString> AnalysisJobs::startJob(const QString &uploadId)
{
    const auto upload = m_uploads.constFind(uploadId);
    if (upload == m_uploads.constEnd())
        return std::nullopt;
    Job job;
    job.id = AuthRegistry::randomHex(16);
    job.uploadId = uploadId;
    job.fileName = upload->fileName;
    job.createdAt = job.updatedAt = QDateTime::currentDateTimeUtc();
    m_jobs.insert(job.id, job);
    // The job stays queued for at least stepMs. The id is captured by value because the lambda
    // runs later, and the timer is bound to this, so it is dropped if the object goes first.
    QTimer::singleShot(m_stepMs, this, [this, id = job.id] { begin(id); });
    return job.id;
}

const AnalysisJobs::Job *AnalysisJobs::job(const QString &jobId) const
{
    const auto it = m_jobs.constFind(jobId);
    // The pointer refers into m_jobs and is only valid until the hash is next changed.
    return it == m_jobs.constEnd() ? nullptr : &*it;
}

AnalysisJobs::CancelResult AnalysisJobs::cancel(const QString &jobId)
{
    const auto it = m_jobs.find(jobId);
    if (it == m_jobs.end())
        return CancelResult::Unknown;
    // Only queued or running jobs can be cancelled, so a second cancel returns AlreadyFinished.
    if (it->status != Status::Queued && it->status != Status::Running)
        return CancelResult::AlreadyFinished;
    // For a queued job take yields nullptr, and deleting it does nothing; the pending begin sees
    // Cancelled and returns.
    delete m_running.take(jobId);
    m_runningSince.remove(jobId);
    setStatus(*it, Status::Cancelled);
    return CancelResult::Cancelled;
}

void AnalysisJobs::begin(const QString &jobId)
{
    const auto it = m_jobs.find(jobId);
    if (it == m_jobs.end() || it->status != Status::Queued)
        return;
    setStatus(*it, Status::Running);
    m_runningSince[jobId].start();
    const Upload upload = m_uploads.value(it->uploadId);
    auto *analyzer = new AudioAnalyzer(upload.path, upload.fileName, this);
    m_running.insert(jobId, analyzer);
    analyzer->start([this, jobId](const AudioAnalyzer::Outcome &outcome) {
        // Taking the analyzer out first keeps cancel and the destructor from deleting it again.
        // deleteLater is used because this callback may be running inside the analyzer itself.
        if (AudioAnalyzer *done = m_running.take(jobId))
            done->deleteLater();
        measured(jobId, outcome.ok, outcome.errorSummary, outcome.analysis, outcome.report);
    });
}

void AnalysisJobs::measured(const QString &jobId, bool ok, const QString &errorSummary,
                            const QJsonObject &analysis, const QString &report)
{
    // Example: with stepMs 500, an analysis that took 120 ms waits 380 ms more, and one that took
    // 900 ms waits 0.
    const qint64 elapsed = m_runningSince.take(jobId).elapsed();
    const qint64 wait = std::max<qint64>(0, m_stepMs - elapsed);
    QTimer::singleShot(wait, this, [=, this] {
        const auto it = m_jobs.find(jobId);
        // A job cancelled while the result was pending keeps its Cancelled state, and the result
        // is dropped.
        if (it == m_jobs.end() || it->status != Status::Running)
            return;
        it->errorSummary = errorSummary;
        it->analysis = analysis;
        it->report = report;
        setStatus(*it, ok ? Status::Completed : Status::Failed);
    });
}

void AnalysisJobs::setStatus(Job &job, Status status)
{
    job.status = status;
    job.updatedAt = QDateTime::currentDateTimeUtc();
}

QJsonObject AnalysisJobs::toJson(const Job &job)
{
    QJsonObject json{
        {"job_id", job.id},
        {"upload_id", job.uploadId},
        {"workflow", "audio_info"},
        {"status", statusText(job.status)},
        {"created_at", job.createdAt.toString(Qt::ISODate)},
        {"updated_at", job.updatedAt.toString(Qt::ISODate)},
    };
    if (!job.errorSummary.isEmpty())
        json.insert("error_summary", job.errorSummary);
    // This comes after the error summary, so for a cancelled job the insert replaces any analyzer
    // error text.
    if (job.status == Status::Cancelled)
        json.insert("error_summary", "Cancelled by the client.");
    // Only the report's name is given here; the report text stays in the Job record.
    if (job.status == Status::Completed) {
        json.insert("analysis", job.analysis);
        json.insert("output_report", "report.txt");
    }
    return json;
}

QString AnalysisJobs::statusText(Status status)
{
    switch (status) {
    case Status::Queued:
        return QStringLiteral("queued");
    case Status::Running:
        return QStringLiteral("running");
    case Status::Completed:
        return QStringLiteral("completed");
    case Status::Failed:
        return QStringLiteral("failed");
    case Status::Cancelled:
        return QStringLiteral("cancelled");
    }
    // Reached only for a value outside the enum; it yields an empty string.
    return {};
}

} // namespace caddora::service
