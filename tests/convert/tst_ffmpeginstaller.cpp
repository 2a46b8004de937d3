/*
 * Tests FFmpegInstaller against a StandInService listening locally, whose address each test stores
 * as the "baseURL" default. A test scripts the answers for the four download routes: primary
 * archive and checksum list, fallback archive and checksum file. It then starts an install, waits
 * for it to end, and checks the installed path, the phases emitted, the paths requested in order,
 * and the tools folder. The good archive wraps this machine's ffmpeg and the broken one a shell
 * script that exits 1. cleanup drops the service and the tools folder and requires that no
 * "caddora-ffmpeg-*" folder is left in the temporary directory.
 */
#include "ConvertTestSupport.h"
#include "TestSupport.h"

#include "FFmpegInstaller.h"
#include "FFmpegLocator.h"
#include "Preferences.h"

#include "StandInService.h"
#include "UserDefaults.h"

#include <QDir>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <memory>

using namespace caddora::convert;
using caddora::service::ScriptedAnswer;
using caddora::service::StandInService;
using caddora::test::ZipEntry;
using Phase = FFmpegInstaller::Phase;

// QTest data columns of type ScriptedAnswer need the type registered as a metatype.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

const QByteArray primaryZip = "/tools/ffmpeg/ffmpeg.zip";
const QByteArray primarySums = "/tools/ffmpeg/SHA256SUMS";
// The build for the system and processor the tests run on.
const QByteArray fallbackZip = "/download/" + QSysInfo::kernelType().toUtf8() + '/' +
                               QSysInfo::currentCpuArchitecture().toUtf8() +
                               "/1787073674_9.0.1/ffmpeg.zip";
// The fallback checksum file sits beside its archive under the archive's name plus ".sha256".
const QByteArray fallbackSums = fallbackZip + ".sha256";

ScriptedAnswer zipAnswer(const QByteArray &archive)
{
    return ScriptedAnswer{200, archive, "application/zip"};
}

// Writes one line of the form "<hex digest>  <name>" with two spaces; the digest is computed from
// the given archive, so a mismatch is made by passing a different one.
ScriptedAnswer sumsAnswer(const QByteArray &archive, const QByteArray &name = "ffmpeg.zip")
{
    return ScriptedAnswer{200, caddora::test::sha256Hex(archive) + "  " + name + '\n',
                          "text/plain"};
}

// Any status with a short body the installer must not take as an archive or checksum list.
ScriptedAnswer status(int code)
{
    return ScriptedAnswer{code, "nope", "text/plain"};
}

QString installedPath()
{
    return FFmpegLocator::toolsDir() + QStringLiteral("/ffmpeg");
}

// cleanup requires this list to be empty, so every install outcome, failure and cancel included,
// must remove its extraction folder.
QStringList leftoverExtractionFolders()
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("caddora-ffmpeg-*")}, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class TestFFmpegInstaller : public QObject
{
    Q_OBJECT

private:
    // Serves the four download routes; the default is a good archive at both sources.
    void serve(const ScriptedAnswer &pZip, const ScriptedAnswer &pSums, const ScriptedAnswer &fZip,
               const ScriptedAnswer &fSums);
    [[nodiscard]] QList<QByteArray> requestedPaths() const;
    // Starts the install and waits until it has installed or failed; the phases it went through.
    QList<Phase> installAndWait(FFmpegInstaller &installer);

    std::unique_ptr<StandInService> m_service;
    QByteArray m_systemFFmpeg;
    QByteArray m_goodZip;
    // A zip whose "ffmpeg" entry is an executable script that exits 1, so it extracts and checks
    // out but is not a working ffmpeg.
    QByteArray m_brokenBinaryZip;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void downloadURLsFollowTheHostSettings();
    void primarySourceInstalls();
    void installsFromTheServicesOwnDownload();
    void primaryFailureFallsBackSilently_data();
    void primaryFailureFallsBackSilently();
    void bothSourcesFailingShowTheFallbacksError_data();
    void bothSourcesFailingShowTheFallbacksError();
    void cancelDuringDownloadLeavesEverythingUntouched();
    void redirectToAnotherOriginIsNotFollowed();
    void adoptingAGivenBinary();
};

