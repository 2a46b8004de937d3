/*
 * Locates an ffmpeg to run and installs chosen binaries into the tools folder. Lookup tries the
 * installed copy, a fixed system path, /usr/local/bin and then PATH, taking the first executable
 * regular file. Adoption stages a private executable copy off the main thread, asks that copy for
 * its version answer, renames it over the installed binary off the main thread, clears its
 * quarantine and announces it through FFmpegAdoptions. parseChecksum and isSameFile support the
 * installer and the skip of re-adopting the installed file.
 */
#include "FFmpegLocator.h"

#include "CaddoraError.h"
#include "FFmpegAdoptions.h"
#include "OffThread.h"
#include "VersionProbe.h"

#include "FileError.h"
#include "Quarantine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace caddora::convert::FFmpegLocator {

namespace {

namespace fs = std::filesystem;

fs::path fsPath(const QString &path)
{
    // Paths go through the local file-name encoding so std::filesystem sees the same bytes as Qt.
    return fs::path(QFile::encodeName(path).toStdString());
}

// Always throws, with the system's text for the error appended to what failed.
[[noreturn]] void throwFileError(QFileDevice::FileError code, const QString &what,
                                 const std::error_code &error)
{
    throw core::FileError(code,
                          what + QStringLiteral(": ") + QString::fromLocal8Bit(error.message()));
}

// The error code is dropped, so a missing file is not an error.
void removeQuietly(const QString &path)
{
    std::error_code ignored;
    fs::remove(fsPath(path), ignored);
}

QString installedPath(const QString &dir)
{
    return dir + QStringLiteral("/ffmpeg");
}

// Steps before the version check: the folder, and a private executable copy of the source.
// Absent when the source already is the installed binary.
std::optional<QString> stageCopy(const QString &source, const QString &dir)
{
    std::error_code error;
    fs::create_directories(fsPath(dir), error);
    if (error)
        throwFileError(QFileDevice::WriteError, QStringLiteral("Could not create ") + dir, error);
    // Copying the installed binary onto itself is skipped; the caller then returns the installed
    // path unchanged.
    if (isSameFile(source, installedPath(dir)))
        return std::nullopt;

    // The staging copy sits in the same folder so the later rename stays on one filesystem.
    const QString staging = dir + QStringLiteral("/ffmpeg.staging-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    fs::copy_file(fsPath(source), fsPath(staging), error);
    if (error) {
        removeQuietly(staging);
        throwFileError(QFileDevice::CopyError, QStringLiteral("Could not copy ") + source, error);
    }
    // Permissions are replaced outright with 0755, whatever the source's mode was.
    fs::permissions(fsPath(staging), fs::perms(0755), fs::perm_options::replace, error);
    if (error) {
        removeQuietly(staging);
        throwFileError(QFileDevice::PermissionsError,
                       QStringLiteral("Could not make ") + staging + QStringLiteral(" executable"),
                       error);
    }
    return staging;
}

// rename() replaces the installed binary in one step: there is never a moment without one.
void swapIn(const QString &staging, const QString &dir)
{
    // Any leftover "ffmpeg.previous" is removed first, ignoring errors.
    removeQuietly(dir + QStringLiteral("/ffmpeg.previous"));
    const QString destination = installedPath(dir);
    std::error_code error;
    fs::rename(fsPath(staging), fsPath(destination), error);
    if (error) {
        removeQuietly(staging);
        throwFileError(QFileDevice::RenameError,
                       QStringLiteral("Could not move the new ffmpeg to ") + destination, error);
    }
}

bool isHexDigit(QChar c)
{
    // Lower case only; parseChecksum lowers its token before testing it.
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

QString toolsDir()
{
    // Computed once on the first call and reused afterwards.
    static const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/Caddora/FFmpegTools");
    return dir;
}

std::optional<QString> locatedFFmpeg()
{
    // The installed copy wins over system copies; PATH is searched only when none of these three
    // is an executable file.
    const QString candidates[] = {installedPath(toolsDir()), QString::fromLatin1(systemFFmpegPath),
                                  QStringLiteral("/usr/local/bin/ffmpeg")};
    for (const QString &candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return findInPATH(QStringLiteral("ffmpeg"));
}

QCoro::Task<std::optional<QString>> version(QString binary, std::chrono::milliseconds timeout)
{
    VersionProbe probe(binary, timeout);
    probe.start();
    // A probe that answered during start() is not waited on; otherwise the coroutine waits for its
    // answered signal.
    if (!probe.hasAnswered())
        co_await qCoro(&probe, &VersionProbe::answered);
    co_return probe.answer();
}

QCoro::Task<QString> adoptBinary(QString source)
{
    const QString dir = toolsDir();
    auto stage = [source, dir] { return stageCopy(source, dir); };
    const std::optional<QString> staging = co_await core::runOffThread(std::move(stage));
    // The source already is the installed binary: no version check and no adoption signal.
    if (!staging)
        co_return installedPath(dir);

    const std::optional<QString> answer = co_await version(*staging);
    // No answer and an empty answer both reject the copy, and the staged file is removed.
    if (!answer || answer->isEmpty()) {
        removeQuietly(*staging);
        throw CaddoraError(12, QStringLiteral("The chosen binary is not a working ffmpeg."));
    }
    // Returns true so the off-thread call yields a value to await.
    auto install = [staging = *staging, dir] {
        swapIn(staging, dir);
        clearQuarantine(installedPath(dir));
        return true;
    };
    co_await core::runOffThread(std::move(install));
    const QString installed = installedPath(dir);
    // Emitted on the coroutine's thread after the swap, so listeners only ever see the new binary
    // in place.
    Q_EMIT FFmpegAdoptions::shared().adopted(installed);
    co_return installed;
}

QString parseChecksum(const QString &text)
{
    // Scans whitespace-separated tokens and returns the first one of at least 64 characters that
    // is all hex once lowered; for "ABC…  ffmpeg.zip" with a 64-hex first token, that token comes
    // back in lower case, and empty text when none qualifies.
    qsizetype start = 0;
    while (start < text.size()) {
        while (start < text.size() && text[start].isSpace())
            ++start;
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace())
            ++end;
        if (end - start >= 64) {
            const QString token = text.sliced(start, end - start).toLower();
            if (std::all_of(token.cbegin(), token.cend(), isHexDigit))
                return token;
        }
        start = end;
    }
    return QString();
}

bool isSameFile(const QString &a, const QString &b)
{
    // Equal cleaned absolute paths count as the same file even when neither exists.
    if (QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(b).absoluteFilePath()))
        return true;
    struct stat first
    {
    };
    struct stat second
    {
    };
    // stat follows symbolic links, so a link and its target, or two hard links, match by device
    // and inode; a missing file makes the result false.
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void clearQuarantine(const QString &path)
{
    platform::clearQuarantine(path);
}

std::optional<QString> findInPATH(const QString &name)
{
    // An unset PATH gives no result; empty pieces such as in "a::b" are skipped.
    if (!qEnvironmentVariableIsSet("PATH"))
        return std::nullopt;
    const QStringList pieces = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        const QString candidate = piece + u'/' + name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool isExecutableFile(const QString &path)
{
    // isFile follows symbolic links; access then checks that this process may execute the file.
    return QFileInfo(path).isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace caddora::convert::FFmpegLocator
