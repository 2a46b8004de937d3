#include "CaddoraError.h"
#include "InstallHelper.h"
#include "UpdateInstall.h"
#include "UpdateTestSupport.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace caddora;
using service::ZipEntry;
using update::UpdateManager;
using Kind = update::UpdatePhase::Kind;
namespace UpdateInstall = update::UpdateInstall;

namespace {

using Entries = QList<ZipEntry>;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

update::UpdateManifest manifestFor(const QByteArray &archive, const QString &version = "1.2.75",
                                   qint64 build = 83)
{
    update::UpdateManifest manifest;
    manifest.version = version;
    manifest.build = build;
    manifest.dmg = QStringLiteral("https://127.0.0.1/x.tar.gz");
    manifest.sha256 = test::UpdateFixture::sha256Hex(archive);
    return manifest;
}

// An installed copy of the running program, as an earlier installation left it.
void makeInstalledCopy(const QString &root, const QString &version)
{
    writeFile(root + QStringLiteral("/Info.json"),
              QJsonDocument(QJsonObject{{"identifier", QLatin1String(caddora::build::appId)},
                                        {"version", version},
                                        {"build", "82"}})
                  .toJson());
    writeFile(root + QStringLiteral("/bin/caddora-desktop"), "old program");
}

} // namespace

// Installing a proven archive: what the staging accepts, the swap with its backup, and the
// helper that relaunches the new program once the old process is gone.
class TestUpdateInstall : public QObject
{
    Q_OBJECT

    test::UpdateFixture f;

    // Writes the archive and returns its path.
    QString archive(const Entries &entries)
    {
        const QString path = f.folder(QStringLiteral("archive.tar.gz"));
        [[maybe_unused]] const bool written = writeFile(path, service::tarGzBytes(entries));
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(f.startService()); }
    void init() { f.reset(); }
    void cleanup() { core::ActiveJobs::shared().end(QStringLiteral("Analysis")); }

