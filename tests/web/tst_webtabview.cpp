#include "APIClient.h"
#include "Await.h"
#include "CaddoraWebView.h"
#include "DesktopNotifier.h"
#include "DropFileScheme.h"
#include "SessionStore.h"
#include "StandInFixture.h"
#include "TestSupport.h"
#include "WebPages.h"
#include "WebProfile.h"
#include "WebDownloads.h"
#include "WebScript.h"
#include "WebTabView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>

using namespace caddora;
using web::WebTabView;

// Receives what the web tab hands to the system's browser.
class SystemBrowser : public QObject
{
    Q_OBJECT
public:
    // Filled in call order, so tests compare the whole list or its size.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices invokes this slot by the name "open" given to setUrlHandler, so it must
    // stay a slot with this name and signature.
    void open(const QUrl &url) { opened.append(url); }
};

// Keeps the notifications the application posts.
class FakeNotifier : public platform::DesktopNotifier
{
public:
    // Installs itself as the shared notifier for its lifetime; the destructor clears the shared
    // pointer so no one posts to a destroyed object.
    FakeNotifier() { setShared(this); }
    ~FakeNotifier() override { setShared(nullptr); }
    void post(const platform::DesktopNotification &notification) override
    {
        posted.append(notification);
    }
    QList<platform::DesktopNotification> posted;
};

// The web tabs on the real web engine against the stand-in's pages.
class TestWebTabView : public QObject, public test::StandInFixture
{
    Q_OBJECT

    static constexpr int loadTimeoutMs = 20000;

    // Held by pointer so each test gets a new store and cleanup can destroy it before the service
    // stops.
    std::unique_ptr<core::SessionStore> m_store;

    QUrl pageURL(const char *path) const
    {
        QUrl url = m_service->baseUrl();
        url.setPath(QString::fromLatin1(path));
        return url;
    }

    // A shown tab whose page has finished loading.
    std::unique_ptr<WebTabView> openTab(const QUrl &url, bool isCorrection = true)
    {
        return test::openTab(*this, *m_store, url, isCorrection, QSize(900, 700));
    }

    QVariant run(WebTabView &view, const QString &script) { return test::runScript(view, script); }

    void click(WebTabView &view, const QString &id)
    {
        // The trailing true gives the script a result value. A click made from script is not a
        // user gesture, so the tests use userClick for links and window.open.
        run(view, QStringLiteral("document.getElementById('%1').click(); true").arg(id));
    }

    // A click as the user makes it: mouse events on the web view's input widget.
    void userClick(WebTabView &view, const QString &id)
    {
        // A failed QVERIFY here only returns from this helper; the calling test goes on and fails
        // on its next check.
        const std::optional<QPointF> centre = test::elementCentre(view, u'#' + id);
        QVERIFY(centre);
        // Qt WebEngine delivers input through the view's focus proxy, the widget that draws the
        // page, so the mouse events are sent there.
        QWidget *input = view.webView()->focusProxy();
        QVERIFY(input);
        QTest::mouseClick(input, Qt::LeftButton, {}, centre->toPoint());
    }

    service::WebPages &pages() const { return *m_service->findChild<service::WebPages *>(); }

    QList<service::PageReport> reports(const QString &page, const QString &event) const
    {
        QList<service::PageReport> found;
        for (const service::PageReport &report : pages().reports()) {
            if (report.page == page && report.event == event)
                found.append(report);
        }
        return found;
    }

