#include "KeychainStore.h"
#include "StandInService.h"
#include "TestSupport.h"

#include <QProcess>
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
        QCOMPARE(core::KeychainStore::save(StandInService::developmentKey()).kind,
                 core::KeychainStore::Result::Kind::Success);

        QProcess app;
        QByteArray output;
        connect(&app, &QProcess::readyReadStandardOutput, this,
                [&] { output += app.readAllStandardOutput(); });
        app.start(QStringLiteral(CADDORA_DESKTOP_EXECUTABLE),
                  {"-platform", "offscreen", "-baseURL", service.baseUrl().toString(),
                   "-caddoraDiag", "YES"});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("[api] GET health -> 200"), 20000);

        const QString text = QString::fromUtf8(output);
        const QStringList expected = {"[app] didFinishLaunching", "[ui] tab switched to Correction",
                                      "[session] connect requested",
                                      "[session] activated client=", "[api] GET health -> 200"};
        qsizetype at = 0;
        for (const QString &line : expected) {
            at = text.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + QStringLiteral(" missing in:\n") + text));
        }
        app.terminate();
        QVERIFY(app.waitForFinished());
        QVERIFY(core::KeychainStore::deleteItem().kind !=
                core::KeychainStore::Result::Kind::Failure);
    }
};

CADDORA_TEST_MAIN(TestDesktopApp)
#include "tst_desktopapp.moc"
