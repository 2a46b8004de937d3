/*
 * Merges a family of mono stems found beside a dropped file into one multichannel 24-bit file. run
 * checks that the drop names a family whose stems all exist, then builds a workflow object holding
 * that family, the final output base and a uniquely named temporary path in the destination
 * folder, and records the temporary for cleanup while the work goes on. render asks whether ffmpeg
 * takes -write_bext, runs ffmpeg through the job, and hands the result to recordOutcome, which
 * checks it and moves the temporary to a free final name; usage is reported whichever way it
 * ended.
 */
#include "CombineWorkflow.h"

#include "ConversionJob.h"
#include "FFmpegProbes.h"
#include "FFmpegProcess.h"
#include "MonoFamilies.h"
#include "OutputNaming.h"

#include "DiagnosticsLogger.h"
#include "TemporaryRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <algorithm>

namespace caddora::convert {

namespace {

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("convert"), message);
}

// Builds the lower-case lookup key of one stem: prefix "take1" and channel "L" give "take1.l.wav".
QString stemName(const QString &prefix, const QString &channel)
{
    return prefix + u'.' + channel.toLower() + QStringLiteral(".wav");
}

// The family's stems when every one of them is in the folder (keyed by lower-case name).
std::optional<QStringList> stemsOf(const QStringList &family, const QString &prefix,
                                   const QHash<QString, QString> &files)
{
    // Stops at the first channel with no match; the paths keep the case they have on disk and
    // follow the family's channel order.
    QStringList stems;
    for (const QString &channel : family) {
        const auto found = files.constFind(stemName(prefix, channel));
        if (found == files.constEnd())
            return std::nullopt;
        stems.append(*found);
    }
    return stems;
}

} // namespace

// For prefix "take1" and names {"L", "R"}, the output base is "take1.l". A fresh UUID in the
// temporary name keeps two runs for the same prefix apart in one folder.
CombineWorkflow::CombineWorkflow(ConversionJob &job, Family family)
    : m_job(job)
    , m_family(std::move(family))
    // Named after the family's first stem in lower case, not after the bare prefix.
    , m_outputBase(m_family.prefix + u'.' + m_family.names.front().toLower())
    , m_temporaryBase(QDir(job.item().destination)
                          .filePath(QStringLiteral(".caddora-tmp-") +
                                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                    u'-' + m_family.prefix))
    , m_temporaryOutput(m_temporaryBase + job.preset().outputExt)
{}

QCoro::Task<> CombineWorkflow::run(ConversionJob &job)
{
    // Set before the search, so a failure below replaces a visible "Combining…" status.
    const QString combining = QStringLiteral("Combining ") + job.fileName() + QChar(0x2026);
    job.setStatus(combining);
    job.setStatusLine(combining);
    std::optional<Family> family = findFamily(job.item().input);
    if (!family) {
        job.fail(QStringLiteral(
            "Drop one of the split stems (.L.wav, .R.wav, …) to combine its family."));
        co_return;
    }
    // Checked again on disk, since stems can vanish between the folder listing and this point.
    const bool complete = std::all_of(family->stems.cbegin(), family->stems.cend(),
                                      [](const QString &stem) { return QFileInfo::exists(stem); });
    if (!complete) {
        job.fail(QStringLiteral("Missing stems — expected ") +
                 family->names.join(QStringLiteral(" .")) + QStringLiteral(".wav next to ") +
                 job.fileName() + u'.');
        co_return;
    }
    // Built only once the family is known to be complete; it lives in this frame until render has
    // finished.
    CombineWorkflow flow(job, std::move(*family));
    // Recorded while the run goes on, so a killed run's leftovers are swept at the next start;
    // removed on every way out.
    const core::TemporaryRecord::Entry temporaries(flow.m_temporaryBase);
    // The temporaries entry is destroyed after render returns, whether it succeeded, failed or was
    // stopped.
    co_await flow.render();
}

