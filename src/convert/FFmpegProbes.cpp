/*
 * Asks ffmpeg about a file or about itself and reads the answers out of its error output. The
 * stream, codec and true-peak probes run through runFFmpegWithOutput and pass its kept tail to a
 * matching parse function. The parse functions hold all the text rules and can be driven without a
 * process. The bext check runs its own child with a watchdog and keeps each answer in a
 * process-wide table.
 */
#include "FFmpegProbes.h"

#include "ChildProcess.h"
#include "FFmpegProcess.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

#include <cmath>

namespace caddora::convert {

namespace {

// One marker for the codec parser, the channel parser and the line catcher, so all three pick the
// same stream line.
const QLatin1String audioMarker("Audio:");

// Strict UTF-8: anything that does not decode gives empty text.
QString utf8OrEmpty(const QByteArray &bytes)
{
    // The bytes are decoded in one call. A single invalid byte sets hasError, and the help text
    // then counts as empty, so it reads as having no write_bext.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

QString trimBlanksAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(start, end - start).toString();
}

QStringList nonEmptyLines(const QString &text)
{
    return text.split(u'\n', Qt::SkipEmptyParts);
}

QStringList inputArguments(const QString &input)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-i"), input};
}

// The first audio stream through the EBU R128 meter with true-peak measurement, output discarded.
QStringList truePeakArguments(const QString &input)
{
    return inputArguments(input) +
           QStringList{QStringLiteral("-map"), QStringLiteral("0:a:0"),
                       QStringLiteral("-af"),  QStringLiteral("ebur128=peak=true"),
                       QStringLiteral("-f"),   QStringLiteral("null"),
                       QStringLiteral("-")};
}

QStringList bextHelpArguments()
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-h"), QStringLiteral("muxer=wav")};
}

// Answers are keyed by the ffmpeg path as given, so two spellings of one binary are asked
// separately. The lock is held only for the lookup and the insert, not across the run, so two
// first asks for one path can both run ffmpeg; the later insert wins.
struct BextCache
{
    QMutex lock;
    QHash<QString, bool> answers;
};

BextCache &bextCache()
{
    static BextCache cache;
    return cache;
}

// Catches the first error-output line that mentions "Audio:" as the output streams by: that is
// the input's stream line, which a long run pushes out of the kept tail.
class AudioLineCatcher
{
public:
    // Chunks can end in the middle of a line, so they collect in m_partial and only whole lines
    // are tested: "Stream #0:0: Au" then "dio: flac\n" join into one line, which is caught. After
    // that, every feed returns at once.
    void feed(const QString &chunk)
    {
        if (m_line)
            return;
        m_partial += chunk;
        qsizetype lineEnd = 0;
        while (!m_line && (lineEnd = m_partial.indexOf(u'\n')) >= 0) {
            const QString line = m_partial.left(lineEnd);
            m_partial.remove(0, lineEnd + 1);
            if (line.contains(audioMarker))
                m_line = line;
        }
        if (m_line)
            m_partial.clear();
    }

    [[nodiscard]] QString line() const
    {
        if (m_line)
            return *m_line;
        // Output that ends without a line feed leaves its last line in m_partial; it still counts
        // when it holds the marker.
        return m_partial.contains(audioMarker) ? m_partial : QString();
    }

private:
    QString m_partial;
    std::optional<QString> m_line;
};

const QHash<QString, qint64> &layoutChannels()
{
    static const QHash<QString, qint64> table{
        {QStringLiteral("mono"), 1},      {QStringLiteral("stereo"), 2}, {QStringLiteral("2.1"), 3},
        {QStringLiteral("quad"), 4},      {QStringLiteral("5.0"), 5},    {QStringLiteral("5.1"), 6},
        {QStringLiteral("5.1(side)"), 6}, {QStringLiteral("6.1"), 7},    {QStringLiteral("7.1"), 8},
    };
    return table;
}

} // namespace

