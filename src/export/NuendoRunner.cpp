/*
 * Exports one clip per marker by running ffmpeg, one marker after another. NuendoRunner holds what
 * the interface sees (running flag, progress text) and what a stop needs (stop token, current
 * ffmpeg process); each run() call makes a Run that owns that call's staging folder, reserved
 * names and outcome. A marker's clip is written in a uniquely named staging folder inside the
 * output folder, by cut-then-mux or by segmented encoding, optionally loudness-normalized, probed,
 * and only then published to its destination. cancel() asks the stop token to end ffmpeg and kills
 * a process still running after m_killDelay.
 */
#include "NuendoRunner.h"

#include "NuendoRunnerSteps.h"
#include "NuendoSuggest.h"
#include "OutputNaming.h"
#include "StopToken.h"

#include "DiagnosticsLogger.h"
#include "ErrorText.h"
#include "NumberText.h"
#include "TemporaryRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace caddora::exporting {

namespace {

// Writes to the shared diagnostics log under the "export" tag, not to the user's log.
void diagnose(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("export"), message);
}

QString number(qint64 value)
{
    return QString::number(value);
}

// The system's description of the failure, or empty text when the folder was made.
QString createFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(path).toStdString(), error);
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

// Labels from position from to the end, for marking the rest of a run at once.
QStringList labelsOf(const QList<NuendoRunner::ExportInput> &inputs, qsizetype from = 0)
{
    QStringList labels;
    for (qsizetype i = from; i < inputs.size(); ++i)
        labels << inputs.at(i).markerLabel;
    return labels;
}

// Error code of the CaddoraError thrown when a written clip proves incomplete.
constexpr int incompleteClipCode = 20;

// The H.264 re-encode shared by the picture cut and by a mux that extends the last frame.
const QStringList pictureCodec{QStringLiteral("-c:v"),    QStringLiteral("libx264"),
                               QStringLiteral("-preset"), QStringLiteral("veryfast"),
                               QStringLiteral("-crf"),    QStringLiteral("18")};

} // namespace

// The state of one call of run(): the staging folder, the names taken so far and the outcome
// being built. The runner may go away while a run is suspended; then the run winds down as if
// stopped and touches no runner state.
class NuendoRunner::Run
{
public:
    Run(NuendoRunner &runner, QList<ExportInput> inputs, QString outputDir, bool overwrite,
        bool normalize, QString ffmpeg, Log log)
        : m_runner(&runner)
        , m_inputs(std::move(inputs))
        , m_outputDir(std::move(outputDir))
        , m_overwrite(overwrite)
        , m_normalize(normalize)
        , m_ffmpeg(std::move(ffmpeg))
        , m_log(std::move(log))
    {}

    QCoro::Task<ExportOutcome> execute();

private:
    QCoro::Task<> exportMarker(qsizetype index);
    QCoro::Task<QString> cutAndMux(const ExportInput &input, const QString &base,
                                   const QString &ext);
    QCoro::Task<QString> cutPicture(const ExportInput &input, const QString &base);
    QCoro::Task<QString> mux(const ExportInput &input, const QString &picture, const QString &base,
                             const QString &ext);
    QCoro::Task<QString> encodeSegments(const ExportInput &input, const QString &base,
                                        const QString &ext);
    QCoro::Task<> finish(const ExportInput &input, const QString &staged,
                         const QString &destination);
    // What the probe of a staged clip says: a flaw, or, for a whole clip that ends before its
    // plan because its sources do, the planned length.
    struct Proof
    {
        std::optional<QString> flaw;
        std::optional<qint64> endedEarlyOfMs;
    };
    QCoro::Task<Proof> prove(const ExportInput &input, const MediaInfo &info);
    QCoro::Task<NuendoRunnerSteps::SourceLengths> measureSources(const ExportInput &input);
    void checkQuality(const ExportInput &input, const MediaInfo &info, Loudness loudness,
                      std::optional<qint64> endedEarlyOfMs);
    [[nodiscard]] static std::optional<QString> damagedMaster(const ExportInput &input);
    [[nodiscard]] QString chooseDestination(const ExportInput &input);
    [[nodiscard]] bool available(const QString &path) const;
    // A destroyed runner counts as a stop, so a suspended run winds down rather than touching it.
    [[nodiscard]] bool stopped() const { return !m_runner || m_runner->m_stopRequested; }
    void throwIfStopped() const;
    [[nodiscard]] ChildControl control();
    void skip(const QString &label, const QString &reason);
    void warn(const QString &warning);
    void log(const QString &line) const;
    void showHeldLines();
    void end();

