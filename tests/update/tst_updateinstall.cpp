#include "CaddoraError.h"
#include "InstallHelper.h"
#include "TemporaryRecord.h"
#include "UpdateInstall.h"
#include "UpdateTestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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

// A program folder of this version whose program, when started, writes the version into
// "<folder>/started".
void makeRunnableCopy(const QString &root, const QString &version)
{
    writeFile(root + QStringLiteral("/Info.json"),
              QJsonDocument(QJsonObject{{"identifier", QLatin1String(caddora::build::appId)},
                                        {"version", version},
                                        {"build", "82"}})
                  .toJson());
    const QString program = root + QStringLiteral("/bin/caddora-desktop");
    writeFile(program,
              "#!/bin/sh\necho " + version.toUtf8() + " > \"$(dirname \"$0\")/../started\"\n");
    QFile(program).setPermissions(QFile::permissions(program) | QFileDevice::ExeOwner);
    for (int i = 0; i < 20; ++i)
        writeFile(root + QStringLiteral("/lib/part%1").arg(i), QByteArray(4096, 'x'));
}

// GNU tar's gzip-compressed archive of "<folder>/Caddora Desktop": it keeps sparse files sparse
// and writes hard links and named pipes as such.
QByteArray tarOfFolder(const QString &folder)
{
    QProcess tar;
    tar.start(QStringLiteral("tar"), {"--sparse", "--create", "--gzip", "--file=-", "--directory",
                                      folder, "Caddora Desktop"});
    if (!tar.waitForFinished(60000) || tar.exitCode() != 0)
        return {};
    return tar.readAllStandardOutput();
}

// Starts the update child with the arguments; with killAt set, the preloaded library kills it at
// that step.
void startChild(QProcess &child, const QStringList &arguments, const QString &killAt = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LD_PRELOAD", QStringLiteral(CADDORA_KILL_AT_LIBRARY));
    environment.insert("CADDORA_KILL_AT", killAt);
    // Under the sanitizers the preloaded library comes before their runtime.
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS",
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(CADDORA_UPDATE_CHILD), arguments);
}