QCoro::Task<bool> FFmpegProbes::supportsWriteBext(QString ffmpeg, std::chrono::milliseconds timeout)
{
    BextCache &cache = bextCache();
    {
        QMutexLocker locker(&cache.lock);
        if (const auto found = cache.answers.constFind(ffmpeg); found != cache.answers.constEnd())
            co_return *found;
    }

    ChildProcess child(ffmpeg, bextHelpArguments());
    QProcess &process = child.process();
    process.setStandardInputFile(QProcess::nullDevice());
    // With merged channels, the help text is read from standard output whichever stream ffmpeg
    // printed it on.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A hung ffmpeg is asked to end; the answer then comes from what it had printed.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The child is the connection's context, so the slot cannot fire after the child is gone.
    // terminate sends a request to end, not a kill.
    QObject::connect(&watchdog, &QTimer::timeout, &child, [&process] {
        if (process.state() != QProcess::NotRunning)
            process.terminate();
    });
    child.start();
    watchdog.start(timeout);
    co_await child.ended();

    const bool answer =
        !child.failedToStart() &&
        utf8OrEmpty(process.readAllStandardOutput()).contains(QLatin1String("write_bext"));
    {
        QMutexLocker locker(&cache.lock);
        cache.answers.insert(ffmpeg, answer);
    }
    co_return answer;
}

QCoro::Task<std::optional<FFmpegProbes::TruePeakProbe>>
FFmpegProbes::probeTruePeak(QString ffmpeg, QString input, QPointer<StopToken> stop)
{
    AudioLineCatcher audioLine;
    const QStringList arguments = truePeakArguments(input);
    // The catcher lives in this frame, which awaits the whole run, so it outlives every call of
    // the callback.
    const OutputCallback onOutput = [&audioLine](const QString &chunk) { audioLine.feed(chunk); };
    const FFmpegResult result = co_await runFFmpegWithOutput(ffmpeg, arguments, {}, stop, onOutput);
    const std::optional<double> peak = parseTruePeak(result.stderrTail);
    // Only a summary value that parses gives a result; a peak printed as "-inf" matches no digit
    // pattern, so that input gives nothing either.
    if (!peak || !std::isfinite(*peak))
        co_return std::nullopt;
    co_return TruePeakProbe{*peak, parseAudioCodec(audioLine.line())};
}

