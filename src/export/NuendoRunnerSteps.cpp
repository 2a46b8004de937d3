/*
 * Builds the shared pieces of the export's ffmpeg command lines and judges the clips ffmpeg writes
 * against what was asked for. commonHead and clipTail frame a clip command, and audioSeek decides
 * the offset into the master WAV. plannedDurationMs and attainableDurationMs call audioSeek again
 * with no log, so their lengths use the same seek as the command. plannedDurationMs gives the
 * length the command asks for, and attainableDurationMs bounds it by the real source lengths.
 * streamFlaw, toleranceMs, lastLines and fileNotWritten support checking a written clip and
 * reporting failures.
 */
#include "NuendoRunnerSteps.h"

#include <QFileInfo>

#include <algorithm>

namespace caddora::exporting::NuendoRunnerSteps {

QStringList commonHead(const QString &ffmpeg)
{
    return {ffmpeg,
            QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-progress"),
            QStringLiteral("pipe:1"),
            QStringLiteral("-nostats"),
            QStringLiteral("-y")};
}

QStringList clipTail(const QString &output)
{
    return {QStringLiteral("-metadata"), QStringLiteral("title="), QStringLiteral("-movflags"),
            QStringLiteral("+faststart"), output};
}

std::optional<qint64> audioSeek(const NuendoRunner::ExportInput &input,
                                const NuendoRunner::Log &log)
{
    // An absent or negative start counts as 0.
    const qint64 start = input.audioStartMs && *input.audioStartMs >= 0 ? *input.audioStartMs : 0;
    if (input.audioOriginalDurationMs) {
        // Within the last 100 ms there is nothing left worth hearing.
        const qint64 limit = *input.audioOriginalDurationMs - 100;
        // Example: a 60000 ms WAV gives a limit of 59900, so a start of 59950 falls back to the
        // beginning, as does any start in a WAV of 100 ms or less.
        if (limit < 0 || start >= limit) {
            if (log)
                log(QStringLiteral("Audio timecode places the marker outside the chosen WAV — "
                                   "starting the file from the beginning."));
            return std::nullopt;
        }
    }
    // A start of 0 gives none, so callers add no seek at all.
    if (start > 0)
        return start;
    return std::nullopt;
}

convert::CaddoraError fileNotWritten(const QString &path)
{
    return convert::CaddoraError(QStringLiteral("Caddora"), 512,
                                 QStringLiteral("The file “") + QFileInfo(path).fileName() +
                                     QStringLiteral("” couldn’t be saved."));
}

QString lastLines(const QString &errorOutput)
{
    const QStringList lines = errorOutput.split(u'\n', Qt::SkipEmptyParts);
    // Example: lines a, b, c, d give "b | c | d"; three or fewer lines are all kept.
    return lines.mid(qMax<qsizetype>(0, lines.size() - 3)).join(QStringLiteral(" | "));
}

std::optional<qint64> plannedDurationMs(const NuendoRunner::ExportInput &input)
{
    std::optional<qint64> planned;
    if (input.segments.isEmpty()) {
        // The mux: the marker, or the longer audio with the last frame held.
        const qint64 length = input.endMs - input.startMs;
        // Example: a marker from 10000 to 40000 with 32000 ms of audio plans 32000; with no audio
        // length it plans the marker's 30000.
        planned = std::max(length, input.audioDurationMs.value_or(length));
    } else {
        qint64 picture = 0;
        for (const NuendoRunner::Segment &segment : input.segments)
            picture += segment.durationMs;
        // Without a length the WAV plays to its end from where it is entered.
        std::optional<qint64> audio = input.audioDurationMs;
        // An audio length below 1 counts as unknown, and the WAV's remaining length is used
        // instead. Example: a 90000 ms WAV entered at 15000 gives 75000.
        if ((!audio || *audio < 1) && input.audioOriginalDurationMs)
            audio = *input.audioOriginalDurationMs - audioSeek(input, {}).value_or(0);
        if (audio)
            planned = std::max(picture, *audio);
    }
    // A zero or negative length, such as an end before the start, gives none.
    if (planned && *planned < 1)
        return std::nullopt;
    return planned;
}

double toleranceMs(const NuendoRunner::MediaInfo &info)
{
    // Example: with no rate, 1000 / 23.976 ≈ 41.7, so the tolerance is about 51.7 ms; at 25 fps it
    // is 60 ms.
    return 1000.0 / info.frameRate.value_or(24000.0 / 1001.0) + 10;
}

std::optional<QString> streamFlaw(const NuendoRunner::ExportInput &input,
                                  const NuendoRunner::MediaInfo &info)
{
    // Checked in this order, so only the first flaw found is reported.
    if (!info.hasVideo && !info.hasAudio)
        return QStringLiteral("the clip ffmpeg wrote cannot be read");
    if (!info.hasVideo)
        return QStringLiteral("the clip has no video stream");
    if (input.audioURL && !info.hasAudio)
        return QStringLiteral("the clip has no audio stream");
    // A missing length matters only when the plan has one.
    if (plannedDurationMs(input) && !info.durationMs)
        return QStringLiteral("the clip has no length");
    return std::nullopt;
}

namespace {

// What is left of a source from inMs on, at most wanted.
qint64 cut(qint64 wanted, qint64 inMs, std::optional<qint64> sourceMs)
{
    // Example: wanting 5000 from in-point 2000 of a 6000 ms source gives 4000; a source shorter
    // than the in-point gives 0; an unknown source gives the full 5000.
    return sourceMs ? std::clamp<qint64>(*sourceMs - inMs, 0, wanted) : wanted;
}

std::optional<qint64> at(const QList<std::optional<qint64>> &list, qsizetype index)
{
    // An index past the end counts as an unknown length, so a list shorter than the segments
    // leaves the rest uncut.
    return index < list.size() ? list.at(index) : std::nullopt;
}

} // namespace

std::optional<qint64> attainableDurationMs(const NuendoRunner::ExportInput &input,
                                           const SourceLengths &sources)
{
    const std::optional<qint64> planned = plannedDurationMs(input);
    if (!planned)
        return std::nullopt;
    // Passing no log keeps this estimate from repeating the message already logged for the
    // command.
    const qint64 seek = audioSeek(input, {}).value_or(0);
    qint64 picture = 0;
    qint64 sound = *planned;
    if (input.segments.isEmpty()) {
        const qint64 length = input.endMs - input.startMs;
        // The held frame is counted only when the audio outlasts the marker by at least 251 ms.
        // Example: marker 30000, audio 32000 adds 2000.
        picture =
            cut(input.videoOutMs - input.videoInMs, input.videoInMs, at(sources.picturesMs, 0));
        // The mux holds the last frame for the audio beyond the marker.
        if (input.audioDurationMs && *input.audioDurationMs - length >= 251)
            picture += *input.audioDurationMs - length;
    } else {
        qint64 pictureTotal = 0;
        for (qsizetype i = 0; i < input.segments.size(); ++i) {
            const NuendoRunner::Segment &segment = input.segments.at(i);
            pictureTotal += segment.durationMs;
            picture += cut(segment.durationMs, segment.inMs, at(sources.picturesMs, i));
        }
        // The joined picture is padded to the audio's length, counted from the planned picture.
        if (input.audioDurationMs && *input.audioDurationMs > pictureTotal)
            picture += *input.audioDurationMs - pictureTotal;
        if (input.audioDurationMs && *input.audioDurationMs >= 1)
            sound = *input.audioDurationMs;
    }
    if (sources.soundMs)
        sound = std::clamp<qint64>(*sources.soundMs - seek, 0, sound);
    // Example: planned 50000, picture 40000 and sound 45000 give 45000.
    return std::min(*planned, std::max(picture, sound));
}

} // namespace caddora::exporting::NuendoRunnerSteps
