/*
 * Drives the update manager through the shared test fixture. The fixture answers requests on a
 * local HTTP service from scripts, publishes manifests per channel, serves archives, and records
 * log lines, request counts and quit requests. initTestCase starts that service once, and each
 * slot and data row then begins from a fixture reset. Checks, downloads and autoUpdate return
 * coroutine tasks, which test::await runs to their end. autoCheck returns nothing, so tests watch
 * its result by polling the phase with QTRY. A small TLS server that closes the connection instead
 * of sending a length covers downloads that have no known total size.
 */
#include "Await.h"
#include "UpdateTestSupport.h"

#include <QScopeGuard>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QtTest>

using namespace caddora;
using update::UpdateChannel;
using update::UpdateManager;
using Phase = update::UpdatePhase;
using Kind = update::UpdatePhase::Kind;

namespace {

// Builds the manifest object a check decodes. The default digest is 64 hex characters, the length
// the well-formed rule accepts, so a caller passes its own digest only to test a rejection.
QJsonObject manifestJson(const QString &version, qint64 build, const QString &dmg,
                         const QString &sha = QString(64, u'c'))
{
    return QJsonObject{{"version", version}, {"build", build}, {"dmg", dmg}, {"sha256", sha},
                       {"notes", "Fixes"}};
}

// Looks in the shared defaults store for a timestamp under the key. Most tests only ask whether
// the updater wrote the stamp; the throttle test also compares its value with the fixture's clock.
bool hasStamp(const char *key)
{
    return core::UserDefaults::standard().contains(QString::fromLatin1(key));
}

// Answers every connection over https with a 200 whose body ends with the connection, without
// any length, as some servers do.
class LengthlessServer : public QSslServer
{
public:
    // Keeps the body and writes it after the header block of each request. The reply has neither
    // Content-Length nor chunking, so the client can find the end of the body only when the
    // connection closes.
    LengthlessServer(const QSslConfiguration &tls, QByteArray body)
        : m_body(std::move(body))
    {
        setSslConfiguration(tls);
        // Drains every queued connection, because one signal can stand for several pending
        // sockets.
        connect(this, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Answers only when a single read contains the blank line that ends the
                    // request headers.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // With Connection: close and no length, the end of the stream is the end of
                    // the body.
                    socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + m_body);
                    // disconnectFromHost lets the queued write flush before it closes, so the
                    // whole body reaches the client before the end.
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QByteArray m_body;
};

} // namespace

// The updater against the stand-in: the check and its outcomes, the throttled automatic check,
// a change of channel, and the streamed, proven download.
class TestUpdateManager : public QObject
{
    Q_OBJECT

    test::UpdateFixture f;

    UpdateManager &updater() { return f.updater(); }

    // As a user does in Settings: the Beta channel with its automatic installation.
    void switchToBetaWithAutoInstall()
    {
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(QStringLiteral("caddoraUpdateChannel"), QStringLiteral("Beta"));
        defaults.setValue(QStringLiteral("caddoraAutoInstallBeta"), true);
        // The argument is the channel being left, Normal here. The updater reads the new channel
        // from defaults, so both defaults must be written before this call.
        updater().channelDidChange(UpdateChannel::normal);
    }

private Q_SLOTS:
    // Fails the whole test case if the fixture's service cannot start, since no slot can run
    // without it.
    void initTestCase() { QVERIFY(f.startService()); }
    // Runs before every slot and every data row, so each row starts from the fixture's reset
    // state.
    void init() { f.reset(); }
    // Ends the Conversion job that betaAutoInstallWaitsForRunningWork begins. Qt runs cleanup even
    // after a failed assertion, so no later slot sees that work still running.
    void cleanup() { core::ActiveJobs::shared().end(QStringLiteral("Conversion")); }

