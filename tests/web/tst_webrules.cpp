/*
 * Checks, using data tables, which pages and security origins the web tabs approve against the
 * baseURL setting. It also checks how the service origin text and the cinema address are
 * normalised and how single-quoted script strings are escaped. The rest covers DropRouter: it
 * drops repeats, falls back to the correction handler, builds fingerprints and signals only real
 * changes. init resets the user defaults before each run, so a setting written by one row never
 * reaches the next. The router tests swap in a fake millisecond clock so the two-second repeat
 * window can be stepped exactly.
 */
#include "DropRouter.h"
#include "PageScripts.h"
#include "StandInFixture.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "WebAddresses.h"
#include "WebTabView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

using namespace caddora;
using web::DropRouter;
using web::WebTabView;

namespace {

// Keeps the given order, so the router tests can feed the same files in two orders and still
// compare lists exactly.
QList<QUrl> files(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

} // namespace

// Which pages and origins the web tabs trust, and how the drop router passes drops on.
class TestWebRules : public QObject
{
    Q_OBJECT

    core::UserDefaults &defaults() { return core::UserDefaults::standard(); }

private Q_SLOTS:
    // QTest calls init before every test function and every data row, so each baseURL or cinemaURL
    // write starts from clean defaults.
    void init() { test::resetUserDefaults(); }

    void pageApproval_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("approved");
        const QString local = QStringLiteral("http://localhost:8123");
        const QString publicHost = web::WebAddresses::servicePublicHost();
        QTest::newRow("same scheme, host and port") << local << "http://localhost:8123/correction"
                                                    << true;
        QTest::newRow("same host, other port") << local << "http://localhost:8124/correction"
                                               << false;
        QTest::newRow("same host, no port") << local << "http://localhost/correction" << false;
        QTest::newRow("same host, other scheme") << local << "https://localhost:8123/x" << false;
        QTest::newRow("other host") << local << "http://127.0.0.1:8123/correction" << false;
        // The public host passes whatever the base is, but only over https, as the next row shows.
        QTest::newRow("public host over https")
            << local << QStringLiteral("https://%1/cinema").arg(publicHost) << true;
        QTest::newRow("public host over http")
            << local << QStringLiteral("http://%1/cinema").arg(publicHost) << false;
        // Ports are compared as written, so an explicit 443 does not match a URL that leaves the
        // https default port unstated.
        QTest::newRow("explicit default port against none")
            << "https://service.example:443" << "https://service.example/correction" << false;
        QTest::newRow("file page") << local << "file:///tmp/page.html" << false;
        QTest::newRow("outside site") << local << "https://example.com/" << false;
    }

    void pageApproval()
    {
        QFETCH(QString, base);
        QFETCH(QString, page);
        QFETCH(bool, approved);
        // isApprovedPage reads the base from the shared defaults, so the setting has to be written
        // before the call.
        defaults().setValue(QStringLiteral("baseURL"), base);
        QCOMPARE(WebTabView::isApprovedPage(QUrl(page)), approved);
    }

