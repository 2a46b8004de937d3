/*
 * UpdateFixture adds a TLS listener to the shared fixture and builds an UpdateManager whose
 * environment lives in a fresh temporary folder, with counters in place of quitting and exiting
 * and a clock the test sets. startService runs once per test executable and must come first,
 * because it sets the variable holding the certificate authority path; reset then runs before each
 * test and rebuilds settings, scripted answers, recorded requests, the log mark, the folder and
 * the updater. updater() and folder() dereference what reset created, so they are valid only after
 * a reset. publish and serve script answers on the service, requestsFor counts what was asked for,
 * and bundle lists the entries of an update archive.
 */
#pragma once

#include "ActiveJobs.h"
#include "BuildConfig.h"
#include "DiagnosticsLogger.h"
#include "StandInFixture.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UpdateDownload.h"
#include "UpdateManager.h"
#include "UserDefaults.h"
#include "ZipArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace caddora::test {

// One stand-in for the whole test executable, over http and https: the updater trusts its test
// authority through the development variable, which it reads once.
class UpdateFixture : public StandInFixture
{
public:
    bool startService()
    {
        QString error;
        // Both the plain listener of the base class and the TLS one must be up; port 0 lets the
        // system pick a free port.
        if (!StandInFixture::startService() || !m_service->listenTls(0, &error)) {
            qWarning("stand-in: %s", qPrintable(error));
            return false;
        }
        // Set before reset creates any updater, since the updater reads this variable only once.
        qputenv(update::UpdateDownload::developmentCAVariable,
                m_service->certificateAuthorityPath().toLocal8Bit());
        return true;
    }

    // Fresh settings pointed at the stand-in, a fresh updater and an empty request record.
    void reset()
    {
        resetUserDefaults();
        auto &defaults = core::UserDefaults::standard();
        // Points the settings at the plain-http listener; the update archives in serve are linked
        // over TLS instead.
        defaults.setValue(QStringLiteral("baseURL"), m_service->baseUrl().toString());
        defaults.setValue(QStringLiteral("caddoraDiag"), true);
        m_service->clearScripts();
        m_service->clearRequests();
        // The log buffer's current size marks where this test's own lines begin.
        m_logMark = core::DiagnosticsLogger::shared().buffer().size();
        // Assigning a new QTemporaryDir deletes the previous one and, with it, whatever the last
        // test installed or staged.
        m_folder = std::make_unique<QTemporaryDir>();
        update::UpdateManager::Environment environment;
        // Install root and updates folder both lie inside the temporary folder, under the names
        // the install tests look for, such as "data/Caddora/Updates".
        environment.installRoot = m_folder->filePath(QStringLiteral("install/Caddora Desktop"));
        environment.updatesFolder = m_folder->filePath(QStringLiteral("data/Caddora/Updates"));
        environment.processId = 1;
        // The callbacks only count, so the test process never quits or exits; tests read
        // quitRequests and forcedExits instead.
        environment.requestQuit = [this] { ++quitRequests; };
        environment.forceExit = [this] { ++forcedExits; };
        // The clock returns the fixture's now field by reference capture, so a test moves time by
        // assigning now.
        environment.now = [this] { return now; };
        // 50 ms keeps the wait before a forced exit short in tests.
        environment.forcedExitDelay = std::chrono::milliseconds(50);
        quitRequests = 0;
        forcedExits = 0;
        now = QDateTime::currentDateTimeUtc();
        m_updater = std::make_unique<update::UpdateManager>(environment);
    }

    update::UpdateManager &updater() { return *m_updater; }
    [[nodiscard]] QString folder(const QString &name) const { return m_folder->filePath(name); }

    // "https://127.0.0.1:<port><path>"
    [[nodiscard]] QString tlsLink(const QString &path) const
    {
        return m_service->tlsBaseUrl().toString() + path;
    }

    // Scripts the Normal (or Beta) manifest with this JSON object.
    void publish(const QJsonObject &manifest, bool beta = false, int delayMs = 0)
    {
        service::ScriptedAnswer answer;
        answer.body = QJsonDocument(manifest).toJson();
        // A non-zero delay holds the answer back by that many milliseconds.
        answer.delayMs = delayMs;
        m_service->script("GET",
                          beta ? "/tools/desktop/beta/latest.json" : "/tools/desktop/latest.json",
                          answer);
    }

    // Scripts an archive (any bytes) at the path and returns a manifest naming it.
    update::UpdateManifest serve(const QByteArray &path, const QByteArray &bytes,
                                 const QString &version = QStringLiteral("1.2.75"),
                                 qint64 build = 83)
    {
        service::ScriptedAnswer answer;
        answer.body = bytes;
        answer.contentType = "application/gzip";
        // Scripted on the same path the manifest links, so a download of manifest.dmg receives
        // exactly these bytes.
        m_service->script("GET", path, answer);
        update::UpdateManifest manifest;
        manifest.version = version;
        manifest.build = build;
        // The link goes over TLS, so downloads also go through the certificate authority set in
        // startService.
        manifest.dmg = tlsLink(QString::fromLatin1(path));
        // The digest covers the exact bytes served, so the check passes unless a test alters the
        // bytes or the manifest afterwards.
        manifest.sha256 = sha256Hex(bytes);
        return manifest;
    }

    [[nodiscard]] int requestsFor(const QByteArray &path) const
    {
        // Counts every recorded request with exactly this path since the last reset cleared the
        // record.
        int count = 0;
        for (const service::RecordedRequest &request : m_service->requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    [[nodiscard]] static QString sha256Hex(const QByteArray &bytes)
    {
        // QByteArray::toHex gives lower-case hex, e.g. 64 characters for a SHA-256 digest.
        return QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    // An update archive: "Caddora Desktop/" with Info.json and a program that, when started,
    // writes "relaunched" into the folder above its bin/.
    [[nodiscard]] static QList<service::ZipEntry> bundle(const QString &version, qint64 build,
                                                         const QString &identifier =
                                                             QLatin1String(caddora::build::appId))
    {
        using Kind = service::ZipEntry::Kind;
        // The build is written as a string, so 83 becomes "83"; the staging tests edit this text
        // to "83.0" to get a mismatch.
        const QByteArray info = QJsonDocument(QJsonObject{{"identifier", identifier},
                                                          {"version", version},
                                                          {"build", QString::number(build)}})
                                    .toJson();
        // Each entry is path, data, kind, link target and mode. Info.json is at index 1, which
        // tests rely on when they remove or edit it by index; the symlink's relative target stays
        // inside lib/.
        return {
            {QStringLiteral("Caddora Desktop"), {}, Kind::Folder, {}, 0755},
            {QStringLiteral("Caddora Desktop/Info.json"), info, Kind::File, {}, 0644},
            {QStringLiteral("Caddora Desktop/bin/caddora-desktop"),
             "#!/bin/sh\necho \"$$\" > \"$(dirname \"$0\")/../relaunched\"\n", Kind::File, {},
             0755},
            {QStringLiteral("Caddora Desktop/lib/libcaddora.so.1"), "library", Kind::File, {}, 0644},
            {QStringLiteral("Caddora Desktop/lib/libcaddora.so"), {}, Kind::Symlink,
             QStringLiteral("libcaddora.so.1"), 0777},
        };
    }

    // Public so tests can read the counts that reset sets to zero.
    int quitRequests = 0;
    int forcedExits = 0;
    // Set to the current UTC time on each reset; the updater's clock returns whatever is stored
    // here.
    QDateTime now;

private:
    // Empty until the first reset; updater() dereferences it without a check.
    std::unique_ptr<update::UpdateManager> m_updater;
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace caddora::test
