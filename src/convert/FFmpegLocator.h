#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace caddora::convert {

// Which ffmpeg the system runs, and the application's own installed copy in its tools folder.
namespace FFmpegLocator {

// Where the system's package manager puts ffmpeg.
inline constexpr const char *systemFFmpegPath = "/usr/bin/ffmpeg";
inline constexpr std::chrono::milliseconds versionTimeout{10000};

// "Caddora/FFmpegTools" in the user's application data folder; computed once.
[[nodiscard]] QString toolsDir();

// The installed copy, then the system and /usr/local binaries, then the first "ffmpeg" on
// PATH: the first executable file found. Nothing is run.
[[nodiscard]] std::optional<QString> locatedFFmpeg();

// The first line of "<binary> -version" when it exits 0; absent when it cannot be run, fails,
// prints nothing decodable or is still running after the time-out (it is then killed).
[[nodiscard]] QCoro::Task<std::optional<QString>>
version(QString binary, std::chrono::milliseconds timeout = versionTimeout);

// Copies a working ffmpeg into the tools folder as "ffmpeg" and returns that path. The old
// binary is replaced in one atomic step, so the folder never lacks an "ffmpeg"; after any
// failure the folder is as it was. Throws core::FileError for the file step that failed, or
// CaddoraError 12 when the copy is no working ffmpeg.
[[nodiscard]] QCoro::Task<QString> adoptBinary(QString source);

// The first token of at least 64 hexadecimal digits, lower-cased; empty text when none.
[[nodiscard]] QString parseChecksum(const QString &text);

// Same path, or the same file reached through a hard or symbolic link.
[[nodiscard]] bool isSameFile(const QString &a, const QString &b);

void clearQuarantine(const QString &path);

// "<piece>/<name>" for the first PATH piece where that is an executable file.
[[nodiscard]] std::optional<QString> findInPATH(const QString &name);

[[nodiscard]] bool isExecutableFile(const QString &path);

} // namespace FFmpegLocator
} // namespace caddora::convert
