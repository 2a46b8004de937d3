/*
 * Unpacks a ZIP of six mono 5.1 stems into a temporary folder beside the destination, finds one
 * stem per channel role by file-name ending, and has ffmpeg fold them into one stereo file, which
 * is then moved to a free final name. run() drives the sequence: unpack() creates the folder and
 * unzips off the main thread, and foldDown() probes the codec, builds the arguments and runs
 * ffmpeg. recordOutcome() then checks the output and moves it into place. All steps report through
 * the shared ConversionJob, which both ends the item on failure and tells them whether a stop was
 * requested.
 */
#include "DownmixWorkflow.h"

#include "ConversionJob.h"
#include "FFmpegProbes.h"
#include "FFmpegProcess.h"
#include "OffThread.h"
#include "OutputCodec.h"
#include "OutputNaming.h"

#include "DiagnosticsLogger.h"
#include "TemporaryRecord.h"
#include "Unzip.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>

namespace caddora::convert {

namespace {

// In the order ffmpeg receives them: L, R, C, LFE, Ls, Rs.
const std::array<QLatin1String, 6> stemEndings{QLatin1String(".l.wav"),  QLatin1String(".r.wav"),
                                               QLatin1String(".c.wav"),  QLatin1String(".lfe.wav"),
                                               QLatin1String(".ls.wav"), QLatin1String(".rs.wav")};

void log(const QString &message)
{
    // Every message goes under the "convert" category of the shared diagnostics log.
    core::DiagnosticsLogger::shared().log(QStringLiteral("convert"), message);
}

// The system's description of the failure, or empty text when the folder is there.
QString createFolder(const QString &path)
{
    // The error_code overload keeps filesystem failures from throwing; a folder that already
    // exists leaves the code clear.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

} // namespace

// All three paths come from one temporary base B: the folder is "B-extract" and the ffmpeg output
// is B followed by the preset's outputExt, so they sit together and are swept as one.
DownmixWorkflow::DownmixWorkflow(ConversionJob &job)
    : m_job(job)
    , m_temporaryBase(OutputNaming::temporaryBase(job.item().destination, job.item().input))
    , m_extractFolder(m_temporaryBase + QStringLiteral("-extract"))
    , m_temporaryOutput(m_temporaryBase + job.preset().outputExt)
{}

QCoro::Task<> DownmixWorkflow::run(ConversionJob &job)
{
    // The workflow object lives in this coroutine's frame, so its members stay valid across every
    // suspension below.
    DownmixWorkflow flow(job);
    // Recorded while the run goes on, so a killed run's leftovers are swept at the next start;
    // removed on every way out.
    const core::TemporaryRecord::Entry temporaries(flow.m_temporaryBase);
    // An absent list means unpack() already failed the job or saw a stop, so nothing is left to
    // report.
    const std::optional<QStringList> stems = co_await flow.unpack();
    if (!stems)
        co_return;
    co_await flow.foldDown(*stems);
}

QCoro::Task<std::optional<QStringList>> DownmixWorkflow::unpack()
{
    if (const QString error = createFolder(m_extractFolder); !error.isEmpty()) {
        m_job.fail(QStringLiteral("Could not create a temporary folder: ") + error);
        co_return std::nullopt;
    }
    // Copies are taken so the off-thread lambda reads no member of this object or of the job.
    const QString archive = m_job.item().input;
    const QString folder = m_extractFolder;
    auto extract = [archive, folder] {
        QString reason;
        const int status = platform::unzip(archive, folder, &reason);
        return std::pair{status, reason};
    };
    QCoro::Task<std::pair<int, QString>> unzipping = core::runOffThread(std::move(extract));
    // The coroutine resumes here with the unzip's exit status and its text reason.
    const auto [status, reason] = co_await std::move(unzipping);
    // A stop is never a failure of the file, whatever the unzip made of it.
    if (m_job.stopped())
        co_return std::nullopt;
    // The reason only goes to the log; the user's message carries just the numeric status.
    if (status != 0) {
        log(QStringLiteral("downmix unzip failed: ") + reason);
        m_job.fail(QStringLiteral("Could not unzip the archive (unzip exit ") +
                   QString::number(status) + QStringLiteral(")."));
        co_return std::nullopt;
    }
    // Absent as soon as any of the six roles has no file, even if the other five were found.
    std::optional<QStringList> stems = findStems(m_extractFolder);
    if (!stems)
        m_job.fail(QStringLiteral("The zip has no complete 5.1 stem set — expected WAVs named … "
                                  ".L .R .C .LFE .Ls .Rs"));
    co_return stems;
}

QCoro::Task<> DownmixWorkflow::foldDown(QStringList stems)
{
    // The codec is probed on the first stem (L), with the job's stop token so a stop cuts the
    // probe short; an absent probe result is still passed on.
    const std::optional<QString> probed =
        co_await FFmpegProbes::probeAudioCodec(m_job.ffmpeg(), stems.front(), m_job.stopToken());
    const QString codec = OutputCodec::forOutput(probed, m_job.preset().outputExt);
    log(QStringLiteral("downmix stems=") + QString::number(stems.size()) +
        QStringLiteral(" codec=") + codec);
    // Checked after the probe, so a stop during probing ends the item before ffmpeg starts.
    if (m_job.stopped())
        co_return;
    const bool writeBext = co_await FFmpegProbes::supportsWriteBext(m_job.ffmpeg());
    const QStringList arguments = downmixArguments(stems, codec, m_temporaryOutput, writeBext);
    // An absent result ends the item here, with neither recordOutcome nor reportRun.
    const std::optional<FFmpegResult> result = co_await m_job.runFFmpeg(arguments);
    if (!result)
        co_return;
    recordOutcome(*result);
    // Runs after any present result, including ones recordOutcome judged failed, since that method
    // only returns early.
    co_await m_job.reportRun();
}

void DownmixWorkflow::recordOutcome(const FFmpegResult &result)
{
    // failedRun decides from the ffmpeg result; when it returns true, this method adds no message
    // of its own.
    if (m_job.failedRun(result))
        return;
    if (!QFileInfo::exists(m_temporaryOutput)) {
        m_job.fail(
            QStringLiteral("The downmix finished but did not create the expected output file."));
        return;
    }
    const auto &item = m_job.item();
    const auto &preset = m_job.preset();
    // The final name is taken at the move: nothing that appeared meanwhile is replaced.
    const OutputNaming::MoveOutcome moved = OutputNaming::moveToFreePath(
        m_temporaryOutput, item.destination, OutputNaming::baseName(item.input) + preset.suffix,
        preset.outputExt);
    if (!moved.path) {
        m_job.fail(QStringLiteral("Could not save output: ") + moved.error);
        return;
    }
    // The message shows only the file name; the full path goes to succeed() and to the log.
    m_job.succeed(QStringLiteral("✓ Done → ") + QFileInfo(*moved.path).fileName(), *moved.path);
    log(QStringLiteral("downmix done output=") + *moved.path);
}

std::optional<QStringList> DownmixWorkflow::findStems(const QString &folder)
{
    // A missing or non-folder path gives no stems rather than an empty scan.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    // Hidden entries (and what lies below hidden folders) are not visited.
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                         QDirIterator::Subdirectories);
    std::array<QString, stemEndings.size()> found;
    while (entries.hasNext()) {
        const QString path = entries.next();
        // Lowered so ".L.WAV" and ".l.wav" both match; the endings differ in the letters before
        // ".wav", so one name fills at most one role.
        const QString name = entries.fileName().toLower();
        // Entries with "__macosx" in their own name, or a "_combined" WAV or AIFF, never fill a
        // role.
        if (name.contains(QLatin1String("__macosx")) ||
            name.endsWith(QLatin1String("_combined.wav")) ||
            name.endsWith(QLatin1String("_combined.aiff")))
            continue;
        for (std::size_t role = 0; role < stemEndings.size(); ++role) {
            // The first stem met for a role wins.
            if (found[role].isEmpty() && name.endsWith(stemEndings[role]))
                found[role] = path;
        }
    }
    // found is in stemEndings order, so the list is always L, R, C, LFE, Ls, Rs.
    QStringList stems;
    for (const QString &path : found) {
        if (path.isEmpty())
            return std::nullopt;
        stems.append(path);
    }
    return stems;
}

QStringList DownmixWorkflow::downmixArguments(const QStringList &stems, const QString &codec,
                                              const QString &outputPath, bool writeBext)
{
    // "-y" lets ffmpeg replace an existing file at the temporary output path without asking.
    QStringList arguments{QStringLiteral("-y")};
    // Input i is stems[i], so [0:a]…[5:a] in the filter follow the stemEndings order.
    for (const QString &stem : stems)
        arguments << QStringLiteral("-i") << stem;
    // amerge joins the six mono inputs into one six-channel stream; pan then names those channels
    // by layout, so the input order decides which stem feeds each term of the two stereo sums.
    arguments << QStringLiteral("-filter_complex")
              << QStringLiteral("[0:a][1:a][2:a][3:a][4:a][5:a]amerge=inputs=6,pan=stereo|"
                                "FL=FL+0.7079*FC+0.0562*LFE+0.5012*BL|"
                                "FR=FR+0.7079*FC+0.0562*LFE+0.5012*BR,"
                                // No make-up gain, and the look-ahead delay taken back out so
                                // the mix stays sample-aligned with its stems.
                                "alimiter=limit=0.9886:level=0:latency=1")
              << QStringLiteral("-c:a") << codec << QStringLiteral("-map_metadata")
              << QStringLiteral("0");
    // Added only when the probed ffmpeg supports the option.
    if (writeBext)
        arguments << QStringLiteral("-write_bext") << QStringLiteral("1");
    // ffmpeg takes the last bare argument as the output, so the path must stay at the end.
    arguments << outputPath;
    return arguments;
}

} // namespace caddora::convert