void TestFFmpegInstaller::initTestCase()
{
    m_systemFFmpeg = caddora::test::readAll(caddora::test::systemFFmpeg());
    QVERIFY(!m_systemFFmpeg.isEmpty());
    m_goodZip = caddora::test::zipBytes(
        {{QStringLiteral("ffmpeg"), m_systemFFmpeg, ZipEntry::Kind::File, {}, 0755}});
    m_brokenBinaryZip = caddora::test::zipBytes(
        {{QStringLiteral("ffmpeg"), "#!/bin/sh\nexit 1\n", ZipEntry::Kind::File, {}, 0755}});
    QVERIFY(!m_goodZip.isEmpty() && !m_brokenBinaryZip.isEmpty());
}

void TestFFmpegInstaller::init()
{
    caddora::test::resetUserDefaults();
    caddora::test::failWhenProcessDestroyedRunning();
    m_service = std::make_unique<StandInService>();
    QVERIFY(m_service->listen());
    caddora::core::UserDefaults::standard().setValue(QStringLiteral("baseURL"),
                                                     m_service->baseUrl().toString());
}

void TestFFmpegInstaller::cleanup()
{
    m_service.reset();
    QDir(FFmpegLocator::toolsDir()).removeRecursively();
    QCOMPARE(leftoverExtractionFolders(), QStringList());
}

void TestFFmpegInstaller::serve(const ScriptedAnswer &pZip, const ScriptedAnswer &pSums,
                                const ScriptedAnswer &fZip, const ScriptedAnswer &fSums)
{
    m_service->script("GET", primaryZip, pZip);
    m_service->script("GET", primarySums, pSums);
    m_service->script("GET", fallbackZip, fZip);
    m_service->script("GET", fallbackSums, fSums);
}

QList<QByteArray> TestFFmpegInstaller::requestedPaths() const
{
    QList<QByteArray> paths;
    for (const auto &request : m_service->requests())
        paths << request.path;
    return paths;
}

QList<Phase> TestFFmpegInstaller::installAndWait(FFmpegInstaller &installer)
{
    QList<Phase> phases;
    // Each changed signal records the phase at that moment, so repeated phases show up as repeated
    // entries.
    connect(&installer, &FFmpegInstaller::changed, this, [&] { phases << installer.phase(); });
    installer.installRecommended();
    const bool ended = QTest::qWaitFor(
        [&] { return installer.installed() || installer.phase().kind == Phase::Kind::failed; },
        30000);
    // The lambda captures locals by reference, so it is disconnected before they go out of scope.
    disconnect(&installer, nullptr, this, nullptr);
    // qFail only records the failure; the phases seen so far are still returned.
    if (!ended)
        QTest::qFail("The install neither finished nor failed in time.", __FILE__, __LINE__);
    return phases;
}

void TestFFmpegInstaller::downloadURLsFollowTheHostSettings()
{
    auto &defaults = caddora::core::UserDefaults::standard();
    const QString root = m_service->baseUrl().toString();
    {
        FFmpegInstaller installer;
        QCOMPARE(installer.primaryZipURL().toString(), root + QString::fromLatin1(primaryZip));
        QCOMPARE(installer.primarySumURL().toString(), root + QString::fromLatin1(primarySums));
        QCOMPARE(installer.fallbackZipURL().toString(), root + QString::fromLatin1(fallbackZip));
        QCOMPARE(installer.fallbackSumURL().toString(), root + QString::fromLatin1(fallbackSums));
    }
    defaults.setValue(QLatin1String(FFmpegInstaller::primaryHostKey),
                      QStringLiteral("http://example.com/x"));
    defaults.setValue(QLatin1String(FFmpegInstaller::fallbackHostKey),
                      QStringLiteral("https://mirror.example/builds/"));
    FFmpegInstaller installer;
    QCOMPARE(installer.primaryZipURL().toString(), root + QString::fromLatin1(primaryZip));
    QCOMPARE(installer.fallbackSumURL().toString(),
             QStringLiteral("https://mirror.example/builds") + QString::fromLatin1(fallbackSums));
}

