#include "UpdateInstall.h"

#include "BuildConfig.h"
#include "CaddoraError.h"
#include "DiskImage.h"
#include "FileError.h"
#include "UpdateDownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUuid>

#include <filesystem>
#include <system_error>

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
    fs::copy(pathOf(from), pathOf(to), fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             error);
    if (error)
        throw core::FileError(QFileDevice::CopyError, QStringLiteral("Could not copy %1 to %2: %3")
                                                          .arg(from, to, describe(error)));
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

} // namespace

Staged prepareStagedApp(const UpdateManifest &manifest, const QString &archivePath,
                        const QString &updatesFolder)
{
    // The archive was proven when it was downloaded; it is proven again right before it is
    // opened, since the temporary folder is not ours alone.
    if (UpdateDownload::sha256(archivePath) != manifest.sha256.toLower())
        throw core::CaddoraError(15, QStringLiteral("The update archive no longer matches its "
                                                    "SHA-256."));
    const std::optional<QString> mountPoint = platform::mountImage(archivePath);
    if (!mountPoint)
        throw core::CaddoraError(5, QStringLiteral("Could not open the update archive."));
    const auto detach = qScopeGuard([&] { platform::detachImage(*mountPoint); });

    const QString bundle = *mountPoint + u'/' + QLatin1String(bundleName);
    const QFileInfo bundleInfo(bundle);
    if (!bundleInfo.exists() || bundleInfo.isSymLink() || !bundleInfo.isDir())
        throw core::CaddoraError(6, QStringLiteral("The update archive has no “Caddora Desktop” folder."));
    validateBundleIdentity(bundle, manifest);

    makeFolder(updatesFolder);
    const QString staging =
        updatesFolder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkdir(staging))
        throw core::FileError(QFileDevice::WriteError, QStringLiteral("Could not create ") + staging);
    const QString staged = staging + u'/' + QLatin1String(bundleName);
    copyTree(bundle, staged);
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

QString backupPath(const QString &current)
{
    return current + QStringLiteral(".caddora-old");
}

void swapInStagedApp(const QString &current, const QString &staged)
{
    const QString backup = backupPath(current);
    std::error_code ignored;
    fs::remove_all(pathOf(backup), ignored);
    std::error_code error;
    fs::rename(pathOf(current), pathOf(backup), error);
    if (error)
        throw core::CaddoraError(13, QStringLiteral("Could not move the current app aside — ") +
                                         describe(error));
    try {
        copyTree(staged, current);
    } catch (const core::FileError &copyError) {
        fs::remove_all(pathOf(current), ignored);
        fs::rename(pathOf(backup), pathOf(current), ignored);
        throw core::CaddoraError(14, QStringLiteral("Copy failed and the previous version was "
                                                    "restored — ") +
                                         copyError.message());
    }
    fs::remove_all(pathOf(backup), ignored);
}

} // namespace caddora::update::UpdateInstall
