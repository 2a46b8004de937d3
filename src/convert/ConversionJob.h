#pragma once

#include "ConvertRunner.h"
#include "FFmpegProcess.h"

#include "Preset.h"

#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QProcess;

namespace caddora::core {
class SessionStore;
}

namespace caddora::convert {

class ProcessBox;
class StopToken;

// One item under conversion, as every workflow sees it: the copy of the item taken when it
// started, its script, the sign-in of that moment, and the ways a workflow writes its outcome
// back into the runner. The runner may be gone when a workflow resumes: every write checks.
class ConversionJob
{
public:
    ConversionJob(ConvertRunner &runner, ConvertRunner::QueueItem item, core::Preset preset,
                  QString ffmpeg, QPointer<core::SessionStore> store);

    [[nodiscard]] const ConvertRunner::QueueItem &item() const { return m_item; }
    [[nodiscard]] const core::Preset &preset() const { return m_preset; }
    [[nodiscard]] const QString &ffmpeg() const { return m_ffmpeg; }
    [[nodiscard]] QString fileName() const { return m_item.fileName(); }
    [[nodiscard]] QPointer<StopToken> stopToken() const { return m_stop; }

    // The run was stopped (or its runner is gone): the workflow must not go on.
    [[nodiscard]] bool stopped() const;

    // For the one main ffmpeg run of an item, so that a stop can end it.
    void boxProcess(QProcess *process) const;
    void forgetProcess() const;
    // Runs ffmpeg as the item's one process, the one a stop reaches. Nothing when a stop came
    // meanwhile: the item then reads "Stopped".
    [[nodiscard]] QCoro::Task<std::optional<FFmpegResult>> runFFmpeg(QStringList arguments) const;
    // Fails the item with "ffmpeg exit N: …" unless ffmpeg succeeded; true when it failed.
    bool failedRun(const FFmpegResult &result) const;

    void setStatus(const QString &status) const;
    void setStatusLine(const QString &line) const;
    void succeed(const QString &status, const QString &output) const;
    void failItem(const QString &status, const QString &detail, const QString &statusLine) const;
    // The native workflows' failure: "✗ Failed" with the detail.
    void fail(const QString &detail) const;
    // Stopped while its ffmpeg ran: pending again, converted by the next run.
    void markStopped() const;

    // Reports the item's file as usage of the client signed in when the job began; a report
    // the service did not take marks the item and the status line. Never fails.
    QCoro::Task<> reportRun() const;

private:
    QPointer<ConvertRunner> m_runner;
    ConvertRunner::QueueItem m_item;
    core::Preset m_preset;
    QString m_ffmpeg;
    QPointer<core::SessionStore> m_store;
    QPointer<StopToken> m_stop;
    std::shared_ptr<ProcessBox> m_processBox;
    std::optional<QString> m_token;
    QString m_clientId;
};

} // namespace caddora::convert