    QString storedSession(WebTabView &view)
    {
        // The || '' turns a missing item into an empty string, so a signed-out page compares equal
        // to an empty QString.
        return run(view, QStringLiteral("localStorage.getItem('caddora_session') || ''"))
            .toString();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startService());
        m_store = std::make_unique<core::SessionStore>();
    }

    void cleanup()
    {
        // The store goes first so it is gone before the service it talks to stops.
        m_store.reset();
        stopService();
    }

    void pagesLoadWithTheApplicationsAgentAndStyle()
    {
        auto correction = openTab(pageURL("/correction"));
        auto cinema = openTab(pageURL("/cinema"), false);
        QTRY_COMPARE(reports("correction", "loaded").size(), 1);
        QTRY_COMPARE(reports("cinema", "loaded").size(), 1);
        QCOMPARE(reports("correction", "loaded").first().userAgent,
                 QByteArray(web::WebProfile::userAgent));
        // The application's style hides the correction page's top bar and pads the cinema body by
        // 20px.
        QCOMPARE(run(*correction, "getComputedStyle(document.querySelector('.top-bar')).display"),
                 QVariant(QStringLiteral("none")));
        QCOMPARE(run(*cinema, "getComputedStyle(document.body).paddingTop"),
                 QVariant(QStringLiteral("20px")));
        // The frame from another port is blocked; the page around it stays.
        const QString frame = pages().frameOrigin() + QStringLiteral("/pages/frame");
        // The frame comes from another port, so it is blocked and never reports a load, while the
        // outer page keeps its URL.
        QVERIFY(lines(QStringLiteral("web")).contains(
            QStringLiteral("blocked navigation (-1) to ") + frame));
        QVERIFY(reports("frame", "loaded").isEmpty());
        QCOMPARE(correction->webView()->url(), pageURL("/correction"));
    }

    void pageConsoleLinesReachTheLog()
    {
        auto view = openTab(pageURL("/correction"));
        click(*view, QStringLiteral("fail"));
        // console.error lines are forwarded with a bracketed prefix. Uncaught errors carry their
        // source URL and a colon; what follows the colon is not fixed, so the check filters by
        // prefix.
        QTRY_VERIFY(lines(QStringLiteral("page")).contains("[console.error] page control failed: 42"));
        const QString thrown = QStringLiteral("[window.onerror] Uncaught Error: the page control "
                                              "threw @ ") +
                               pageURL("/pages/page.js").toString() + u':';
        QTRY_VERIFY(!lines(QStringLiteral("page")).filter(thrown).isEmpty());

        run(*view, "webkit.messageHandlers.caddoraLog.postMessage('x'.repeat(2048)); "
                   "webkit.messageHandlers.caddoraLog.postMessage('y'.repeat(2049)); true");
        // Messages of up to 2048 characters pass unchanged; at 2049 the text is cut to 2048
        // characters followed by an ellipsis.
        QTRY_VERIFY(lines(QStringLiteral("page")).contains(QString(2048, u'x')));
        QTRY_VERIFY(lines(QStringLiteral("page")).contains(QString(2048, u'y') + QChar(0x2026)));
    }

    void navigationsThatLeaveTheServiceNeverLoad()
    {
        SystemBrowser browser;
        // https links are routed to SystemBrowser; the scope guard removes the handler even when a
        // check fails early.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("https"); });
        auto view = openTab(pageURL("/correction"));
        // A request not taken up is gone once the signal returns: read it while it lasts.
        QStringList downloads;
        connect(&view->coordinator(), &WebTabView::Coordinator::downloadRequested, this,
                [&](QWebEngineDownloadRequest *request) {
                    downloads.append(request->downloadFileName());
                });

        // A script that sends the loaded page elsewhere is no click: blocked, not opened.
        run(*view, "location.href = 'https://script.invalid/away'; true");
        // A navigation from script has no click behind it, so it is blocked and logged, and
        // nothing reaches the system's browser.
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("web")).contains(QStringLiteral(
                                     "blocked navigation (-1) to https://script.invalid/away")),
                                 loadTimeoutMs);
        QVERIFY(browser.opened.isEmpty());

        // A link to another site goes to the system's browser; the tab stays.
        userClick(*view, QStringLiteral("outside"));
        QTRY_COMPARE(browser.opened, QList<QUrl>({QUrl("https://example.com/caddora-help")}));
        // Other schemes never leave the application.
        run(*view, "var a = document.createElement('a'); a.id = 'ssh'; a.textContent = 'ssh'; "
                   "a.href = 'ssh://host/x'; document.body.prepend(a); true");
        userClick(*view, QStringLiteral("ssh"));
        QTRY_VERIFY(!lines(QStringLiteral("web"))
                         .filter(QStringLiteral("to ssh://host/x"))
                         .isEmpty());
        QCOMPARE(browser.opened.size(), 1);

        // A PDF becomes a download, not a page.
        click(*view, QStringLiteral("pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(downloads, QStringList({"report.pdf"}), loadTimeoutMs);
        // The PDF is turned into a download, so the tab stays on its page.
        QCOMPARE(view->webView()->url(), pageURL("/correction"));

        // An error page is logged and shown.
        click(*view, QStringLiteral("missing"));
        // A 404 is logged with its status and URL.
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("web")).contains(
                                     QStringLiteral("navigation error 404 for ") +
                                     pageURL("/pages/missing").toString()),
                                 loadTimeoutMs);

        // A page that sends itself elsewhere by script is stopped.
        view->webView()->load(pageURL("/correction"));
        // The first load already produced one correction report, so a count of two means the
        // reload has finished.
        QTRY_COMPARE_WITH_TIMEOUT(reports("correction", "loaded").size(), 2, loadTimeoutMs);
        click(*view, QStringLiteral("scriptRedirect"));
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("web")).contains(QStringLiteral(
                                     "blocked navigation (-1) to https://elsewhere.invalid/away")),
                                 loadTimeoutMs);
    }

    void newWindowLinksFollowTheNavigationRules()
    {
        SystemBrowser browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler("https"); });
        auto view = openTab(pageURL("/correction"));

        // Another site goes to the system's browser, from a link or a click's window.open; the
        // tab stays on its page.
        userClick(*view, QStringLiteral("outsideNewWindow"));
        QTRY_COMPARE(browser.opened, QList<QUrl>({QUrl("https://example.com/caddora-news")}));
        // A window.open made inside a user click counts like a link to another site and also goes
        // to the system's browser.
        userClick(*view, QStringLiteral("openWindow"));
        QTRY_COMPARE(browser.opened.size(), 2);
        QCOMPARE(browser.opened.last(), QUrl("https://example.com/caddora-guide"));
        QCOMPARE(view->webView()->url(), pageURL("/correction"));

        // Without a click, a script opens nothing.
        run(*view, "window.open('https://example.com/caddora-unasked'); true");
        // qWaitFor returns false when the condition stays false for the full 1000 ms, so here
        // nothing was opened.
        QVERIFY(!QTest::qWaitFor([&] { return browser.opened.size() > 2; }, 1000));

        // A page of the service loads in the same view.
        userClick(*view, QStringLiteral("serviceNewWindow"));
        QTRY_COMPARE_WITH_TIMEOUT(reports("cinema", "loaded").size(), 1, loadTimeoutMs);
        QCOMPARE(view->webView()->url(), pageURL("/cinema"));
        QCOMPARE(browser.opened.size(), 2);
    }

    void signingInAndOutInTheApplicationReachesThePage()
    {
        auto view = openTab(pageURL("/correction"));
        QSignalSpy pushes(&view->coordinator(), &WebTabView::Coordinator::pushFinished);
        QSignalSpy messages(&view->coordinator(),
                            &WebTabView::Coordinator::scriptMessageReceived);

        // Sign-in happens in the application's store; the open page must get the session without
        // reloading.
        test::await(m_store->connect(service::StandInService::developmentKey()));
        QVERIFY(m_store->session());
        const QString payload = *m_store->webSessionPayload();
        QTRY_COMPARE(reports("correction", "session-updated").size(), 1);
        // The page reports the store's client_id, and its localStorage holds exactly the payload
        // the store makes.
        QCOMPARE(reports("correction", "session-updated").first().detail.value("client_id"),
                 QJsonValue(m_store->session()->clientId));
        QCOMPARE(storedSession(*view), payload);
        // The page answers once with what it was given; the store keeps its tokens and the
        // exchange ends there (the second push after loading is skipped too).
        QTRY_COMPARE(messages.size(), 1);
        // No further message comes within 2.5 s, so the page's single answer did not start a
        // second round.
        QVERIFY(!messages.wait(2500));
        QCOMPARE(pushes.size(), 1);
        QCOMPARE(view->coordinator().lastInjectedToken(), std::optional<QString>(payload));
        // A generation of zero means the page's answer never replaced the store's tokens.
        QCOMPARE(m_store->tokensGeneration(), 0);

        // Sign-out sends a second push: the page reports signed_in false, clears its storage,
        // answers once, and the coordinator forgets the injected token.
        m_store->disconnect();
        QTRY_COMPARE(reports("correction", "session-updated").size(), 2);
        QCOMPARE(reports("correction", "session-updated").last().detail.value("signed_in"),
                 QJsonValue(false));
        QCOMPARE(storedSession(*view), QString());
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(pushes.size(), 2);
        QCOMPARE(view->coordinator().lastInjectedToken(), std::nullopt);
        QVERIFY(!messages.wait(500));
        QCOMPARE(pushes.size(), 2);
    }

    void signingInAndOutInThePageReachesTheApplication()
    {
        auto view = openTab(pageURL("/cinema"), false);
        QSignalSpy pushes(&view->coordinator(), &WebTabView::Coordinator::pushFinished);
        QSignalSpy messages(&view->coordinator(),
                            &WebTabView::Coordinator::scriptMessageReceived);

        // The key is typed into the page's form, so sign-in starts in the page rather than in the
        // store.
        run(*view, QStringLiteral("document.getElementById('apiKey').value = '%1'; true")
                       .arg(service::StandInService::developmentKey()));
        click(*view, QStringLiteral("connect"));
        QTRY_VERIFY_WITH_TIMEOUT(m_store->state().kind() == core::ConnectionState::Kind::Connected,
                                 loadTimeoutMs);
        // One token generation means the page's session was adopted exactly once, as the single
        // "adopting web session" log line confirms.
        QCOMPARE(m_store->tokensGeneration(), 1);
        QTRY_COMPARE(lines(QStringLiteral("session"))
                         .filter(QStringLiteral("adopting web session client="))
                         .size(),
                     1);
        // The adopted session goes back to the page once, whose answer changes nothing.
        QTRY_COMPARE(pushes.size(), 1);
        // Two messages are expected: the page's sign-in and its answer to the push; the generation
        // staying at 1 shows the answer changed nothing.
        QTRY_COMPARE(messages.size(), 2);
        QVERIFY(!messages.wait(1000));
        QCOMPARE(m_store->tokensGeneration(), 1);
        QCOMPARE(storedSession(*view), *m_store->webSessionPayload());

        click(*view, QStringLiteral("signOut"));
        QTRY_VERIFY(!m_store->session());
        QCOMPARE(m_store->state().kind(), core::ConnectionState::Kind::Disconnected);
        QTRY_COMPARE(messages.size(), 3);
        // The page has already removed it: the removal is still confirmed once.
        QTRY_COMPARE(pushes.size(), 2);
        QVERIFY(!messages.wait(500));
    }

    void aSessionThePageKeepsIsAdoptedWhenItLoads()
    {
        // Activated straight through APIClient, so the store stays signed out until the page hands
        // the session over.
        const core::Session held = test::await(
            core::APIClient::activate(service::StandInService::developmentKey(), std::nullopt));
        auto view = openTab(pageURL("/correction"));
        // Stored the way no wrapped storage call sees, as a page may have done long ago.
        run(*view, QStringLiteral("localStorage.caddora_session = JSON.stringify({access_token: "
                                  "'%1', refresh_token: '%2', installation_id: '%3', "
                                  "client_id: '%4'}); true")
                       .arg(held.accessToken, held.refreshToken, held.installationId,
                            held.clientId));
        QVERIFY(!m_store->session());
        // The reload makes the tab read the page's stored session at load, which connects the
        // store and logs one adoption.
        view->webView()->reload();
        QTRY_VERIFY_WITH_TIMEOUT(m_store->state().isConnected(), loadTimeoutMs);
        QCOMPARE(m_store->session()->accessToken, held.accessToken);
        QCOMPARE(lines(QStringLiteral("session"))
                     .filter(QStringLiteral("adopting web session client="))
                     .size(),
                 1);
    }

    void downloadNames_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("free") << QStringList() << "report.pdf" << "report.pdf";
        // A taken name gets " (n)" before its last extension, with n counting from 1 past the
        // copies already present: report.pdf becomes report (2).pdf.
        QTest::newRow("two taken") << QStringList({"report.pdf", "report (1).pdf"})
                                   << "report.pdf" << "report (2).pdf";
        QTest::newRow("no extension") << QStringList({"notes"}) << "notes" << "notes (1)";
        QTest::newRow("two extensions") << QStringList({"mix.tar.gz"}) << "mix.tar.gz"
                                        << "mix.tar (1).gz";
        // An empty suggestion becomes "download"; folder parts are stripped to the last name; a
        // leading dot is not an extension, so .env becomes .env (1).
        QTest::newRow("empty") << QStringList() << "" << "download";
        QTest::newRow("folder parts") << QStringList() << "reports/2026/summary.txt"
                                      << "summary.txt";
        QTest::newRow("leading dot") << QStringList({".env"}) << ".env" << ".env (1)";
    }

    void downloadNames()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, suggested);
        QFETCH(QString, chosen);
        QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        // The folder is cleared and recreated for every row, so earlier rows' files cannot change
        // the chosen name.
        downloads.removeRecursively();
        QVERIFY(downloads.mkpath(QStringLiteral(".")));
        for (const QString &name : present) {
            // Empty files are enough; only their names take part in the choice.
            QFile file(downloads.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(web::WebDownloads::destination(suggested), downloads.filePath(chosen));
    }

    void downloadsLandInTheDownloadsFolder()
    {
        FakeNotifier notifier;
        QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        downloads.removeRecursively();
        QVERIFY(downloads.mkpath(QStringLiteral(".")));
        // An existing mix.tar.gz forces the archive download to land as mix.tar (1).gz, checked by
        // its size of 512 bytes.
        QFile present(downloads.filePath(QStringLiteral("mix.tar.gz")));
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.close();
        auto view = openTab(pageURL("/correction"));

        click(*view, QStringLiteral("archive"));
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("download")).contains("finished: mix.tar.gz"),
                                 loadTimeoutMs);
        QCOMPARE(QFileInfo(downloads.filePath(QStringLiteral("mix.tar (1).gz"))).size(), 512);
        click(*view, QStringLiteral("attachment"));
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("download")).contains("finished: notes"),
                                 loadTimeoutMs);
        QVERIFY(QFileInfo::exists(downloads.filePath(QStringLiteral("notes"))));
        // A name with folder parts still lands directly in the Downloads folder.
        click(*view, QStringLiteral("nested"));
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("download")).contains("finished: nested"),
                                 loadTimeoutMs);
        const QStringList landed = downloads.entryList(QDir::Files);
        // Four files means the one already present plus three downloads; no subfolder exists, so
        // the nested name was flattened.
        QCOMPARE(landed.size(), 4);
        QVERIFY(downloads.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        // Finished downloads post no notification; only failures do.
        QCOMPARE(notifier.posted.size(), 0);

        // Two downloads that break off: two notifications, told apart.
        click(*view, QStringLiteral("broken"));
        QTRY_COMPARE_WITH_TIMEOUT(notifier.posted.size(), 1, loadTimeoutMs);
        click(*view, QStringLiteral("broken"));
        QTRY_COMPARE_WITH_TIMEOUT(notifier.posted.size(), 2, loadTimeoutMs);
        const platform::DesktopNotification &first = notifier.posted.first();
        QCOMPARE(first.title, QStringLiteral("Caddora download failed"));
        QVERIFY(!first.body.isEmpty());
        QVERIFY(first.identifier.startsWith(QStringLiteral("caddora-download-")));
        // 17 is the prefix length. The toUpper comparison shows the remaining 36 characters hold
        // no lower-case letters, and the second failure gets a different identifier.
        QCOMPARE(first.identifier.size(), 17 + 36);
        QCOMPARE(first.identifier, first.identifier.toUpper().replace("CADDORA-DOWNLOAD-",
                                                                       "caddora-download-"));
        QVERIFY(notifier.posted.last().identifier != first.identifier);
        QCOMPARE(lines(QStringLiteral("download")).filter(QStringLiteral("failed: ")).size(), 2);
        // Both failures are logged; the last log line carries the same text as the first
        // notification's body after "failed: ".
        QCOMPARE(lines(QStringLiteral("download")).last(),
                 QStringLiteral("failed: ") + first.body);
    }

    void theWebEngineKeepsItsFilesInTheDataFolder()
    {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        {
            // The inner block destroys the tab before the scan, so the files it leaves behind are
            // counted too.
            auto view = openTab(pageURL("/correction"));
            run(*view, "localStorage.setItem('kept', 'yes'); true");
        }
        // Every file the engine wrote lies in the application's own data folder.
        const QString folder = data + QStringLiteral("/Caddora/");
        QStringList strays;
        // Both the generic data and cache folders are scanned, hidden files included; any file
        // outside Caddora/ in the data folder counts as a stray.
        for (const auto location :
             {QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation}) {
            QDirIterator files(QStandardPaths::writableLocation(location),
                               QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                if (const QString file = files.next(); !file.startsWith(folder))
                    strays.append(file);
            }
        }
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(u' ')));
        // The engine profile's user_prefs.json lies under WebData, which shows the profile was
        // placed there.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("WebData/user_prefs.json")));
    }

    void aFilePageIsNoServicePage()
    {
        // The store is signed in, so a session would be there to push if the page were accepted.
        test::await(m_store->connect(service::StandInService::developmentKey()));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("page.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<!doctype html><p>local</p>");
        file.close();

        const QUrl url = QUrl::fromLocalFile(path);
        WebTabView view(url, true, true, *m_store);
        QSignalSpy pushes(&view.coordinator(), &WebTabView::Coordinator::pushFinished);
        view.show();
        // A file URL is not an approved page, so its load is blocked and logged like any other
        // navigation away from the service.
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("web")).contains(
                                     QStringLiteral("blocked navigation (-1) to ") + url.toString()),
                                 loadTimeoutMs);
        // Even when asked directly, the coordinator pushes nothing to the file page: no
        // pushFinished within 500 ms and no injected token.
        view.coordinator().pushNativeSession(view.webView());
        QVERIFY(!pushes.wait(500));
        QCOMPARE(view.coordinator().lastInjectedToken(), std::nullopt);
    }
};

// The macro supplies main for tests that need the web engine running.
CADDORA_TEST_WEB_MAIN(TestWebTabView)
#include "tst_webtabview.moc"
