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

} // namespace NuendoRunnerSteps
} // namespace caddora::exporting
