/*
 * Runs the ffmpeg children of an export and places their files. runCapture starts one child
 * through runFFmpegWithOutput, gathers its whole error output, echoes it line by line through
 * LineEcho and turns a failed exit into a CaddoraError; runProcess, encodeSegmented,
 * normalizeLoudness and probeOutput are all built on it. The ChildControl is passed down unchanged
 * so a stop reaches each child. publish moves a staged clip to its destination, and
 * normalizeLoudness measures, rewrites into a temporary file and then renames that file over the
 * original.
 */
#include "NuendoRunner.h"

#include "CaddoraError.h"
#include "NuendoRunnerSteps.h"
#include "OutputNaming.h"
#include "StopToken.h"

#include "NumberText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace caddora::exporting {

using convert::CaddoraError;

namespace {

const QString domain = QStringLiteral("NuendoRunner");
// Error codes within the "NuendoRunner" domain that tell apart the failures raised here.
constexpr int segmentDurationCode = 3;
constexpr int destinationAppearedCode = 17;
constexpr int replaceFailedCode = 18;
constexpr int measurementMissingCode = 19;
// Used when no audio stream line gives a rate.
constexpr int fallbackSampleRate = 48000;

// Shared by the measuring and the applying pass, so both aim at the same targets.
const QString loudnessFilter = QStringLiteral("loudnorm=I=-14:TP=-1:LRA=7");

// Hands a child's error output to the log in whole lines, however it arrives. The last three
// lines wait for the end of the run: a failed run's message carries them, and they reach the
// log once, not twice.
class LineEcho
{
public:
    explicit LineEcho(NuendoRunner::Log log)
        : m_log(std::move(log))
    {}

    void add(const QString &text)
    {
        // Text arrives in arbitrary chunks: everything up to the last newline is made of whole
        // lines, and the rest waits in m_partial for the next chunk or for finish().
        m_partial += text;
        const qsizetype end = m_partial.lastIndexOf(u'\n');
        if (end < 0)
            return;
        hold(m_partial.left(end));
        m_partial.remove(0, end + 1);
    }
    // A run that ended well passes its last lines on, or hands them to keep when given.
    void finish(bool failed, const NuendoRunner::TailCallback &keep)
    {
        // A final line without a newline is flushed as well.
        hold(m_partial);
        m_partial.clear();
        // A failed run drops its held lines because the thrown error already carries them as its
        // message.
        if (!failed) {
            QStringList shown;
            for (const QString &line : std::as_const(m_held)) {
                if (isShown(line))
                    shown << line;
            }
            if (keep) {
                keep(shown);
            } else {
                for (const QString &line : std::as_const(shown))
                    m_log(line);
            }
        }
        m_held.clear();
    }

private:
    static constexpr qsizetype heldLines = 3;

    void hold(const QString &text)
    {
        // Blank lines are skipped; once more than three lines are held, the oldest goes to the
        // log, so at most three wait for finish().
        for (const QString &line : text.split(u'\n', Qt::SkipEmptyParts)) {
            m_held << line;
            if (m_held.size() > heldLines)
                pass(m_held.takeFirst());
        }
    }
    static bool isShown(const QString &line)
    {
        // ffmpeg's out_time_ms= and out_time= progress keys are never logged or handed on.
        return !line.startsWith(QLatin1String("out_time_ms=")) &&
               !line.startsWith(QLatin1String("out_time="));
    }
    void pass(const QString &line) const
    {
        if (isShown(line))
            m_log(line);
    }

