#pragma once

#include "CaddoraError.h"
#include "NuendoRunner.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::exporting {

// Pieces of the export's ffmpeg command lines shared by the pipeline and its process layer.
namespace NuendoRunnerSteps {

// The program and the head of every run that writes a file: errors only, progress to standard
// output, no statistics, overwrite.
[[nodiscard]] QStringList commonHead(const QString &ffmpeg);
// The end of every clip command: empty title, index at the front, then the output.
[[nodiscard]] QStringList clipTail(const QString &output);
// Where to seek into the master audio; none when not seeking. Logs when the marker lies outside
// the chosen WAV.
[[nodiscard]] std::optional<qint64> audioSeek(const NuendoRunner::ExportInput &input,
                                              const NuendoRunner::Log &log);
// ffmpeg ended well but left no file at path.
[[nodiscard]] convert::CaddoraError fileNotWritten(const QString &path);
// The last three non-empty lines of a child's error output joined with " | "; empty when it
// printed nothing.
[[nodiscard]] QString lastLines(const QString &errorOutput);
// How long the plan asks the clip to last: the mux's length, or the joined picture held to the
// audio; none when the audio's length is not known.
[[nodiscard]] std::optional<qint64> plannedDurationMs(const NuendoRunner::ExportInput &input);
// How long a clip may be short of its plan and still be whole: one frame (23.976 fps when
// ffmpeg names no rate), and ffmpeg shows hundredths only.
[[nodiscard]] double toleranceMs(const NuendoRunner::MediaInfo &info);
// Why a staged clip is not whole, as far as its streams tell: it does not open, lacks its picture
// or sound, or has no length although one was planned. None when nothing is missing.
[[nodiscard]] std::optional<QString> streamFlaw(const NuendoRunner::ExportInput &input,
                                                const NuendoRunner::MediaInfo &info);

// The lengths of a marker's sources: each picture file (one per segment, or the one picture)
// and the sound the master WAV holds; none where it is not known.
struct SourceLengths
{
    QList<std::optional<qint64>> picturesMs;
    std::optional<qint64> soundMs;
};

// How long the clip can last: what ffmpeg was asked for, bounded by the longer of the cut
// picture (with its held frame) and the cut sound. None when the plan has no length.
[[nodiscard]] std::optional<qint64> attainableDurationMs(const NuendoRunner::ExportInput &input,
                                                         const SourceLengths &sources);

} // namespace NuendoRunnerSteps
} // namespace caddora::exporting
