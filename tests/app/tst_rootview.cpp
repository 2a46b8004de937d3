/*
 * Tests RootView, the window that holds the five app tabs. It checks how the first tab is chosen,
 * that each tab page is built once and kept, which tabs count as web tabs, and how file drags and
 * the drop banner behave over each tab. It also checks the launch order: sign in with a stored
 * key, then ask "health" for the server build shown in the tab bar. A single StandInService
 * listens for the whole run. init() resets the defaults, points the base URLs at it, deletes the
 * stored key and clears its scripts and recorded requests. Each test that shows a view first waits
 * in showAndSettle for its one "GET health" line.
 */
#include "AppTab.h"
#include "AppTestSupport.h"
#include "AppVersion.h"
#include "DropBanner.h"
#include "KeychainStore.h"
#include "RootView.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "TabBar.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using namespace caddora;
using namespace caddora::app;
using core::ConnectionState;
using service::StandInService;

Q_DECLARE_METATYPE(caddora::app::AppTab)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The API requests the stand-in received, without those of the web tabs' pages.
QStringList requestPaths(const StandInService &service)
{
    QStringList paths;
    // Requests stay in the order received, so last() is the latest API call.
    for (const service::RecordedRequest &request : service.requests()) {
        const QString path = QString::fromLatin1(request.path);
        if (path != u"/correction" && path != u"/cinema" && !path.startsWith(u"/pages/"))
            paths.append(path);
    }
    return paths;
}

} // namespace

class TestRootView : public QObject
{
    Q_OBJECT

private:
    // Values set here last until the next init() resets them, so each test sets what it needs
    // before building a view.
    core::UserDefaults &defaults() { return core::UserDefaults::standard(); }

    // Shows the view and waits until its launch task has had its "health" answer, so that no
    // request of this test reaches the stand-in during the next one.
    void showAndSettle(RootView &view)
    {
        // The log position is taken before show so only this launch's lines are counted; exactly
        // one "GET health" line means the launch task has finished.
        const qsizetype since = test::logSize();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The stored key is read and tried first: under load that alone can take seconds.
        QTRY_VERIFY_WITH_TIMEOUT(test::logMessages(since, QStringLiteral("api"))
                                         .filter(QStringLiteral("GET health"))
                                         .size() == 1,
                                 30000);
    }

    void click(RootView &view, AppTab tab)
    {
        // Clicking the tab bar's own button switches through the same path a user takes, which
        // also writes the "tab switched" log lines.
        QTest::mouseClick(view.tabBar()->tabButton(tab), Qt::LeftButton);
    }

    StandInService m_service;

private Q_SLOTS:
    // Port 0 lets the system choose a free port, which baseUrl() then reports.
    void initTestCase() { QVERIFY(m_service.listen(0)); }

    void init()
    {
        test::resetUserDefaults();
        defaults().setValue(QStringLiteral("caddoraDiag"), true);
        defaults().setValue(QStringLiteral("baseURL"), m_service.baseUrl().toString());
        defaults().setValue(QStringLiteral("cinemaURL"),
                            m_service.baseUrl().toString() + QStringLiteral("/cinema"));
        // The Export tab's engine check, once shown, goes nowhere: a closed loopback port.
        defaults().setValue(QStringLiteral("engineBaseURL"),
                            QStringLiteral("http://127.0.0.1:1/private/npr-engine"));
        // Each test starts without a stored key unless it saves one. Any result other than Failure
        // passes, so an already absent item is fine.
        QVERIFY(core::KeychainStore::deleteItem().kind !=
                core::KeychainStore::Result::Kind::Failure);
        // Scripted answers from an earlier test, such as a failing health, would otherwise answer
        // this test's launch.
        m_service.clearScripts();
        m_service.clearRequests();
    }

    // Removes the key a launch test saved; the result does not matter at the end.
    void cleanupTestCase() { (void)core::KeychainStore::deleteItem(); }

