/*
 * Runs one preset's ffmpeg script on an item. The constructor plans the output stem and a
 * temporary base in the destination. run() can first measure true peak to derive gain and codec.
 * arguments() builds the argument list from the script and adjusts it after channel and video
 * probes, and render() runs ffmpeg. recordOutcome then moves the temporary output to a free final
 * name or fails the item. m_gain and m_codec stay empty unless the true-peak step ran, so {gain}
 * and {acodec} are refused for other presets.
 */
#include "TemplateWorkflow.h"

#include "ConversionJob.h"
#include "FFmpegProbes.h"
#include "FFmpegProcess.h"
#include "OutputCodec.h"
#include "OutputNaming.h"
#include "ScriptTemplate.h"

#include "DiagnosticsLogger.h"
#include "TemporaryRecord.h"
#include "NumberText.h"

#include <QFileInfo>

namespace caddora::convert {

namespace {

const QString truePeakKind = QStringLiteral("truepeak");
const QString videoKind = QStringLiteral("video");

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("convert"), message);
}

// The shortest text that reads back as the value, with at least one digit after the point.
QString decimal(double value)
{
    QString text = core::NumberText::shortest(value);
    // Texts with an exponent or an 'n', as in nan or inf, are left alone; for example, 3 becomes
    // "3.0" while -1.5 stays as it is.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

TemplateWorkflow::TemplateWorkflow(ConversionJob &job)
    : m_job(job)
{
    const auto &item = job.item();
    const auto &preset = job.preset();
    // A suffix override on the item replaces the preset's suffix; for example, base Mix with
    // suffix _TP gives stem Mix_TP.
    m_stem = OutputNaming::baseName(item.input) + item.suffixOverride.value_or(preset.suffix);
    // m_finalPath is only the planned name used in the log; publishOutput picks a free name again
    // at the move.
    m_finalPath = OutputNaming::freePath(item.destination, m_stem, preset.outputExt);
    m_temporaryBase = OutputNaming::temporaryBase(item.destination, item.input);
}

QCoro::Task<> TemplateWorkflow::run(ConversionJob &job)
{
    TemplateWorkflow flow(job);
    // Recorded while the run goes on, so a killed run's leftovers are swept at the next start;
    // removed on every way out.
    const core::TemporaryRecord::Entry temporaries(flow.m_temporaryBase);
    // Only truepeak presets measure; when the measurement fails, the item has already been marked
    // or a stop was seen.
    if (job.preset().kind == truePeakKind) {
        const bool measured = co_await flow.measureTruePeak();
        if (!measured)
            co_return;
    }
    const std::optional<QStringList> arguments = co_await flow.arguments();
    // A stop during the probes leaves the item pending with the status it has.
    if (!arguments || job.stopped())
        co_return;
    co_await flow.render(*arguments);
}

QCoro::Task<bool> TemplateWorkflow::measureTruePeak()
{
    const auto &item = m_job.item();
    // The target is checked first, so no probe runs for an item that cannot go on.
    if (!item.targetTP) {
        m_job.failItem(QStringLiteral("✗ No target selected"),
                       QStringLiteral("Choose a target dBTP from the card dropdown and re-queue."),
                       QStringLiteral("Skipped ") + m_job.fileName() +
                           QStringLiteral(": no target selected."));
        co_return false;
    }
    const std::optional<FFmpegProbes::TruePeakProbe> probe =
        co_await FFmpegProbes::probeTruePeak(m_job.ffmpeg(), item.input, m_job.stopToken());
    // A probe cut short by a stop is no failure of the file.
    if (m_job.stopped())
        co_return false;
    if (!probe) {
        m_job.failItem(QStringLiteral("✗ Could not measure true peak"),
                       QStringLiteral("ffmpeg could not read the file's true peak — the audio may "
                                      "be silent or unsupported."),
                       QStringLiteral("Skipped ") + m_job.fileName() +
                           QStringLiteral(": could not measure true peak."));
        co_return false;
    }
    // Gain is the target minus the measured peak; a target of -1.0 and a measured -3.5 give +2.5.
    m_gain = *item.targetTP - probe->truePeak;
    m_codec = OutputCodec::forOutput(probe->codec, m_job.preset().outputExt);
    // The log tells an unreadable source codec apart from one that forOutput replaced.
    if (!probe->codec)
        log(QStringLiteral("truepeak: source codec unreadable — falling back to pcm_s24le"));
    else if (*m_codec != *probe->codec)
        log(QStringLiteral("truepeak: source codec ") + *probe->codec +
            QStringLiteral(" is not PCM — a WAV output gets pcm_s24le"));
    log(QStringLiteral("truepeak target=") + decimal(*item.targetTP) +
        QStringLiteral(" measured=") + decimal(probe->truePeak) + QStringLiteral(" gain=") +
        decimal(*m_gain) + QStringLiteral(" codec=") + *m_codec);
    co_return true;
}

QCoro::Task<std::optional<QStringList>> TemplateWorkflow::arguments()
{
    const auto &preset = m_job.preset();
    bool writeBext = false;
    // The write_bext probe runs only for WAV outputs, compared case-insensitively, so ".WAV"
    // counts.
    if (preset.outputExt.toLower() == QLatin1String(".wav"))
        writeBext = co_await FFmpegProbes::supportsWriteBext(m_job.ffmpeg());
    QStringList arguments;
    // A refused script becomes a failed item carrying the error's description, and no ffmpeg run
    // starts.
    try {
        arguments = ScriptTemplate::buildArguments(preset.command, m_job.item().input,
                                                   m_temporaryBase, m_gain, m_codec, writeBext);
    } catch (const TemplateError &error) {
        m_job.failItem(QStringLiteral("✗ Script rejected"), error.description(),
                       QStringLiteral("Skipped ") + m_job.fileName() + QStringLiteral(": ") +
                           error.description());
        co_return std::nullopt;
    }
    // After a stop no further probe is started: the conversion will not run anyway.
    if (preset.maxChannels && !m_job.stopped())
        arguments = co_await limitChannels(std::move(arguments));
    // Video presets get their picture stream remapped after any channel limit has been applied.
    if (preset.kind == videoKind && !m_job.stopped())
        arguments = co_await mapRealVideo(std::move(arguments));
    co_return arguments;
}

QCoro::Task<QStringList> TemplateWorkflow::limitChannels(QStringList arguments)
{
    const qint64 limit = *m_job.preset().maxChannels;
    const std::optional<qint64> count = co_await FFmpegProbes::probeChannelCount(
        m_job.ffmpeg(), m_job.item().input, m_job.stopToken());
    // A failed probe or a file within the limit keeps the arguments unchanged; a limit of 2 on a
    // 6-channel file adds -ac 2.
    if (!count || limit >= *count)
        co_return arguments;
    // Inserting the value first and then -ac at the same index puts "-ac 2" just before the last
    // word, taken as the output.
    const qsizetype at = arguments.isEmpty() ? 0 : arguments.size() - 1;
    arguments.insert(at, QString::number(limit));
    arguments.insert(at, QStringLiteral("-ac"));
    log(QStringLiteral("downmix ") + QString::number(*count) + QStringLiteral("ch -> ") +
        QString::number(limit) + QStringLiteral("ch for ") + m_job.preset().id);
    co_return arguments;
}

QCoro::Task<QStringList> TemplateWorkflow::mapRealVideo(QStringList arguments)
{
    const std::optional<FFmpegProbes::VideoProbe> probe = co_await FFmpegProbes::probeVideoStreams(
        m_job.ffmpeg(), m_job.item().input, m_job.stopToken());
    // Cover art listed first would otherwise be taken for the picture.
    if (!probe || !probe->firstRealOrdinal || *probe->firstRealOrdinal < 1)
        co_return arguments;
    // Ordinal 0 needs no change; with cover art at 0:v:0 and the picture at 0:v:1, the map becomes
    // 0:v:1.
    const qint64 ordinal = *probe->firstRealOrdinal;
    log(QStringLiteral("video map 0:v:0 -> 0:v:") + QString::number(ordinal) +
        QStringLiteral(" (attached pic skipped) for ") + m_job.preset().id);
    co_return FFmpegProbes::rewriteVideoMap(arguments, ordinal);
}

QCoro::Task<> TemplateWorkflow::render(QStringList arguments)
{
    log(QStringLiteral("start preset=") + m_job.preset().id + QStringLiteral(" input=") +
        m_job.item().input + QStringLiteral(" output=") + m_finalPath);
    // An absent result ends the run without recording an outcome or reporting.
    const std::optional<FFmpegResult> result = co_await m_job.runFFmpeg(arguments);
    if (!result)
        co_return;
    recordOutcome(*result);
    co_await m_job.reportRun();
}

void TemplateWorkflow::recordOutcome(const FFmpegResult &result)
{
    const QString fileName = m_job.fileName();
    // Exit status 0 alone is not success: the output must also exist and be moved.
    if (result.exitCode == 0) {
        publishOutput();
        return;
    }
    const QString summary = summarise(result.stderrTail);
    m_job.failItem(QStringLiteral("✗ Failed (exit ") + QString::number(result.exitCode) +
                       QLatin1Char(')'),
                   summary, QStringLiteral("Failed ") + fileName + QStringLiteral(": ") + summary);
    log(QStringLiteral("failed exit=") + QString::number(result.exitCode) +
        QStringLiteral(" stderr=") + summary);
}

void TemplateWorkflow::publishOutput()
{
    const auto &item = m_job.item();
    const auto &preset = m_job.preset();
    // ffmpeg writes to the temporary base plus the preset extension, because {output_base} was
    // filled with m_temporaryBase.
    const QString temporaryOutput = m_temporaryBase + preset.outputExt;
    if (!QFileInfo::exists(temporaryOutput)) {
        m_job.failItem(
            QStringLiteral("✗ No output produced"),
            QStringLiteral("The script finished but did not create the expected output file."),
            QStringLiteral("Failed ") + m_job.fileName() +
                QStringLiteral(": the script produced no output."));
        return;
    }
    // The planned name may have been taken while ffmpeg ran: nothing is ever replaced.
    const OutputNaming::MoveOutcome moved =
        OutputNaming::moveToFreePath(temporaryOutput, item.destination, m_stem, preset.outputExt);
    if (!moved.path) {
        m_job.failItem(QStringLiteral("✗ Could not save output"), moved.error,
                       QStringLiteral("Failed ") + m_job.fileName() + QStringLiteral(": ") +
                           moved.error);
        return;
    }
    // The item succeeds with the name actually taken, which may differ from m_finalPath.
    m_job.succeed(QStringLiteral("✓ Done → ") + QFileInfo(*moved.path).fileName(), *moved.path);
    log(QStringLiteral("done output=") + *moved.path);
}

} // namespace caddora::convert
