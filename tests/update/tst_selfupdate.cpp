/*
 * Runs the whole update as a user would meet it, with the real program. The build is installed by
 * cmake into a temporary folder and confirmed as 1.2.74; a local service is started with that
 * installed tree and the release 1.2.75 (83), and the installed program runs against it with
 * automatic update and install switched on. The test waits for the old process to end, for the
 * install helper to log the relaunch and for the new process to ask for /health, then checks the
 * installed Info.json and that no backup, staged folder or helper script is left. Settings go to
 * the user's real config file because the relaunched process gets no launch arguments; the
 * relaunched copy is terminated at the end.
 */
#include "StandInService.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace caddora;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so a later content check fails instead of
    // crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int countRequests(const service::StandInService &service, const QByteArray &path)
{
    // Counts each recorded request whose path matches exactly, e.g. every "/health" the old and
    // new copies asked for.
    int count = 0;
    for (const service::RecordedRequest &request : service.requests())
        count += request.path == path ? 1 : 0;
    return count;
}

} // namespace

// The whole road as a user meets it: a copy installed with `cmake --install`, started against
// the stand-in, updates itself to the version the stand-in announces and starts again.
class TestSelfUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installedCopyUpdatesItselfAndRestarts()
    {
        QTemporaryDir folder;
        const QString root = folder.filePath(QStringLiteral("Caddora Desktop"));
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        // --strip installs stripped binaries, as a real installation would be.
        install.start(QStringLiteral(CADDORA_CMAKE_COMMAND),
                      {"--install", QStringLiteral(CADDORA_BUILD_DIR), "--prefix", root, "--strip"});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
        const QString program = root + QStringLiteral("/bin/caddora-desktop");
        QVERIFY(QFileInfo(program).isExecutable());
        // The fresh install must report 1.2.74, or the later check for 1.2.75 would not show that
        // anything changed.
        QCOMPARE(QJsonDocument::fromJson(readFile(root + "/Info.json")).object()["version"],
                 QStringLiteral("1.2.74"));

        service::StandInService::Options options;
        options.updateTree = root;
        options.updateRelease = {QStringLiteral("1.2.75"), 83, QStringLiteral("A test release.")};
        service::StandInService service(options);
        QString error;
        // Port 0 lets the system pick free ports for both listeners; the base URL handed to the
        // program carries the chosen one.
        QVERIFY(service.listen(0));
        QVERIFY2(service.listenTls(0, &error), qPrintable(error));

        // Stored settings, which the relaunched copy reads too (launch arguments it has not).
        {
            // The file is written when QSettings is destroyed at the end of this block, before the
            // program starts and reads it.
            QSettings settings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                   QStringLiteral("/Caddora/CaddoraDesktop.conf"),
                               QSettings::IniFormat);
            settings.setValue("baseURL", service.baseUrl().toString());
            settings.setValue("skipWebTabs", true);
            settings.setValue("caddoraDiag", true);
        }
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the program trust the service's TLS certificate authority, which it needs to fetch
        // the update over https.
        environment.insert(QStringLiteral("CADDORA_DEV_CA_FILE"), service.certificateAuthorityPath());
        // Offscreen lets the program start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        // All output is collected so failure messages show what the program printed.
        connect(&app, &QProcess::readyRead, this, [&] { output += app.readAll(); });
        // These options switch on checking and installing for this run; the relaunched copy has
        // only the stored settings.
        app.start(program, {"-autoUpdate", "YES", "-autoInstall", "YES"});
        QVERIFY(app.waitForStarted());
        // The old copy ends itself once the helper runs.
        QTRY_VERIFY2_WITH_TIMEOUT(app.state() == QProcess::NotRunning, output.constData(), 60000);
        // The old copy's log must name the helper it started, or the relaunch below would not be
        // the updater's doing.
        QVERIFY2(output.contains("[update] install helper spawned: "), output.constData());

        const QString updates = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                QStringLiteral("/Caddora/Updates");
        // The helper writes this line to install.log in the updates folder after it starts the new
        // copy.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(updates + "/install.log").contains("install helper: relaunched"),
                                 30000);
        // The new copy runs and asks the stand-in for its build, as every start does.
        QTRY_VERIFY_WITH_TIMEOUT(countRequests(service, "/health") >= 2, 30000);
        // Exactly one process runs the installed program: the relaunched copy, with the old one
        // already gone.
        const QList<qint64> relaunched = test::processesOf(program);
        QCOMPARE(relaunched.size(), 1);

        const QJsonObject info = QJsonDocument::fromJson(readFile(root + "/Info.json")).object();
        QCOMPARE(info["version"], QStringLiteral("1.2.75"));
        QCOMPARE(info["build"], QStringLiteral("83"));
        // The backup folder beside the install folder has been removed.
        QVERIFY(!QFileInfo::exists(root + QStringLiteral(".caddora-old")));
        // No staging folder is left under Updates, though files such as install.log may stay.
        QCOMPARE(QDir(updates).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        // The helper script written to the temporary folder has removed itself.
        QCOMPARE(QDir::temp().entryList({"caddora-install-*"}), QStringList());

        // Ends the relaunched copy and waits until no process of the program remains, so no
        // process outlives the test.
        for (const qint64 pid : relaunched)
            ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(test::processesOf(program).isEmpty(), 20000);
    }
};

CADDORA_TEST_MAIN(TestSelfUpdate)
#include "tst_selfupdate.moc"