void TestFFmpegInstaller::primarySourceInstalls()
{
    serve(zipAnswer(m_goodZip), sumsAnswer(m_goodZip), status(500), status(500));
    FFmpegInstaller installer;

    const QList<Phase> phases = installAndWait(installer);

    QCOMPARE(installer.installed(), std::optional<QString>(installedPath()));
    // The phases are one downloading and two extracting; no failed phase appears.
    QCOMPARE(phases,
             (QList<Phase>{Phase::downloading(), Phase::extracting(), Phase::extracting()}));
    QCOMPARE(caddora::test::readAll(installedPath()), m_systemFFmpeg);
    QCOMPARE(Preferences::effectiveFFmpeg(), std::optional<QString>(installedPath()));
    // The archive is fetched before its checksum list, and the fallback routes are never asked
    // for.
    QCOMPARE(requestedPaths(), (QList<QByteArray>{primaryZip, primarySums}));
}

void TestFFmpegInstaller::installsFromTheServicesOwnDownload()
{
    // No scripted answers: the stand-in's real routes serve the machine's ffmpeg.
    FFmpegInstaller installer;

    installAndWait(installer);

    QCOMPARE(installer.installed(), std::optional<QString>(installedPath()));
    QCOMPARE(caddora::test::readAll(installedPath()), m_systemFFmpeg);
    QCOMPARE(Preferences::effectiveFFmpeg(), std::optional<QString>(installedPath()));

    // The fallback location serves the same archive with a matching checksum file.
    m_service->clearRequests();
    // With the primary archive failing, the install must come from the fallback routes the service
    // itself serves.
    m_service->script("GET", primaryZip, status(500));
    QDir(FFmpegLocator::toolsDir()).removeRecursively();
    FFmpegInstaller fallback;
    installAndWait(fallback);
    QCOMPARE(fallback.installed(), std::optional<QString>(installedPath()));
    // After the primary archive fails, the primary checksum list is not fetched.
    QCOMPARE(requestedPaths(), (QList<QByteArray>{primaryZip, fallbackZip, fallbackSums}));
}

void TestFFmpegInstaller::primaryFailureFallsBackSilently_data()
{
    QTest::addColumn<ScriptedAnswer>("zip");
    QTest::addColumn<ScriptedAnswer>("sums");

    const QByteArray other = QByteArray(64, 'a');
    // Each row breaks only the primary source while the fallback serves a good archive. A list
    // whose first line names another file counts as a primary failure.
    QTest::newRow("checksum list names another file first")
        << zipAnswer(m_goodZip)
        << ScriptedAnswer{200,
                          other + "  ffmpeg-intel.zip\n" + caddora::test::sha256Hex(m_goodZip) +
                              "  ffmpeg.zip\n",
                          "text/plain"};
    // 304 and 206 are not a full 200 answer and must be rejected like a 404.
    for (int code : {404, 304, 206})
        QTest::newRow(qPrintable(QStringLiteral("archive answered %1").arg(code)))
            << status(code) << sumsAnswer(m_goodZip);
    QTest::newRow("checksum list not UTF-8")
        << zipAnswer(m_goodZip)
        << ScriptedAnswer{200, caddora::test::sha256Hex(m_goodZip) + " \xff\n", "text/plain"};
    QTest::newRow("dropped connection")
        << ScriptedAnswer{200, m_goodZip, "application/zip", {}, 0, true} << sumsAnswer(m_goodZip);
    // 2048 bytes with a matching digest pass the checksum but cannot be extracted.
    const QByteArray corrupt(2048, 'z');
    QTest::newRow("corrupt archive") << zipAnswer(corrupt) << sumsAnswer(corrupt);
    // An ffmpeg inside a subfolder is rejected at the primary source.
    const QByteArray nested =
        caddora::test::zipBytes({{QStringLiteral("ffmpeg/"), {}, ZipEntry::Kind::Folder},
                                 {QStringLiteral("ffmpeg/ffmpeg"), m_systemFFmpeg}});
    QTest::newRow("binary in a subfolder") << zipAnswer(nested) << sumsAnswer(nested);
    QTest::newRow("not a working ffmpeg")
        << zipAnswer(m_brokenBinaryZip) << sumsAnswer(m_brokenBinaryZip);
}

