#include "TestSupport.h"
#include "WindowMapWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace caddora;

namespace {

// Far below the session bus's own 25 s time-out, far above a launch on a busy machine.
constexpr int windowTimeoutMs = 15000;

// A Secret Service that takes every call and never answers, like one waiting on an unlock
// prompt nobody sees.
class SilentSecrets : public QDBusVirtualObject
{
public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        ++calls;
        return message.type() == QDBusMessage::MethodCallMessage;
    }
    QString introspect(const QString &) const override { return {}; }

    int calls = 0;
};

// Somewhere near the top (under the menu bar) a band of the tab bar's white.
bool showsTabBar(const QImage &window)
{
    if (window.width() < 200)
        return false;
    for (int y = 0; y < std::min(window.height(), 80); ++y) {
        int x = 0;
        while (x < 200 && window.pixel(x, y) == qRgb(255, 255, 255))
            ++x;
        if (x == 200)
            return true;
    }
    return false;
}

} // namespace

// The real application on a virtual X display of its own: its first frame appears whatever the
// Secret Service, the session bus, the service and its pages are doing.
class TestLaunchWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // -displayfd: the server picks a free display and writes its number once it is ready.
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x900x24"});
        QVERIFY2(m_xvfb.waitForStarted(), "Xvfb is missing (scripts/setup)");
        QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 15000);
        m_display = ':' + m_xvfb.readLine().trimmed();
        m_watch = std::make_unique<test::WindowMapWatch>(m_display.constData());
        QVERIFY(m_watch->isValid());

        // A bus of this test's own, where it owns the Secret Service's name.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is missing (scripts/setup)");
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 15000);
        m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());
        QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("test"));
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &m_secrets,
                                          QDBusConnection::SubPath));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("test"));
        m_watch.reset();
        for (QProcess *process : {&m_bus, &m_xvfb}) {
            process->terminate();
            process->waitForFinished();
        }
    }

    void firstFrameWaitsForNothingElse_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("Secret Service that never answers") << true;
        QTest::newRow("no session bus") << false;
    }

    void firstFrameWaitsForNothingElse()
    {
        QFETCH(bool, bus);
        // Takes the connections for the pages and the service's requests and never answers.
        QTcpServer stalledService;
        QVERIFY(stalledService.listen(QHostAddress::LocalHost));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(stalledService.serverPort());
        QTemporaryDir nowhere;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           bus ? m_busAddress
                               : QStringLiteral("unix:path=") + nowhere.filePath("bus"));
        QProcess app;
        app.setProcessEnvironment(environment);
        (void)m_watch->mappedBy(-1);
        bool mapped = false;
        QSocketNotifier events(m_watch->fd(), QSocketNotifier::Read);
        connect(&events, &QSocketNotifier::activated, this,
                [&] { mapped = mapped || m_watch->mappedBy(app.processId()); });
        m_secrets.calls = 0;
        app.start(QStringLiteral(CADDORA_DESKTOP_EXECUTABLE),
                  {"-baseURL", base, "-cinemaURL", base + "/cinema"});
        QVERIFY(app.waitForStarted());

        QTRY_VERIFY_WITH_TIMEOUT(mapped || app.state() == QProcess::NotRunning, windowTimeoutMs);
        QVERIFY2(mapped, "the application ended without showing its window");
        // The first frame is drawn.
        QTRY_VERIFY_WITH_TIMEOUT(showsTabBar(m_watch->grab(m_watch->mapped())), windowTimeoutMs);
        // The pages were asked for, and on the bus the stored key too; none has been answered.
        QTRY_VERIFY_WITH_TIMEOUT(stalledService.hasPendingConnections(), windowTimeoutMs);
        if (bus)
            QTRY_VERIFY_WITH_TIMEOUT(m_secrets.calls > 0, windowTimeoutMs);
        app.kill();
        QVERIFY(app.waitForFinished());
    }

private:
    QProcess m_xvfb;
    QByteArray m_display;
    std::unique_ptr<test::WindowMapWatch> m_watch;
    QProcess m_bus;
    QString m_busAddress;
    SilentSecrets m_secrets;
};

CADDORA_TEST_MAIN(TestLaunchWindow)
#include "tst_launchwindow.moc"
