/*
 * Drives the self-update as one state machine on the main thread. A check fetches the channel's
 * manifest and judges it against the running version and build. A download fetches and hashes the
 * archive. An installation stages the archive off thread, swaps it into the install folder and
 * hands the relaunch to the install helper before quitting. Each step publishes through setPhase,
 * which also makes ActiveJobs refuse new work while installing. Coroutines hold a QPointer and
 * stop when the manager is gone, and a generation counter lets only the newest check publish.
 */
#include "UpdateManager.h"

#include "APIClient.h"
#include "ActiveJobs.h"
#include "BuildConfig.h"
#include "DiagnosticsLogger.h"
#include "ErrorText.h"
#include "InstallHelper.h"
#include "OffThread.h"
#include "TemporaryRecord.h"
#include "UpdateDownload.h"
#include "UpdateInstall.h"
#include "UpdateRules.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <unistd.h>

namespace caddora::update {

namespace {

core::UserDefaults &defaults()
{
    return core::UserDefaults::standard();
}

QString key(const char *name)
{
    // The settings key names are plain ASCII constants from the header, so a Latin-1 conversion
    // keeps them unchanged.
    return QString::fromLatin1(name);
}

const QString appVersion = QString::fromUtf8(caddora::build::appVersion);
constexpr qint64 appBuild = caddora::build::appBuild;

QString runningText()
{
    // The running version for the log, for example "2.1.0 (57)" for version 2.1.0, build 57.
    return appVersion + QStringLiteral(" (") + QString::number(appBuild) + u')';
}

QString workRunningMessage()
{
    return QStringLiteral("Stop active conversions/analysis before installing the update.");
}

} // namespace

UpdateManager::Environment UpdateManager::Environment::current()
{
    Environment environment;
    // Resolved through installFolderOf, so a program started from the backup's name after a
    // start-up restore still targets the install folder's name.
    environment.installRoot = UpdateInstall::installFolderOf(programRoot());
    environment.updatesFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/Caddora/Updates");
    environment.processId = QCoreApplication::applicationPid();
    environment.requestQuit = [] { QCoreApplication::quit(); };
    // _exit ends the process without running destructors or returning to the event loop.
    environment.forceExit = [] { ::_exit(0); };
    environment.now = [] { return QDateTime::currentDateTimeUtc(); };
    return environment;
}

QString UpdateManager::Environment::programRoot()
{
    // The parent of the executable's folder, for example /opt/app/bin gives /opt/app.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

UpdateManager &UpdateManager::shared()
{
    // Never destroyed: tasks and views may still reach it while the application shuts down.
    static UpdateManager *instance = new UpdateManager(Environment::current());
    return *instance;
}

std::optional<QString> UpdateManager::restoreInterruptedInstall(const QString &installRoot)
{
    return UpdateInstall::restoreInterruptedSwap(installRoot);
}

void UpdateManager::noteRestore(const std::optional<QString> &note)
{
    // Nothing is logged when the restore had nothing to report.
    if (note)
        core::DiagnosticsLogger::shared().log(QStringLiteral("update"), *note);
}

UpdateManager::UpdateManager(Environment environment, QObject *parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{}

void UpdateManager::setShowSheet(bool show)
{
    // An unchanged value emits no changed(), so views are not refreshed for nothing.
    if (show == m_showSheet)
        return;
    m_showSheet = show;
    Q_EMIT changed();
}

UpdateChannel UpdateManager::channel() const
{
    // Only the exact text "Beta" selects beta; any other stored value, or none, selects the normal
    // channel.
    return defaults().string(key(channelKey)) == QLatin1String("Beta") ? UpdateChannel::beta
                                                                        : UpdateChannel::normal;
}

bool UpdateManager::autoInstallBeta() const
{
    return defaults().boolValue(key(autoInstallBetaKey));
}

QUrl UpdateManager::manifestURL() const
{
    // A stored override is used only when APIClient accepts it as a base address; otherwise the
    // channel's path is joined to the standard API base.
    if (const std::optional<QString> text = defaults().string(key(manifestURLKey))) {
        if (const std::optional<QUrl> url = core::APIClient::acceptedBaseURL(*text))
            return *url;
    }
    return core::APIClient::joinedURL(core::APIClient::baseURL(),
                                      channel() == UpdateChannel::beta
                                          ? QStringLiteral("/tools/desktop/beta/latest.json")
                                          : QStringLiteral("/tools/desktop/latest.json"));
}

void UpdateManager::setRequestQuit(std::function<void()> requestQuit)
{
    m_environment.requestQuit = std::move(requestQuit);
}

void UpdateManager::setPhase(Phase phase)
{
    // Equal phases (same kind and payload) are skipped, which also leaves the refusal flag
    // untouched.
    if (phase == m_phase)
        return;
    m_phase = std::move(phase);
    // No new work may start while an installation runs; a failed one gives way again.
    core::ActiveJobs::shared().setRefusingNewWork(m_phase.kind == Phase::Kind::installing);
    Q_EMIT changed();
}

void UpdateManager::setOffer(std::optional<QString> latestVersion, bool available, bool downgrade)
{
    m_latestVersion = std::move(latestVersion);
    m_updateAvailable = available;
    m_downgradeOffer = downgrade;
    // Unlike setPhase, this emits even when nothing changed.
    Q_EMIT changed();
}

void UpdateManager::log(const QString &message) const
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("update"), message);
}

std::optional<QDateTime> UpdateManager::stamp(const char *name) const
{
    const QVariant value = defaults().value(key(name));
    // Only a valid date-time counts: a value stored as another type, or an invalid date, reads as
    // absent.
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

void UpdateManager::setStamp(const char *name)
{
    defaults().setValue(key(name), m_environment.now());
}

QCoro::Task<UpdateManager::Phase> UpdateManager::check(bool allowDowngrade)
{
    QPointer<UpdateManager> self(this);
    const std::optional<Phase> own = co_await ownCheck(allowDowngrade);
    // ownCheck gives nothing when a newer check took over; a destroyed manager reports idle rather
    // than reading its members.
    if (own || !self)
        co_return own.value_or(Phase::idle());
    // Overtaken: the newer check's state is the one to report.
    co_return m_phase;
}

QCoro::Task<std::optional<UpdateManager::Phase>> UpdateManager::ownCheck(bool allowDowngrade)
{
    // A running download or installation is returned as the outcome and left alone, with no stamp
    // written and no generation taken.
    if (m_phase.kind == Phase::Kind::downloading || m_phase.kind == Phase::Kind::installing)
        co_return m_phase;
    // A check started later replaces this one: its outcome is the one that counts.
    const quint64 generation = ++m_checkGeneration;
    setPhase(Phase::checking());
    setStamp(lastAttemptKey);
    // Only awaiting here: the judging happens in plain functions.
    QPointer<UpdateManager> self(this);
    const QUrl url = manifestURL();
    std::optional<Manifest> manifest;
    std::optional<QString> failure;
    try {
        manifest = co_await UpdateDownload::fetchManifest(url);
    } catch (const std::exception &error) {
        failure = core::errorMessage(error);
    }
    // Example: check 1 starts, then check 2 raises the generation to 2; when check 1's fetch
    // returns, 1 differs from 2 and it publishes nothing.
    if (!self || generation != m_checkGeneration)
        co_return std::nullopt;
    co_return finishCheck(manifest, failure, allowDowngrade);
}

UpdateManager::Phase UpdateManager::finishCheck(const std::optional<Manifest> &manifest,
                                                const std::optional<QString> &failure,
                                                bool allowDowngrade)
{
    // A failed fetch ends without the success stamp, so autoCheck may retry once the six-hour
    // attempt window has passed.
    if (failure) {
        setPhase(Phase::error(*failure));
        log(QStringLiteral("check failed: ") + *failure);
        return m_phase;
    }
    const std::optional<UpdateRules::Offer> offer =
        UpdateRules::judge(manifest->version, manifest->build, appVersion, appBuild, allowDowngrade);
    // A version UpdateRules cannot judge is treated as no offer rather than as an error.
    if (!offer) {
        log(QStringLiteral("manifest version is malformed — ignored"));
        setOffer(std::nullopt, false, false);
        setPhase(Phase::upToDate());
        return m_phase;
    }
    // Tested after the version, so a malformed version reads as up to date; a description that
    // fails UpdateRules' checks against the manifest address becomes an error without the success
    // stamp.
    if (!UpdateRules::isManifestWellFormed(*manifest, manifestURL())) {
        setPhase(Phase::error(QStringLiteral("The update server sent an invalid update description.")));
        return m_phase;
    }
    // For example "2.2.0 (build 60) vs current 2.1.0 (57)".
    const QString found = manifest->version + QStringLiteral(" (build ") +
                          QString::number(manifest->build) + QStringLiteral(") vs current ") +
                          runningText();
    if (offer->available) {
        setOffer(manifest->version, true, offer->downgrade);
        setPhase(Phase::available(*manifest));
        const QString what = offer->downgrade ? QStringLiteral("channel install available: ")
                                              : QStringLiteral("update available: ");
        log(what + found);
    } else {
        setPhase(Phase::upToDate());
        setOffer(std::nullopt, false, false);
        log(QStringLiteral("up to date (") + manifest->version + QStringLiteral(" build ") +
            QString::number(manifest->build) + u')');
    }
    // Reached only by a judged manifest, available or up to date; this stamp holds autoCheck back
    // for a day.
    setStamp(lastSuccessKey);
    return m_phase;
}

void UpdateManager::autoCheck()
{
    const QDateTime now = m_environment.now();
    // A stamp in the future (a clock set back) counts as absent.
    const auto within = [&](const char *name, qint64 seconds) {
        const std::optional<QDateTime> at = stamp(name);
        // Example: a success stamped 23 hours ago is within 86400 seconds and skips the check; one
        // from 25 hours ago falls through to the attempt stamp.
        return at && *at <= now && at->secsTo(now) < seconds;
    };
    // Either recent stamp is enough to skip: a success within a day or an attempt within six
    // hours.
    if (within(lastSuccessKey, 86400) || within(lastAttemptKey, 21600))
        return;
    // Stamped before the check starts, so another autoCheck call while this one runs is skipped.
    setStamp(lastAttemptKey);
    // Started and not awaited: autoCheck returns while the check is still running.
    runAutoCheck();
}

QCoro::Task<> UpdateManager::runAutoCheck()
{
    QPointer<UpdateManager> self(this);
    // An overtaken check (a channel switch began a newer one) decides nothing here: the state it
    // would act on is the other check's, which may offer an older build.
    const std::optional<Phase> phase = co_await ownCheck(false);
    if (!self || !phase)
        co_return;
    if (afterAutoCheck(*phase))
        co_await autoInstallIfIdle(phase->manifest);
}

bool UpdateManager::afterAutoCheck(const Phase &phase)
{
    // Both setOffer calls pass on the downgrade flag finishCheck just set; they only restate
    // whether an offer stands.
    if (phase.kind == Phase::Kind::upToDate) {
        setOffer(std::nullopt, false, m_downgradeOffer);
        return false;
    }
    if (phase.kind != Phase::Kind::available)
        return false;
    // Automatic installation needs all three: a strictly newer build, the beta channel and the
    // auto-install setting.
    setOffer(phase.manifest.version, true, m_downgradeOffer);
    // An older build is installed only from the user's own click on the downgrade offer.
    return isNewerThanRunning(phase.manifest) && channel() == UpdateChannel::beta &&
           autoInstallBeta();
}

bool UpdateManager::isNewerThanRunning(const Manifest &manifest)
{
    const std::optional<UpdateRules::Offer> offer =
        UpdateRules::judge(manifest.version, manifest.build, appVersion, appBuild, false);
    return offer && offer->available;
}

QCoro::Task<> UpdateManager::autoUpdate(bool install)
{
    QPointer<UpdateManager> self(this);
    // As for the automatic Beta installation: an overtaken check acts on nothing (the state it
    // would see is the other check's), and an older build waits for the user's click.
    const std::optional<Phase> checked = co_await ownCheck(false);
    // A failed, overtaken or older result stops before any download.
    if (!self || !checked || checked->kind != Phase::Kind::available ||
        !isNewerThanRunning(checked->manifest))
        co_return;
    co_await download(checked->manifest);
    // The phase is read again after the download, which may have ended in error, and its build
    // must still be newer.
    if (!self || !install || m_phase.kind != Phase::Kind::downloaded ||
        !isNewerThanRunning(m_phase.manifest))
        co_return;
    const Phase downloaded = m_phase;
    installAndRelaunch(downloaded.manifest, downloaded.path);
}

void UpdateManager::channelDidChange(UpdateChannel from)
{
    const UpdateChannel now = channel();
    if (from == now)
        return;
    // Both stamps go, so the new channel's first check is not held back by times from the old one.
    defaults().remove(key(lastAttemptKey));
    defaults().remove(key(lastSuccessKey));
    setOffer(std::nullopt, false, false);
    log(QStringLiteral("channel switched ") + rawValue(from) + QStringLiteral(" → ") +
        rawValue(now));
    // Downgrades allowed: the new channel's build may be older than the running one, and is
    // offered as such.
    checkInBackground(true);
}

void UpdateManager::checkInBackground(bool allowDowngrade)
{
    runCheckInBackground(allowDowngrade);
}

QCoro::Task<> UpdateManager::runCheckInBackground(bool allowDowngrade)
{
    co_await check(allowDowngrade);
}

QCoro::Task<> UpdateManager::download(Manifest manifest)
{
    // The archive address must pass UpdateRules against the current manifest address before
    // anything is fetched.
    if (!UpdateRules::isAllowedDownloadURL(manifest.dmg, manifestURL())) {
        setPhase(Phase::error(QStringLiteral("The update link is invalid.")));
        co_return;
    }
    setPhase(Phase::downloading(0));
    QPointer<UpdateManager> self(this);
    // Progress arrives while the download is awaited; the QPointer keeps a destroyed manager from
    // being touched.
    std::function<void(double)> progress = [self](double fraction) {
        if (self)
            self->setPhase(Phase::downloading(fraction));
    };
    // Parsed in strict mode; the text already passed isAllowedDownloadURL above.
    const QUrl url(manifest.dmg, QUrl::StrictMode);
    QString path;
    QString digest;
    std::optional<QString> failure;
    try {
        path = co_await UpdateDownload::download(url, progress);
        // Off the main thread: the archive may be large.
        auto hash = [path] { return UpdateDownload::sha256(path); };
        digest = co_await core::runOffThread(std::move(hash));
    } catch (const std::exception &error) {
        failure = core::errorMessage(error);
    }
    // A destroyed manager publishes nothing.
    if (self)
        finishDownload(manifest, path, digest, failure);
}

void UpdateManager::finishDownload(const Manifest &manifest, const QString &path,
                                   const QString &digest, const std::optional<QString> &failure)
{
    if (failure) {
        setPhase(Phase::error(QStringLiteral("Download failed: ") + *failure));
        log(QStringLiteral("download failed: ") + *failure);
        return;
    }
    // The manifest's digest is lowercased before comparing; on a mismatch the archive and its
    // temporary record are removed so no later install can pick it up.
    if (digest != manifest.sha256.toLower()) {
        QFile::remove(path);
        core::TemporaryRecord::remove(path);
        setPhase(Phase::error(QStringLiteral("The download failed its SHA-256 check.")));
        log(QStringLiteral("download failed its SHA-256 check: expected ") +
            manifest.sha256.toLower() + QStringLiteral(", got ") + digest);
        return;
    }
    setPhase(Phase::downloaded(manifest, path));
    log(QStringLiteral("downloaded + SHA-256 verified: ") + path);
}

QCoro::Task<> UpdateManager::autoInstallIfIdle(Manifest manifest)
{
    if (!beginAutoInstall(manifest))
        co_return;
    QPointer<UpdateManager> self(this);
    co_await download(manifest);
    // Only a proven archive is installed; an error phase left by download ends the attempt here.
    if (self && m_phase.kind == Phase::Kind::downloaded) {
        const Phase downloaded = m_phase;
        installAndRelaunch(downloaded.manifest, downloaded.path);
    }
}

bool UpdateManager::beginAutoInstall(const Manifest &manifest)
{
    const QSet<QString> running = core::ActiveJobs::shared().runningKeys();
    // Deferring also forgets the success stamp, so the next autoCheck is held back only by the
    // six-hour attempt stamp and can try the installation again.
    if (!running.isEmpty()) {
        log(QStringLiteral("beta auto-update deferred — jobs running: ") +
            QStringList(running.begin(), running.end()).join(QStringLiteral(", ")));
        defaults().remove(key(lastSuccessKey));
        return false;
    }
    log(QStringLiteral("beta auto-update: downloading ") + manifest.version +
        QStringLiteral(" (build ") + QString::number(manifest.build) + u')');
    return true;
}

void UpdateManager::installAndRelaunch(Manifest manifest, QString stagedDMGPath)
{
    // Refused before anything is staged; the phase becomes an error with the stop-work message.
    if (!core::ActiveJobs::shared().runningKeys().isEmpty()) {
        setPhase(Phase::error(workRunningMessage()));
        return;
    }
    log(QStringLiteral("installAndRelaunch version=") + manifest.version +
        QStringLiteral(" dmg=") + stagedDMGPath + QStringLiteral(" current=") +
        m_environment.installRoot);
    // From here ActiveJobs refuses new work until the phase leaves installing.
    setPhase(Phase::installing());
    runInstall(std::move(manifest), std::move(stagedDMGPath));
}

QCoro::Task<> UpdateManager::runInstall(Manifest manifest, QString archivePath)
{
    QPointer<UpdateManager> self(this);
    const QString updatesFolder = m_environment.updatesFolder;
    std::optional<UpdateInstall::Staged> staged;
    std::optional<QString> failure;
    QString reason;
    try {
        // Everything is captured by value because the lambda runs on another thread while this
        // coroutine is suspended.
        auto stage = [manifest, archivePath, updatesFolder] {
            return UpdateInstall::prepareStagedApp(manifest, archivePath, updatesFolder);
        };
        staged = co_await core::runOffThread(std::move(stage));
    } catch (const UpdateInstall::ImageError &error) {
        failure = error.message();
        reason = error.reason();
    } catch (const std::exception &error) {
        failure = core::errorMessage(error);
    }
    // A destroyed manager acts on neither outcome.
    if (!self)
        co_return;
    if (failure)
        failInstall(*failure, reason);
    else
        performSwap(staged->bundle, staged->stagingFolder);
}

void UpdateManager::failInstall(const QString &message, const QString &reason)
{
    setPhase(Phase::error(QStringLiteral("Install failed: ") + message));
    // For example "install failed: <message> — <reason>"; an empty reason adds nothing.
    log(QStringLiteral("install failed: ") + message +
        (reason.isEmpty() ? QString() : QStringLiteral(" — ") + reason));
}

void UpdateManager::performSwap(const QString &stagedBundle, const QString &stagingFolder)
{
    // The staged copy is of no use once this returns: the swap copies it beside the install
    // folder first, and every failure below ends the installation.
    const auto dropStaging =
        qScopeGuard([&stagingFolder] { core::TemporaryRecord::discard(stagingFolder); });
    const QString root = m_environment.installRoot;
    // The parent folder, where the swap places the .caddora-new and .caddora-old siblings, so it
    // must be writable.
    const QString folder = QFileInfo(root).absolutePath();
    // Only a folder that an installation made is ever replaced (never a build tree).
    if (!UpdateInstall::isInstalledCopy(root)) {
        setPhase(Phase::error(QStringLiteral("Install failed: ") + root +
                              QStringLiteral(" is not an installed copy of Caddora Desktop.")));
        return;
    }
    // access tests the real user's write permission on that folder before any file is touched.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        setPhase(Phase::error(QStringLiteral("Downloaded ") + QFileInfo(stagedBundle).fileName() +
                              QStringLiteral(", but ") + folder +
                              QStringLiteral(" is not writable. ") +
                              QStringLiteral("Install the update from an account that may write "
                                             "there.")));
        return;
    }
    // Work may have started while the archive was staged.
    if (!core::ActiveJobs::shared().runningKeys().isEmpty()) {
        setPhase(Phase::error(workRunningMessage()));
        return;
    }
    try {
        // A swap by two renames also succeeded; it is only noted in the log.
        if (UpdateInstall::swapInStagedApp(root, stagedBundle) ==
            UpdateInstall::SwapMethod::renamed)
            log(QStringLiteral("the file system of ") + folder +
                QStringLiteral(" cannot exchange folders — swapped with two renames instead"));
    } catch (const std::exception &error) {
        // swapInStagedApp leaves the install folder as it was on failure, which is what this
        // message tells the user.
        setPhase(Phase::error(QStringLiteral("Install failed and the previous version was "
                                             "restored — ") +
                              core::errorMessage(error)));
        return;
    }
    QString script;
    try {
        script = InstallHelper::writeScript();
        // The helper gets the install folder, this process's id, the staging folder and a log path
        // inside the updates folder.
        InstallHelper::start(script, root, m_environment.processId, stagingFolder,
                             m_environment.updatesFolder + QStringLiteral("/install.log"));
    } catch (const std::exception &error) {
        // The new version is in place already; only the relaunch is missing.
        setPhase(Phase::error(QStringLiteral("The update is installed and will run at the next "
                                             "start (the installer could not start — ") +
                              core::errorMessage(error) + QStringLiteral(").")));
        return;
    }
    log(QStringLiteral("install helper spawned: ") + script);
    // Reached only after the helper started, with the new version already in place.
    quitAfterInstall();
}

void UpdateManager::quitAfterInstall()
{
    // An empty requestQuit is skipped; the forced exit below is still scheduled.
    if (m_environment.requestQuit)
        m_environment.requestQuit();
    // The quit may be delayed or refused; the process still ends, unless work was registered
    // in the meantime, which is never cut short.
    QTimer::singleShot(m_environment.forcedExitDelay, this, [this] {
        // Tested when the timer fires, not when it was set: work registered during the delay keeps
        // the process alive. The timer is tied to this object, so it does not fire once the
        // manager is destroyed.
        if (core::ActiveJobs::shared().runningKeys().isEmpty() && m_environment.forceExit)
            m_environment.forceExit();
    });
}

} // namespace caddora::update