void TestFFmpegInstaller::primaryFailureFallsBackSilently()
{
    QFETCH(ScriptedAnswer, zip);
    QFETCH(ScriptedAnswer, sums);
    serve(zip, sums, zipAnswer(m_goodZip), sumsAnswer(m_goodZip));
    FFmpegInstaller installer;

    const QList<Phase> phases = installAndWait(installer);

    QCOMPARE(installer.installed(), std::optional<QString>(installedPath()));
    // No phase may be failed: the fallback happens without showing any error.
    for (const Phase &phase : phases)
        QVERIFY2(phase.kind != Phase::Kind::failed, qPrintable(phase.message));
    QCOMPARE(caddora::test::readAll(installedPath()), m_systemFFmpeg);
    const QList<QByteArray> paths = requestedPaths();
    // Whatever the primary row requested first, the last two requests must be the fallback archive
    // and then its checksum file.
    QCOMPARE(paths.mid(paths.size() - 2), (QList<QByteArray>{fallbackZip, fallbackSums}));
}

void TestFFmpegInstaller::bothSourcesFailingShowTheFallbacksError_data()
{
    QTest::addColumn<ScriptedAnswer>("zip");
    QTest::addColumn<ScriptedAnswer>("sums");
    QTest::addColumn<QString>("message");

    QTest::newRow("checksum file missing")
        << zipAnswer(m_goodZip) << status(404)
        << "Could not install ffmpeg: Download failed (ffmpeg.zip.sha256).";
    QTest::newRow("archive missing") << status(500) << sumsAnswer(m_goodZip)
                                     << "Could not install ffmpeg: Download failed (ffmpeg.zip).";
    // The checksum file is computed from the broken archive, so the good archive's digest does not
    // match it.
    QTest::newRow("digest mismatch")
        << zipAnswer(m_goodZip) << sumsAnswer(m_brokenBinaryZip)
        << "Could not install ffmpeg: Downloaded ffmpeg failed its SHA-256 check.";
    const QByteArray corrupt(2048, 'z');
    QTest::newRow("corrupt archive")
        << zipAnswer(corrupt) << sumsAnswer(corrupt)
        << "Could not install ffmpeg: Could not extract the ffmpeg archive.";
    const QByteArray empty =
        caddora::test::zipBytes({{QStringLiteral("README"), "no binary here"}});
    QTest::newRow("no ffmpeg")
        << zipAnswer(empty) << sumsAnswer(empty)
        << "Could not install ffmpeg: The archive did not contain an ffmpeg binary.";
    QTest::newRow("not a working ffmpeg")
        << zipAnswer(m_brokenBinaryZip) << sumsAnswer(m_brokenBinaryZip)
        << "Could not install ffmpeg: The chosen binary is not a working ffmpeg.";
}

void TestFFmpegInstaller::bothSourcesFailingShowTheFallbacksError()
{
    QFETCH(ScriptedAnswer, zip);
    QFETCH(ScriptedAnswer, sums);
    QFETCH(QString, message);
    // The primary archive always answers 404, so every row's message comes from the fallback
    // attempt.
    serve(status(404), sumsAnswer(m_goodZip), zip, sums);
    // A binary already in place must survive the failed install byte for byte.
    QVERIFY(QDir().mkpath(FFmpegLocator::toolsDir()));
    QVERIFY(caddora::test::writeAll(installedPath(), "previous binary"));
    FFmpegInstaller installer;

    installAndWait(installer);

    QCOMPARE(installer.phase(), Phase::failed(message));
    QCOMPARE(installer.installed(), std::nullopt);
    QCOMPARE(caddora::test::readAll(installedPath()), QByteArray("previous binary"));
    // The old binary is the only entry left in the tools folder; no temporary or partial file
    // remains.
    QCOMPARE(QDir(FFmpegLocator::toolsDir())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("ffmpeg")});
}

