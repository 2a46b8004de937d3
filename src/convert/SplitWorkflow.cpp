/*
 * Splits each channel of a file's first audio stream into its own mono WAV. run() probes the
 * channel count, derives stem names from it and makes a hidden temporary folder in the
 * destination. render() runs one ffmpeg pass that writes every stem there. recordOutcome checks
 * that every stem exists, then moves each one to a free name in the destination and reports
 * success with the first path. A stop seen after a probe ends the run without marking a failure.
 */
#include "SplitWorkflow.h"

#include "ConversionJob.h"
#include "FFmpegProbes.h"
#include "FFmpegProcess.h"
#include "MonoFamilies.h"
#include "OutputNaming.h"

#include "DiagnosticsLogger.h"
#include "TemporaryRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace caddora::convert {

namespace {

const QString stemExt = QStringLiteral(".wav");

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("convert"), message);
}

} // namespace

// The folder name carries a fresh UUID, so runs into the same destination do not share it; here it
// is only a path, created later in run().
SplitWorkflow::SplitWorkflow(ConversionJob &job)
    : m_job(job)
    , m_base(OutputNaming::baseName(job.item().input))
    , m_temporaryFolder(QDir(job.item().destination)
                            .filePath(QStringLiteral(".caddora-tmp-") +
                                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                      QStringLiteral("-split")))
{}

QCoro::Task<> SplitWorkflow::run(ConversionJob &job)
{
    // The flow lives in this coroutine's frame and holds the job by reference, so the job must
    // outlive the run.
    SplitWorkflow flow(job);
    const QString splitting = QStringLiteral("Splitting ") + job.fileName() + QChar(0x2026);
    job.setStatus(splitting);
    job.setStatusLine(splitting);
    const std::optional<qint64> channels =
        co_await probeFirstStreamChannels(job.ffmpeg(), job.item().input, job.stopToken());
    // A probe cut short by a stop is no failure of the file.
    if (job.stopped())
        co_return;
    if (!channels) {
        job.fail(QStringLiteral("ffmpeg could not read the file's channel count."));
        co_return;
    }
    // There is one name per stem; splitArguments maps the i-th name to channel i.
    flow.m_names = MonoFamilies::splitSuffixes(*channels);
    // The entry is made before the folder and lives until run() returns, so it spans the whole
    // render.
    const core::TemporaryRecord::Entry temporaries(flow.m_temporaryFolder);
    if (!QDir().mkpath(flow.m_temporaryFolder)) {
        job.fail(QStringLiteral("Could not create a temporary folder."));
        co_return;
    }
    co_await flow.render();
}

QCoro::Task<std::optional<qint64>>
SplitWorkflow::probeFirstStreamChannels(QString ffmpeg, QString input, QPointer<StopToken> stop)
{
    // Given an input and no output, ffmpeg lists the streams and ends with a non-zero status.
    const QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-i"), input};
    const FFmpegResult result = co_await runFFmpegWithOutput(ffmpeg, arguments, {}, stop);
    // A zero status means ffmpeg did not behave as expected for a probe with no output, so no
    // count is trusted.
    if (result.exitCode == 0)
        co_return std::nullopt;
    for (const QString &line : result.stderrTail.split(u'\n', Qt::SkipEmptyParts)) {
        // Only the first audio stream counts: a later one's count would lose channels.
        if (line.contains(QLatin1String("Stream #")) && line.contains(QLatin1String("Audio:")))
            co_return FFmpegProbes::parseChannelCount(line);
    }
    co_return std::nullopt;
}

QString SplitWorkflow::temporaryStem(const QString &name) const
{
    // For example, folder /out/.caddora-tmp-X-split, base Mix and name L give
    // /out/.caddora-tmp-X-split/Mix.L.wav.
    return m_temporaryFolder + u'/' + m_base + u'.' + name + stemExt;
}

QStringList SplitWorkflow::splitArguments(bool writeBext) const
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-i"), m_job.item().input};
    // Each stem is its own output with its own -map, filter and codec, since ffmpeg options apply
    // to the output that follows them. Channel 1 gets "pan=mono|c0=c1".
    for (qsizetype channel = 0; channel < m_names.size(); ++channel) {
        arguments << QStringLiteral("-map") << QStringLiteral("0:a:0") << QStringLiteral("-af")
                  << QStringLiteral("pan=mono|c0=c") + QString::number(channel)
                  << QStringLiteral("-c:a") << QStringLiteral("pcm_s24le")
                  << QStringLiteral("-map_metadata") << QStringLiteral("0");
        if (writeBext)
            arguments << QStringLiteral("-write_bext") << QStringLiteral("1");
        arguments << temporaryStem(m_names[channel]);
    }
    return arguments;
}

QCoro::Task<> SplitWorkflow::render()
{
    // The write_bext probe runs before the stop check, so a stop during the probe still keeps
    // ffmpeg from starting.
    const bool writeBext = co_await FFmpegProbes::supportsWriteBext(m_job.ffmpeg());
    const QStringList arguments = splitArguments(writeBext);
    if (m_job.stopped())
        co_return;
    const std::optional<FFmpegResult> result = co_await m_job.runFFmpeg(arguments);
    // An absent result ends the run without recording an outcome or reporting.
    if (!result)
        co_return;
    recordOutcome(*result);
    co_await m_job.reportRun();
}

void SplitWorkflow::recordOutcome(const FFmpegResult &result)
{
    // When failedRun reports a failure, nothing is moved and the stems stay in the temporary
    // folder.
    if (m_job.failedRun(result))
        return;
    for (const QString &name : m_names) {
        // Every stem must exist before any is moved, so a missing stem leaves the destination
        // untouched.
        if (!QFileInfo::exists(temporaryStem(name))) {
            m_job.fail(
                QStringLiteral("The split finished but not every channel stem was written."));
            return;
        }
    }
    const QString destination = m_job.item().destination;
    QStringList written;
    for (const QString &name : m_names) {
        const QString stem = m_base + u'.' + name;
        // Names are taken at the move, never replacing a file already there.
        const OutputNaming::MoveOutcome moved =
            OutputNaming::moveToFreePath(temporaryStem(name), destination, stem, stemExt);
        // A failed move stops the loop: stems moved earlier stay in the destination. The message
        // names the free path computed now, because the move returns only an error text.
        if (!moved.path) {
            const QString planned =
                QFileInfo(OutputNaming::freePath(destination, stem, stemExt)).fileName();
            m_job.fail(QStringLiteral("Could not save ") + planned + QStringLiteral(": ") +
                       moved.error);
            return;
        }
        written.append(*moved.path);
    }
    const QString count = QString::number(written.size());
    // written.value(0) gives an empty string when no stem was written.
    m_job.succeed(QStringLiteral("✓ Split → ") + count + QStringLiteral(" mono stems"),
                  written.value(0));
    log(QStringLiteral("split done stems=") + count + QStringLiteral(" first=") +
        (written.isEmpty() ? QStringLiteral("?") : written.front()));
}

} // namespace caddora::convert