std::optional<CombineWorkflow::Family> CombineWorkflow::findFamily(const QString &droppedFile)
{
    const QFileInfo dropped(droppedFile);
    const QString lowerName = dropped.fileName().toLower();
    // One listing, matched by lower-case name: case-sensitive file systems hold stems in any case.
    QHash<QString, QString> files;
    const QDir folder = dropped.absoluteDir();
    // Listed in name order: of two spellings of one name, the first wins.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!files.contains(name.toLower()))
            files.insert(name.toLower(), folder.filePath(name));
    }
    const QList<QStringList> &families = MonoFamilies::families();
    // Families are tried from the end of the list back to the start, and within each family
    // channel by channel; the first complete family found is returned.
    for (auto family = families.crbegin(); family != families.crend(); ++family) {
        for (const QString &channel : *family) {
            const QString ending = u'.' + channel.toLower() + QStringLiteral(".wav");
            if (!lowerName.endsWith(ending))
                continue;
            // For "Take1.L.wav": lowerName is "take1.l.wav", the ending is ".l.wav", and the
            // prefix is "take1".
            QString prefix = lowerName.chopped(ending.size());
            if (prefix.endsWith(u'.'))
                prefix.chop(1);
            if (std::optional<QStringList> stems = stemsOf(*family, prefix, files))
                return Family{*family, prefix, std::move(*stems)};
        }
    }
    return std::nullopt;
}

QStringList CombineWorkflow::combineArguments(bool writeBext) const
{
    // -y lets ffmpeg overwrite the temporary path.
    QStringList arguments{QStringLiteral("-y")};
    for (const QString &stem : m_family.stems)
        arguments << QStringLiteral("-i") << stem;
    // amerge takes one input per stem in the order given, so six stems give "amerge=inputs=6".
    // -map_metadata 0 copies the first stem's metadata.
    arguments << QStringLiteral("-filter_complex")
              << QStringLiteral("amerge=inputs=") + QString::number(m_family.stems.size())
              << QStringLiteral("-c:a") << QStringLiteral("pcm_s24le")
              << QStringLiteral("-map_metadata") << QStringLiteral("0");
    // Passed only when the probe reported support for it.
    if (writeBext)
        arguments << QStringLiteral("-write_bext") << QStringLiteral("1");
    arguments << m_temporaryOutput;
    return arguments;
}

QCoro::Task<> CombineWorkflow::render()
{
    const bool writeBext = co_await FFmpegProbes::supportsWriteBext(m_job.ffmpeg());
    const QStringList arguments = combineArguments(writeBext);
    // Checked after the probe's await, because a stop can come while the probe runs.
    if (m_job.stopped())
        co_return;
    const std::optional<FFmpegResult> result = co_await m_job.runFFmpeg(arguments);
    // No result means the run was stopped: runFFmpeg has already marked the item, and no usage is
    // reported.
    if (!result)
        co_return;
    recordOutcome(*result);
    co_await m_job.reportRun();
}

void CombineWorkflow::recordOutcome(const FFmpegResult &result)
{
    // failedRun has already failed the item with the exit code.
    if (m_job.failedRun(result))
        return;
    if (!QFileInfo::exists(m_temporaryOutput)) {
        m_job.fail(
            QStringLiteral("The combine finished but did not create the expected output file."));
        return;
    }
    const auto &preset = m_job.preset();
    // The final name is taken at the move: nothing that appeared meanwhile is replaced.
    const OutputNaming::MoveOutcome moved =
        OutputNaming::moveToFreePath(m_temporaryOutput, m_job.item().destination,
                                     m_outputBase + preset.suffix, preset.outputExt);
    // No path means the move failed; the temporary is left for the temporaries record to sweep.
    if (!moved.path) {
        m_job.fail(QStringLiteral("Could not save output: ") + moved.error);
        return;
    }
    m_job.succeed(QStringLiteral("✓ Done → ") + QFileInfo(*moved.path).fileName(), *moved.path);
    log(QStringLiteral("combine done output=") + *moved.path);
}

} // namespace caddora::convert