    void firstTabFollowsTheTabSetting_data()
    {
        QTest::addColumn<std::optional<QString>>("setting");
        QTest::addColumn<AppTab>("expected");
        // Without a usable setting, the fallback is AppTab::Analysis.
        QTest::newRow("absent") << std::optional<QString>() << AppTab::Analysis;
        QTest::newRow("empty") << std::optional<QString>(QString()) << AppTab::Analysis;
        // "correction" maps to Analysis; Analysis is the tab whose raw value is "Correction".
        QTest::newRow("correction") << std::optional<QString>("correction") << AppTab::Analysis;
        QTest::newRow("analysis is Correction")
            << std::optional<QString>("analysis") << AppTab::Analysis;
        // Matching ignores case ("Cinema", "NUENDO") but not blanks: "convert " does not match
        // Convert and falls back to Analysis.
        QTest::newRow("not trimmed") << std::optional<QString>("convert ") << AppTab::Analysis;
        QTest::newRow("convert") << std::optional<QString>("convert") << AppTab::Convert;
        QTest::newRow("Cinema") << std::optional<QString>("Cinema") << AppTab::Cinema;
        QTest::newRow("export") << std::optional<QString>("export") << AppTab::Export;
        QTest::newRow("NUENDO") << std::optional<QString>("NUENDO") << AppTab::Export;
        // Several spellings, including "Analysis-Tab", lead to AudioInfo, the tab whose raw value
        // is "Analysis".
        QTest::newRow("Analysis-Tab")
            << std::optional<QString>("Analysis-Tab") << AppTab::AudioInfo;
        QTest::newRow("audioanalysis")
            << std::optional<QString>("audioanalysis") << AppTab::AudioInfo;
        QTest::newRow("MediaInfo") << std::optional<QString>("MediaInfo") << AppTab::AudioInfo;
    }

    void firstTabFollowsTheTabSetting()
    {
        QFETCH(std::optional<QString>, setting);
        QFETCH(AppTab, expected);
        // firstTab depends only on the setting, so no view is needed.
        QCOMPARE(firstTab(setting), expected);
    }

    void rawValuesAreExact()
    {
        QStringList titles;
        for (AppTab tab : allAppTabs) {
            titles.append(rawValue(tab));
            // Each raw value maps back to its own tab.
            QCOMPARE(appTabFromRawValue(rawValue(tab)), tab);
        }
        // The titles come in the order of allAppTabs, and they are the names the log lines use.
        QCOMPARE(titles, QStringList({"Correction", "Cinema", "Convert", "Export", "Analysis"}));
        // Unlike firstTab, appTabFromRawValue is case-sensitive and takes no aliases, so "convert"
        // and "AudioInfo" give nothing.
        QCOMPARE(appTabFromRawValue(QStringLiteral("convert")), std::nullopt);
        QCOMPARE(appTabFromRawValue(QStringLiteral("AudioInfo")), std::nullopt);
    }

    void launchArgumentChoosesTheFirstTab()
    {
        // "-tab nuendo" chooses Export, as the "NUENDO" setting does above.
        defaults().setLaunchArguments({"caddora-desktop", "-tab", "nuendo"});
        core::SessionStore store;
        RootView view(store);
        QCOMPARE(view.selected(), AppTab::Export);
        const auto *stack = view.findChild<QStackedWidget *>();
        // The stack already shows the chosen page after construction, before any show().
        QCOMPARE(stack->currentWidget(), view.tabPage(AppTab::Export));
    }

    void everyTabIsBuiltOnceAndKeptAcrossSwitches()
    {
        core::SessionStore store;
        RootView view(store);
        // Taken before show so the line for the first tab is included.
        const qsizetype since = test::logSize();
        showAndSettle(view);

        QHash<AppTab, QWidget *> pages;
        for (AppTab tab : allAppTabs) {
            QVERIFY(view.tabPage(tab));
            QCOMPARE(view.tabPage(tab)->objectName(), rawValue(tab));
            pages.insert(tab, view.tabPage(tab));
        }
        // State inside a hidden tab survives: a field typed into on Convert keeps its text.
        auto *field = new QLineEdit(view.tabPage(AppTab::Convert));
        field->setText(QStringLiteral("typed"));

        // The route clicks Cinema twice to check that a repeated click logs nothing; after each
        // click exactly one page is visible.
        const QList<AppTab> route = {AppTab::Convert, AppTab::Cinema,    AppTab::Cinema,
                                     AppTab::Export,  AppTab::AudioInfo, AppTab::Convert};
        for (AppTab tab : route) {
            click(view, tab);
            QCOMPARE(view.selected(), tab);
            for (AppTab other : allAppTabs)
                QCOMPARE(view.tabPage(other)->isVisible(), other == tab);
        }
        const auto *stack = view.findChild<QStackedWidget *>();
        // Still five pages after all the switches: none was added.
        QCOMPARE(stack->count(), 5);
        for (AppTab tab : allAppTabs)
            QCOMPARE(view.tabPage(tab), pages.value(tab));
        QCOMPARE(field->text(), QStringLiteral("typed"));

        // One line for the first tab and one per real switch; the repeated Cinema click is none.
        QCOMPARE(test::logMessages(since, QStringLiteral("ui")),
                 QStringList({"tab switched to Correction", "tab switched to Convert",
                              "tab switched to Cinema", "tab switched to Export",
                              "tab switched to Analysis", "tab switched to Convert"}));
    }

