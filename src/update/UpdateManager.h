#pragma once

#include "UpdateChannel.h"
#include "UpdateManifest.h"
#include "UpdatePhase.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace caddora::update {

// The application's self-updater, confined to the main thread: checks the manifest of the
// chosen channel, downloads and proves the archive it names, stages and swaps it into the
// install folder and relaunches through the install helper. Views read it back on changed().
// Every failure ends in the error phase with a message, never in an exception.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    using Manifest = UpdateManifest;
    using Phase = UpdatePhase;

    // What the updater needs of the process it runs in; tests hand in their own.
    struct Environment
    {
        // The folder above the running program's bin/ folder.
        QString installRoot;
        // Where installations are staged ("Caddora/Updates" in the data folder), with the
        // install log.
        QString updatesFolder;
        qint64 processId = 0;
        // The application's normal quit path.
        std::function<void()> requestQuit;
        // Ends the process at once.
        std::function<void()> forceExit;
        std::function<QDateTime()> now;
        std::chrono::milliseconds forcedExitDelay{3000};

        // The running process's values.
        [[nodiscard]] static Environment current();
        // The folder above the running program's bin/ folder, whatever its name.
        [[nodiscard]] static QString programRoot();
    };

    static constexpr const char *channelKey = "caddoraUpdateChannel";
    static constexpr const char *autoInstallBetaKey = "caddoraAutoInstallBeta";
    static constexpr const char *manifestURLKey = "updateManifestURL";
    static constexpr const char *lastAttemptKey = "lastUpdateCheckAttempt";
    static constexpr const char *lastSuccessKey = "lastUpdateCheckSuccess";

    // The one instance of the process, made on first use with the current environment.
    static UpdateManager &shared();

    // Called early at every start, before the log is open: puts back the previous version when
    // an update's swap was killed half-way and removes what it left beside the install folder.
    // The line for the log when something was restored.
    [[nodiscard]] static std::optional<QString>
    restoreInterruptedInstall(const QString &installRoot = Environment::programRoot());
    // Logs the restore's line, once the log is open.
    static void noteRestore(const std::optional<QString> &note);

    explicit UpdateManager(Environment environment, QObject *parent = nullptr);

    [[nodiscard]] const Phase &phase() const { return m_phase; }
    [[nodiscard]] bool showSheet() const { return m_showSheet; }
    void setShowSheet(bool show);
    [[nodiscard]] bool updateAvailable() const { return m_updateAvailable; }
    [[nodiscard]] const std::optional<QString> &latestVersion() const { return m_latestVersion; }
    [[nodiscard]] bool downgradeOffer() const { return m_downgradeOffer; }

    // Read afresh from the settings on every call.
    [[nodiscard]] UpdateChannel channel() const;
    [[nodiscard]] bool autoInstallBeta() const;
    [[nodiscard]] QUrl manifestURL() const;

    // Where the application's quit request goes (by default the event loop's quit).
    void setRequestQuit(std::function<void()> requestQuit);

    // Fetches and judges the current channel's manifest; the phase it ends in. While a download
    // or an installation runs it changes nothing. Only the newest check publishes its outcome.
    QCoro::Task<Phase> check(bool allowDowngrade);
    // Starts a check as a task of its own and ignores the phase it ends in.
    void checkInBackground(bool allowDowngrade);
    // Starts a check unless one succeeded within a day or was attempted within six hours.
    void autoCheck();
    // The developer launch switches: checks, downloads a newer build when one is found and, with
    // install, installs it. An overtaken check does nothing, and nothing older than the running
    // build is ever fetched this way.
    QCoro::Task<> autoUpdate(bool install);
    // After the channel setting was rewritten: forgets the stamps and the offer and checks the
    // new channel, which may offer an older build.
    void channelDidChange(UpdateChannel from);
    // Downloads and proves the manifest's archive: ends in downloaded or error.
    QCoro::Task<> download(Manifest manifest);
    // Stages, swaps and relaunches; refused while work is registered as running.
    void installAndRelaunch(Manifest manifest, QString stagedDMGPath);

Q_SIGNALS:
    void changed();

private:
    void setPhase(Phase phase);
    void setOffer(std::optional<QString> latestVersion, bool available, bool downgrade);
    void log(const QString &message) const;
    [[nodiscard]] std::optional<QDateTime> stamp(const char *key) const;
    void setStamp(const char *key);
    // The coroutines only await; what they decide is done by the plain functions after them.
    // The phase this check ends in; nothing when a newer check overtook it.
    QCoro::Task<std::optional<Phase>> ownCheck(bool allowDowngrade);
    Phase finishCheck(const std::optional<Manifest> &manifest,
                      const std::optional<QString> &failure, bool allowDowngrade);
    QCoro::Task<> runAutoCheck();
    bool afterAutoCheck(const Phase &phase);
    [[nodiscard]] static bool isNewerThanRunning(const Manifest &manifest);
    QCoro::Task<> runCheckInBackground(bool allowDowngrade);
    void finishDownload(const Manifest &manifest, const QString &path, const QString &digest,
                        const std::optional<QString> &failure);
    QCoro::Task<> autoInstallIfIdle(Manifest manifest);
    bool beginAutoInstall(const Manifest &manifest);
    QCoro::Task<> runInstall(Manifest manifest, QString archivePath);
    // The reason, when there is one, goes to the log only.
    void failInstall(const QString &message, const QString &reason = {});
    void performSwap(const QString &stagedBundle, const QString &stagingFolder);
    void quitAfterInstall();

    Environment m_environment;
    Phase m_phase;
    bool m_showSheet = false;
    bool m_updateAvailable = false;
    std::optional<QString> m_latestVersion;
    bool m_downgradeOffer = false;
    quint64 m_checkGeneration = 0;
};

} // namespace caddora::update
