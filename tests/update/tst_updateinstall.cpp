/*
 * Tests installing a checked update archive: UpdateInstall's staging and swap, UpdateManager's
 * installAndRelaunch and the shell install helper. initTestCase installs the real build once with
 * cmake and builds a 1.2.75 (83) archive of that tree with tar; init resets the fixture before
 * every test, so each test gets a fresh temporary folder and updater, and cleanup ends any
 * "Analysis" job a test began. Staging tests call prepareStagedApp directly and compare
 * CaddoraError codes and messages; hostile archives go through the full updater, whose log must
 * hold the extractor's reason. Kill tests run the update child with the preloaded kill library,
 * then start whatever program is left and require it to come up. Several checks read the user's
 * real config, data and temporary folders and expect them clear of update leftovers.
 */
#include "CaddoraError.h"
#include "InstallHelper.h"
#include "TemporaryRecord.h"
#include "UpdateInstall.h"
#include "UpdateTestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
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

// Makes the parent folders first; true only if the file opened and every byte was written.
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

// The digest is taken from the bytes given, so the check passes for exactly those bytes and for no
// other content.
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
    // The program is plain text "old program", so a test can tell whether it was left untouched or
    // replaced.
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
    // The script writes the version into "started" one folder above bin/; the execute bit is added
    // after writing.
    writeFile(program,
              "#!/bin/sh\necho " + version.toUtf8() + " > \"$(dirname \"$0\")/../started\"\n");
    QFile(program).setPermissions(QFile::permissions(program) | QFileDevice::ExeOwner);
    // Twenty files of 4096 bytes give the copy some bulk under lib/.
    for (int i = 0; i < 20; ++i)
        writeFile(root + QStringLiteral("/lib/part%1").arg(i), QByteArray(4096, 'x'));
}

// GNU tar's gzip-compressed archive of "<folder>/Caddora Desktop": it keeps sparse files sparse
// and writes hard links and named pipes as such.
QByteArray tarOfFolder(const QString &folder)
{
    QProcess tar;
    // --sparse stores holes as holes, so a 5 GiB sparse file gives a small archive; --file=- sends
    // the archive to standard output, where it is read.
    tar.start(QStringLiteral("tar"), {"--sparse", "--create", "--gzip", "--file=-", "--directory",
                                      folder, "Caddora Desktop"});
    // Empty on a failed or timed-out tar; the hostile-archive test treats an empty archive as a
    // failure.
    if (!tar.waitForFinished(60000) || tar.exitCode() != 0)
        return {};
    return tar.readAllStandardOutput();
}

// Starts the update child with the arguments; with killAt set, the preloaded library kills it at
// that step.
// With refuseExchange, the file system seems to have no exchange of two folders.
void startChild(QProcess &child, const QStringList &arguments, const QString &killAt = {},
                bool refuseExchange = false)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every child loads the kill library; an empty CADDORA_KILL_AT matches no call, so without
    // killAt the child runs to its end.
    environment.insert("LD_PRELOAD", QStringLiteral(CADDORA_KILL_AT_LIBRARY));
    environment.insert("CADDORA_KILL_AT", killAt);
    if (refuseExchange)
        environment.insert("CADDORA_REFUSE_EXCHANGE", "1");
    // Under the sanitizers the preloaded library comes before their runtime.
    const QString sanitizer = environment.value("ASAN_OPTIONS");
    // Appended to any existing options with ':' between, e.g. "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    environment.insert("ASAN_OPTIONS",
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(CADDORA_UPDATE_CHILD), arguments);
}