    void webTabActiveFollowsTheShownTab_data()
    {
        QTest::addColumn<bool>("skipWebTabs");
        QTest::newRow("web tabs built") << false;
        QTest::newRow("skipWebTabs") << true;
    }

    void webTabActiveFollowsTheShownTab()
    {
        QFETCH(bool, skipWebTabs);
        // The setting is written before the view is built, like every setting in these tests.
        defaults().setValue(QStringLiteral("skipWebTabs"), skipWebTabs);
        defaults().setValue(QStringLiteral("tab"), QStringLiteral("convert"));
        core::SessionStore store;
        RootView view(store);
        showAndSettle(view);
        // The "tab" setting "convert" opens Convert, which is not a web tab.
        QCOMPARE(view.webTabActive(), false);
        click(view, AppTab::Cinema);
        // Cinema and Analysis count as web tabs only when the web tabs are built.
        QCOMPARE(view.webTabActive(), !skipWebTabs);
        click(view, AppTab::Analysis);
        QCOMPARE(view.webTabActive(), !skipWebTabs);
        click(view, AppTab::Export);
        QCOMPARE(view.webTabActive(), false);
    }

    void windowDropsReachTheWebRouteOnlyOnAShownWebTab_data()
    {
        QTest::addColumn<AppTab>("tab");
        QTest::addColumn<bool>("skipWebTabs");
        QTest::addColumn<bool>("taken");
        // Rows are named by raw value, so the "Correction" row is AppTab::Analysis.
        QTest::newRow("Correction") << AppTab::Analysis << false << true;
        QTest::newRow("Cinema") << AppTab::Cinema << false << true;
        QTest::newRow("Convert") << AppTab::Convert << false << false;
        QTest::newRow("Export") << AppTab::Export << false << false;
        QTest::newRow("Analysis") << AppTab::AudioInfo << false << false;
        QTest::newRow("Correction, skipWebTabs") << AppTab::Analysis << true << false;
    }

    void windowDropsReachTheWebRouteOnlyOnAShownWebTab()
    {
        QFETCH(AppTab, tab);
        QFETCH(bool, skipWebTabs);
        QFETCH(bool, taken);
        defaults().setValue(QStringLiteral("skipWebTabs"), skipWebTabs);
        core::SessionStore store;
        RootView view(store);
        QList<QUrl> routed;
        // The route records any URLs it is given; the test expects it never to be called.
        view.setWebDropRoute([&](const QList<QUrl> &urls) {
            routed = urls;
            return true;
        });
        showAndSettle(view);
        click(view, tab);

        // Taken after the click so only the drag's lines are read.
        const qsizetype since = test::logSize();
        const auto mime = test::fileDrag({"/tmp/a.wav", "/tmp/b.wav"});
        QWidget *page = view.tabPage(tab);
        test::SyntheticDrag drag(page, mime.get());
        QVERIFY(drag.enter(page->rect().center()));
        // drop() reports whether the drop was accepted: true only on a shown web page.
        QCOMPARE(drag.drop(page->rect().center()), taken);
        const QStringList logged = test::logMessages(since, QStringLiteral("drop"));
        // A shown web page takes the drop itself and hands it to the drop router; elsewhere the
        // window declines it. Either way the window's own route is never called.
        QVERIFY(routed.isEmpty());
        if (taken) {
            QCOMPARE(logged.first(), QStringLiteral("drag entered webview"));
            QVERIFY(logged.at(1).startsWith(QStringLiteral("performDragOperation files=2 point=")));
        } else {
            // Two files give "files=2" in the window-level line.
            QCOMPARE(logged, QStringList({"drag entered window", "window-level drop files=2"}));
        }
        // After the drop, no drag is targeted any more.
        QCOMPARE(view.dragTargeted(), false);
    }