    void originApproval_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("approved");
        const QString publicHost = web::WebAddresses::servicePublicHost();
        // The same exact scheme, host and port rule as for pages, applied to bare origins with no
        // path.
        QTest::newRow("loopback service") << "http://127.0.0.1:8123" << "http://127.0.0.1:8123"
                                          << true;
        QTest::newRow("other port") << "http://127.0.0.1:8123" << "http://127.0.0.1:9000" << false;
        QTest::newRow("default port named") << "https://service.example:443"
                                            << "https://service.example" << false;
        QTest::newRow("public host") << "http://127.0.0.1:8123"
                                     << QStringLiteral("https://%1").arg(publicHost) << true;
        QTest::newRow("file origin") << "http://127.0.0.1:8123" << "file:///tmp/page.html"
                                     << false;
    }

    void originApproval()
    {
        QFETCH(QString, base);
        QFETCH(QString, origin);
        QFETCH(bool, approved);
        defaults().setValue(QStringLiteral("baseURL"), base);
        QCOMPARE(WebTabView::Coordinator::isApprovedSecurityOrigin(QUrl(origin)), approved);
    }

    void serviceOriginTextKeepsOnlySchemeHostAndPort()
    {
        using web::WebAddresses::serviceOriginText;
        // Path, query and fragment are dropped, an explicit 443 is kept as written, and a
        // scheme-less URL gets https.
        QCOMPARE(serviceOriginText(QUrl("http://127.0.0.1:8123/v1/?a=b#c")),
                 QStringLiteral("http://127.0.0.1:8123"));
        QCOMPARE(serviceOriginText(QUrl("https://service.example:443")),
                 QStringLiteral("https://service.example:443"));
        QCOMPARE(serviceOriginText(QUrl("//service.example/x")),
                 QStringLiteral("https://service.example"));
    }

    void cinemaAddressAcceptsOnlyHttpsOrLoopback_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        const QString builtIn =
            QStringLiteral("https://%1/cinema").arg(web::WebAddresses::servicePublicHost());
        // An absent setting, plain http on any host but loopback, and a file URL all fall back to
        // the built-in https address on the public host.
        QTest::newRow("absent") << QString() << builtIn;
        QTest::newRow("loopback http") << "http://127.0.0.1:8123/cinema"
                                       << "http://127.0.0.1:8123/cinema";
        QTest::newRow("https") << "https://cinema.example/cinema"
                               << "https://cinema.example/cinema";
        QTest::newRow("plain http elsewhere") << "http://cinema.example/cinema" << builtIn;
        QTest::newRow("file") << "file:///tmp/cinema.html" << builtIn;
    }

    void cinemaAddressAcceptsOnlyHttpsOrLoopback()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        // An empty setting in the table stands for no setting, so the key is never written and the
        // built-in address is expected.
        if (!setting.isEmpty())
            defaults().setValue(QStringLiteral("cinemaURL"), setting);
        QCOMPARE(web::WebAddresses::cinemaPageURL(), std::optional<QUrl>(QUrl(expected)));
    }

    void singleQuotedStringsStayStrings()
    {
        // Quotes and backslashes are both escaped before wrapping: a'b\c becomes 'a\'b\\c', so the
        // text cannot end the string early.
        QCOMPARE(web::PageScripts::singleQuoted(QStringLiteral("a'b\\c")),
                 QStringLiteral("'a\\'b\\\\c'"));
    }

    void routerIgnoresRepeatsWithinTwoSeconds()
    {
        // The fixture's log capture is needed to read the "drop" lines checked at the end.
        test::StandInFixture logs;
        QVERIFY(logs.startService());
        DropRouter router;
        // The clock is in milliseconds and the lambda reads now by reference, so each later change
        // to now moves the router's time.
        qint64 now = 1'000'000;
        router.setClock([&] { return now; });
        QList<QPair<QString, QList<QUrl>>> delivered;
        router.correctionHandler = [&](const QList<QUrl> &urls, const QPointF &point) {
            QCOMPARE(point, QPointF(3, 4));
            delivered.append({QStringLiteral("correction"), urls});
        };
        router.cinemaHandler = [&](const QList<QUrl> &urls, const QPointF &) {
            delivered.append({QStringLiteral("cinema"), urls});
        };
        const QList<QUrl> ab = files({"/m/a.wav", "/m/b.wav"});
        const QList<QUrl> ba = files({"/m/b.wav", "/m/a.wav"});

        // Trace: ab at 0 is delivered. ba at 1500 is a repeat, since the paths are sorted. ab at
        // 3000 is delivered, because the ignored repeat does not restart the window. The cinema
        // drop at 3000 differs by target. At -7000 it is a repeat. At 13000 it is delivered. That
        // makes four deliveries and two log lines.
        router.route({}, QPointF(3, 4)); // nothing, and no duplicate state
        router.route(ab, QPointF(3, 4)); // delivered at 0 s
        now += 1500;
        router.route(ba, QPointF(3, 4)); // same files in another order at 1.5 s: a repeat
        now += 1500;
        router.route(ab, QPointF(3, 4)); // 3.0 s after the last delivery: delivered
        router.cinemaActive = true;
        router.route(ab, QPointF(3, 4)); // the other tab at once: not a repeat
        now -= 10'000;
        router.route(ab, QPointF(3, 4)); // the clock went back: a repeat
        now += 20'000;
        router.route(ab, QPointF(3, 4)); // two seconds and more later: delivered

        QCOMPARE(delivered.size(), 4);
        QCOMPARE(delivered.at(0).first, QStringLiteral("correction"));
        QCOMPARE(delivered.at(0).second, ab);
        QCOMPARE(delivered.at(1).first, QStringLiteral("correction"));
        QCOMPARE(delivered.at(2).first, QStringLiteral("cinema"));
        QCOMPARE(delivered.at(3).first, QStringLiteral("cinema"));
        // Flushed so that the lines logged so far can be read through logs.lines.
        core::DiagnosticsLogger::shared().flush();
        QCOMPARE(logs.lines(QStringLiteral("drop")),
                 QStringList({"duplicate route ignored", "duplicate route ignored"}));
    }

    void routerFallsBackToCorrectionAndRecordsDropsWithoutHandler()
    {
        DropRouter router;
        // The first drop is recorded even though no handler takes it, so the drop 1000 ms later
        // still counts as a repeat.
        qint64 now = 5'000;
        router.setClock([&] { return now; });
        const QList<QUrl> a = files({"/m/a.wav"});
        router.cinemaActive = true;
        router.route(a, QPointF()); // no handler at all: recorded, goes nowhere

        int correction = 0;
        router.correctionHandler = [&](const QList<QUrl> &, const QPointF &) { ++correction; };
        now += 1000;
        router.route(a, QPointF()); // a repeat of the recorded drop
        QCOMPARE(correction, 0);
        now += 1000;
        // At 2000 ms after the recorded drop the window has passed; the cinema tab has no handler,
        // so the correction handler gets the drop.
        router.route(a, QPointF()); // Cinema shown without its handler: Correction takes it
        QCOMPARE(correction, 1);
        // A fingerprint is the target name, a bar, then the paths sorted and joined by newlines,
        // so /m/b, /m/a gives /m/a\n/m/b.
        QCOMPARE(DropRouter::fingerprint(a, true), QStringLiteral("cinema|/m/a.wav"));
        QCOMPARE(DropRouter::fingerprint(files({"/m/b", "/m/a"}), false),
                 QStringLiteral("correction|/m/a\n/m/b"));
    }

    void dragTargetedSignalsRealChangesOnly()
    {
        DropRouter router;
        // Four calls give two signals: false at the start is no change, and the repeated true is
        // none either, so the router starts untargeted.
        QSignalSpy spy(&router, &DropRouter::dragTargetedChanged);
        router.setDragTargeted(false);
        router.setDragTargeted(true);
        router.setDragTargeted(true);
        router.setDragTargeted(false);
        QCOMPARE(spy.size(), 2);
    }
};

// The macro supplies main for a GUI test; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
CADDORA_TEST_GUI_MAIN(TestWebRules)
#include "tst_webrules.moc"
