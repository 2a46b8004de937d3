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
// Why a staged clip is not whole: it does not open, lacks its picture or sound, or its length
// is more than a frame away from the plan's. None when it is whole.
[[nodiscard]] std::optional<QString> flaw(const NuendoRunner::ExportInput &input,
                                          const NuendoRunner::MediaInfo &info);

} // namespace NuendoRunnerSteps
} // namespace caddora::exporting