    void dropBannerShowsWhileFilesAreOverAWebTab_data()
    {
        QTest::addColumn<AppTab>("tab");
        QTest::addColumn<bool>("skipWebTabs");
        QTest::addColumn<QString>("banner");
        QTest::newRow("Correction")
            << AppTab::Analysis << false << "Drop WAV files — they'll join the Correction queue";
        QTest::newRow("Cinema") << AppTab::Cinema << false << "Drop files to add them to Cinema";
        // Cinema shows its banner even with skipWebTabs, while Export shows none.
        QTest::newRow("Cinema, skipWebTabs")
            << AppTab::Cinema << true << "Drop files to add them to Cinema";
        QTest::newRow("Export") << AppTab::Export << false << QString();
    }

    void dropBannerShowsWhileFilesAreOverAWebTab()
    {
        QFETCH(AppTab, tab);
        QFETCH(bool, skipWebTabs);
        QFETCH(QString, banner);
        defaults().setValue(QStringLiteral("skipWebTabs"), skipWebTabs);
        core::SessionStore store;
        RootView view(store);
        showAndSettle(view);
        click(view, tab);
        // The spy starts after the click, so only the drag's changes are counted.
        QSignalSpy changed(&view, &RootView::changed);

        const auto mime = test::fileDrag({"/tmp/a.wav"});
        test::SyntheticDrag drag(view.tabPage(tab), mime.get());
        drag.enter(QPoint(10, 10));
        QVERIFY(view.dragTargeted());
        QCOMPARE(view.dropBannerShown(), !banner.isEmpty());
        if (!banner.isEmpty()) {
            auto *bannerWidget = view.findChild<DropBanner *>();
            QCOMPARE(bannerWidget->text(), banner);
            // geometry().bottom() is the banner's last pixel row, so the +1 puts the banner's
            // lower edge 18 pixels above the view's bottom.
            QCOMPARE(bannerWidget->geometry().bottom() + 1, view.height() - 18);
        }
        drag.leave();
        QVERIFY(!view.dragTargeted());
        QVERIFY(!view.dropBannerShown());
        // Entering and leaving change the state once each; repeated enter events emit nothing.
        QCOMPARE(changed.size(), 2); // real changes only: true, then false
    }

    void launchSignsInWithTheStoredKeyBeforeAskingForTheServerBuild()
    {
        // With a stored key, the launch signs in before asking for health.
        const auto saved = core::KeychainStore::save(StandInService::developmentKey());
        QCOMPARE(saved.kind, core::KeychainStore::Result::Kind::Success);
        core::SessionStore store;
        RootView view(store);
        // Before any health answer, the tag shows only the app's version and build.
        QCOMPARE(view.tabBar()->buildTagText(), caddora::ui::AppVersion::versionWithBuild());

        view.show();
        // The health answer comes asynchronously after show, so this waits for it.
        QTRY_VERIFY(view.serverBuild().has_value());
        QVERIFY(store.state().isConnected());
        QCOMPARE(*view.serverBuild(), StandInService::version());
        // The server part follows " · SERVER " in upper case.
        QCOMPARE(view.tabBar()->buildTagText(),
                 QStringLiteral("1.2.74 (82) · SERVER ") + StandInService::version().toUpper());

        // The sign-in, scripts included, is finished before "health" is asked.
        const QStringList paths = requestPaths(m_service);
        QVERIFY(paths.contains(QStringLiteral("/v1/auth/activate")));
        QVERIFY(paths.contains(QStringLiteral("/v1/presets")));
        // "/health" is both the last request and made only once, after the sign-in and its
        // follow-up requests.
        QCOMPARE(paths.last(), QStringLiteral("/health"));
        QCOMPARE(paths.count(QStringLiteral("/health")), 1);
    }

