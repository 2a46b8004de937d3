#include "UpdateInstall.h"

#include "BuildConfig.h"
#include "CaddoraError.h"
#include "DiskImage.h"
#include "FileError.h"
#include "TemporaryRecord.h"
#include "UpdateDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>

namespace caddora::update::UpdateInstall {

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString describe(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw core::FileError(QFileDevice::WriteError, QStringLiteral("Could not create ") + path);
}

// Folders, files and links as they are; anything else fails the copy.
void copyTree(const QString &from, const QString &to)
{
    std::error_code error;
    fs::copy(pathOf(from), pathOf(to),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error)
        throw core::FileError(
            QFileDevice::CopyError,
            QStringLiteral("Could not copy %1 to %2: %3").arg(from, to, describe(error)));
}

std::optional<QJsonObject> readInfo(const QString &bundle)
{
    QFile file(bundle + u'/' + QLatin1String(infoFileName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// A private (0700) folder for the extraction under the temporary folder.
QString makeImageFolder()
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/caddora-image-XXXXXX"));
    if (!folder.isValid())
        throw ImageError(QStringLiteral("cannot create a folder for the image: ") +
                         folder.errorString());
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

ImageError::ImageError(QString reason)
    : core::CaddoraError(5, QStringLiteral("Could not open the update archive."))
    , m_reason(std::move(reason))
{}

Staged prepareStagedApp(const UpdateManifest &manifest, const QString &archivePath,
                        const QString &updatesFolder)
{
    // The archive was proven when it was downloaded; it is proven again right before it is
    // opened, since the temporary folder is not ours alone.
    if (UpdateDownload::sha256(archivePath) != manifest.sha256.toLower())
        throw core::CaddoraError(15, QStringLiteral("The update archive no longer matches its "
                                                    "SHA-256."));
    // Recorded before anything is extracted, so that a start after a kill sweeps it.
    const core::TemporaryRecord::Entry mount(makeImageFolder());
    QString reason;
    if (!platform::mountImage(archivePath, mount.path(), &reason))
        throw ImageError(reason);

    const QString bundle = mount.path() + u'/' + QLatin1String(bundleName);
    const QFileInfo bundleInfo(bundle);
    if (!bundleInfo.exists() || bundleInfo.isSymLink() || !bundleInfo.isDir())
        throw core::CaddoraError(
            6, QStringLiteral("The update archive has no “Caddora Desktop” folder."));
    validateBundleIdentity(bundle, manifest);

    makeFolder(updatesFolder);
    const QString staging =
        updatesFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Recorded before it exists, so that a start after a kill sweeps it; every failure here
    // removes it, and the swap removes it once it has taken its copy.
    core::TemporaryRecord::add(staging);
    auto dropStaging = qScopeGuard([&staging] { core::TemporaryRecord::discard(staging); });
    if (!QDir().mkdir(staging))
        throw core::FileError(QFileDevice::WriteError,
                              QStringLiteral("Could not create ") + staging);
    const QString staged = staging + u'/' + QLatin1String(bundleName);
    copyTree(bundle, staged);
    dropStaging.dismiss();
    return Staged{staged, staging};
}

void validateBundleIdentity(const QString &bundle, const UpdateManifest &manifest)
{
    const std::optional<QJsonObject> info = readInfo(bundle);
    if (!info)
        throw core::CaddoraError(7, QStringLiteral("The update bundle has no readable Info.json."));
    const QString identifier = info->value(QLatin1String("identifier")).toString();
    const QString version = info->value(QLatin1String("version")).toString();
    const QString build = info->value(QLatin1String("build")).toString();
    if (identifier != QLatin1String(caddora::build::appId))
        throw core::CaddoraError(8, QStringLiteral("The update bundle is not Caddora Desktop."));
    if (version != manifest.version)
        throw core::CaddoraError(9, QStringLiteral("The update bundle version (") + version +
                                        QStringLiteral(") does not match the manifest (") +
                                        manifest.version + QStringLiteral(")."));
    const QString expectedBuild = QString::number(manifest.build);
    if (build != expectedBuild)
        throw core::CaddoraError(10, QStringLiteral("The update bundle build (") + build +
                                         QStringLiteral(") does not match the manifest (") +
                                         expectedBuild + QStringLiteral(")."));
}

bool isInstalledCopy(const QString &folder)
{
    const std::optional<QJsonObject> info = readInfo(folder);
    return info && info->value(QLatin1String("identifier")).toString() ==
                       QLatin1String(caddora::build::appId);
}

namespace {

constexpr QLatin1String backupSuffix(".caddora-old");

} // namespace

QString backupPath(const QString &current)
{
    return current + backupSuffix;
}

QString incomingPath(const QString &current)
{
    return current + QStringLiteral(".caddora-new");
}

namespace {

// Exchanges the two folders in one step; false with errno set when the file system cannot.
bool exchange(const QString &first, const QString &second)
{
    return ::renameat2(AT_FDCWD, QFile::encodeName(first).constData(), AT_FDCWD,
                       QFile::encodeName(second).constData(), RENAME_EXCHANGE) == 0;
}

QString copyFailed(const QString &reason)
{
    return QStringLiteral("Copy failed and the previous version was restored — ") + reason;
}

} // namespace

SwapMethod swapInStagedApp(const QString &current, const QString &staged)
{
    // The copy goes beside the install folder (same file system), so that the folder itself only
    // changes in one step: the two trees are exchanged, and a kill at any point leaves a whole
    // tree at the install folder's place, old or new.
    const QString incoming = incomingPath(current);
    const QString backup = backupPath(current);
    std::error_code ignored;
    fs::remove_all(pathOf(incoming), ignored);
    fs::remove_all(pathOf(backup), ignored);
    try {
        copyTree(staged, incoming);
    } catch (const core::FileError &copyError) {
        fs::remove_all(pathOf(incoming), ignored);
        throw core::CaddoraError(14, copyFailed(copyError.message()));
    }
    if (exchange(incoming, current)) {
        // The previous version now lies under the copy's name.
        fs::remove_all(pathOf(incoming), ignored);
        return SwapMethod::exchanged;
    }
    const std::error_code refused(errno, std::generic_category());
    if (refused != std::errc::invalid_argument && refused != std::errc::function_not_supported) {
        fs::remove_all(pathOf(incoming), ignored);
        throw core::CaddoraError(13, QStringLiteral("Could not move the current app aside — ") +
                                         describe(refused));
    }
    // A file system without the exchange: two renames, with a moment in between that the
    // restore at start covers.
    std::error_code error;
    fs::rename(pathOf(current), pathOf(backup), error);
    if (error) {
        fs::remove_all(pathOf(incoming), ignored);
        throw core::CaddoraError(13, QStringLiteral("Could not move the current app aside — ") +
                                         describe(error));
    }
    fs::rename(pathOf(incoming), pathOf(current), error);
    if (error) {
        fs::rename(pathOf(backup), pathOf(current), ignored);
        fs::remove_all(pathOf(incoming), ignored);
        throw core::CaddoraError(14, copyFailed(describe(error)));
    }
    fs::remove_all(pathOf(backup), ignored);
    return SwapMethod::renamed;
}

bool isWhole(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/bin/caddora-desktop")).isFile() &&
           isInstalledCopy(folder);
}

namespace {

// The install folder whose backup this folder is, when it is one.
std::optional<QString> backedUpFolder(const QString &folder)
{
    if (!folder.endsWith(backupSuffix))
        return std::nullopt;
    return folder.chopped(backupSuffix.size());
}

} // namespace

QString installFolderOf(const QString &programRoot)
{
    const std::optional<QString> base = backedUpFolder(programRoot);
    return base && !QFileInfo::exists(programRoot) ? *base : programRoot;
}

std::optional<QString> restoreInterruptedSwap(const QString &running)
{
    // A program started from the backup of a missing install folder (the one program left on
    // disk after a swap killed between its two renames) puts itself back in place.
    QString current = running;
    std::error_code ignored;
    if (const std::optional<QString> base = backedUpFolder(running);
        base && !fs::exists(fs::symlink_status(pathOf(*base), ignored)))
        current = *base;
    const QString backup = backupPath(current);
    const QString incoming = incomingPath(current);
    // Nothing was interrupted unless a swap left its backup or its copy beside the install folder:
    // the usual start reads no file.
    if (!fs::exists(fs::symlink_status(pathOf(backup), ignored)) &&
        !fs::exists(fs::symlink_status(pathOf(incoming), ignored)))
        return std::nullopt;
    std::optional<QString> note;
    if (!isWhole(current) && isWhole(backup)) {
        std::error_code error;
        fs::remove_all(pathOf(current), error);
        if (!error)
            fs::rename(pathOf(backup), pathOf(current), error);
        note = error ? QStringLiteral("could not restore the previous version from ") + backup +
                           QStringLiteral(" — ") + describe(error)
                     : QStringLiteral("restored the previous version from ") + backup +
                           QStringLiteral(" (the last update was interrupted)");
    }
    // A copy, or a previous version, that a killed swap left beside a whole install folder is of
    // no further use.
    if (isWhole(current)) {
        fs::remove_all(pathOf(incoming), ignored);
        fs::remove_all(pathOf(backup), ignored);
    }
    return note;
}

} // namespace caddora::update::UpdateInstall