std::optional<double> FFmpegProbes::parseTruePeak(const QString &text)
{
    // \s* spans line feeds too, so "True peak:\n    Peak:  -0.3 dBFS" matches; the first such
    // summary in the text is used.
    static const QRegularExpression summary(
        QStringLiteral(R"(True peak:\s*Peak:\s*(-?\d+(?:\.\d+)?)\s*dBFS)"));
    static const QRegularExpression number(QStringLiteral(R"(-?\d+(?:\.\d+)?)"));
    const QRegularExpressionMatch match = summary.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The matched span starts with the two labels, which hold no digits, so the first number in it
    // is the peak: -0.3 in the example.
    const QRegularExpressionMatch value = number.match(match.captured(0));
    if (!value.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double peak = value.captured(0).toDouble(&ok);
    return ok ? std::optional<double>(peak) : std::nullopt;
}

QCoro::Task<std::optional<QString>> FFmpegProbes::probeAudioCodec(QString ffmpeg, QString input,
                                                                  QPointer<StopToken> stop)
{
    const QStringList arguments = inputArguments(input);
    const FFmpegResult result = co_await runFFmpegWithOutput(ffmpeg, arguments, {}, stop);
    co_return parseAudioCodec(result.stderrTail);
}

std::optional<QString> FFmpegProbes::parseAudioCodec(const QString &text)
{
    // Only the first line holding the marker decides: if its codec word is empty, later lines are
    // not tried.
    for (const QString &line : nonEmptyLines(text)) {
        const qsizetype marker = line.indexOf(audioMarker);
        if (marker < 0)
            continue;
        const QString rest =
            trimBlanksAndTabs(QStringView(line).sliced(marker + audioMarker.size()));
        qsizetype wordEnd = 0;
        // The codec is the word after the marker up to a blank or comma: "Stream #0:1: Audio: aac
        // (LC), 48000 Hz" gives "aac".
        while (wordEnd < rest.size() && rest[wordEnd] != u' ' && rest[wordEnd] != u',')
            ++wordEnd;
        const QString codec = trimBlanksAndTabs(QStringView(rest).left(wordEnd));
        return codec.isEmpty() ? std::nullopt : std::optional<QString>(codec);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<FFmpegProbes::VideoProbe>>
FFmpegProbes::probeVideoStreams(QString ffmpeg, QString input, QPointer<StopToken> stop)
{
    // Given an input and no output, ffmpeg lists the streams and ends with a non-zero status.
    const QStringList arguments = inputArguments(input);
    const FFmpegResult result = co_await runFFmpegWithOutput(ffmpeg, arguments, {}, stop);
    // A status of 0 does not fit the listing run, so it gives nothing.
    if (result.exitCode == 0)
        co_return std::nullopt;
    co_return parseVideoStreams(result.stderrTail);
}

std::optional<FFmpegProbes::VideoProbe> FFmpegProbes::parseVideoStreams(const QString &probeOutput)
{
    static const QLatin1String streamMarker("Stream #0:");
    VideoProbe probe;
    for (const QString &line : nonEmptyLines(probeOutput)) {
        if (!line.contains(QLatin1String("Video:")))
            continue;
        const qsizetype marker = line.indexOf(streamMarker);
        if (marker < 0)
            continue;
        // The stream number is the digit run right after "Stream #0:": "Stream #0:2(eng): Video:
        // h264" gives 2. A line with no digits there, or too many for a 64-bit number, is skipped.
        qsizetype end = marker + streamMarker.size();
        const qsizetype start = end;
        while (end < line.size() && line[end] >= u'0' && line[end] <= u'9')
            ++end;
        bool ok = false;
        const qint64 index = QStringView(line).sliced(start, end - start).toLongLong(&ok);
        if (end == start || !ok)
            continue;
        // Stream 0 an attached picture and stream 1 a movie give indexes [0, 1], firstRealIndex 1
        // and ordinal 1, the list's size before this append.
        if (!probe.firstRealIndex && !line.contains(QLatin1String("attached pic"))) {
            probe.firstRealIndex = index;
            probe.firstRealOrdinal = probe.videoIndexes.size();
        }
        probe.videoIndexes.append(index);
    }
    if (probe.videoIndexes.isEmpty())
        return std::nullopt;
    return probe;
}

QCoro::Task<std::optional<qint64>> FFmpegProbes::probeChannelCount(QString ffmpeg, QString input,
                                                                   QPointer<StopToken> stop)
{
    const QStringList arguments = inputArguments(input);
    const FFmpegResult result = co_await runFFmpegWithOutput(ffmpeg, arguments, {}, stop);
    if (result.exitCode == 0)
        co_return std::nullopt;
    co_return parseChannelCount(result.stderrTail);
}

std::optional<qint64> FFmpegProbes::parseChannelCount(const QString &probeOutput)
{
    for (const QString &line : nonEmptyLines(probeOutput)) {
        if (!line.contains(audioMarker))
            continue;
        // Every comma field of every Audio line is tried in turn: in "Audio: pcm_s24le, 48000 Hz,
        // 5.1(side), s32", "48000 Hz" has no channel word and "5.1(side)" gives 6.
        for (const QString &part : line.split(u',', Qt::SkipEmptyParts)) {
            if (const auto count = channelCount(trimBlanksAndTabs(part)))
                return count;
        }
    }
    return std::nullopt;
}

std::optional<qint64> FFmpegProbes::channelCount(const QString &descriptor)
{
    const QString lower = descriptor.toLower();
    if (const auto found = layoutChannels().constFind(lower); found != layoutChannels().constEnd())
        return *found;
    qsizetype runEnd = 0;
    // Otherwise there must be a leading run of numerals followed only by "channel" or "channels":
    // "3 channels" gives 3, "3ch" gives nothing.
    while (runEnd < lower.size() && lower[runEnd].isNumber())
        ++runEnd;
    if (runEnd == 0)
        return std::nullopt;
    const QString rest = trimBlanksAndTabs(QStringView(lower).sliced(runEnd));
    if (rest != QLatin1String("channels") && rest != QLatin1String("channel"))
        return std::nullopt;
    const QStringView run = QStringView(lower).left(runEnd);
    // Other numeric characters (superscripts, other scripts' digits) do not read as a number.
    for (const QChar c : run) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 count = run.toLongLong(&ok);
    return ok ? std::optional<qint64>(count) : std::nullopt;
}

QStringList FFmpegProbes::rewriteVideoMap(const QStringList &arguments, qint64 videoIndex)
{
    QStringList rewritten = arguments;
    // In ffmpeg's stream specifier, the number after "0:v:" counts video streams only, so it takes
    // a position among them, not a stream number. Example: ["-map", "0:v:0"] with 1 gives "0:v:1";
    // only the first match changes.
    for (QString &argument : rewritten) {
        if (argument.startsWith(QLatin1String("0:v:"))) {
            argument = QStringLiteral("0:v:") + QString::number(videoIndex);
            break;
        }
    }
    return rewritten;
}

} // namespace caddora::convert