    void launchSignsInOnlyWithANonBlankKeyAsRead_data()
    {
        QTest::addColumn<std::optional<QString>>("storedKey");
        QTest::addColumn<QStringList>("sentKeys");
        QTest::newRow("no key") << std::optional<QString>() << QStringList();
        QTest::newRow("blanks only")
            << std::optional<QString>(QStringLiteral(" \t\u00A0 ")) << QStringList();
        QTest::newRow("surrounding blanks kept")
            << std::optional<QString>(QStringLiteral(" key-1 ")) << QStringList({" key-1 "});
    }

    void launchSignsInOnlyWithANonBlankKeyAsRead()
    {
        QFETCH(std::optional<QString>, storedKey);
        QFETCH(QStringList, sentKeys);
        if (storedKey)
            QCOMPARE(core::KeychainStore::save(*storedKey).kind,
                     core::KeychainStore::Result::Kind::Success);
        core::SessionStore store;
        RootView view(store);
        showAndSettle(view);
        QStringList sent;
        for (const service::RecordedRequest &request : m_service.requests()) {
            // The key sent is read back from the "api_key" field of the request body.
            if (request.path == "/v1/auth/activate")
                sent.append(QJsonDocument::fromJson(request.body)["api_key"].toString());
        }
        QCOMPARE(sent, sentKeys);
        if (sentKeys.isEmpty())
            QCOMPARE(store.state(), ConnectionState::disconnected());
        // Health is still asked, and last, even without a sign-in.
        QCOMPARE(requestPaths(m_service).last(), QStringLiteral("/health"));
    }

    void unusableHealthAnswersLeaveTheBuildTagAlone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Each row is an answer the build tag must ignore: an error status, an empty or numeric
        // version, a missing version, an array, and a body that is not JSON.
        QTest::newRow("503") << 503 << QByteArray(R"({"version":"2.0.1"})");
        QTest::newRow("empty version") << 200 << QByteArray(R"({"version":""})");
        QTest::newRow("number version") << 200 << QByteArray(R"({"version":201})");
        QTest::newRow("no version") << 200 << QByteArray(R"({"status":"ok"})");
        QTest::newRow("not an object") << 200 << QByteArray(R"(["2.0.1"])");
        QTest::newRow("not JSON") << 200 << QByteArray("2.0.1");
    }

    void unusableHealthAnswersLeaveTheBuildTagAlone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Scripted before the view is built so the launch's health call gets this answer.
        m_service.script("GET", "/health", test::answer(status, body));
        core::SessionStore store;
        RootView view(store);
        const qsizetype since = test::logSize();
        showAndSettle(view);
        QVERIFY(!view.serverBuild());
        QCOMPARE(view.tabBar()->buildTagText(), QStringLiteral("1.2.74 (82)"));
        // An unusable answer logs neither a server build nor an "unavailable" line, both of which
        // contain "health (server build)".
        QCOMPARE(test::logMessages(since, QStringLiteral("api"))
                     .filter(QStringLiteral("health (server build)")),
                 QStringList());
    }

    void healthShowsTheServerBuildAndAFailedCallIsLogged()
    {
        m_service.script("GET", "/health", test::answer(200, R"({"version":"2.0.1"})"));
        {
            core::SessionStore store;
            RootView view(store);
            showAndSettle(view);
            QCOMPARE(view.tabBar()->buildTagText(), QStringLiteral("1.2.74 (82) · SERVER 2.0.1"));
        }
        m_service.script("GET", "/health", test::droppedConnection());
        core::SessionStore store;
        RootView view(store);
        const qsizetype since = test::logSize();
        showAndSettle(view);
        // The failure line can follow the "GET health" line that showAndSettle waited for, so this
        // waits again.
        QTRY_COMPARE(test::logMessages(since, QStringLiteral("api"))
                         .filter(QStringLiteral("health (server build) unavailable: "))
                         .size(),
                     1);
        QVERIFY(!view.serverBuild());
    }
};

CADDORA_TEST_GUI_MAIN(TestRootView)
#include "tst_rootview.moc"