    NuendoRunner::Log m_log;
    QString m_partial;
    QStringList m_held;
};

QString exitMessage(const QString &captured, int status)
{
    // The last lines of the output become the message; an empty output gives "ffmpeg exited N"
    // instead.
    const QString lines = NuendoRunnerSteps::lastLines(captured);
    return lines.isEmpty() ? QStringLiteral("ffmpeg exited ") + QString::number(status) : lines;
}

// The value of "key" in loudnorm's JSON summary, read the way strtod reads it; none when the key
// or a number is missing.
std::optional<double> metric(const QString &text, const QString &key)
{
    // Only the first occurrence of the quoted key counts, and its value starts after the next
    // colon.
    const QString quoted = u'"' + key + u'"';
    const qsizetype at = text.indexOf(quoted);
    if (at < 0)
        return std::nullopt;
    const qsizetype colon = text.indexOf(u':', at + quoted.size());
    if (colon < 0)
        return std::nullopt;
    const auto trim = [](QString value) {
        while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
            value.remove(0, 1);
        while (!value.isEmpty() && (value.back() == u' ' || value.back() == u'\t'))
            value.chop(1);
        return value;
    };
    QString value = trim(text.mid(colon + 1));
    if (value.startsWith(u'"'))
        value.remove(0, 1);
    // Example: after the colon, ` "-23.45",` is trimmed, loses its opening quote and is cut at the
    // comma and at the closing quote, leaving -23.45; when no comma or quote follows, left(-1)
    // keeps the whole text.
    value = value.left(value.indexOf(u','));
    value = trim(value.left(value.indexOf(u'"')));
    return core::NumberText::readDouble(value.toUtf8());
}

// Like the shortest round-trip text, but always with a fractional part ("-23.0"), as loudnorm's
// measured_* options are written.
QString measuredText(double value)
{
    QString text = core::NumberText::shortest(value);
    // -23 becomes "-23.0"; exponent forms and inf or nan texts are left as they are.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
        text += QStringLiteral(".0");
    return text;
}

// The sample rate of the first audio stream ffmpeg lists.
int sampleRate(const QString &text)
{
    static const QRegularExpression stream(
        QStringLiteral("^\\s*Stream #\\d+:\\d+[^:]*: Audio: [^\\n]*?, (\\d+) Hz"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = stream.match(text);
    bool ok = false;
    // A missing, unreadable or zero rate falls back to 48000.
    const int rate = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
    return ok && rate > 0 ? rate : fallbackSampleRate;
}

QString loudnessTemporary(const QString &file)
{
    const QFileInfo info(file);
    // The temporary file sits in the clip's own folder, so the final rename stays on one file
    // system.
    return info.dir().filePath(convert::OutputNaming::baseName(file) +
                               QStringLiteral(".loudnorm.") + info.suffix());
}

double requireMetric(const QString &text, const QString &key, const QString &file)
{
    const std::optional<double> value = metric(text, key);
    // The first pass cannot be applied without every value, so a missing one is a hard error.
    if (!value)
        throw CaddoraError(domain, measurementMissingCode,
                           QStringLiteral("The loudness measurement of ") +
                               QFileInfo(file).fileName() + QStringLiteral(" gave no ") + key +
                               QLatin1Char('.'));
    return *value;
}

} // namespace

QCoro::Task<QString> NuendoRunner::runCapture(QStringList args, Log log, bool echoLines,
                                              bool tolerateExitCode, ChildControl control)
{
    Q_ASSERT(!args.isEmpty());
    // A stop that came before the start would not reach this child: it must not start.
    if (control.stop && control.stop->isStopRequested())
        throw convert::OperationCancelled();
    // take collects all output whether or not it is echoed; echoing needs both echoLines and a
    // log.
    QString captured;
    const bool echoing = echoLines && log;
    LineEcho lineEcho(log);
    const convert::OutputCallback take = [&](const QString &text) {
        captured += text;
        if (echoing)
            lineEcho.add(text);
    };
    const QString program = args.takeFirst();
    QCoro::Task<convert::FFmpegResult> running =
        convert::runFFmpegWithOutput(program, args, control.onProcess, control.stop, take);
    const convert::FFmpegResult result = co_await std::move(running);
    const bool failed = result.exitCode != 0 && !tolerateExitCode;
    // The echo finishes before anything is thrown, so held lines are logged or handed to onTail
    // exactly once.
    if (echoing)
        lineEcho.finish(failed, control.onTail);
    // onErrorOutput gets the output for every status, including a failure that is about to throw.
    if (control.onErrorOutput)
        control.onErrorOutput(captured);
    // An exit code of -1 with no output at all throws the result's stderrTail as message, even
    // when tolerateExitCode is set.
    if (result.exitCode == -1 && captured.isEmpty())
        throw CaddoraError(domain, -1, result.stderrTail);
    if (failed)
        throw CaddoraError(domain, result.exitCode, exitMessage(captured, result.exitCode));
    co_return captured;
}

QCoro::Task<> NuendoRunner::runProcess(QStringList args, Log log, ChildControl control)
{
    // Echoing on and no tolerance; the captured text is discarded.
    QCoro::Task<QString> running =
        runCapture(std::move(args), std::move(log), true, false, std::move(control));
    co_await std::move(running);
}

QCoro::Task<QString> NuendoRunner::encodeSegmented(ExportInput input, QString output, QString audio,
                                                   QString ffmpeg, Log log, ChildControl control)
{
    QStringList args = NuendoRunnerSteps::commonHead(ffmpeg);
    QStringList filters;
    QString labels;
    qint64 pictureTotal = 0;
    for (qsizetype i = 0; i < input.segments.size(); ++i) {
        const Segment &segment = input.segments.at(i);
        // A segment shorter than 1 ms throws before any child starts.
        if (segment.durationMs < 1)
            throw CaddoraError(domain, segmentDurationCode,
                               QStringLiteral("Segment ") + QString::number(i) +
                                   QStringLiteral(" has non-positive duration."));
        // Each segment is its own input, seeked and limited before -i; its filter resets
        // timestamps and pixel format so the pieces can be concatenated as [v0][v1]….
        args << QStringLiteral("-ss") << timestamp(segment.inMs) << QStringLiteral("-t")
             << timestamp(segment.durationMs) << QStringLiteral("-i") << segment.videoURL;
        const QString n = QString::number(i);
        filters << u'[' + n + QStringLiteral(":v]setpts=PTS-STARTPTS,format=yuv420p[v") + n + u']';
        labels += QStringLiteral("[v") + n + u']';
        pictureTotal += segment.durationMs;
    }
    // The audio comes after all segments, so its input index is segments.size(), which the "N:a:0"
    // map below uses.
    if (const std::optional<qint64> seek = NuendoRunnerSteps::audioSeek(input, log))
        args << QStringLiteral("-ss") << timestamp(*seek);
    if (input.audioDurationMs && *input.audioDurationMs >= 1)
        args << QStringLiteral("-t") << timestamp(*input.audioDurationMs);
    args << QStringLiteral("-i") << audio;

    const QString count = QString::number(input.segments.size());
    filters << labels + QStringLiteral("concat=n=") + count + QStringLiteral(":v=1:a=0[vcat]");
    // When the picture is shorter than the audio, tpad repeats the last frame; e.g. segments of
    // 4000 and 3000 ms under 8500 ms of audio give stop_duration=1.500.
    const bool hold = input.audioDurationMs && pictureTotal < *input.audioDurationMs;
    if (hold)
        filters << QStringLiteral("[vcat]tpad=stop_mode=clone:stop_duration=") +
                       core::NumberText::fixed(
                           double(*input.audioDurationMs - pictureTotal) / 1000.0, 3) +
                       QStringLiteral("[vout]");
    args << QStringLiteral("-filter_complex") << filters.join(u';');
    args << QStringLiteral("-map") << (hold ? QStringLiteral("[vout]") : QStringLiteral("[vcat]"))
         << QStringLiteral("-map") << count + QStringLiteral(":a:0");
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("medium") << QStringLiteral("-crf") << QStringLiteral("18")
         << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("192k") << NuendoRunnerSteps::clipTail(output);

    // Removing an old output first means the existence check afterwards proves this run wrote the
    // file.
    QFile::remove(output);
    QCoro::Task<> running = runProcess(std::move(args), std::move(log), std::move(control));
    co_await std::move(running);
    if (!QFileInfo::exists(output))
        throw NuendoRunnerSteps::fileNotWritten(output);
    co_return output;
}

QString NuendoRunner::publish(const QString &staged, const QString &destination, bool overwrite)
{
    const auto appeared = [&] {
        return CaddoraError(domain, destinationAppearedCode,
                            QStringLiteral("Destination ") + QFileInfo(destination).fileName() +
                                QStringLiteral(" appeared during export — not overwriting."));
    };
    const auto failure = [&](const QString &reason) {
        return CaddoraError(domain, replaceFailedCode,
                            QStringLiteral("Cannot move the clip to ") + destination +
                                QStringLiteral(": ") + reason);
    };
    // moveWithoutReplacing returns an errno value, so a destination that appears between the check
    // and the move comes back as EEXIST.
    if (!convert::OutputNaming::occupied(destination)) {
        // In one step, so that nothing created meanwhile is replaced.
        const int error = convert::OutputNaming::moveWithoutReplacing(staged, destination);
        if (error == EEXIST && !overwrite)
            throw appeared();
        if (error == 0)
            return destination;
        // Any error other than EEXIST fails; EEXIST with overwrite falls through to the replacing
        // rename.
        if (error != EEXIST)
            throw failure(qt_error_string(error));
    }
    if (!overwrite)
        throw appeared();
    std::error_code error;
    // std::filesystem::rename replaces an existing destination file.
    std::filesystem::rename(QFile::encodeName(staged).toStdString(),
                            QFile::encodeName(destination).toStdString(), error);
    if (error)
        throw failure(QString::fromLocal8Bit(error.message().c_str()));
    return destination;
}

QCoro::Task<NuendoRunner::Loudness> NuendoRunner::normalizeLoudness(QString file, QString ffmpeg,
                                                                    Log log, ChildControl control)
{
    const QString temporary = loudnessTemporary(file);
    // First pass: the null muxer writes no file, and loudnorm prints its JSON summary into the
    // captured error output.
    QCoro::Task<QString> measuring = runCapture(
        {ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"),
         file, QStringLiteral("-af"), loudnessFilter + QStringLiteral(":print_format=json"),
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        log, true, false, control);
    const QString measured = co_await std::move(measuring);

    // Silence has no loudness to bring to the target.
    const double integrated = requireMetric(measured, QStringLiteral("input_i"), file);
    if (!std::isfinite(integrated))
        co_return Loudness::silent;
    const double truePeak = requireMetric(measured, QStringLiteral("input_tp"), file);
    const double range = requireMetric(measured, QStringLiteral("input_lra"), file);
    const double threshold = requireMetric(measured, QStringLiteral("input_thresh"), file);
    // Second pass: the measured values with linear=true apply the first pass's measurement to the
    // whole clip.
    const QString filter = loudnessFilter + QStringLiteral(":measured_I=") +
                           measuredText(integrated) + QStringLiteral(":measured_TP=") +
                           measuredText(truePeak) + QStringLiteral(":measured_LRA=") +
                           measuredText(range) + QStringLiteral(":measured_thresh=") +
                           measuredText(threshold) + QStringLiteral(":linear=true");

    // loudnorm works at 192 kHz: without -ar the clip would leave at another rate than it came.
    QStringList args = NuendoRunnerSteps::commonHead(ffmpeg);
    // The picture is copied unchanged; only the audio is encoded again.
    args << QStringLiteral("-i") << file << QStringLiteral("-af") << filter << QStringLiteral("-ar")
         << QString::number(sampleRate(measured)) << QStringLiteral("-c:v")
         << QStringLiteral("copy") << QStringLiteral("-c:a") << QStringLiteral("aac")
         << QStringLiteral("-b:a") << QStringLiteral("192k")
         << NuendoRunnerSteps::clipTail(temporary);
    QCoro::Task<> running = runProcess(std::move(args), log, std::move(control));
    co_await std::move(running);

    if (!QFileInfo::exists(temporary))
        throw NuendoRunnerSteps::fileNotWritten(temporary);
    std::error_code error;
    // The rename puts the normalized copy in place of the original under the original's name.
    std::filesystem::rename(QFile::encodeName(temporary).toStdString(),
                            QFile::encodeName(file).toStdString(), error);
    if (error)
        throw CaddoraError(domain, replaceFailedCode,
                           QStringLiteral("Cannot replace ") + QFileInfo(file).fileName() +
                               QStringLiteral(" with its normalized copy: ") +
                               QString::fromLocal8Bit(error.message().c_str()));
    if (log)
        log(QStringLiteral("Loudness normalized −14 LUFS · −1 dBTP"));
    co_return Loudness::normalized;
}

QCoro::Task<NuendoRunner::MediaInfo> NuendoRunner::probeOutput(QString file, QString ffmpeg)
{
    QString text;
    try {
        // ffmpeg with only an input exits non-zero, so the exit code is tolerated; no log and no
        // stop control are given to this child.
        QCoro::Task<QString> probing = runCapture(
            {ffmpeg, QStringLiteral("-hide_banner"), QStringLiteral("-i"), file}, {}, false, true);
        text = co_await std::move(probing);
    } catch (const std::exception &) {
        co_return MediaInfo{};
    }
    co_return parseMediaInfo(text);
}

} // namespace caddora::exporting