    QPointer<NuendoRunner> m_runner;
    const QList<ExportInput> m_inputs;
    const QString m_outputDir;
    const bool m_overwrite;
    const bool m_normalize;
    const QString m_ffmpeg;
    const Log m_log;
    QString m_staging;
    // Recorded while the run goes on, so that a killed run's staging folder is swept at the next
    // start.
    std::optional<core::TemporaryRecord::Entry> m_stagingRecord;
    // Lower-case destinations reserved so far, so names differing only in case are not given out
    // twice.
    QSet<QString> m_taken;
    ExportOutcome m_outcome;
    // What the last ffmpeg run of the current marker printed: its reason when the clip it
    // wrote turns out broken although it ended well.
    QString m_lastErrorOutput;
    // The last lines of the last run that ended well, not yet in the log: they become the
    // failure's reason or are shown, never both.
    QStringList m_heldLines;
};

// Readies the runner for a new run, makes the staging folder, exports markers in order and ends
// with end(). When the staging folder cannot be made every marker is failed and end() is not
// reached, so no summary line is logged.
QCoro::Task<NuendoRunner::ExportOutcome> NuendoRunner::Run::execute()
{
    m_runner->m_stopRequested = false;
    m_runner->m_child.clear();
    // The previous run's token is replaced; the new one is parented to the runner.
    delete m_runner->m_stop;
    m_runner->m_stop = new convert::StopToken(m_runner);
    m_runner->setRunning(true);
    diagnose(QStringLiteral("start files=") + number(m_inputs.size()) +
             QStringLiteral(" normalize=") +
             (m_normalize ? QStringLiteral("true") : QStringLiteral("false")) +
             QStringLiteral(" outputDir=") + m_outputDir);
    // A failure here surfaces through createFolder below.
    QDir().mkpath(m_outputDir);
    // A random name per run keeps runs' staging folders apart, and the leading dot marks it as
    // hidden on Unix-like systems.
    m_staging = QDir(m_outputDir)
                    .filePath(QStringLiteral(".caddora-staging-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (const QString error = createFolder(m_staging); !error.isEmpty()) {
        log(QStringLiteral("Cannot create a staging folder in ") + m_outputDir +
            QStringLiteral(": ") + error);
        if (m_runner)
            m_runner->setRunning(false);
        m_outcome.failed = labelsOf(m_inputs);
        co_return m_outcome;
    }
    // Recorded only once the folder exists; end() drops the record again.
    m_stagingRecord.emplace(m_staging);
    for (qsizetype index = 0; index < m_inputs.size(); ++index) {
        // Checked before each marker: once stopped, this and every later marker are counted as
        // cancelled.
        if (stopped()) {
            for (const QString &label : labelsOf(m_inputs, index))
                skip(label, QStringLiteral("cancelled"));
            break;
        }
        QCoro::Task<> exporting = exportMarker(index);
        co_await std::move(exporting);
    }
    end();
    co_return m_outcome;
}

// Exports one marker and records its outcome: skipped, failed or, through finish, exported. Every
// failure of its steps arrives as an exception and becomes a failed or cancelled entry here.
QCoro::Task<> NuendoRunner::Run::exportMarker(qsizetype index)
{
    const ExportInput &input = m_inputs.at(index);
    const QString &label = input.markerLabel;
    const QString position = number(index + 1);
    const QString count = number(m_inputs.size());
    if (m_runner)
        m_runner->setProgressText(QStringLiteral("Exporting ") + position + QStringLiteral(" of ") +
                                  count + QStringLiteral(": ") + label);
    diagnose(QStringLiteral("start-file ") + position + u'/' + count + QStringLiteral(" label=") +
             label);
    // So an earlier marker's ffmpeg output never becomes this marker's reason.
    m_lastErrorOutput.clear();
    const QString destination = chooseDestination(input);
    // Reserved before the audio check, so the name stays taken even when the marker is skipped or
    // fails.
    m_taken.insert(destination.toLower());
    const QString base = convert::OutputNaming::baseName(destination);
    const QString ext = QFileInfo(destination).suffix().toLower();

    // Without audio a plain marker is skipped, but a segmented one counts as failed.
    if (!input.audioURL) {
        if (input.segments.isEmpty()) {
            skip(label, QStringLiteral("no-audio"));
            log(QStringLiteral("No audio for ") + label +
                QStringLiteral(" — skipped. Attach a WAV or run Find Missing Audio."));
        } else {
            m_outcome.failed << label;
            diagnose(QStringLiteral("fail label=") + label +
                     QStringLiteral(" reason=segmented-without-audio"));
            log(QStringLiteral("Segmented export for ") + label +
                QStringLiteral(" requires audio — skipped."));
        }
        co_return;
    }

    QString message;
    try {
        QCoro::Task<QString> staging = input.segments.isEmpty() ? cutAndMux(input, base, ext)
                                                                : encodeSegments(input, base, ext);
        const QString staged = co_await std::move(staging);
        QCoro::Task<> finishing = finish(input, staged, destination);
        co_await std::move(finishing);
        // Success leaves here, past the failure handling below.
        co_return;
    } catch (const std::exception &error) {
        message = core::errorMessage(error);
    }
    // Lines held from the last run that ended well are shown before the failure line.
    showHeldLines();
    // A stopped ffmpeg fails its step; that marker was stopped, not failed.
    if (stopped()) {
        skip(label, QStringLiteral("cancelled"));
        co_return;
    }
    m_outcome.failed << label;
    diagnose(QStringLiteral("fail label=") + label + QStringLiteral(" error=") + message);
    log(QStringLiteral("Export failed for ") + label + QStringLiteral(": ") + message);
}

// Name from the output stem, or the marker label when it is empty, with the source video's
// extension after sanitizedOutputName; while a name is taken, _q1, _q2 and so on go before the
// extension, so a taken "Hit.mov" gives "Hit_q1.mov".
QString NuendoRunner::Run::chooseDestination(const ExportInput &input)
{
    const QString stem = input.outputStem.isEmpty() ? input.markerLabel : input.outputStem;
    const QString name = sanitizedOutputName(stem, QFileInfo(input.videoURL).suffix());
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString withoutExtension = name.left(dot);
    const QString ext = name.mid(dot + 1).toLower();
    const QDir folder(m_outputDir);
    QString candidate = folder.filePath(name);
    for (qint64 q = 1; !available(candidate); ++q)
        candidate =
            folder.filePath(withoutExtension + QStringLiteral("_q") + number(q) + u'.' + ext);
    return candidate;
}

// Compared in lower case, matching how m_taken is filled.
bool NuendoRunner::Run::available(const QString &path) const
{
    // A name given out earlier in this run is never reused; overwrite only concerns what was on
    // disk before.
    return !m_taken.contains(path.toLower()) &&
           (m_overwrite || !convert::OutputNaming::occupied(path));
}

// Cuts the picture, then adds the sound; a stop during the cut keeps the mux from starting.
QCoro::Task<QString> NuendoRunner::Run::cutAndMux(const ExportInput &input, const QString &base,
                                                  const QString &ext)
{
    QCoro::Task<QString> cutting = cutPicture(input, base);
    const QString picture = co_await std::move(cutting);
    throwIfStopped();
    QCoro::Task<QString> muxing = mux(input, picture, base, ext);
    co_return co_await std::move(muxing);
}

// Writes the marker's stretch of picture, without sound, into the staging folder, keeping the
// source's extension when it is a delivery extension and using mov otherwise. With video in 5000
// and out 65000 ms, ffmpeg seeks to 5000 ms and writes 60000 ms.
QCoro::Task<QString> NuendoRunner::Run::cutPicture(const ExportInput &input, const QString &base)
{
    const QString suffix = QFileInfo(input.videoURL).suffix().toLower();
    const QString vext = deliveryExtensions().contains(suffix) ? suffix : QStringLiteral("mov");
    const QString picture = QDir(m_staging).filePath(base + QStringLiteral("-video.") + vext);
    // Removing an older file first lets the existence check below prove this run wrote it.
    QFile::remove(picture);
    QStringList args = NuendoRunnerSteps::commonHead(m_ffmpeg);
    args << QStringLiteral("-ss") << timestamp(input.videoInMs) << QStringLiteral("-i")
         << input.videoURL << QStringLiteral("-t") << timestamp(input.videoOutMs - input.videoInMs)
         << QStringLiteral("-map") << QStringLiteral("0:v:0") << pictureCodec
         << QStringLiteral("-an") << NuendoRunnerSteps::clipTail(picture);
    QCoro::Task<> running = runProcess(std::move(args), m_log, control());
    co_await std::move(running);
    if (!QFileInfo::exists(picture))
        throw NuendoRunnerSteps::fileNotWritten(picture);
    co_return picture;
}

// Joins the cut picture and the marker's audio into a staging file, with the sound encoded as AAC
// at 192k.
QCoro::Task<QString> NuendoRunner::Run::mux(const ExportInput &input, const QString &picture,
                                            const QString &base, const QString &ext)
{
    showHeldLines(); // the cut's, before the mux's own lines
    const QString muxed = QDir(m_staging).filePath(base + QStringLiteral("-mux.") + ext);
    const qint64 length = input.endMs - input.startMs;
    const std::optional<qint64> seek = NuendoRunnerSteps::audioSeek(input, m_log);
    const bool longerAudio = input.audioDurationMs && *input.audioDurationMs > length;
    const qint64 total = longerAudio ? *input.audioDurationMs : length;
    // A few frames of excess audio are not worth a second encode of the picture.
    const qint64 excess = longerAudio ? *input.audioDurationMs - length : 0;
    // The clip runs for the longer of marker and audio. With a 60000 ms marker, 60400 ms of audio
    // is 400 ms of excess, so the last frame is held for 0.400 s and the picture re-encoded; 60200
    // ms is 200 ms of excess, below 251, so the picture is copied and -t still covers 60200 ms.
    const bool hold = excess >= 251;

    QStringList args = NuendoRunnerSteps::commonHead(m_ffmpeg);
    args << QStringLiteral("-i") << picture;
    // Placed before the second -i, so the seek applies to the audio input only.
    if (seek)
        args << QStringLiteral("-ss") << timestamp(*seek);
    args << QStringLiteral("-i") << *input.audioURL << QStringLiteral("-t") << timestamp(total)
         << QStringLiteral("-map") << QStringLiteral("0:v:0") << QStringLiteral("-map")
         << QStringLiteral("1:a:0");
    if (hold)
        args << QStringLiteral("-vf")
             << QStringLiteral("tpad=stop_mode=clone:stop_duration=") +
                    core::NumberText::fixed(double(excess) / 1000.0, 3)
             << pictureCodec;
    else
        args << QStringLiteral("-c:v") << QStringLiteral("copy");
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("192k") << NuendoRunnerSteps::clipTail(muxed);
    QCoro::Task<> running = runProcess(std::move(args), m_log, control());
    co_await std::move(running);
    // When no muxed file was written the picture-only file goes on as the staged clip, and the
    // probe in finish judges it.
    if (!QFileInfo::exists(muxed))
        co_return picture;
    QFile::remove(picture);
    co_return muxed;
}

// Any earlier file is removed first; the stop check keeps a stopped run from going on to finish.
QCoro::Task<QString> NuendoRunner::Run::encodeSegments(const ExportInput &input,
                                                       const QString &base, const QString &ext)
{
    const QString segmented = QDir(m_staging).filePath(base + QStringLiteral("-seg.") + ext);
    QFile::remove(segmented);
    QCoro::Task<QString> encoding =
        encodeSegmented(input, segmented, *input.audioURL, m_ffmpeg, m_log, control());
    const QString staged = co_await std::move(encoding);
    throwIfStopped();
    co_return staged;
}

// Normalizes when asked, probes the staged clip and publishes it only when prove finds no flaw;
// then records the export and runs the quality checks.
QCoro::Task<> NuendoRunner::Run::finish(const ExportInput &input, const QString &staged,
                                        const QString &destination)
{
    const QString &label = input.markerLabel;
    Loudness loudness = Loudness::normalized;
    if (m_normalize) {
        QCoro::Task<Loudness> normalizing = normalizeLoudness(staged, m_ffmpeg, m_log, control());
        loudness = co_await std::move(normalizing);
    }
    // ffmpeg may end well after failing to write the clip (a full disk): only a whole clip is
    // published, counted and reported.
    QCoro::Task<MediaInfo> probing = probeOutput(staged, m_ffmpeg);
    const MediaInfo info = co_await std::move(probing);
    QCoro::Task<Proof> proving = prove(input, info);
    const Proof proof = co_await std::move(proving);
    // A flaw becomes an exception caught in exportMarker; ffmpeg's last error lines, when there
    // are any, replace the flaw's own text as the reason.
    if (proof.flaw) {
        const QString complaint = NuendoRunnerSteps::lastLines(m_lastErrorOutput);
        // ffmpeg's own lines are the reason; they are not shown a second time.
        if (!complaint.isEmpty())
            m_heldLines.clear();
        throw convert::CaddoraError(QStringLiteral("NuendoRunner"), incompleteClipCode,
                                    complaint.isEmpty() ? *proof.flaw : complaint);
    }
    // Held lines are shown before the export line, since no failure took them as its reason.
    showHeldLines();
    const QString published = publish(staged, destination, m_overwrite);
    // The result of publish is checked on disk; a missing file counts as failed without an
    // exception.
    if (!QFileInfo::exists(published)) {
        m_outcome.failed << label;
        diagnose(QStringLiteral("fail label=") + label + QStringLiteral(" reason=no-output-file"));
        log(QStringLiteral("Export produced no file for ") + label);
        co_return;
    }
    checkQuality(input, info, loudness, proof.endedEarlyOfMs);
    ++m_outcome.exported;
    const QFileInfo written(published);
    const qint64 bytes = written.exists() ? written.size() : 0;
    m_outcome.outputs << Output{published, bytes};
    diagnose(QStringLiteral("ok label=") + label + QStringLiteral(" output=") + published +
             QStringLiteral(" bytes=") + number(bytes));
    log(QStringLiteral("Exported ✓ ") + written.fileName());
}

// Stream flaws come first. A clip short of the planned length by more than the tolerance is still
// whole when it reaches what its sources allow: planned 60000, tolerance 40 and a 55000 ms clip
// pass if attainableDurationMs gives 55010, since 55000 ≥ 54970, and carry 60000 for the warning;
// without an attainable length the planned one is used.
QCoro::Task<NuendoRunner::Run::Proof> NuendoRunner::Run::prove(const ExportInput &input,
                                                               const MediaInfo &info)
{
    if (std::optional<QString> flaw = NuendoRunnerSteps::streamFlaw(input, info))
        co_return Proof{std::move(flaw), std::nullopt};
    const std::optional<qint64> planned = NuendoRunnerSteps::plannedDurationMs(input);
    const double tolerance = NuendoRunnerSteps::toleranceMs(info);
    if (!planned || double(*info.durationMs) >= double(*planned) - tolerance)
        co_return Proof{};
    // Shorter than planned: whole all the same when its picture and sound end that early.
    QCoro::Task<NuendoRunnerSteps::SourceLengths> measuring = measureSources(input);
    const NuendoRunnerSteps::SourceLengths sources = co_await std::move(measuring);
    const qint64 attainable =
        NuendoRunnerSteps::attainableDurationMs(input, sources).value_or(*planned);
    if (double(*info.durationMs) >= double(attainable) - tolerance)
        co_return Proof{std::nullopt, planned};
    co_return Proof{QStringLiteral("the clip lasts ") + number(*info.durationMs) +
                        QStringLiteral(" ms instead of ") + number(attainable) +
                        QStringLiteral(" ms"),
                    std::nullopt};
}

// Probes each picture source in turn, the single video or each segment's, and then the audio.
QCoro::Task<NuendoRunnerSteps::SourceLengths>
NuendoRunner::Run::measureSources(const ExportInput &input)
{
    QStringList pictures;
    if (input.segments.isEmpty())
        pictures << input.videoURL;
    for (const Segment &segment : input.segments)
        pictures << segment.videoURL;
    NuendoRunnerSteps::SourceLengths sources;
    for (const QString &picture : std::as_const(pictures)) {
        QCoro::Task<MediaInfo> probing = probeOutput(picture, m_ffmpeg);
        sources.picturesMs << (co_await std::move(probing)).durationMs;
    }
    if (input.audioURL) {
        // A WAV's header may claim more than the file holds; only what it holds plays.
        sources.soundMs = NuendoSuggest::readWavLengths(*input.audioURL).heldMs;
        // The probe is the fallback when the WAV lengths give no held length.
        if (!sources.soundMs) {
            QCoro::Task<MediaInfo> probing = probeOutput(*input.audioURL, m_ffmpeg);
            sources.soundMs = (co_await std::move(probing)).durationMs;
        }
    }
    co_return sources;
}

// Names a WAV whose header declares more audio than the file holds: 60000 declared and 42000 held
// gives a message; missing or equal lengths give none.
std::optional<QString> NuendoRunner::Run::damagedMaster(const ExportInput &input)
{
    if (!input.audioURL)
        return std::nullopt;
    const NuendoSuggest::WavLengths lengths = NuendoSuggest::readWavLengths(*input.audioURL);
    if (!lengths.declaredMs || !lengths.heldMs || *lengths.declaredMs <= *lengths.heldMs)
        return std::nullopt;
    return input.markerLabel + QStringLiteral(": the master WAV ") +
           QFileInfo(*input.audioURL).fileName() + QStringLiteral(" declares ") +
           number(*lengths.declaredMs) + QStringLiteral(" ms of audio but holds ") +
           number(*lengths.heldMs) + QStringLiteral(" ms");
}

// Adds warnings only: silent audio under normalization, then at most one length warning, picked in
// the order damaged master, early end, plain mismatch.
void NuendoRunner::Run::checkQuality(const ExportInput &input, const MediaInfo &info,
                                     Loudness loudness, std::optional<qint64> endedEarlyOfMs)
{
    const QString &label = input.markerLabel;
    if (m_normalize && loudness == Loudness::silent)
        warn(label + QStringLiteral(": audio is silent — loudness not normalized"));
    // One warning about the clip's length, the one that says why.
    if (const std::optional<QString> damaged = damagedMaster(input)) {
        warn(*damaged);
        return;
    }
    if (endedEarlyOfMs && info.durationMs) {
        warn(label + QStringLiteral(": output ") + number(*info.durationMs) +
             QStringLiteral("ms vs expected ") + number(*endedEarlyOfMs) +
             QStringLiteral("ms — its picture and sound end early"));
        return;
    }
    // The expected length is the audio's, else the marker's, at least 1 ms; a 60000 ms expectation
    // and a 61200 ms clip differ by 1200, more than 1000, and warn.
    const qint64 expected =
        input.audioDurationMs.value_or(qMax<qint64>(input.endMs - input.startMs, 1));
    if (info.durationMs && qAbs(*info.durationMs - expected) > 1000)
        warn(label + QStringLiteral(": output ") + number(*info.durationMs) +
             QStringLiteral("ms vs expected ") + number(expected) + QStringLiteral("ms"));
}

// Throws so the step after the check does not start.
void NuendoRunner::Run::throwIfStopped() const
{
    if (stopped())
        throw convert::OperationCancelled();
}

// Called for each ffmpeg run, so whatever the previous run held is shown first. The runner's
// control supplies the stop token and process tracking; this run adds keeping the last error
// output and holding the tail lines.
NuendoRunner::ChildControl NuendoRunner::Run::control()
{
    // The next run starts: the previous one's lines were no failure's reason.
    showHeldLines();
    ChildControl control = m_runner ? m_runner->childControl() : ChildControl{};
    control.onErrorOutput = [this](const QString &errorOutput) { m_lastErrorOutput = errorOutput; };
    // The loudness passes share one control: the first pass's lines are no reason either.
    control.onTail = [this](const QStringList &lines) {
        showHeldLines();
        m_heldLines = lines;
    };
    return control;
}

// Empties the held lines before logging them, so each is shown once.
void NuendoRunner::Run::showHeldLines()
{
    const QStringList lines = std::exchange(m_heldLines, {});
    for (const QString &line : lines)
        log(line);
}

// Skips reach only the diagnostics log, not the user's log.
void NuendoRunner::Run::skip(const QString &label, const QString &reason)
{
    m_outcome.skipped << label;
    diagnose(QStringLiteral("skip label=") + label + QStringLiteral(" reason=") + reason);
}

void NuendoRunner::Run::warn(const QString &warning)
{
    m_outcome.qcWarnings << warning;
    log(QStringLiteral("QC ⚠ ") + warning);
}

// Without a log callback the line is dropped.
void NuendoRunner::Run::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

// Removes the staging folder with whatever failed markers left in it, then drops its record since
// there is nothing left to sweep.
void NuendoRunner::Run::end()
{
    if (m_runner)
        m_runner->setProgressText(QString());
    diagnose(QStringLiteral("done exported=") + number(m_outcome.exported) +
             QStringLiteral(" failed=") + number(m_outcome.failed.size()) +
             QStringLiteral(" skipped=") + number(m_outcome.skipped.size()) +
             QStringLiteral(" qcWarnings=") + number(m_outcome.qcWarnings.size()));
    log(QStringLiteral("Done — ") + number(m_outcome.exported) + QStringLiteral(" exported, ") +
        number(m_outcome.failed.size()) + QStringLiteral(" failed, ") +
        number(m_outcome.skipped.size()) + QStringLiteral(" skipped."));
    QDir(m_staging).removeRecursively();
    m_stagingRecord.reset();
    // The runner may be gone; then only the run's own state is cleaned.
    if (m_runner) {
        m_runner->m_child.clear();
        m_runner->setRunning(false);
    }
}

NuendoRunner::NuendoRunner(QObject *parent)
    : QObject(parent)
{}

NuendoRunner::~NuendoRunner()
{
    // A run still suspended winds down on its own; its ffmpeg must not outlive the tab.
    if (m_isRunning) {
        m_stopRequested = true;
        if (m_stop)
            m_stop->requestStop();
    }
}

// The Run lives in this coroutine's frame, so it lasts for the whole export.
QCoro::Task<NuendoRunner::ExportOutcome> NuendoRunner::run(QList<ExportInput> inputs,
                                                           QString outputDir, bool overwrite,
                                                           bool normalize, QString ffmpeg, Log log)
{
    Run job(*this, std::move(inputs), std::move(outputDir), overwrite, normalize, std::move(ffmpeg),
            std::move(log));
    QCoro::Task<ExportOutcome> running = job.execute();
    co_return co_await std::move(running);
}

// Does nothing unless a run is under way and no stop was asked yet. The process running now is
// remembered, so the delayed kill targets it and not a later one; the timer is tied to this object
// and does not fire after it is destroyed.
void NuendoRunner::cancel()
{
    if (!m_isRunning || m_stopRequested)
        return;
    m_stopRequested = true;
    if (m_stop)
        m_stop->requestStop();
    const QPointer<QProcess> held = m_child;
    QTimer::singleShot(m_killDelay, this, [this, held] { killIfStillRunning(held); });
}

void NuendoRunner::killIfStillRunning(const QPointer<QProcess> &process)
{
    // Nothing to do when the process object is gone or the process already ended.
    if (!process || process->state() == QProcess::NotRunning)
        return;
    diagnose(QStringLiteral("force-killing ffmpeg pid=") + number(process->processId()));
    process->kill();
}

// Gives the stop token and a callback that records each started process as m_child, guarded
// against a destroyed runner; the remaining callbacks are left empty for Run::control to fill.
NuendoRunner::ChildControl NuendoRunner::childControl()
{
    const QPointer<NuendoRunner> self = this;
    return {m_stop,
            [self](QProcess *process) {
                if (self)
                    self->m_child = process;
            },
            {},
            {}};
}

// Emits changed() only on an actual change.
void NuendoRunner::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT changed();
}

// Same rule as setRunning: changed() only when the text differs.
void NuendoRunner::setProgressText(const QString &text)
{
    if (m_progressText == text)
        return;
    m_progressText = text;
    Q_EMIT changed();
}

} // namespace caddora::exporting