// The entries of every folder under path, recursively, links not followed.
QStringList treeOf(const QString &path)
{
    QStringList entries;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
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

    // Archives that try to reach outside the extraction folder or fill the disk: the
    // installation fails with the sheet's one message, the extractor's reason goes to the log,
    // nothing lands outside the extraction folder and the install stays old.
    void hostileArchivesLeaveTheInstallOld_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("reason");
        using Kind = ZipEntry::Kind;
        const Entries good = test::UpdateFixture::bundle("1.2.75", 83);
        const auto with = [&](const Entries &extra) { return service::tarGzBytes(good + extra); };
        QTest::newRow("entry climbing out")
            << with({{"Caddora Desktop/../../escaped", "x", Kind::File, {}, 0644}})
            << "path with \"..\" refused: Caddora Desktop/../../escaped";
        QTest::newRow("absolute entry")
            << with({{"/caddora-absolute-entry", "x", Kind::File, {}, 0644}})
            << "absolute path refused: /caddora-absolute-entry";
        QTest::newRow("absolute link")
            << with({{"Caddora Desktop/lib/passwd", {}, Kind::Symlink, "/etc/passwd", 0777}})
            << "link leaving the folder refused: Caddora Desktop/lib/passwd → /etc/passwd";
        QTest::newRow("link leaving the folder")
            << with({{"Caddora Desktop/up", {}, Kind::Symlink, "../..", 0777}})
            << "link leaving the folder refused: Caddora Desktop/up → ../..";
        QTest::newRow("write through a link")
            << with({{"Caddora Desktop/here", {}, Kind::Symlink, ".", 0777},
                     {"Caddora Desktop/here/x", "x", Kind::File, {}, 0644}})
            << "path through a link refused: Caddora Desktop/here/x";
        // Each link alone stays inside; followed through the one before, it does not.
        QTest::newRow("chain to the parent")
            << with({{"b", {}, Kind::Symlink, ".", 0777}, {"a", {}, Kind::Symlink, "b/..", 0777}})
            << "link leaving the folder refused: a → b/..";
        QTest::newRow("chain in the bundle")
            << with({{"Caddora Desktop/b", {}, Kind::Symlink, ".", 0777},
                     {"Caddora Desktop/a", {}, Kind::Symlink, "b/../..", 0777}})
            << "link leaving the folder refused: Caddora Desktop/a → b/../..";
        QTest::newRow("chain towards the root") << with({{"l1", {}, Kind::Symlink, ".", 0777},
                                                         {"l2", {}, Kind::Symlink, "l1/..", 0777},
                                                         {"l3", {}, Kind::Symlink, "l2/..", 0777}})
                                                << "link leaving the folder refused: l2 → l1/..";
        // The link through the later link is made first: its folder is then a real one, and
        // the later link cannot take its place.
        QTest::newRow("chain in reverse order")
            << with({{"a", {}, Kind::Symlink, "b/..", 0777}, {"b", {}, Kind::Symlink, ".", 0777}})
            << QStringLiteral("/b: ") + QString::fromLocal8Bit(std::strerror(EEXIST));

        QTemporaryDir folder;
        const QString bundle = folder.filePath("Caddora Desktop");
        makeRunnableCopy(bundle, "1.2.75");
        QFile huge(bundle + "/lib/huge");
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(5) << 30));
        huge.close();
        QTest::newRow("sparse entry over the limit")
            << tarOfFolder(folder.path()) << "contents larger than the size limit refused";
        QVERIFY(huge.remove());
        QCOMPARE(::link(QFile::encodeName(bundle + "/lib/part0").constData(),
                        QFile::encodeName(bundle + "/lib/again").constData()),
                 0);
        QTest::newRow("hard link")
            << tarOfFolder(folder.path()) << "link refused: Caddora Desktop/lib/";
        QVERIFY(QFile::remove(bundle + "/lib/again"));
        QCOMPARE(::mkfifo(QFile::encodeName(bundle + "/pipe").constData(), 0644), 0);
        QTest::newRow("named pipe") << tarOfFolder(folder.path())
                                    << "entry that is not a file or folder refused: "
                                       "Caddora Desktop/pipe";
    }
    void hostileArchivesLeaveTheInstallOld()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, reason);
        QVERIFY(!archive.isEmpty());
        const QString root = f.folder(QStringLiteral("install/Caddora Desktop"));
        makeInstalledCopy(root, "1.2.74");
        const QStringList installed = treeOf(f.folder(QStringLiteral("install")));
        const QString path = f.folder(QStringLiteral("hostile.tar.gz"));
        QVERIFY(writeFile(path, archive));
        // A temporary folder of this test alone: whatever escaped the extraction would be here.
        QTemporaryDir box;
        const QByteArray temporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(box.path()));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", temporary); });

        f.updater().installAndRelaunch(manifestFor(archive), path);
        QTRY_COMPARE(f.updater().phase().kind, Kind::error);
        QCOMPARE(f.updater().phase().message,
                 QStringLiteral("Install failed: Could not open the update archive."));
        const QStringList failed = f.lines("update").filter("install failed: ");
        QCOMPARE(failed.size(), 1);
        const QString logged = failed.first();
        const QString head =
            QStringLiteral("install failed: Could not open the update archive. — ");
        QVERIFY2(logged.startsWith(head) && logged.mid(head.size()).contains(reason),
                 qPrintable(logged));

        QCOMPARE(treeOf(box.path()), QStringList());
        QCOMPARE(treeOf(f.folder(QStringLiteral("install"))), installed);
        QCOMPARE(readFile(root + "/bin/caddora-desktop"), QByteArray("old program"));
        QVERIFY(!QFileInfo::exists(f.folder(QStringLiteral("data/Caddora/Updates"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/caddora-absolute-entry")));
    }

    // The swap in a process of its own, killed at each of its steps: the next start finds a
    // whole install folder, old or new, and its program runs.
    void swapKilledAtAnyStepStillStarts_data()
    {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<QString>("started");
        QTest::addColumn<bool>("restored");
        QTest::newRow("mid-copy") << "mkdir:/Caddora Desktop.caddora-new/lib"
                                  << "1.2.74" << false;
        QTest::newRow("before the first rename") << "rename:/Caddora Desktop"
                                                 << "1.2.74" << false;
        QTest::newRow("between the renames") << "rename:/Caddora Desktop.caddora-new"
                                             << "1.2.74" << true;
        QTest::newRow("not killed") << ""
                                    << "1.2.75" << false;
    }
    void swapKilledAtAnyStepStillStarts()
    {
        QFETCH(QString, killAt);
        QFETCH(QString, started);
        QFETCH(bool, restored);
        const QString root = f.folder(QStringLiteral("apps/Caddora Desktop"));
        makeRunnableCopy(root, "1.2.74");
        const QString staged = f.folder(QStringLiteral("staged"));
        makeRunnableCopy(staged, "1.2.75");

        QProcess child;
        startChild(child, {"swap", root, staged}, killAt);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), killAt.isEmpty() ? QProcess::NormalExit : QProcess::CrashExit);
        const QString incoming = UpdateInstall::incomingPath(root);
        const QString backup = UpdateInstall::backupPath(root);
        if (killAt.startsWith("mkdir"))
            QVERIFY(QFileInfo::exists(incoming) && !QFileInfo::exists(incoming + "/lib"));
        if (restored)
            QVERIFY(!QFileInfo::exists(root) && UpdateInstall::isWhole(backup));

        // The next start.
        UpdateManager::restoreInterruptedInstall(root);
        QCOMPARE(f.lines("update"),
                 restored
                     ? QStringList{QStringLiteral("restored the previous version from ") + backup +
                                   QStringLiteral(" (the last update was interrupted)")}
                     : QStringList());
        QVERIFY(UpdateInstall::isWhole(root));
        QVERIFY(!QFileInfo::exists(incoming));
        QVERIFY(!QFileInfo::exists(backup));
        QProcess program;
        program.start(root + QStringLiteral("/bin/caddora-desktop"), QStringList());
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(readFile(root + QStringLiteral("/started")).trimmed(), started.toUtf8());
    }

    // A run killed while it downloads an update, or while it extracts one, leaves both to the
    // next start's sweep.
    void killedDownloadAndExtractionAreSweptAtTheNextStart()
    {
        const QByteArray bytes = service::tarGzBytes(test::UpdateFixture::bundle("1.2.75", 83));
        const update::UpdateManifest served = f.serve("/sweep.tar.gz", bytes);
        QProcess downloader;
        QByteArray said;
        connect(&downloader, &QProcess::readyReadStandardOutput, this,
                [&] { said += downloader.readAllStandardOutput(); });
        startChild(downloader, {"download", served.dmg});
        QTRY_VERIFY_WITH_TIMEOUT(said.endsWith('\n'), 30000);
        QVERIFY2(said.startsWith("downloaded "), said.constData());
        const QString download = QString::fromLocal8Bit(said.mid(11).trimmed());
        QCOMPARE(readFile(download), bytes);
        ::kill(pid_t(downloader.processId()), SIGKILL);
        QVERIFY(downloader.waitForFinished());

        const QString archivePath = f.folder(QStringLiteral("sweep.tar.gz"));
        QVERIFY(writeFile(archivePath, bytes));
        QProcess stager;
        startChild(stager,
                   {"stage", archivePath, served.sha256, f.folder(QStringLiteral("Updates"))},
                   QStringLiteral("mkdir:/Caddora Desktop"));
        QVERIFY(stager.waitForFinished(30000));
        QCOMPARE(stager.exitStatus(), QProcess::CrashExit);
        const QStringList images = QDir::temp().entryList({"caddora-image-*"});
        QCOMPARE(images.size(), 1);

        // The next start.
        const QStringList swept = core::TemporaryRecord::sweepLeftovers();
        QVERIFY(swept.contains(download));
        QVERIFY(swept.contains(QDir::temp().filePath(images.first())));
        QCOMPARE(QDir::temp().entryList({"caddora-image-*", "caddora-update-*"}), QStringList());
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
        QVERIFY(!QFileInfo::exists(UpdateInstall::incomingPath(current)));

        QVERIFY(QFile::remove(staged + "/pipe"));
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
