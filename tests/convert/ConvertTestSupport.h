#pragma once

#include "Await.h"
#include "OutputNaming.h"
#include "ZipArchive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace caddora::test {

[[nodiscard]] QString fakeFFmpeg();
// Debian's ffmpeg, the real fixture of the probes.
[[nodiscard]] QString systemFFmpeg();

// Chooses what the fake ffmpeg started next does (FAKE_FFMPEG_* variables, inherited by the
// child); every variable is unset again when this goes.
class FakeFFmpegSetup
{
public:
    FakeFFmpegSetup();
    ~FakeFFmpegSetup();
    FakeFFmpegSetup(const FakeFFmpegSetup &) = delete;
    FakeFFmpegSetup &operator=(const FakeFFmpegSetup &) = delete;

    FakeFFmpegSetup &stdoutText(const QByteArray &text);
    FakeFFmpegSetup &stderrBytes(const QByteArray &bytes, qsizetype splitAt = -1);
    FakeFFmpegSetup &exitStatus(int status);
    FakeFFmpegSetup &sleepMs(int ms);
    FakeFFmpegSetup &ignoreTerminate();
    // Writes a small file at the last argument when its file name begins with the prefix.
    FakeFFmpegSetup &writeOutputNamed(const QByteArray &prefix);

    // Appears once the fake has written its output (and installed its terminate handler).
    [[nodiscard]] QString readyPath() const;
    // Appears when the fake received (and ignored) a terminate request.
    [[nodiscard]] QString termMarkPath() const;
    // One line per run, the arguments separated by tabs.
    [[nodiscard]] QStringList loggedRuns() const;

private:
    void set(const char *name, const QByteArray &value);

    QTemporaryDir m_dir;
};

// Runs the system's ffmpeg quietly with "-v error -y" before the arguments.
[[nodiscard]] bool generateMedia(const QStringList &arguments);

using service::ZipEntry;
using service::zipBytes;

[[nodiscard]] QByteArray readAll(const QString &path);
[[nodiscard]] bool writeAll(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray sha256Hex(const QByteArray &bytes);

// Makes the running test fail when a QProcess is destroyed while its program runs; call it
// from init().
void failWhenProcessDestroyedRunning();

// While it lives, files are moved as on a file system without a no-replace rename (EINVAL) and
// without hard links (EPERM), like FUSE exFAT and NTFS drives.
class FileSystemWithoutLinks
{
public:
    FileSystemWithoutLinks();
    ~FileSystemWithoutLinks();
    FileSystemWithoutLinks(const FileSystemWithoutLinks &) = delete;
    FileSystemWithoutLinks &operator=(const FileSystemWithoutLinks &) = delete;

private:
    convert::OutputNaming::MoveCalls m_saved;
};

} // namespace caddora::test