    // Each row gives the server's answer and expects a phase kind, a message, a downgrade flag, at
    // most one update log line and whether the success stamp is written. The running app is 1.2.74
    // build 82, as the log lines show. So with the same version, build 83 is newer and build 81 is
    // older.
    void checkOutcomes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("allowDowngrade");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("downgrade");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("successStamp");
        // The defaults make a well-formed manifest, so each row changes only the field under test.
        const auto body = [](const QString &version, qint64 build, QString sha = QString(64, u'c'),
                             QString dmg = QStringLiteral("https://127.0.0.1/x.tar.gz")) {
            return QJsonDocument(manifestJson(version, build, dmg, sha)).toJson();
        };
        QTest::newRow("newer build") << body("1.2.74", 83) << 200 << false << int(Kind::available)
                                     << "" << false
                                     << "update available: 1.2.74 (build 83) vs current 1.2.74 (82)"
                                     << true;
        // Equal version and build is up to date, and the log line names the manifest's build.
        QTest::newRow("same build") << body("1.2.74", 82) << 200 << false << int(Kind::upToDate)
                                    << "" << false << "up to date (1.2.74 build 82)" << true;
        QTest::newRow("older build") << body("1.2.74", 81) << 200 << false << int(Kind::upToDate)
                                     << "" << false << "up to date (1.2.74 build 81)" << true;
        // With allowDowngrade, the same older build becomes an offer flagged as a downgrade and is
        // logged as a channel install.
        QTest::newRow("older build, downgrade allowed")
            << body("1.2.74", 81) << 200 << true << int(Kind::available) << "" << true
            << "channel install available: 1.2.74 (build 81) vs current 1.2.74 (82)" << true;
        // A version that cannot be parsed is ignored. The phase is up to date with no message, and
        // no success stamp is written.
        QTest::newRow("unreadable version")
            << body("1.2.x", 90) << 200 << false << int(Kind::upToDate) << "" << false
            << "manifest version is malformed — ignored" << false;
        // A digest one hex digit short is rejected as an invalid description before any judging,
        // so no update line is logged.
        QTest::newRow("63-digit digest")
            << body("1.2.75", 90, QString(63, u'c')) << 200 << false << int(Kind::error)
            << "The update server sent an invalid update description." << false << "" << false;
        QTest::newRow("http link")
            << body("1.2.75", 90, QString(64, u'c'), QStringLiteral("http://127.0.0.1/x.tar.gz"))
            << 200 << false << int(Kind::error)
            << "The update server sent an invalid update description." << false << "" << false;
        // A 503 gives an error phase whose message is also logged after "check failed:".
        QTest::newRow("server error") << body("1.2.75", 90) << 503 << false << int(Kind::error)
                                      << "The update server is unavailable." << false
                                      << "check failed: The update server is unavailable."
                                      << false;
        // A body without build fails to decode, and the decoder's own message reaches both the
        // phase and the log.
        QTest::newRow("no build") << QByteArray(R"({"version":"1.2.75","dmg":"x","sha256":"y"})")
                                  << 200 << false << int(Kind::error)
                                  << "Unexpected response: No value for key \"build\"." << false
                                  << "check failed: Unexpected response: No value for key "
                                     "\"build\"."
                                  << false;
    }
    void checkOutcomes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, allowDowngrade);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, downgrade);
        QFETCH(QString, logLine);
        QFETCH(bool, successStamp);
        service::ScriptedAnswer answer;
        answer.status = status;
        answer.body = body;
        f.service().script("GET", "/tools/desktop/latest.json", answer);

        // The phase that the task returns must also be the manager's current phase.
        const Phase phase = test::await(updater().check(allowDowngrade));
        QCOMPARE(int(phase.kind), kind);
        QCOMPARE(updater().phase(), phase);
        QCOMPARE(phase.message, message);
        const bool available = kind == int(Kind::available);
        QCOMPARE(updater().updateAvailable(), available);
        QCOMPARE(updater().downgradeOffer(), downgrade);
        // latestVersion is checked only for an offer or an up-to-date result. After an error, an
        // earlier offer may remain, as aFailedCheckKeepsTheOffer shows.
        if (available)
            QCOMPARE(updater().latestVersion(), phase.manifest.version);
        else if (kind == int(Kind::upToDate))
            QVERIFY(!updater().latestVersion());
        QCOMPARE(f.lines(QStringLiteral("update")),
                 logLine.isEmpty() ? QStringList() : QStringList{logLine});
        // Every row records an attempt stamp, whatever the outcome; only some rows also record a
        // success stamp.
        QVERIFY(hasStamp(UpdateManager::lastAttemptKey));
        QCOMPARE(hasStamp(UpdateManager::lastSuccessKey), successStamp);
    }

    // A failed check after an offer leaves that offer in place: updateAvailable and latestVersion
    // survive the error phase.
    void aFailedCheckKeepsTheOffer()
    {
        f.publish(manifestJson("1.2.75", 90, "https://127.0.0.1/x.tar.gz"));
        QCOMPARE(test::await(updater().check(false)).kind, Kind::available);
        service::ScriptedAnswer down;
        down.status = 502;
        // The 502 scripted for the manifest path makes the second check fail.
        f.service().script("GET", "/tools/desktop/latest.json", down);
        QCOMPARE(test::await(updater().check(false)).kind, Kind::error);
        QVERIFY(updater().updateAvailable());
        QCOMPARE(updater().latestVersion(), QStringLiteral("1.2.75"));
    }

    // The updateManifestURL default redirects the check to another manifest address if its scheme
    // is accepted. Otherwise manifestURL falls back to the channel's own path.
    void manifestAddressOverride()
    {
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(QStringLiteral("updateManifestURL"),
                          f.service().baseUrl().toString() + QStringLiteral("/custom.json"));
        service::ScriptedAnswer custom;
        custom.body = QJsonDocument(manifestJson("1.2.75", 90, "https://127.0.0.1/x.tar.gz")).toJson();
        f.service().script("GET", "/custom.json", custom);
        QCOMPARE(test::await(updater().check(false)).kind, Kind::available);
        // Only https, or http on loopback: a file address is ignored for the channel's own.
        defaults.setValue(QStringLiteral("updateManifestURL"), QStringLiteral("file:///etc/hosts"));
        QCOMPARE(updater().manifestURL(),
                 QUrl(f.service().baseUrl().toString() + QStringLiteral("/tools/desktop/latest.json")));
        // Channel names are matched case-sensitively. Lower-case beta leaves the channel at
        // Normal, while Beta moves the path to the beta manifest, even with the ignored file
        // override still in defaults.
        defaults.setValue(QStringLiteral("caddoraUpdateChannel"), QStringLiteral("beta"));
        QCOMPARE(updater().channel(), UpdateChannel::normal);
        defaults.setValue(QStringLiteral("caddoraUpdateChannel"), QStringLiteral("Beta"));
        QCOMPARE(updater().manifestURL().path(), QStringLiteral("/tools/desktop/beta/latest.json"));
    }

    // While a download runs, check returns the current downloading phase at once. It requests no
    // manifest and writes no attempt stamp.
    void checkWhileDownloadingChangesNothing()
    {
        const update::UpdateManifest manifest = f.serve("/slow.tar.gz", "bytes");
        service::ScriptedAnswer slow;
        slow.body = "bytes";
        // The 400 ms delay keeps the download in progress while the check is made.
        slow.delayMs = 400;
        f.service().script("GET", "/slow.tar.gz", slow);
        auto download = updater().download(manifest);
        // download has already published downloading(0) by the time it hands back its task.
        QCOMPARE(updater().phase(), Phase::downloading(0));
        QCOMPARE(test::await(updater().check(false)), Phase::downloading(0));
        QCOMPARE(f.requestsFor("/tools/desktop/latest.json"), 0);
        QVERIFY(!hasStamp(UpdateManager::lastAttemptKey));
        // Awaiting the download afterwards shows that the check did not disturb it.
        test::await(std::move(download));
        QCOMPARE(updater().phase().kind, Kind::downloaded);
    }

    // The rows narrow the throttle without naming its exact limits. A success 23 h old suppresses
    // the check and one 25 h old does not, but an attempt 5 h old still suppresses it. An attempt
    // 7 h old does not. -5 puts the success stamp 5 h in the future, and that stamp is not taken
    // as recent.
    void autoCheckThrottle_data()
    {
        QTest::addColumn<int>("successHoursAgo"); // -1: no stamp
        QTest::addColumn<int>("attemptHoursAgo");
        QTest::addColumn<bool>("checks");
        QTest::newRow("no stamps") << -1 << -1 << true;
        QTest::newRow("success 23 h ago") << 23 << -1 << false;
        QTest::newRow("success 25 h ago") << 25 << -1 << true;
        QTest::newRow("success 25 h, attempt 5 h ago") << 25 << 5 << false;
        QTest::newRow("attempt 7 h ago") << -1 << 7 << true;
        QTest::newRow("success in the future") << -5 << -1 << true;
    }
    void autoCheckThrottle()
    {
        QFETCH(int, successHoursAgo);
        QFETCH(int, attemptHoursAgo);
        QFETCH(bool, checks);
        auto &defaults = core::UserDefaults::standard();
        if (successHoursAgo != -1)
            defaults.setValue(UpdateManager::lastSuccessKey, f.now.addSecs(-3600 * successHoursAgo));
        if (attemptHoursAgo != -1)
            defaults.setValue(UpdateManager::lastAttemptKey, f.now.addSecs(-3600 * attemptHoursAgo));
        // The published manifest matches the running build, so any check that runs ends up to
        // date.
        f.publish(manifestJson("1.2.74", 82, "https://127.0.0.1/x.tar.gz"));
        updater().autoCheck();
        if (checks) {
            QTRY_COMPARE(updater().phase().kind, Kind::upToDate);
            QCOMPARE(defaults.value(UpdateManager::lastAttemptKey).toDateTime(), f.now);
        } else {
            // Lets queued work run once before asserting that the phase stayed idle and no
            // manifest was requested.
            QCoreApplication::processEvents();
            QCOMPARE(updater().phase().kind, Kind::idle);
            QCOMPARE(f.requestsFor("/tools/desktop/latest.json"), 0);
        }
    }

    // The automatic check publishes an offer just as a manual check does.
    void autoCheckPublishesTheOffer()
    {
        f.publish(manifestJson("1.2.80", 90, "https://127.0.0.1/x.tar.gz"));
        updater().autoCheck();
        QTRY_VERIFY(updater().updateAvailable());
        QCOMPARE(updater().latestVersion(), QStringLiteral("1.2.80"));
    }

    void channelSwitchOffersTheOlderBuild()
    {
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(UpdateManager::lastSuccessKey, f.now);
        defaults.setValue(UpdateManager::lastAttemptKey, f.now);
        // A notice naming the channel already in use changes nothing: both stamps stay and nothing
        // is logged.
        updater().channelDidChange(UpdateChannel::normal);
        QVERIFY(hasStamp(UpdateManager::lastSuccessKey));
        QVERIFY(f.lines("update").isEmpty());

        // The true argument publishes this manifest on the Beta channel, where build 75 is below
        // the running 82.
        f.publish(manifestJson("1.2.70", 75, "https://127.0.0.1/x.tar.gz"), true);
        defaults.setValue(QStringLiteral("caddoraUpdateChannel"), QStringLiteral("Beta"));
        // A real switch clears the success stamp, logs the switch, and runs a check with
        // downgrades allowed, which offers the older build.
        updater().channelDidChange(UpdateChannel::normal);
        QVERIFY(!hasStamp(UpdateManager::lastSuccessKey));
        QTRY_COMPARE(updater().phase().kind, Kind::available);
        QVERIFY(updater().downgradeOffer());
        QCOMPARE(f.lines("update"),
                 (QStringList{"channel switched Normal → Beta",
                              "channel install available: 1.2.70 (build 75) vs current 1.2.74 (82)"}));
    }

    // The Normal answer is delayed 500 ms, so the Beta check started by the switch ends first. The
    // slow answer offers a newer build, yet it must not replace the later check's up-to-date
    // phase.
    void onlyTheNewestCheckPublishes()
    {
        // A slow check of the Normal channel is overtaken by the check after a switch to Beta.
        f.publish(manifestJson("1.2.90", 99, "https://127.0.0.1/x.tar.gz"), false, 500);
        f.publish(manifestJson("1.2.74", 82, "https://127.0.0.1/x.tar.gz"), true);
        auto slow = updater().check(false);
        core::UserDefaults::standard().setValue(QStringLiteral("caddoraUpdateChannel"),
                                                QStringLiteral("Beta"));
        updater().channelDidChange(UpdateChannel::normal);
        QTRY_COMPARE(updater().phase().kind, Kind::upToDate);
        // Awaiting the overtaken task makes sure its answer has been handled before the final
        // asserts.
        test::await(std::move(slow));
        QCOMPARE(updater().phase().kind, Kind::upToDate);
        QVERIFY(!updater().updateAvailable());
    }

    // fractions lists the progress values after the first 0, which the test expects in steps of
    // 262144 bytes. For 600000 bytes that gives 262144/600000 ≈ 0.437, then 524288/600000 ≈ 0.874,
    // then 1.0. A file of one step or less reports only 1.0.
    void downloadProgress_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<double>>("fractions");
        QTest::newRow("small") << 1000 << QList<double>{1.0};
        // 1 is published again at the end; an equal phase changes nothing.
        QTest::newRow("exactly one block") << 262144 << QList<double>{1.0};
        QTest::newRow("three blocks")
            << 600000 << QList<double>{262144.0 / 600000, 524288.0 / 600000, 1.0};
    }
    void downloadProgress()
    {
        QFETCH(int, size);
        QFETCH(QList<double>, fractions);
        QByteArray bytes(size, '\0');
        // Bytes vary with the index, so a block written in the wrong place would change the
        // digest.
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 7);
        update::UpdateManifest manifest = f.serve("/u.tar.gz", bytes);
        manifest.sha256 = manifest.sha256.toUpper(); // an upper-case digest matches too
        QList<double> seen;
        // Records each fraction published while downloading. A repeated equal phase would show up
        // here as a duplicate.
        connect(&updater(), &UpdateManager::changed, this, [&] {
            if (updater().phase().kind == Kind::downloading)
                seen.append(updater().phase().fraction);
        });
        test::await(updater().download(manifest));
        // Disconnects before seen, which the lambda holds by reference, goes out of scope.
        disconnect(&updater(), nullptr, this, nullptr);
        QCOMPARE(seen.first(), 0.0);
        QCOMPARE(seen.mid(1), fractions);
        QCOMPARE(updater().phase().kind, Kind::downloaded);
        const QString path = updater().phase().path;
        // The file is named with the caddora-update- prefix, the pattern downloadFailures counts
        // in the temp directory.
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("caddora-update-")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        QCOMPARE(f.lines("update").last(), QStringLiteral("downloaded + SHA-256 verified: ") + path);
    }

    void downloadWithoutALength()
    {
        const QByteArray bytes(300000, 'z');
        // The service's TLS certificate and EC key let this server speak https on loopback, which
        // the link rules accept.
        const QString folder = f.service().dataDirectory() + QStringLiteral("/tls");
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QFile certificate(folder + QStringLiteral("/server.pem"));
        QFile key(folder + QStringLiteral("/server-key.pem"));
        QVERIFY(certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
        configuration.setLocalCertificate(QSslCertificate(&certificate));
        configuration.setPrivateKey(QSslKey(&key, QSsl::Ec));
        LengthlessServer server(configuration, bytes);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        update::UpdateManifest manifest;
        manifest.version = QStringLiteral("1.2.75");
        manifest.build = 83;
        manifest.dmg = QStringLiteral("https://127.0.0.1:%1/x.tar.gz").arg(server.serverPort());
        // The digest covers the full body, so reaching downloaded shows that the stream was read
        // until the close.
        manifest.sha256 = test::UpdateFixture::sha256Hex(bytes);
        QList<Phase> seen;
        connect(&updater(), &UpdateManager::changed, this,
                [&] { seen.append(updater().phase()); });
        test::await(updater().download(manifest));
        disconnect(&updater(), nullptr, this, nullptr);
        // No fraction is ever published, not even 1.
        for (const Phase &phase : seen)
            QVERIFY(phase.kind != Kind::downloading || phase.fraction == 0);
        QCOMPARE(updater().phase().kind, Kind::downloaded);
    }

    // A 404 HTML page and a 200 with the wrong bytes both end with the digest message. A dropped
    // connection ends with a transfer error instead. fileLeft is false in every row, so no
    // caddora-update- file may remain after a failure.
    void downloadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fileLeft");
        QTest::newRow("404 page") << 404 << false << "The download failed its SHA-256 check."
                                  << false;
        QTest::newRow("wrong bytes") << 200 << false << "The download failed its SHA-256 check."
                                     << false;
        QTest::newRow("dropped connection") << 200 << true << "Download failed: " << false;
    }
    void downloadFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, message);
        QFETCH(bool, fileLeft);
        // serve sets the manifest's digest to that of "the real archive"; the script then makes
        // the path return an HTML body instead.
        update::UpdateManifest manifest = f.serve("/bad.tar.gz", "the real archive");
        service::ScriptedAnswer answer;
        answer.status = status;
        answer.body = "<html>not here</html>";
        answer.contentType = "text/html";
        answer.dropConnection = drop;
        f.service().script("GET", "/bad.tar.gz", answer);
        // Comparing temp-directory entries before and after shows whether a failed download left
        // its file behind.
        const QStringList before = QDir::temp().entryList({"caddora-update-*"});
        test::await(updater().download(manifest));
        QCOMPARE(updater().phase().kind, Kind::error);
        QVERIFY2(updater().phase().message.startsWith(message),
                 qPrintable(updater().phase().message));
        const QStringList after = QDir::temp().entryList({"caddora-update-*"});
        QCOMPARE(after.size() - before.size(), fileLeft ? 1 : 0);
        // A dropped connection logs a transfer error whose text varies. A digest failure logs both
        // the expected and the actual digest in full.
        if (drop)
            QVERIFY(f.lines("update").last().startsWith(QStringLiteral("download failed: ")));
        else
            QCOMPARE(f.lines("update").last(),
                     QStringLiteral("download failed its SHA-256 check: expected ") +
                         manifest.sha256 + QStringLiteral(", got ") +
                         test::UpdateFixture::sha256Hex(answer.body));
    }

    // With the diagnostics logger running, the digest failure must reach its log file. The scope
    // guard stops the logger even when an assertion returns early. The manifest gives 64 'A's, and
    // the log must show 64 'a's, so the expected digest is written in lower case.
    void aFailedChecksumReachesTheLogFile()
    {
        auto &logger = core::DiagnosticsLogger::shared();
        logger.startIfEnabled();
        const auto stop = qScopeGuard([&] { logger.stop(); });
        update::UpdateManifest manifest = f.serve("/bad.tar.gz", "other bytes");
        manifest.sha256 = QString(64, u'A');
        test::await(updater().download(manifest));
        // Flushes before reading, because logged lines may still be buffered.
        logger.flush();
        QFile file(logger.logFileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("[update] download failed its SHA-256 check: expected " +
                                        QByteArray(64, 'a') + ", got " +
                                        test::UpdateFixture::sha256Hex("other bytes").toLatin1()));
    }

    // Both a plain-http link and an https link to a host other than the manifest's end in the
    // invalid-link error, and neither makes a request for the archive.
    void refusedLinkMakesNoRequest()
    {
        update::UpdateManifest manifest = f.serve("/x.tar.gz", "bytes");
        manifest.dmg.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        test::await(updater().download(manifest));
        QCOMPARE(updater().phase(), Phase::error(QStringLiteral("The update link is invalid.")));
        manifest.dmg = QStringLiteral("https://example.org/x.tar.gz");
        test::await(updater().download(manifest));
        QCOMPARE(updater().phase(), Phase::error(QStringLiteral("The update link is invalid.")));
        QCOMPARE(f.requestsFor("/x.tar.gz"), 0);
    }

    void anOvertakenLaunchCheckInstallsNothing()
    {
        // The launch check of the Normal channel is slow; meanwhile the user switches to Beta,
        // whose check offers an older build that would really install.
        const QString root = f.folder(QStringLiteral("install/Caddora Desktop"));
        // Writes an installed app at 1.2.74 build 82 into a fixture folder. Unchanged bytes at the
        // end show that no install touched it.
        QDir().mkpath(root);
        const QByteArray info =
            QJsonDocument(QJsonObject{{"identifier", QLatin1String(caddora::build::appId)},
                                      {"version", "1.2.74"},
                                      {"build", "82"}})
                .toJson();
        QFile infoFile(root + QStringLiteral("/Info.json"));
        QVERIFY(infoFile.open(QIODevice::WriteOnly) && infoFile.write(info) == info.size());
        infoFile.close();
        // Normal's manifest is delayed 400 ms so the Beta check overtakes it.
        f.publish(manifestJson("1.2.74", 82, "https://127.0.0.1/x.tar.gz"), false, 400);
        const update::UpdateManifest older =
            f.serve("/older.tar.gz", service::tarGzBytes(test::UpdateFixture::bundle("1.2.70", 75)),
                    "1.2.70", 75);
        f.publish(manifestJson("1.2.70", 75, older.dmg, older.sha256), true);

        updater().autoCheck();
        switchToBetaWithAutoInstall();
        QTRY_COMPARE(updater().phase().kind, Kind::available);
        QVERIFY(updater().downgradeOffer());
        // The launch check's answer: whatever it was going to do, it has done once this is logged.
        QTRY_COMPARE(f.lines("api").filter("GET /tools/desktop/latest.json -> 200").size(), 1);

        QCOMPARE(updater().phase().kind, Kind::available);
        QVERIFY(updater().downgradeOffer());
        // No auto-update line, no archive request, no quit request and the untouched Info.json
        // together show that the slow check acted on nothing.
        QCOMPARE(f.lines("update").filter("beta auto-update").size(), 0);
        QCOMPARE(f.requestsFor("/older.tar.gz"), 0);
        QCOMPARE(f.quitRequests, 0);
        QFile installed(root + QStringLiteral("/Info.json"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), info);
    }

    // A check that a later check overtook acts on nothing, even when the later check found a
    // newer build: neither the automatic Beta installation nor the launch switches download it.
    void anOvertakenCheckActsOnNothing_data()
    {
        QTest::addColumn<bool>("switches");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::newRow("automatic check, newer build") << false << "1.2.80" << qint64(90);
        QTest::newRow("launch switches, newer build") << true << "1.2.80" << qint64(90);
        QTest::newRow("launch switches, older build") << true << "1.2.70" << qint64(75);
    }
    // switches chooses between two starts: the launch path autoUpdate(true), whose task is kept
    // and awaited, or autoCheck, which returns nothing. That is why the task is held in an
    // optional.
    void anOvertakenCheckActsOnNothing()
    {
        QFETCH(bool, switches);
        QFETCH(QString, version);
        QFETCH(qint64, build);
        f.publish(manifestJson("1.2.74", 82, "https://127.0.0.1/x.tar.gz"), false, 400);
        const update::UpdateManifest served = f.serve(
            "/beta.tar.gz", service::tarGzBytes(test::UpdateFixture::bundle(version, build)),
            version, build);
        f.publish(manifestJson(version, build, served.dmg, served.sha256), true);

        std::optional<QCoro::Task<>> launch;
        if (switches)
            launch = updater().autoUpdate(true);
        else
            updater().autoCheck();
        switchToBetaWithAutoInstall();
        QTRY_COMPARE(updater().phase().kind, Kind::available);
        // One 200 answer for the Normal manifest means the overtaken check has received its
        // answer.
        QTRY_COMPARE(f.lines("api").filter("GET /tools/desktop/latest.json -> 200").size(), 1);
        if (launch)
            test::await(std::move(*launch));

        QCOMPARE(updater().phase().kind, Kind::available);
        // The phase still carries the Beta check's manifest, whether that manifest is newer or
        // older than the running build.
        QCOMPARE(updater().phase().manifest.version, version);
        QCOMPARE(f.lines("update").filter("beta auto-update").size(), 0);
        QCOMPARE(f.requestsFor("/beta.tar.gz"), 0);
        QCOMPARE(f.quitRequests, 0);
    }

    // On the Normal channel, autoUpdate(false) finds 1.2.80 build 90, downloads it exactly once,
    // and stops at downloaded without asking the app to quit.
    void launchSwitchesDownloadANewerBuild()
    {
        const update::UpdateManifest served = f.serve("/next.tar.gz", "next build", "1.2.80", 90);
        f.publish(manifestJson("1.2.80", 90, served.dmg, served.sha256));
        test::await(updater().autoUpdate(false));
        QCOMPARE(updater().phase().kind, Kind::downloaded);
        QCOMPARE(f.requestsFor("/next.tar.gz"), 1);
        QCOMPARE(f.quitRequests, 0);
    }

    // With a Conversion job running, the Beta auto-install logs a deferral that names the job. It
    // downloads nothing, writes no success stamp, and leaves the offer available.
    void betaAutoInstallWaitsForRunningWork()
    {
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(QStringLiteral("caddoraUpdateChannel"), QStringLiteral("Beta"));
        defaults.setValue(QStringLiteral("caddoraAutoInstallBeta"), true);
        const update::UpdateManifest archive = f.serve("/beta.tar.gz", "bytes", "1.2.80", 90);
        f.publish(manifestJson("1.2.80", 90, archive.dmg, archive.sha256), true);
        core::ActiveJobs::shared().begin(QStringLiteral("Conversion"));
        updater().autoCheck();
        QTRY_VERIFY(f.lines("update").contains(
            QStringLiteral("beta auto-update deferred — jobs running: Conversion")));
        QVERIFY(!hasStamp(UpdateManager::lastSuccessKey));
        QCOMPARE(f.requestsFor("/beta.tar.gz"), 0);
        QCOMPARE(updater().phase().kind, Kind::available);
    }
};

CADDORA_TEST_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
