#pragma once

#include "JobInfo.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace caddora::core {
class Cancellation;
class SessionStore;
} // namespace caddora::core

namespace caddora::analysis {

// The Analysis tab's model: the queue of audio files and the loop that has the service analyse
// them one at a time (upload, start the job, poll it, keep the report). Main thread only.
// Nothing is thrown past it: every failure ends in its item and in statusLine().
class AnalysisRunner : public QObject
{
    Q_OBJECT
public:
    enum class RunState { Idle, Running, Stopping };

    // One queued file.
    struct Item
    {
        QUuid id;
        QString input; // absolute path of the audio file
        QString status;
        // None while pending, true when analysed, false when failed.
        std::optional<bool> succeeded;
        std::optional<core::AnalysisPayload> analysis;
        // Kept after failures, so that Retry resumes the job instead of uploading again.
        std::optional<QString> jobID;
        std::optional<QString> errorMessage;

        bool operator==(const Item &) const = default;
        // The file name shown for it.
        [[nodiscard]] QString name() const;
    };

    // How often a job is polled and for how long; tests shorten both.
    struct Timing
    {
        std::chrono::milliseconds pollInterval{1500};
        std::chrono::milliseconds pollDeadline{900'000};
    };

    static constexpr qint64 uploadLimitBytes = 128 * 1024 * 1024;

    explicit AnalysisRunner(QObject *parent = nullptr);
    ~AnalysisRunner() override;

    [[nodiscard]] const QList<Item> &items() const { return m_items; }
    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] RunState runState() const { return m_runState; }
    [[nodiscard]] const QString &statusLine() const { return m_statusLine; }
    // The tab writes it too, after saving a report.
    void setStatusLine(const QString &line);
    // Files analysed since the runner was made; Clear does not reset it.
    [[nodiscard]] qint64 analyzedCount() const { return m_analyzedCount; }
    [[nodiscard]] bool hasPending() const;

    void setTiming(Timing timing) { m_timing = timing; }

    // Adds the audio files found in the given files and folders; accepted in every state.
    void queue(const QStringList &paths);
    // These three act only while idle.
    void clear();
    void remove(const Item &item);
    void retry(const Item &item);
    // Starts the run loop when idle; the run counts as started before this returns.
    void run(core::SessionStore &store);
    // Stops a running loop: aborts the call in flight, wakes a sleeping poll and asks the
    // service to cancel the job being polled.
    void cancel();

    // The first non-empty line of a message, cut to 140 characters with "…".
    [[nodiscard]] static QString shorten(const QString &message);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> runLoop(QPointer<core::SessionStore> store,
                          std::shared_ptr<core::Cancellation> stop);
    QCoro::Task<> analyze(QUuid itemID, QPointer<core::SessionStore> store,
                          std::shared_ptr<core::Cancellation> stop);
    QCoro::Task<QString> startJob(QUuid itemID, QPointer<core::SessionStore> store,
                                  std::shared_ptr<core::Cancellation> stop);
    [[nodiscard]] Item *itemByID(const QUuid &id);
    [[nodiscard]] const Item *firstPending() const;
    void setItemStatus(const QUuid &id, const QString &status);
    void markStopped(const QUuid &id);
    void markFailed(const QUuid &id, const QString &status, const QString &message);
    void finishItem(const QUuid &id, const core::JobInfo &info);
    void failItem(const QUuid &id, const std::exception &error);
    void finishRun();
    [[nodiscard]] QString endSummary() const;
    void setActiveJob(const QString &jobID, const QPointer<core::SessionStore> &store);
    void clearActiveJob();

    QList<Item> m_items;
    bool m_isRunning = false;
    QString m_statusLine;
    RunState m_runState = RunState::Idle;
    // The run's stop; the loop shares it, so it outlives the runner while the loop unwinds.
    std::shared_ptr<core::Cancellation> m_runStop;
    bool m_stopRequested = false;
    std::optional<QString> m_activeJobID;
    std::optional<QString> m_activeToken;
    // The job this run's stop asked the service to cancel; its item forgets it.
    std::optional<QString> m_cancelledJobID;
    qint64 m_analyzedCount = 0;
    Timing m_timing;
};

} // namespace caddora::analysis
