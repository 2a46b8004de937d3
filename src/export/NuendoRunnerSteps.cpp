#include "NuendoRunnerSteps.h"

#include <QFileInfo>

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
    const qint64 start = input.audioStartMs && *input.audioStartMs >= 0 ? *input.audioStartMs : 0;
    if (input.audioOriginalDurationMs) {
        // Within the last 100 ms there is nothing left worth hearing.
        const qint64 limit = *input.audioOriginalDurationMs - 100;
        if (limit < 0 || start >= limit) {
            if (log)
                log(QStringLiteral("Audio timecode places the marker outside the chosen WAV — "
                                   "starting the file from the beginning."));
            return std::nullopt;
        }
    }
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

} // namespace caddora::exporting::NuendoRunnerSteps
