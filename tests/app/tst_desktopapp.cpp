/*
 * Runs the built desktop executable and the install step as separate processes. The launch tests
 * start the application offscreen against a StandInService on a free port. Because -caddoraDiag
 * YES is passed, diagnostic lines appear on its standard output, and the tests check their order
 * and how the process ends. The install test runs cmake --install into a temporary prefix and
 * inspects the desktop entry and icon it leaves there.
 */
#include "KeychainStore.h"
#include "StandInService.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace caddora;
using service::StandInService;

// The application as a user starts it: the real executable, pointed at the stand-in by a launch
// argument, signing in with the key stored in the Secret Service.
class TestDesktopApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void launchSignsInAndShowsTheServerBuild()
    {
        StandInService service;
        QVERIFY(service.listen(0));
        // The development key is saved to the keychain before launch because the application signs
        // in with the stored key; it is deleted at the end.
        QCOMPARE(core::KeychainStore::save(StandInService::developmentKey()).kind,
                 core::KeychainStore::Result::Kind::Success);

        QProcess app;
        QByteArray output;
        // Output is appended as it arrives; the QTRY macros run the event loop, which delivers
        // this signal while they poll.
        connect(&app, &QProcess::readyReadStandardOutput, this,
                [&] { output += app.readAllStandardOutput(); });
        app.start(QStringLiteral(CADDORA_DESKTOP_EXECUTABLE),
                  {"-platform", "offscreen", "-baseURL", service.baseUrl().toString(),
                   "-cinemaURL", service.baseUrl().toString() + "/cinema", "-caddoraDiag", "YES"});
        QVERIFY(app.waitForStarted());
        // The health line is the last one expected, so waiting for it means the earlier ones
        // should already be in the output.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("[api] GET health -> 200"), 20000);

        const QString text = QString::fromUtf8(output);
        const QStringList expected = {"[app] didFinishLaunching", "[ui] tab switched to Correction",
                                      "[session] connect requested",
                                      "[session] activated client=", "[api] GET health -> 200"};
        // Each line is searched from where the previous one was found, so the lines must appear in
        // this order. If connect requested came before the tab switch, its search would start past
        // it and fail.
        qsizetype at = 0;
        for (const QString &line : expected) {
            at = text.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" missing in:\n") + text));
        }
        app.terminate();
        QVERIFY(app.waitForFinished());
        // A logout's SIGTERM ends it in order, not by the signal.
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        // 143, that is 128 plus 15, the signal number of SIGTERM, is the code the application
        // exits with when terminate() asks it to stop.
        QCOMPARE(app.exitCode(), 128 + 15);
        // Any result but Failure is accepted, so a key that is already gone does not fail the
        // test.
        QVERIFY(core::KeychainStore::deleteItem().kind !=
                core::KeychainStore::Result::Kind::Failure);
    }

    // `cmake --install` puts a valid desktop entry and the application's icon where freedesktop
    // menus look under the prefix.
    void installCarriesTheDesktopEntryAndIcon()
    {
        QTemporaryDir prefix;
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(CADDORA_CMAKE_COMMAND),
                      {"--install", QStringLiteral(CADDORA_BUILD_DIR), "--prefix", prefix.path()});
        // Installing may take up to two minutes. If it fails, its merged output becomes the
        // failure text.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QString entry =
            prefix.filePath(QStringLiteral("share/applications/caddora-desktop.desktop"));
        // The desktop entry is read as an INI file so that Name, Exec and Icon can be compared.
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value("Name").toString(), QStringLiteral("Caddora Desktop"));
        QCOMPARE(desktop.value("Exec").toString(), QStringLiteral("caddora-desktop"));
        QCOMPARE(desktop.value("Icon").toString(), QStringLiteral("caddora-desktop"));
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (scripts/setup)");
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entry});
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray complaints = validate.readAll();
        // The validator must exit with 0 and print nothing, so warnings alone fail the test.
        QVERIFY2(validate.exitCode() == 0 && complaints.isEmpty(), complaints.constData());

        QFile icon(prefix.filePath(
            QStringLiteral("share/icons/hicolor/scalable/apps/caddora-desktop.svg")));
        QFile builtIn(QStringLiteral(":/caddora/icons/caddora-desktop.svg"));
        QVERIFY(icon.open(QIODevice::ReadOnly) && builtIn.open(QIODevice::ReadOnly));
        // The installed icon must match, byte for byte, the copy built into the resources.
        QCOMPARE(icon.readAll(), builtIn.readAll());
    }

    void secondLaunchHandsOverAndExits()
    {
        StandInService service;
        QVERIFY(service.listen(0));
        const QStringList arguments{"-platform",    "offscreen",
                                    "-baseURL",     service.baseUrl().toString(),
                                    "-caddoraDiag", "YES"};
        QProcess first;
        QByteArray output;
        connect(&first, &QProcess::readyReadStandardOutput, this,
                [&] { output += first.readAllStandardOutput(); });
        first.start(QStringLiteral(CADDORA_DESKTOP_EXECUTABLE), arguments);
        // The first instance must have finished launching before the second is started.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("[app] didFinishLaunching"), 20000);

        QProcess second;
        second.start(QStringLiteral(CADDORA_DESKTOP_EXECUTABLE), arguments);

        // The second launch must end by itself with code 0 within 10 seconds, without ever
        // finishing a launch of its own. The first must log that it was brought forward and keep
        // running until it is terminated.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!second.readAllStandardOutput().contains("didFinishLaunching"));
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("[app] brought forward by a second launch"), 5000);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished());
    }
};

CADDORA_TEST_MAIN(TestDesktopApp)
#include "tst_desktopapp.moc"