    void stagingChecks_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const Entries good = test::UpdateFixture::bundle("1.2.75", 83);
        QTest::newRow("sound") << good << 0 << "";
        QTest::newRow("plain file at the top")
            << Entries{{"Caddora Desktop", "not a folder", ZipEntry::Kind::File, {}, 0644}} << 6
            << "The update archive has no “Caddora Desktop” folder.";
        QTest::newRow("other top folder")
            << Entries{{"Other", {}, ZipEntry::Kind::Folder, {}, 0755}} << 6
            << "The update archive has no “Caddora Desktop” folder.";
        Entries noInfo = good;
        noInfo.removeAt(1);
        QTest::newRow("no Info.json") << noInfo << 7
                                      << "The update bundle has no readable Info.json.";
        QTest::newRow("wrong identifier")
            << test::UpdateFixture::bundle("1.2.75", 83, "org.example.other") << 8
            << "The update bundle is not Caddora Desktop.";
        QTest::newRow("version mismatch")
            << test::UpdateFixture::bundle("1.2.76", 83) << 9
            << "The update bundle version (1.2.76) does not match the manifest (1.2.75).";
        Entries decimalBuild = good;
        decimalBuild[1].data.replace("\"83\"", "\"83.0\"");
        QTest::newRow("build 83.0") << decimalBuild << 10
                                    << "The update bundle build (83.0) does not match the "
                                       "manifest (83).";
        Entries climbing = good;
        climbing.append({"Caddora Desktop/../../escaped", "x", ZipEntry::Kind::File, {}, 0644});
        QTest::newRow("entry climbing out") << climbing << 5
                                            << "Could not open the update archive.";
        Entries absoluteLink = good;
        absoluteLink.append(
            {"Caddora Desktop/lib/passwd", {}, ZipEntry::Kind::Symlink, "/etc/passwd", 0777});
        QTest::newRow("absolute link") << absoluteLink << 5
                                       << "Could not open the update archive.";
        Entries leavingLink = good;
        leavingLink.append(
            {"Caddora Desktop/up", {}, ZipEntry::Kind::Symlink, "../..", 0777});
        QTest::newRow("link leaving the folder") << leavingLink << 5
                                                 << "Could not open the update archive.";
        Entries throughLink = good;
        throughLink.append({"Caddora Desktop/here", {}, ZipEntry::Kind::Symlink, ".", 0777});
        throughLink.append({"Caddora Desktop/here/x", "x", ZipEntry::Kind::File, {}, 0644});
        QTest::newRow("write through a link") << throughLink << 5
                                              << "Could not open the update archive.";
        QTest::newRow("not an archive") << Entries{} << 5 << "Could not open the update archive.";
    }
    void stagingChecks()
    {
        QFETCH(Entries, entries);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString path = archive(entries);
        if (entries.isEmpty())
            QVERIFY(writeFile(path, "plain text, not gzip"));
        const QString updates = f.folder(QStringLiteral("Updates"));
        const QStringList mountsBefore = QDir::temp().entryList({"caddora-image-*"});
        try {
            const UpdateInstall::Staged staged =
                UpdateInstall::prepareStagedApp(manifestFor(readFile(path)), path, updates);
            QCOMPARE(code, 0);
            QCOMPARE(QFileInfo(staged.bundle).fileName(), QStringLiteral("Caddora Desktop"));
            QCOMPARE(QFileInfo(staged.bundle).path(), staged.stagingFolder);
            QVERIFY(QFileInfo(staged.bundle + "/bin/caddora-desktop").isExecutable());
            QCOMPARE(QFileInfo(staged.bundle + "/lib/libcaddora.so").symLinkTarget(),
                     QFileInfo(staged.bundle + "/lib/libcaddora.so.1").absoluteFilePath());
        } catch (const core::CaddoraError &error) {
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
        }
        // The extraction is gone on every way out, and nothing left the folder.
        QCOMPARE(QDir::temp().entryList({"caddora-image-*"}), mountsBefore);
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/escaped")));
    }

    void anArchiveChangedAfterItsCheckIsRefused()
    {
        const QString path = archive(test::UpdateFixture::bundle("1.2.75", 83));
        update::UpdateManifest manifest = manifestFor(readFile(path));
        QVERIFY(writeFile(path, service::tarGzBytes(test::UpdateFixture::bundle("1.2.75", 83,
                                                                               "x.y"))));
        try {
            (void)UpdateInstall::prepareStagedApp(manifest, path, f.folder("Updates"));
            QFAIL("a changed archive was staged");
        } catch (const core::CaddoraError &error) {
            QCOMPARE(error.code(), 15);
        }
    }

    void swapReplacesAndDropsTheBackup()
    {
        const QString current = f.folder("apps/Caddora Desktop");
        makeInstalledCopy(current, "1.2.74");
        QVERIFY(writeFile(UpdateInstall::backupPath(current) + "/stale", "left by an earlier run"));
        const QString staged = f.folder("staged");
        QVERIFY(writeFile(staged + "/bin/caddora-desktop", "new program"));
        UpdateInstall::swapInStagedApp(current, staged);
        QCOMPARE(readFile(current + "/bin/caddora-desktop"), QByteArray("new program"));
        QVERIFY(!QFileInfo::exists(UpdateInstall::backupPath(current)));
    }

    void aFailedCopyRestoresThePreviousVersion()
    {
        const QString current = f.folder("apps/Caddora Desktop");
        makeInstalledCopy(current, "1.2.74");
        const QString staged = f.folder("staged");
        QVERIFY(writeFile(staged + "/bin/caddora-desktop", "new program"));
        // A named pipe cannot be copied, not even by an administrator.
        QCOMPARE(::mkfifo(QFile::encodeName(staged + "/pipe").constData(), 0644), 0);
        try {
            UpdateInstall::swapInStagedApp(current, staged);
            QFAIL("the copy of a pipe succeeded");
        } catch (const core::CaddoraError &error) {
            QCOMPARE(error.code(), 14);
            QVERIFY(error.message().startsWith(
                "Copy failed and the previous version was restored — Could not copy"));
        }
        QCOMPARE(readFile(current + "/bin/caddora-desktop"), QByteArray("old program"));
        QVERIFY(!QFileInfo::exists(UpdateInstall::backupPath(current)));

        try {
            UpdateInstall::swapInStagedApp(f.folder("apps/missing"), staged);
            QFAIL("a missing folder was moved aside");
        } catch (const core::CaddoraError &error) {
            QCOMPARE(error.code(), 13);
            QVERIFY(error.message().startsWith("Could not move the current app aside — "));
        }
    }

    void installIsRefusedWhileWorkRuns()
    {
        core::ActiveJobs::shared().begin(QStringLiteral("Analysis"));
        f.updater().installAndRelaunch(manifestFor("x"), f.folder("none.tar.gz"));
        QCOMPARE(f.updater().phase().message,
                 QStringLiteral("Stop active conversions/analysis before installing the update."));
        QVERIFY(f.lines("update").isEmpty());
    }

    void onlyAnInstalledCopyIsReplaced()
    {
        const QString path = archive(test::UpdateFixture::bundle("1.2.75", 83));
        QVERIFY(writeFile(f.folder("install/Caddora Desktop/bin/caddora-desktop"), "a build tree"));
        f.updater().installAndRelaunch(manifestFor(readFile(path)), path);
        // No new work starts while the installation runs; once it failed, work may start again.
        auto &jobs = core::ActiveJobs::shared();
        QVERIFY(!jobs.begin(QStringLiteral("Analysis")));
        QVERIFY(jobs.runningKeys().isEmpty());
        QTRY_COMPARE(f.updater().phase().kind, Kind::error);
        QVERIFY(jobs.begin(QStringLiteral("Analysis")));
        QVERIFY(f.updater().phase().message.endsWith("is not an installed copy of Caddora Desktop."));
        QCOMPARE(readFile(f.folder("install/Caddora Desktop/bin/caddora-desktop")),
                 QByteArray("a build tree"));
    }

    void installSwapsAndRelaunchesOnceTheProcessEnds()
    {
        const QString root = f.folder("install/Caddora Desktop");
        makeInstalledCopy(root, "1.2.74");
        const QString path = archive(test::UpdateFixture::bundle("1.2.75", 83));
        // The process the helper waits for: short-lived and not the test itself.
        QProcess parent;
        parent.start(QStringLiteral("sleep"), {QStringLiteral("0.5")});
        QVERIFY(parent.waitForStarted());
        const qint64 parentId = parent.processId();
        update::UpdateManager::Environment environment;
        environment.installRoot = root;
        environment.updatesFolder = f.folder("data/Caddora/Updates");
        environment.processId = parentId;
        int quits = 0;
        int exits = 0;
        environment.requestQuit = [&] { ++quits; };
        environment.forceExit = [&] { ++exits; };
        environment.now = [] { return QDateTime::currentDateTimeUtc(); };
        environment.forcedExitDelay = std::chrono::milliseconds(100);
        UpdateManager updater(environment);

        updater.installAndRelaunch(manifestFor(readFile(path)), path);
        QCOMPARE(updater.phase().kind, Kind::installing);
        QTRY_COMPARE(quits, 1);
        QTRY_COMPARE(exits, 1);
        QCOMPARE(updater.phase().kind, Kind::installing);
        const QStringList lines = f.lines("update");
        QCOMPARE(lines.first(), QStringLiteral("installAndRelaunch version=1.2.75 dmg=") + path +
                                    QStringLiteral(" current=") + root);
        QVERIFY(lines.last().startsWith("install helper spawned: "));
        const QString script = lines.last().mid(QStringLiteral("install helper spawned: ").size());
        QVERIFY(QFileInfo(script).fileName().startsWith("caddora-install-"));

        // The new tree is in place at once; the relaunch follows the parent's end.
        QCOMPARE(QJsonDocument::fromJson(readFile(root + "/Info.json")).object()["version"],
                 QStringLiteral("1.2.75"));
        QVERIFY(!QFileInfo::exists(UpdateInstall::backupPath(root)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root + "/relaunched"), 15000);
        QTRY_VERIFY(!QFileInfo::exists(script));
        QCOMPARE(QDir(environment.updatesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList());
        QTRY_VERIFY(readFile(environment.updatesFolder + "/install.log")
                        .contains("install helper: relaunched " + root.toUtf8()));
        QVERIFY(readFile(environment.updatesFolder + "/install.log")
                    .contains("install helper: waiting for PID " + QByteArray::number(parentId) +
                              " to exit"));
        parent.waitForFinished();
    }

    void helperGivesUpOnAParentThatStays()
    {
        // Probing for about a minute is too long for a test: the loop is cut to one probe.
        QString text = update::InstallHelper::scriptText();
        text.replace(QStringLiteral("i < 240"), QStringLiteral("i < 1"));
        const QString script = f.folder("helper.sh");
        QVERIFY(writeFile(script, text.toUtf8()));
        const QString log = f.folder("install.log");
        QVERIFY(writeFile(log, "earlier line\n"));
        QProcess bash;
        bash.start(QStringLiteral("/bin/bash"),
                   {script, f.folder("root"), "Caddora Desktop",
                    QString::number(QCoreApplication::applicationPid()), f.folder("staging"), log});
        QVERIFY(bash.waitForFinished());
        QCOMPARE(bash.exitCode(), 2);
        QCOMPARE(readFile(log), QByteArray("earlier line\ninstall helper: waiting for PID ") +
                                    QByteArray::number(QCoreApplication::applicationPid()) +
                                    " to exit\ninstall helper: parent did not exit — aborting relaunch "
                                    "(app is installed)\n");
        QVERIFY(QFileInfo::exists(script));
    }
};

CADDORA_TEST_MAIN(TestUpdateInstall)
#include "tst_updateinstall.moc"