// The entries of every folder under path, recursively, links not followed.
QStringList treeOf(const QString &path)
{
    QStringList entries;
    // Hidden and System entries are included, so dot-files and named pipes also appear in the
    // list.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

// A copy with everything as it is (links, modes).
bool copyTree(const QString &from, const QString &to)
{
    QProcess copy;
    // "--" ends cp's options, so a path beginning with '-' is still taken as a path; -a keeps
    // links, modes and times.
    copy.start(QStringLiteral("cp"), {"-a", "--", from, to});
    return copy.waitForFinished(60000) && copy.exitStatus() == QProcess::NormalExit &&
           copy.exitCode() == 0;
}

QString installedVersion(const QString &root)
{
    // Empty text when Info.json is missing, unreadable or has no version.
    return QJsonDocument::fromJson(readFile(root + QStringLiteral("/Info.json")))
        .object()
        .value(QLatin1String("version"))
        .toString();
}

QString updatesFolder()
{
    // The user's real updates folder, unlike the fixture's temporary one, since the child and the
    // installed program use the real one.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Caddora/Updates");
}

QString logFile()
{
    return core::DiagnosticsLogger::shared().logFileURL();
}

// How often the application has come up, as its log tells.
qsizetype launches()
{
    // Counts the launch line in the log, so a higher count than before means another process came
    // up.
    return readFile(logFile()).count("[app] didFinishLaunching");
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
        // The same path on every call, so each archive replaces the last.
        const QString path = f.folder(QStringLiteral("archive.tar.gz"));
        // The result is ignored; stagingChecks replaces the file itself for its empty row.
        [[maybe_unused]] const bool written = writeFile(path, service::tarGzBytes(entries));
        return path;
    }

    // The application installed with `cmake --install`, and an archive of it as version 1.2.75
    // (83).
    QTemporaryDir m_base;
    // Set once initTestCase has installed; tests that copy it first check that it is not empty.
    QString m_installed;
    // The archive whose Info.json names 1.2.75 (83), made from the installed tree.
    QString m_archive;

    // Starts the program as the desktop entry does, waits until it has come up and quits it.
    void startAndQuit(const QString &program)
    {
        // Waits until the log shows a new launch or the process has ended, then requires it still
        // running, so a copy that exits early fails with its output.
        const qsizetype before = launches();
        QProcess app;
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(program, QStringList());
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        QTRY_VERIFY2_WITH_TIMEOUT(launches() > before || app.state() == QProcess::NotRunning,
                                  app.readAll().constData(), 60000);
        QVERIFY2(app.state() == QProcess::Running, app.readAll().constData());
        app.terminate();
        QVERIFY(app.waitForFinished(30000));
    }

    // Waits until the program the install helper started has come up, and quits it.
    void quitWhenUp(qsizetype before, qint64 pid)
    {
        // The launch line shows the program is up before it is terminated.
        QTRY_VERIFY_WITH_TIMEOUT(launches() > before, 60000);
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        // Done once /proc has no entry for the process, so it is gone and not just signalled.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(pid)),
                                 30000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The service must listen before any settings name its address below.
        QVERIFY(f.startService());
        const QString root = m_base.filePath(QStringLiteral("installed/Caddora Desktop"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(
            QStringLiteral(CADDORA_CMAKE_COMMAND),
            {"--install", QStringLiteral(CADDORA_BUILD_DIR), "--prefix", root, "--strip"});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        m_installed = root;
        // The next version: the same tree whose Info.json names it.
        const QString next = m_base.filePath(QStringLiteral("next"));
        QVERIFY(QDir().mkpath(next));
        QVERIFY(copyTree(root, next + QStringLiteral("/Caddora Desktop")));
        // The next version differs only in its Info.json, so the staging checks on identifier,
        // version and build pass for it.
        QJsonObject info = QJsonDocument::fromJson(readFile(root + "/Info.json")).object();
        info["version"] = QStringLiteral("1.2.75");
        info["build"] = QStringLiteral("83");
        QVERIFY(writeFile(next + QStringLiteral("/Caddora Desktop/Info.json"),
                          QJsonDocument(info).toJson()));
        m_archive = m_base.filePath(QStringLiteral("next.tar.gz"));
        // tarOfFolder archives "Caddora Desktop" under next, so the folder sits at the archive's
        // top.
        QVERIFY(writeFile(m_archive, tarOfFolder(next)));
        // What the installed program reads at every start (it takes no test settings).
        QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                               QStringLiteral("/Caddora/CaddoraDesktop.conf"),
                           QSettings::IniFormat);
        // The installed program reads this address and the diagnostics switch, so its launches are
        // written to the log the tests count.
        settings.setValue("baseURL", f.service().baseUrl().toString());
        settings.setValue("skipWebTabs", true);
        settings.setValue("caddoraDiag", true);
    }
    void init() { f.reset(); }
    // Ends the job installIsRefusedWhileWorkRuns and onlyAnInstalledCopyIsReplaced begin, so later
    // tests can install.
    void cleanup() { core::ActiveJobs::shared().end(QStringLiteral("Analysis")); }

    void stagingChecks_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Rows run from code 0 (staged) through codes 5 to 10, one for each check staging makes.
        const Entries good = test::UpdateFixture::bundle("1.2.75", 83);
        QTest::newRow("sound") << good << 0 << "";
        QTest::newRow("plain file at the top")
            << Entries{{"Caddora Desktop", "not a folder", ZipEntry::Kind::File, {}, 0644}} << 6
            << "The update archive has no “Caddora Desktop” folder.";
        QTest::newRow("other top folder")
            << Entries{{"Other", {}, ZipEntry::Kind::Folder, {}, 0755}} << 6
            << "The update archive has no “Caddora Desktop” folder.";
        Entries noInfo = good;
        // Index 1 is Info.json in bundle's list, so this archive has the folder but no Info.json.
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
        // The builds are compared as text: "83.0" is refused though it has the same number as 83.
        decimalBuild[1].data.replace("\"83\"", "\"83.0\"");
        QTest::newRow("build 83.0") << decimalBuild << 10
                                    << "The update bundle build (83.0) does not match the "
                                       "manifest (83).";
        // No entries: the file is replaced below by plain text, which cannot be opened as an
        // archive.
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
        // Extraction folders already there are listed first, so the check below sees only what
        // this run left.
        const QStringList mountsBefore = QDir::temp().entryList({"caddora-image-*"});
        try {
            // A row with a non-zero code that does not throw fails on the comparison with 0 right
            // after.
            const UpdateInstall::Staged staged =
                UpdateInstall::prepareStagedApp(manifestFor(readFile(path)), path, updates);
            QCOMPARE(code, 0);
            QCOMPARE(QFileInfo(staged.bundle).fileName(), QStringLiteral("Caddora Desktop"));
            QCOMPARE(QFileInfo(staged.bundle).path(), staged.stagingFolder);
            QVERIFY(QFileInfo(staged.bundle + "/bin/caddora-desktop").isExecutable());
            // symLinkTarget gives the resolved absolute path, so the relative link must point at
            // the staged libcaddora.so.1.
            QCOMPARE(QFileInfo(staged.bundle + "/lib/libcaddora.so").symLinkTarget(),
                     QFileInfo(staged.bundle + "/lib/libcaddora.so.1").absoluteFilePath());
        } catch (const core::CaddoraError &error) {
            QCOMPARE(error.code(), code);
            QCOMPARE(error.message(), message);
        }
        // The extraction is gone on every way out, and nothing left the folder.
        QCOMPARE(QDir::temp().entryList({"caddora-image-*"}), mountsBefore);
        // Nothing may have been written outside the extraction folder.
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
        // Each row is the good bundle with extra entries after it, so a refusal comes from those
        // entries alone.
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
        // "b" points at the bundle itself, so "b/../.." climbs two levels from the bundle and out.
        QTest::newRow("chain in the bundle")
            << with({{"Caddora Desktop/b", {}, Kind::Symlink, ".", 0777},
                     {"Caddora Desktop/a", {}, Kind::Symlink, "b/../..", 0777}})
            << "link leaving the folder refused: Caddora Desktop/a → b/../..";
        // l2 is the first refused: l1 is the extraction folder, so "l1/.." already leaves it; l3
        // is never reached.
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
        // The runnable copy gives a real tree; the huge file is added to it.
        makeRunnableCopy(bundle, "1.2.75");
        QFile huge(bundle + "/lib/huge");
        // 5 << 30 is 5368709120 bytes, over the size limit; resize leaves a hole, so little disk
        // is used.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(5) << 30));
        huge.close();
        QTest::newRow("sparse entry over the limit")
            << tarOfFolder(folder.path()) << "contents larger than the size limit refused";
        // Removed before the next rows, so their archives carry only the entry they test.
        QVERIFY(huge.remove());
        // part0 and "again" become one file with two names, which tar stores as a hard link; the
        // reason is matched only up to lib/, since tar decides which name is stored as the link.
        QCOMPARE(::link(QFile::encodeName(bundle + "/lib/part0").constData(),
                        QFile::encodeName(bundle + "/lib/again").constData()),
                 0);
        QTest::newRow("hard link")
            << tarOfFolder(folder.path()) << "link refused: Caddora Desktop/lib/";
        QVERIFY(QFile::remove(bundle + "/lib/again"));
        // A named pipe is neither file nor folder; tar stores it as a pipe entry.
        QCOMPARE(::mkfifo(QFile::encodeName(bundle + "/pipe").constData(), 0644), 0);
        QTest::newRow("named pipe") << tarOfFolder(folder.path())
                                    << "entry that is not a file or folder refused: "
                                       "Caddora Desktop/pipe";
    }
    void hostileArchivesLeaveTheInstallOld()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, reason);
        // An empty archive would mean tar failed while the rows were built.
        QVERIFY(!archive.isEmpty());
        const QString root = f.folder(QStringLiteral("install/Caddora Desktop"));
        makeInstalledCopy(root, "1.2.74");
        // The tree is taken before the install, so any change to it shows below.
        const QStringList installed = treeOf(f.folder(QStringLiteral("install")));
        const QString path = f.folder(QStringLiteral("hostile.tar.gz"));
        QVERIFY(writeFile(path, archive));
        // A temporary folder of this test alone: whatever escaped the extraction would be here.
        QTemporaryDir box;
        const QByteArray temporary = qgetenv("TMPDIR");
        // The extraction folder is made under TMPDIR, now this box; the guard puts the old value
        // back on every way out, failed checks included.
        qputenv("TMPDIR", QFile::encodeName(box.path()));
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", temporary); });

        // Goes through the updater, so the phase, the message and the log are all checked.
        f.updater().installAndRelaunch(manifestFor(archive), path);
        QTRY_COMPARE(f.updater().phase().kind, Kind::error);
        // The user sees only the general message; the extractor's reason goes only to the log.
        QCOMPARE(f.updater().phase().message,
                 QStringLiteral("Install failed: Could not open the update archive."));
        // Exactly one failure line, made of the message, " — " and the reason.
        const QStringList failed = f.lines("update").filter("install failed: ");
        QCOMPARE(failed.size(), 1);
        const QString logged = failed.first();
        const QString head =
            QStringLiteral("install failed: Could not open the update archive. — ");
        QVERIFY2(logged.startsWith(head) && logged.mid(head.size()).contains(reason),
                 qPrintable(logged));

        // The box is empty: the extraction folder itself was removed as well.
        QCOMPARE(treeOf(box.path()), QStringList());
        QCOMPARE(treeOf(f.folder(QStringLiteral("install"))), installed);
        QCOMPARE(readFile(root + "/bin/caddora-desktop"), QByteArray("old program"));
        // The updates folder was never created, so staging never began.
        QVERIFY(!QFileInfo::exists(f.folder(QStringLiteral("data/Caddora/Updates"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/caddora-absolute-entry")));
    }

    // An installation as the application runs it, in a process of its own killed at each step
    // of its file work; then the installed program is started as the desktop entry starts it.
    // It comes up, old or new, with nothing left under Updates/ or beside the install folder,
    // and the next update installs.
    void killedInstallLeavesAProgramThatStarts_data()
    {
        QTest::addColumn<QString>("killAt");
        QTest::addColumn<bool>("refuseExchange");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("updateAgain");
        // killAt is "<call>:<path end>" for the kill library; version is what Info.json must
        // report afterwards; updateAgain runs a second, unkilled install after the restart.
        QTest::newRow("staging copy")
            << "mkdir:/Caddora/Updates/*/Caddora Desktop/share" << false << "1.2.74" << true;
        QTest::newRow("copy beside the install folder")
            << "mkdir:/Caddora Desktop.caddora-new/share" << false << "1.2.74" << false;
        QTest::newRow("right after the exchange")
            << "exchanged:/Caddora Desktop" << false << "1.2.75" << false;
        // The library puts "*" before the pattern, so the first unlinkat of any path ending in
        // Info.json kills the child, which here happens while the previous version is removed.
        QTest::newRow("removing the previous version")
            << "unlinkat:Info.json" << false << "1.2.75" << true;
        QTest::newRow("two renames: before the first")
            << "rename:/Caddora Desktop" << true << "1.2.74" << false;
        QTest::newRow("two renames: between them")
            << "rename:/Caddora Desktop.caddora-new" << true << "1.2.74" << true;
        QTest::newRow("two renames: removing the backup")
            << "unlinkat:Info.json" << true << "1.2.75" << false;
    }
    void killedInstallLeavesAProgramThatStarts()
    {
        QFETCH(QString, killAt);
        QFETCH(bool, refuseExchange);
        QFETCH(QString, version);
        QFETCH(bool, updateAgain);
        QVERIFY(!m_installed.isEmpty());
        const QString apps = f.folder(QStringLiteral("apps"));
        const QString root = apps + QStringLiteral("/Caddora Desktop");
        QVERIFY(QDir().mkpath(apps));
        // A copy of the real install, so the program left after the kill can actually start.
        QVERIFY(copyTree(m_installed, root));
        const QString program = root + QStringLiteral("/bin/caddora-desktop");

        QProcess installer;
        startChild(installer, {"install", root, m_archive, "1.2.75", "83"}, killAt, refuseExchange);
        QVERIFY(installer.waitForFinished(60000));
        // A crash exit shows the child died at the chosen step, not by finishing or failing on its
        // own.
        QVERIFY2(installer.exitStatus() == QProcess::CrashExit,
                 installer.readAllStandardError().constData());

        // The next start. Between the two renames there is no program at the install folder:
        // the one left on disk is the backup's.
        const bool fromBackup = killAt.endsWith(".caddora-new") && refuseExchange;
        // The program at the install folder exists in every row except the one killed between the
        // two renames.
        QCOMPARE(QFileInfo::exists(program), !fromBackup);
        // Starting the backup's program must put the previous version back at the install folder,
        // as the version and log checks below require.
        startAndQuit(fromBackup ? UpdateInstall::backupPath(root) + "/bin/caddora-desktop"
                                : program);
        QCOMPARE(installedVersion(root), version);
        // Only the install folder is left in apps: no backup or incoming copy beside it.
        QCOMPARE(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Caddora Desktop"});
        // The updates folder and the temporary folder hold no staged or extracted leftovers after
        // the restart.
        QCOMPARE(QDir(updatesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir::temp().entryList({"caddora-image-*"}), QStringList());
        const QByteArray log = readFile(logFile());
        // The restore line is logged exactly when the backup's program was started, and in no
        // other row.
        QCOMPARE(log.contains("[update] restored the previous version from " +
                              QFile::encodeName(UpdateInstall::backupPath(root))),
                 fromBackup);

        if (!updateAgain)
            return;
        const qsizetype before = launches();
        QProcess again;
        startChild(again, {"install", root, m_archive, "1.2.75", "83"});
        QVERIFY(again.waitForFinished(60000));
        QVERIFY2(again.exitCode() == 0, again.readAllStandardError().constData());
        // The install helper starts the new version once the installing process has ended.
        QList<qint64> started;
        // The helper starts the program once the child has ended; exactly one such process is
        // waited for.
        QTRY_VERIFY_WITH_TIMEOUT((started = test::processesOf(program)).size() == 1, 30000);
        quitWhenUp(before, started.first());
        QCOMPARE(installedVersion(root), QStringLiteral("1.2.75"));
        QCOMPARE(QDir(apps).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"Caddora Desktop"});
        QCOMPARE(QDir(updatesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }

    // Where the file system cannot exchange two folders, the two renames are used and logged.
    void anInstallWithoutTheExchangeIsLogged()
    {
        const QString root = f.folder(QStringLiteral("apps/Caddora Desktop"));
        QVERIFY(QDir().mkpath(f.folder(QStringLiteral("apps"))));
        QVERIFY(copyTree(m_installed, root));
        const qsizetype before = launches();
        QProcess installer;
        // No kill, but every exchange fails, so the install must fall back to two renames.
        startChild(installer, {"install", root, m_archive, "1.2.75", "83"}, {}, true);
        QVERIFY(installer.waitForFinished(60000));
        QVERIFY2(installer.exitCode() == 0, installer.readAllStandardError().constData());
        QList<qint64> started;
        QTRY_VERIFY_WITH_TIMEOUT(
            (started = test::processesOf(root + "/bin/caddora-desktop")).size() == 1, 30000);
        quitWhenUp(before, started.first());
        QCOMPARE(installedVersion(root), QStringLiteral("1.2.75"));
        // The log names the folder above the install folder, where the exchange was tried.
        QVERIFY(readFile(logFile()).contains(
            "[update] the file system of " + QFile::encodeName(f.folder("apps")) +
            " cannot exchange folders — swapped with two renames instead"));
        // After the two renames the backup is removed too.
        QVERIFY(!QFileInfo::exists(UpdateInstall::backupPath(root)));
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
        // The child downloads, prints the path and then waits, so it is killed with the download
        // in place.
        startChild(downloader, {"download", served.dmg});
        // Its log lines may come before or after (the installed program's settings switch the
        // log on).
        const auto saidLine = [&] {
            // The line may arrive in pieces; until its newline has arrived, the result is empty.
            const qsizetype at = said.indexOf("downloaded ");
            const qsizetype end = at < 0 ? -1 : said.indexOf('\n', at);
            // 11 is the length of "downloaded ", so the result is the path alone.
            return end < 0 ? QByteArray() : said.mid(at + 11, end - at - 11);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(!saidLine().isEmpty(), said.constData(), 30000);
        const QString download = QString::fromLocal8Bit(saidLine());
        // The download was complete before the kill.
        QCOMPARE(readFile(download), bytes);
        ::kill(pid_t(downloader.processId()), SIGKILL);
        QVERIFY(downloader.waitForFinished());

        const QString archivePath = f.folder(QStringLiteral("sweep.tar.gz"));
        QVERIFY(writeFile(archivePath, bytes));
        QProcess stager;
        // The kill library puts "*" before the pattern, so the child dies on the first mkdir of a
        // path ending "/Caddora Desktop", with its extraction folder already made.
        startChild(stager,
                   {"stage", archivePath, served.sha256, f.folder(QStringLiteral("Updates"))},
                   QStringLiteral("mkdir:/Caddora Desktop"));
        QVERIFY(stager.waitForFinished(30000));
        QCOMPARE(stager.exitStatus(), QProcess::CrashExit);
        const QStringList images = QDir::temp().entryList({"caddora-image-*"});
        // Exactly one extraction folder was left by the killed child.
        QCOMPARE(images.size(), 1);

        // The next start.
        const QStringList swept = core::TemporaryRecord::sweepLeftovers();
        // The sweep at the next start reports both the download and the extraction folder, and
        // removes them.
        QVERIFY(swept.contains(download));
        QVERIFY(swept.contains(QDir::temp().filePath(images.first())));
        QCOMPARE(QDir::temp().entryList({"caddora-image-*", "caddora-update-*"}), QStringList());
    }

    void anArchiveChangedAfterItsCheckIsRefused()
    {
        const QString path = archive(test::UpdateFixture::bundle("1.2.75", 83));
        // The digest belongs to the first archive; rewriting the file with another identifier
        // makes the bytes disagree with it.
        update::UpdateManifest manifest = manifestFor(readFile(path));
        QVERIFY(writeFile(path, service::tarGzBytes(test::UpdateFixture::bundle("1.2.75", 83,
                                                                               "x.y"))));
        try {
            (void)UpdateInstall::prepareStagedApp(manifest, path, f.folder("Updates"));
            QFAIL("a changed archive was staged");
        } catch (const core::CaddoraError &error) {
            // Code 15 means staging refused the archive outright, before its identifier was
            // examined.
            QCOMPARE(error.code(), 15);
        }
    }

    void swapReplacesAndDropsTheBackup()
    {
        const QString current = f.folder("apps/Caddora Desktop");
        makeInstalledCopy(current, "1.2.74");
        // A backup left by an earlier run must not stop the swap and is gone afterwards.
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
            // The pipe makes the copy fail, so the swap throws code 14 after putting the old
            // program back.
            UpdateInstall::swapInStagedApp(current, staged);
            QFAIL("the copy of a pipe succeeded");
        } catch (const core::CaddoraError &error) {
            QCOMPARE(error.code(), 14);
            QVERIFY(error.message().startsWith(
                "Copy failed and the previous version was restored — Could not copy"));
        }
        QCOMPARE(readFile(current + "/bin/caddora-desktop"), QByteArray("old program"));
        QVERIFY(!QFileInfo::exists(UpdateInstall::backupPath(current)));
        // Neither the backup nor the incoming copy is left after the restore.
        QVERIFY(!QFileInfo::exists(UpdateInstall::incomingPath(current)));

        QVERIFY(QFile::remove(staged + "/pipe"));
        try {
            // With no current folder there is nothing to move aside, giving code 13.
            UpdateInstall::swapInStagedApp(f.folder("apps/missing"), staged);
            QFAIL("a missing folder was moved aside");
        } catch (const core::CaddoraError &error) {
            QCOMPARE(error.code(), 13);
            QVERIFY(error.message().startsWith("Could not move the current app aside — "));
        }
    }

    void installIsRefusedWhileWorkRuns()
    {
        // With a job running, the install is refused at once, with a message and no line in the
        // update log.
        core::ActiveJobs::shared().begin(QStringLiteral("Analysis"));
        f.updater().installAndRelaunch(manifestFor("x"), f.folder("none.tar.gz"));
        QCOMPARE(f.updater().phase().message,
                 QStringLiteral("Stop active conversions/analysis before installing the update."));
        QVERIFY(f.lines("update").isEmpty());
    }

    void onlyAnInstalledCopyIsReplaced()
    {
        const QString path = archive(test::UpdateFixture::bundle("1.2.75", 83));
        // A program with no Info.json beside it is not an installed copy, so the install fails
        // after staging.
        QVERIFY(writeFile(f.folder("install/Caddora Desktop/bin/caddora-desktop"), "a build tree"));
        f.updater().installAndRelaunch(manifestFor(readFile(path)), path);
        // No new work starts while the installation runs; once it failed, work may start again.
        auto &jobs = core::ActiveJobs::shared();
        // begin returns false while the install runs, and runningKeys shows the refused job was
        // not recorded.
        QVERIFY(!jobs.begin(QStringLiteral("Analysis")));
        QVERIFY(jobs.runningKeys().isEmpty());
        QTRY_COMPARE(f.updater().phase().kind, Kind::error);
        QVERIFY(jobs.begin(QStringLiteral("Analysis")));
        QVERIFY(f.updater().phase().message.endsWith("is not an installed copy of Caddora Desktop."));
        QCOMPARE(readFile(f.folder("install/Caddora Desktop/bin/caddora-desktop")),
                 QByteArray("a build tree"));
        // The staged copy goes with the failed installation.
        const QString updates = f.folder("data/Caddora/Updates");
        // The updates folder exists but is empty: the staged copy was removed when the install
        // failed.
        QVERIFY(QFileInfo(updates).isDir());
        QCOMPARE(QDir(updates).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void installSwapsAndRelaunchesOnceTheProcessEnds()
    {
        const QString root = f.folder("install/Caddora Desktop");
        makeInstalledCopy(root, "1.2.74");
        const QString path = archive(test::UpdateFixture::bundle("1.2.75", 83));
        // The process the helper waits for: short-lived and not the test itself.
        QProcess parent;
        // A short-lived process stands as the parent the helper waits for, so the test's own
        // process is not the one awaited.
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
        // The phase is installing right after the call, and stays so after the quit and the forced
        // exit, since the callbacks only count.
        QCOMPARE(updater.phase().kind, Kind::installing);
        QTRY_COMPARE(quits, 1);
        QTRY_COMPARE(exits, 1);
        QCOMPARE(updater.phase().kind, Kind::installing);
        const QStringList lines = f.lines("update");
        QCOMPARE(lines.first(), QStringLiteral("installAndRelaunch version=1.2.75 dmg=") + path +
                                    QStringLiteral(" current=") + root);
        QVERIFY(lines.last().startsWith("install helper spawned: "));
        // The script's path is what follows the prefix in the last update line.
        const QString script = lines.last().mid(QStringLiteral("install helper spawned: ").size());
        QVERIFY(QFileInfo(script).fileName().startsWith("caddora-install-"));

        // The new tree is in place at once; the relaunch follows the parent's end.
        QCOMPARE(QJsonDocument::fromJson(readFile(root + "/Info.json")).object()["version"],
                 QStringLiteral("1.2.75"));
        QVERIFY(!QFileInfo::exists(UpdateInstall::backupPath(root)));
        // The bundle's program writes "relaunched" into the install folder when the helper starts
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root + "/relaunched"), 15000);
        // The helper removes its own script after the relaunch.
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
        // The probe loop is cut by replacing this literal; if the script's text no longer holds "i
        // < 240", nothing is replaced and the test waits the full minute.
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
        // The earlier line is kept: the helper appends, then logs that it gives up and exits with
        // code 2.
        QCOMPARE(readFile(log), QByteArray("earlier line\ninstall helper: waiting for PID ") +
                                    QByteArray::number(QCoreApplication::applicationPid()) +
                                    " to exit\ninstall helper: parent did not exit — aborting relaunch "
                                    "(app is installed)\n");
        // On this path the helper leaves its script in place.
        QVERIFY(QFileInfo::exists(script));
    }
};

CADDORA_TEST_MAIN(TestUpdateInstall)
#include "tst_updateinstall.moc"
