/*
 * Ties one conversion to its runner. The job keeps the item, preset, ffmpeg path and sign-in as
 * they were when it was built, and sends each status write through a QPointer, so writes do
 * nothing once the runner is gone. runFFmpeg places the ffmpeg process in the shared process box
 * so cancel can reach it, clears the box afterwards, and turns a stopped run into "Stopped".
 * reportRun sends the usage report once a workflow's outcome is written.
 */
#include "ConversionJob.h"

#include "ProcessBox.h"
#include "StopToken.h"

#include "SessionStore.h"

#include <QFileInfo>

namespace caddora::convert {

namespace {
// Appended to both the item status and the status line when the service does not accept a report.
const QString usageNotReported = QStringLiteral(" (usage not reported)");
}

// The stop token and the process box are the runner's current ones. The box is held by shared_ptr,
// so it stays valid after the runner goes.
ConversionJob::ConversionJob(ConvertRunner &runner, ConvertRunner::QueueItem item,
                             core::Preset preset, QString ffmpeg,
                             QPointer<core::SessionStore> store)
    : m_runner(&runner)
    , m_item(std::move(item))
    , m_preset(std::move(preset))
    , m_ffmpeg(std::move(ffmpeg))
    , m_store(std::move(store))
    , m_stop(runner.m_stop)
    , m_processBox(runner.m_processBox)
{
    // A sign-in or sign-out while the item runs does not change whom it is reported for.
    if (m_store && m_store->session()) {
        m_token = m_store->session()->accessToken;
        m_clientId = m_store->session()->clientId;
    }
}

bool ConversionJob::stopped() const
{
    // True when the runner is gone, its state is stopping or idle, or the token has a stop
    // request.
    return !m_runner || m_runner->m_runState != ConvertRunner::RunState::running ||
           (m_stop && m_stop->isStopRequested());
}

void ConversionJob::boxProcess(QProcess *process) const
{
    m_processBox->put(process);
}

void ConversionJob::forgetProcess() const
{
    m_processBox->forget();
}

QCoro::Task<std::optional<FFmpegResult>> ConversionJob::runFFmpeg(QStringList arguments) const
{
    const ConversionJob *self = this;
    // The callback boxes the process as soon as it exists, so a cancel during the run can
    // terminate it.
    const ProcessCallback onProcess = [self](QProcess *process) { self->boxProcess(process); };
    const FFmpegResult result =
        co_await runFFmpegWithOutput(m_ffmpeg, std::move(arguments), onProcess, m_stop);
    // Cleared once ffmpeg has ended, so a later cancel does not act on a finished process.
    forgetProcess();
    // A stop that arrived during the run discards the result, even for exit code 0.
    if (stopped()) {
        markStopped();
        co_return std::nullopt;
    }
    co_return result;
}

bool ConversionJob::failedRun(const FFmpegResult &result) const
{
    if (result.exitCode == 0)
        return false;
    // Exit code 1 gives "ffmpeg exit 1: " followed by the summarised stderr tail.
    fail(QStringLiteral("ffmpeg exit ") + QString::number(result.exitCode) + QStringLiteral(": ") +
         summarise(result.stderrTail));
    return true;
}

void ConversionJob::setStatus(const QString &status) const
{
    if (m_runner)
        m_runner->updateItem(m_item.id,
                             [&](ConvertRunner::QueueItem &item) { item.status = status; });
}

void ConversionJob::setStatusLine(const QString &line) const
{
    if (m_runner)
        m_runner->setStatusLine(line);
}

void ConversionJob::succeed(const QString &status, const QString &output) const
{
    if (m_runner)
        m_runner->updateItem(m_item.id, [&](ConvertRunner::QueueItem &item) {
            item.status = status;
            item.succeeded = true;
            item.output = output;
        });
}

void ConversionJob::failItem(const QString &status, const QString &detail,
                             const QString &statusLine) const
{
    if (!m_runner)
        return;
    m_runner->failItem(m_item.id, status, detail);
    m_runner->setStatusLine(statusLine);
}

void ConversionJob::fail(const QString &detail) const
{
    failItem(QStringLiteral("✗ Failed"), detail,
             QStringLiteral("Failed ") + fileName() + QStringLiteral(": ") + detail);
}

void ConversionJob::markStopped() const
{
    // Only the status text changes; succeeded stays empty, so the item remains pending.
    setStatus(QStringLiteral("Stopped"));
}

QCoro::Task<> ConversionJob::reportRun() const
{
    // No token captured at construction means no one was signed in, and nothing is sent.
    if (!m_token || !m_store)
        co_return;
    // A file that went away meanwhile is reported with 0 bytes.
    const QFileInfo input(m_item.input);
    const qint64 inputBytes = input.exists() ? input.size() : 0;
    // Copied into the frame before the await; afterwards only these locals are read.
    const QPointer<ConvertRunner> runner = m_runner;
    const QUuid itemID = m_item.id;
    // Named values, not temporaries of the co_await expression (GCC 12).
    const QString token = *m_token;
    const QString filename = fileName();
    QCoro::Task<bool> report =
        m_store->reportUsage(token, m_clientId, m_preset.id, 1, inputBytes, filename);
    const bool accepted = co_await std::move(report);
    // An accepted report needs no mark, and with the runner gone there is nothing to mark.
    if (accepted || !runner)
        co_return;
    runner->setStatusLine(runner->statusLine() + usageNotReported);
    runner->updateItem(itemID,
                       [](ConvertRunner::QueueItem &item) { item.status += usageNotReported; });
}

} // namespace caddora::convert