void TestFFmpegInstaller::cancelDuringDownloadLeavesEverythingUntouched()
{
    serve(ScriptedAnswer{200, m_goodZip, "application/zip", {}, 10000}, sumsAnswer(m_goodZip),
          zipAnswer(m_goodZip), sumsAnswer(m_goodZip));
    QSignalSpy received(m_service.get(), &StandInService::requestReceived);
    FFmpegInstaller installer;
    installer.installRecommended();
    // The install is cancelled only after the service has seen the first request.
    QVERIFY(received.wait(10000));

    installer.cancel();

    QTRY_COMPARE(installer.phase(), Phase::idle());
    QCOMPARE(installer.installed(), std::nullopt);
    // After a cancel the installer neither fetches the checksum list nor falls back.
    QCOMPARE(requestedPaths(), QList<QByteArray>{primaryZip});
    // A cancel during download must not create the tools folder.
    QVERIFY(!QFileInfo::exists(FFmpegLocator::toolsDir()));
}

void TestFFmpegInstaller::redirectToAnotherOriginIsNotFollowed()
{
    // The same stand-in under another host name is another origin.
    QUrl elsewhere = m_service->baseUrl();
    // Same server and port under another host name, so the redirect points to a different origin.
    elsewhere.setHost(QStringLiteral("localhost"));
    elsewhere.setPath(QStringLiteral("/elsewhere/ffmpeg.zip"));
    ScriptedAnswer redirect{307, {}, "text/plain", {{"Location", elsewhere.toEncoded()}}};
    serve(redirect, sumsAnswer(m_goodZip), zipAnswer(m_goodZip), sumsAnswer(m_goodZip));
    // The redirect target is served too, so only the installer's refusal keeps it from being
    // fetched.
    m_service->script("GET", "/elsewhere/ffmpeg.zip", zipAnswer(m_goodZip));
    FFmpegInstaller installer;

    installAndWait(installer);

    QCOMPARE(installer.installed(), std::optional<QString>(installedPath()));
    QVERIFY(!requestedPaths().contains("/elsewhere/ffmpeg.zip"));
    // After the refused redirect the primary checksum list is skipped and the fallback pair is
    // fetched.
    QCOMPARE(requestedPaths().mid(1), (QList<QByteArray>{fallbackZip, fallbackSums}));
}

void TestFFmpegInstaller::adoptingAGivenBinary()
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("ffmpeg"));
    QVERIFY(caddora::test::writeAll(broken, "#!/bin/sh\nexit 1\n"));
    // Owner read and execute, so the script can be run and its exit status of 1 shows it is not
    // ffmpeg.
    QFile::setPermissions(broken, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    FFmpegInstaller installer;

    installer.adopt(broken);
    // adopt switches to extracting before it returns; the verdict on the binary arrives later.
    QCOMPARE(installer.phase(), Phase::extracting());
    QTRY_COMPARE(installer.phase(),
                 Phase::failed(QStringLiteral(
                     "Could not install ffmpeg: The chosen binary is not a working ffmpeg.")));

    installer.adopt(caddora::test::systemFFmpeg());
    QTRY_COMPARE(installer.installed(), std::optional<QString>(installedPath()));
    // The phase stays extracting after a successful adopt.
    QCOMPARE(installer.phase(), Phase::extracting());
    // Adopting never touches the network.
    QVERIFY(requestedPaths().isEmpty());
}

CADDORA_TEST_MAIN(TestFFmpegInstaller)
#include "tst_ffmpeginstaller.moc"
