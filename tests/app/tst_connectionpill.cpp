/*
 * Drives the connection pill, the tab bar that holds it and the main window against a
 * StandInService on a local port, checking the pill's texts, its sign-in popover, sign-out and how
 * the bar's items share the width. Each test builds its own SessionStore with a pill, TabBar or
 * RootView bound to it, so the store's state changes are what move the widgets. Before every test,
 * init resets the user defaults, points baseURL at the service and clears the service's scripted
 * answers and recorded requests, so a script set in one test never reaches the next. Connecting,
 * reporting usage and signing out are asynchronous, so they are awaited with QCoro::waitFor or
 * polled with the QTRY macros.
 */
#include "AppTestSupport.h"
#include "ConnectionPill.h"
#include "ElidedLabel.h"
#include "RootView.h"
#include "SessionStore.h"
#include "SignInPopover.h"
#include "StandInService.h"
#include "TabBar.h"
#include "TestSupport.h"
#include "UpdateManager.h"
#include "UpdatePill.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace caddora;
using namespace caddora::app;
using core::ConnectionState;
using service::StandInService;

// Registered so that ConnectionState can be a QTest data column in pillTextsFollowTheState_data.
Q_DECLARE_METATYPE(caddora::core::ConnectionState)

class TestConnectionPill : public QObject
{
    Q_OBJECT

private:
    // The store is declared before the pill because the pill is built from it, and members are
    // constructed in declaration order. The pill is then destroyed before the store. The accessors
    // look each child up by object name on every call, and findChild returns null for a name that
    // is not there.
    struct Fixture
    {
        core::SessionStore store;
        ConnectionPill pill{store};

        QPushButton *button() const { return pill.findChild<QPushButton *>("connectionPill"); }
        QPushButton *signOut() const { return pill.findChild<QPushButton *>("signOut"); }
        // The key field, the connect button and the message label belong to the popover, not to
        // the pill, so these accessors search from popover().
        QLineEdit *key() const { return pill.popover()->findChild<QLineEdit *>("signInKey"); }
        QPushButton *connectButton() const
        {
            return pill.popover()->findChild<QPushButton *>("connect");
        }
        QLabel *message() const { return pill.popover()->findChild<QLabel *>("signInMessage"); }
        // Reads fullText rather than the shown text, so the comparisons do not depend on how much
        // room the label has and whether it elides.
        QString text() const
        {
            return pill.findChild<ui::ElidedLabel *>("connectionText")->fullText();
        }
        ui::ElidedLabel *pending() const
        {
            return pill.findChild<ui::ElidedLabel *>("usagePending");
        }
    };

    // Waits until the pill is exposed, so later visibility and geometry checks see a laid-out
    // widget.
    void show(Fixture &fixture)
    {
        fixture.pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.pill));
    }

    // Collects the api_key of every recorded activate request in arrival order. A test can then
    // check both how many sign-ins went out and exactly which key was sent after trimming.
    QList<QByteArray> activateKeys() const
    {
        QList<QByteArray> keys;
        for (const service::RecordedRequest &request : m_service.requests()) {
            if (request.path == "/v1/auth/activate")
                keys.append(QJsonDocument::fromJson(request.body)["api_key"].toString().toUtf8());
        }
        return keys;
    }

    // Clicks the pill only when the popover is still closed, because a click while it is open
    // closes it. Return in the key field then submits the key as the connect button does.
    void signInThroughThePopover(Fixture &fixture, const QString &key)
    {
        if (!fixture.pill.showSignIn())
            QTest::mouseClick(fixture.button(), Qt::LeftButton);
        QVERIFY(fixture.pill.showSignIn());
        fixture.key()->setText(key);
        QTest::keyClick(fixture.key(), Qt::Key_Return);
    }

    // One service serves the whole test case: initTestCase binds it once, and init only clears its
    // scripts and records between tests.
    StandInService m_service;

private Q_SLOTS:
    // Port 0 lets the system pick a free port, which baseUrl then reports.
    void initTestCase() { QVERIFY(m_service.listen(0)); }

    void init()
    {
        // Each test starts from reset defaults with caddoraDiag set, and the tests then compare
        // session and api lines read back through test::logMessages.
        test::resetUserDefaults();
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(QStringLiteral("caddoraDiag"), true);
        defaults.setValue(QStringLiteral("baseURL"), m_service.baseUrl().toString());
        m_service.clearScripts();
        m_service.clearRequests();
    }

    void pillTextsFollowTheState_data()
    {
        QTest::addColumn<ConnectionState>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("connecting") << ConnectionState::connecting() << "Connecting…";
        // Connected shows at most the first 8 characters of the client id. The 12-character id
        // abcdefghijkl is shown as abcdefgh, while the 5-character id fits and is shown whole.
        QTest::newRow("12-character id")
            << ConnectionState::connected("abcdefghijkl") << "Connected — abcdefgh";
        QTest::newRow("5-character id")
            << ConnectionState::connected("abcde") << "Connected — abcde";
        // Characters as the user sees them: an accented letter of two code points is one.
        QTest::newRow("combining marks")
            << ConnectionState::connected(QStringView(u"e\u0301").toString().repeated(9))
            << QStringLiteral("Connected — ") + QStringView(u"e\u0301").toString().repeated(8);
        // A failure shows only a fixed text on the pill. Its reason, Bad key. here, is shown by
        // the popover's message label, as failedSignInKeepsThePopoverWithTheMessage checks.
        QTest::newRow("failed") << ConnectionState::failed("Bad key.") << "Sign in failed";
        QTest::newRow("disconnected") << ConnectionState::disconnected() << "Not connected";
    }

    void pillTextsFollowTheState()
    {
        QFETCH(ConnectionState, state);
        QFETCH(QString, text);
        QCOMPARE(ConnectionPill::stateText(state), text);
    }

    // pendingText is empty for zero and carries the count otherwise. The second half checks that a
    // failed usage report raises the count to 1 and reveals the label that was hidden at zero.
    void pendingUsageIsShownFromOne()
    {
        QCOMPARE(ConnectionPill::pendingText(0), QString());
        QCOMPARE(ConnectionPill::pendingText(1), QStringLiteral("· 1 usage pending"));
        QCOMPARE(ConnectionPill::pendingText(12), QStringLiteral("· 12 usage pending"));

        Fixture fixture;
        show(fixture);
        QVERIFY(!fixture.pending()->isVisible());
        // A 500 answer makes the report fail, so the usage stays pending in the store.
        m_service.script("POST", "/v1/usage/convert", test::answer(500, "{}"));
        const bool sent = QCoro::waitFor(
            fixture.store.reportUsage("token", "client-1", "truepeak", 1, 1000, "a.wav"));
        QVERIFY(!sent);
        QCOMPARE(fixture.pending()->fullText(), QStringLiteral("· 1 usage pending"));
        QVERIFY(fixture.pending()->isVisible());
    }

    // The shared updater offers an update (the pill shows) or finds none, as the service says.
    void offerUpdate(bool offered)
    {
        // Only version and build differ between the offered and the not-offered manifest; the
        // other fields are the same in both cases.
        const QJsonObject manifest{{"version", offered ? "1.2.75" : "1.2.74"},
                                   {"build", offered ? 83 : 82},
                                   {"dmg", "https://127.0.0.1/x.tar.gz"},
                                   {"sha256", QString(64, u'c')}};
        m_service.script("GET", "/tools/desktop/latest.json",
                         test::answer(200, QJsonDocument(manifest).toJson()));
        // The check is awaited to the end so that updateAvailable is settled before the
        // comparison. The updater is shared, so its result carries into the TabBar built
        // afterwards.
        QCoro::waitFor(update::UpdateManager::shared().check(false));
        QCOMPARE(update::UpdateManager::shared().updateAvailable(), offered);
    }

    void tabBarItemsAreWholeOrElided_data()
    {
        // shownAt is the width the bar first appears at and width the one it is then resized to.
        // whole names the labels that must not be elided at that width: at 1020 with the update
        // pill none is promised, and without it the connection and usage texts must fit.
        QTest::addColumn<int>("shownAt");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("updatePill");
        QTest::addColumn<QStringList>("whole");
        const QStringList none;
        const QStringList all{"buildTag", "connectionText", "usagePending"};
        QTest::newRow("minimum width")
            << 1020 << 1020 << false << QStringList{"connectionText", "usagePending"};
        QTest::newRow("minimum width, update pill") << 1020 << 1020 << true << none;
        QTest::newRow("1200, update pill")
            << 1200 << 1200 << true << QStringList{"connectionText", "usagePending"};
        QTest::newRow("1600, update pill") << 1600 << 1600 << true << all;
        QTest::newRow("widened from the minimum") << 1020 << 1600 << true << all;
    }

    // Connected with usage pending and the server's build known: every item of the bar lies
    // apart from the others inside the bar, the buttons whole, each text whole or shortened
    // with "…" and its full text as tooltip; the build tag gives way before the connection
    // text, and that before the usage pending.
    void tabBarItemsAreWholeOrElided()
    {
        QFETCH(int, shownAt);
        QFETCH(int, width);
        QFETCH(bool, updatePill);
        QFETCH(QStringList, whole);
        offerUpdate(updatePill);
        core::SessionStore store;
        TabBar bar(store);
        // A long build string gives the build tag something to shorten at narrow widths.
        bar.setServerBuild(QStringLiteral("2.0.1-rc.12"));
        // Connecting and then failing one usage report makes the bar show a connected text and a
        // pending count, so all three labels are present.
        QCoro::waitFor(store.connect(StandInService::developmentKey()));
        QVERIFY(store.state().isConnected());
        m_service.script("POST", "/v1/usage/convert", test::answer(500, "{}"));
        QVERIFY(
            !QCoro::waitFor(store.reportUsage("token", "client-1", "truepeak", 1, 1000, "a.wav")));
        // The bar is shown at shownAt before it is resized, so the widened row checks that labels
        // grow back and not only that they start right.
        bar.resize(shownAt, bar.sizeHint().height());
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCoreApplication::processEvents();
        // The bar must fit the main window's minimum width of 1020, the size checked in
        // popoverStaysInsideTheWindow.
        QCOMPARE_LE(bar.minimumSizeHint().width(), 1020);
        bar.resize(width, bar.height());
        // The texts' new room travels up and down the nested rows one layout request a round.
        for (int round = 0; round < 4; ++round)
            QCoreApplication::processEvents();
        QCOMPARE(bar.width(), width);

        // Items are listed left to right, as the bar lays them out: tab buttons, build tag,
        // connection text, usage pending, sign-out, then the update pill when it is shown. The
        // overlap check below depends on this order.
        QList<const QWidget *> items;
        for (const AppTab tab : allAppTabs)
            items << bar.tabButton(tab);
        for (const char *name : {"buildTag", "connectionText", "usagePending", "signOut"})
            items << bar.findChild<QWidget *>(name);
        if (updatePill)
            items << bar.updatePill();
        QVERIFY(bar.updatePill()->isVisible() == updatePill);
        // A default QRect has right() of -1, so the first item only has to start at 0 or later.
        QRect previous;
        // Records whether the item before is already at its minimum width. An elided label is
        // accepted only when this holds, which enforces the order in which the texts give way.
        bool earlierGaveAll = true;
        for (const QWidget *item : items) {
            QVERIFY(item && item->isVisible());
            const QRect box(item->mapTo(&bar, QPoint(0, 0)), item->size());
            const QString where = item->objectName() + u' ' + QString::number(box.left()) + u'-' +
                                  QString::number(box.right());
            QVERIFY2(box.left() > previous.right(), qPrintable(where));
            QVERIFY2(box.right() < bar.width(), qPrintable(where));
            previous = box;
            const auto *label = qobject_cast<const ui::ElidedLabel *>(item);
            if (!label) {
                // Buttons and the update pill must never be squeezed below their size hint.
                QVERIFY2(item->width() >= item->sizeHint().width(), qPrintable(where));
                continue;
            }
            const QString shown = label->text();
            const QString what = where + u' ' + shown;
            // The shown text must fit in the label's contents rect. An elided text must not be in
            // this row's whole list, must be the start of the full text with … appended, and must
            // carry the full text as its tooltip.
            QVERIFY2(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width(),
                     qPrintable(what));
            if (shown != label->fullText()) {
                QVERIFY2(!whole.contains(item->objectName()), qPrintable(what));
                QVERIFY2(shown.endsWith(u'…') && label->fullText().startsWith(shown.chopped(1)),
                         qPrintable(what));
                QCOMPARE(label->toolTip(), label->fullText());
                QVERIFY2(earlierGaveAll, qPrintable(what));
            }
            // A label has given all its room once its width is at most the larger of minimumWidth
            // and minimumSizeHint. With a minimum of 40, a width of 40 counts and 41 does not.
            earlierGaveAll =
                item->width() <= std::max(label->minimumWidth(), label->minimumSizeHint().width());
        }
    }

    // In the main window at its minimum size the popover opens inside the window, with the pill
    // near its right edge, and stays inside once a long failure message makes it taller.
    void popoverStaysInsideTheWindow()
    {
        core::UserDefaults::standard().setValue(QStringLiteral("skipWebTabs"), true);
        core::SessionStore store;
        RootView root(store);
        root.resize(root.minimumSize());
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        // 1020 by 680 is the main window's minimum size, the tightest case for placing the
        // popover.
        QCOMPARE(root.size(), QSize(1020, 680));
        auto *pill = root.findChild<ConnectionPill *>();
        QVERIFY(pill);
        // Returns an empty string when the popover's frame, in global coordinates, lies inside the
        // window. Otherwise it returns both rectangles as text, so a failing comparison shows
        // where the popover ended up.
        const auto placement = [&] {
            const QRect window(root.mapToGlobal(QPoint(0, 0)), root.size());
            const QRect popover = pill->popover()->frameGeometry();
            const auto box = [](const QRect &r) {
                return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height());
            };
            return window.contains(popover)
                       ? QString()
                       : box(popover) + QStringLiteral(" outside ") + box(window);
        };

        QTest::mouseClick(pill->findChild<QPushButton *>("connectionPill"), Qt::LeftButton);
        QVERIFY(pill->showSignIn());
        QCOMPARE(placement(), QString());

        // A 403 whose detail repeats one word 60 times gives a failure message long enough to wrap
        // over several lines and make the popover taller.
        const QByteArray reason = "{\"detail\": \"" + QByteArray("rejected ").repeated(60) + "\"}";
        m_service.script("POST", "/v1/auth/activate", test::answer(403, reason));
        auto *key = pill->popover()->findChild<QLineEdit *>("signInKey");
        key->setText(QStringLiteral("not-a-key"));
        QTest::keyClick(key, Qt::Key_Return);
        QTRY_COMPARE(store.state().kind(), ConnectionState::Kind::Failed);
        auto *message = pill->popover()->findChild<QLabel *>("signInMessage");
        QVERIFY(message->isVisible());
        // More than three lines tall and at least its heightForWidth, so the message is wrapped
        // and not clipped when the placement is checked again.
        QCOMPARE_GT(message->height(), 3 * message->fontMetrics().height());
        QCOMPARE_GE(message->height(), message->heightForWidth(message->width()));
        QCOMPARE(placement(), QString());
    }

    void signInTrimsTheKeyAndClosesThePopover()
    {
        Fixture fixture;
        show(fixture);
        QCOMPARE(fixture.text(), QStringLiteral("Not connected"));
        QVERIFY(!fixture.signOut()->isVisible());

        // The key is padded with leading spaces and a trailing tab and newline; activateKeys below
        // shows that only the bare key was sent.
        signInThroughThePopover(fixture, QStringLiteral("  ") + StandInService::developmentKey() +
                                             QStringLiteral("\t\n"));
        // Straight after Return the state is connecting and the connect button is disabled, before
        // any answer arrives.
        QCOMPARE(fixture.text(), QStringLiteral("Connecting…"));
        QVERIFY(!fixture.connectButton()->isEnabled());
        QTRY_VERIFY(fixture.store.state().isConnected());

        QCOMPARE(activateKeys(), QList<QByteArray>({StandInService::developmentKey().toUtf8()}));
        // Success closes the popover and empties the key field, so the key does not stay in the
        // UI.
        QVERIFY(!fixture.pill.showSignIn());
        QCOMPARE(fixture.key()->text(), QString());
        const QString clientId = fixture.store.state().clientId();
        // The pill shows the first 8 characters of the client id the store received on activation.
        QCOMPARE(fixture.text(), QStringLiteral("Connected — ") + clientId.left(8));
        QVERIFY(fixture.signOut()->isVisible());

        // Connected, the pill opens nothing.
        QTest::mouseClick(fixture.button(), Qt::LeftButton);
        QVERIFY(!fixture.pill.showSignIn());
    }

    void blankKeyDoesNothing()
    {
        Fixture fixture;
        show(fixture);
        // The log size is taken first so that only lines written during this test are compared.
        const qsizetype since = test::logSize();
        // Whitespace alone is tried both with Return and with the connect button. Neither changes
        // the state, writes a session line or shows a message, and the popover stays open.
        signInThroughThePopover(fixture, QStringLiteral("  \t "));
        QTest::mouseClick(fixture.connectButton(), Qt::LeftButton);
        QCOMPARE(fixture.store.state(), ConnectionState::disconnected());
        QCOMPARE(test::logMessages(since, QStringLiteral("session")), QStringList());
        QVERIFY(fixture.pill.showSignIn());
        QVERIFY(!fixture.message()->isVisible());
    }

    void failedSignInKeepsThePopoverWithTheMessage()
    {
        Fixture fixture;
        show(fixture);
        signInThroughThePopover(fixture, QStringLiteral("not-a-key"));
        QTRY_COMPARE(fixture.store.state().kind(), ConnectionState::Kind::Failed);
        QCOMPARE(fixture.text(), QStringLiteral("Sign in failed"));
        QVERIFY(fixture.pill.showSignIn());
        QVERIFY(fixture.message()->isVisible());
        QCOMPARE(fixture.message()->text(), fixture.store.state().message());
        // The rejected key stays in the field so the user can correct it. It is still there after
        // the popover is closed and opened again.
        QCOMPARE(fixture.key()->text(), QStringLiteral("not-a-key"));

        // The click on the pill closes the open popover and the next one opens it again.
        QTest::mouseClick(fixture.button(), Qt::LeftButton);
        QVERIFY(!fixture.pill.showSignIn());
        QTest::mouseClick(fixture.button(), Qt::LeftButton);
        QVERIFY(fixture.pill.showSignIn());
        QCOMPARE(fixture.key()->text(), QStringLiteral("not-a-key"));

        // A second attempt from the same popover succeeds, then closes it and empties the field as
        // a first success does.
        fixture.key()->setText(StandInService::developmentKey());
        QTest::mouseClick(fixture.connectButton(), Qt::LeftButton);
        QTRY_VERIFY(fixture.store.state().isConnected());
        QVERIFY(!fixture.pill.showSignIn());
        QCOMPARE(fixture.key()->text(), QString());
    }

    void clickingThePillWhileConnectingOpensThePopover()
    {
        // The scripted activate answer is a 401, so this connect ends in failure once it is
        // answered.
        m_service.script("POST", "/v1/auth/activate", test::answer(401, "{}", 300));
        Fixture fixture;
        show(fixture);
        // The task is held, not awaited, so the pill is clicked while the store is still
        // connecting.
        auto connecting = fixture.store.connect(StandInService::developmentKey());
        QCOMPARE(fixture.text(), QStringLiteral("Connecting…"));
        QTest::mouseClick(fixture.button(), Qt::LeftButton);
        QVERIFY(fixture.pill.showSignIn());
        // While connecting, the popover opens but its connect button stays disabled. It is enabled
        // again once the attempt ends, here in failure.
        QVERIFY(!fixture.connectButton()->isEnabled());
        QCoro::waitFor(std::move(connecting));
        QVERIFY(fixture.connectButton()->isEnabled());
    }

    void signOutLogsOutAndDisconnects_data()
    {
        // The two rows cover a logout that the service answers and one whose connection is dropped
        // before any answer.
        QTest::addColumn<bool>("serviceReachable");
        QTest::newRow("logout answered") << true;
        QTest::newRow("logout fails") << false;
    }

    void signOutLogsOutAndDisconnects()
    {
        QFETCH(bool, serviceReachable);
        Fixture fixture;
        show(fixture);
        QCoro::waitFor(fixture.store.connect(StandInService::developmentKey()));
        QVERIFY(fixture.store.state().isConnected());
        // Kept so that every logout request can be checked for the session's refresh token.
        const QString refreshToken = fixture.store.session()->refreshToken;
        if (!serviceReachable) {
            m_service.script("POST", "/v1/auth/logout", test::droppedConnection());
        }
        // Requests from connecting are cleared, so only sign-out traffic is left to check.
        m_service.clearRequests();
        const qsizetype since = test::logSize();

        QTest::mouseClick(fixture.signOut(), Qt::LeftButton);
        QTRY_COMPARE(fixture.store.state(), ConnectionState::disconnected());
        QCOMPARE(fixture.text(), QStringLiteral("Not connected"));
        QVERIFY(!fixture.signOut()->isVisible());

        // Qt sends a request again once when the connection closes before any answer.
        const QList<service::RecordedRequest> requests = m_service.requests();
        QVERIFY(!requests.isEmpty());
        // Every request, including a resend after the dropped connection, must be a logout
        // carrying the same refresh token; any other endpoint fails the test.
        for (const service::RecordedRequest &request : requests) {
            QCOMPARE(request.path, QByteArray("/v1/auth/logout"));
            QCOMPARE(QJsonDocument::fromJson(request.body)["refresh_token"].toString(),
                     refreshToken);
        }
        // In both rows the session log starts with the sign-out request and ends with disconnect,
        // so the pill disconnects even when the logout fails. Only the api log differs, with
        // exactly one failure line when the service cannot be reached.
        const QStringList session = test::logMessages(since, QStringLiteral("session"));
        QCOMPARE(session.first(), QStringLiteral("sign out requested"));
        QCOMPARE(session.last(), QStringLiteral("disconnect"));
        QCOMPARE(test::logMessages(since, QStringLiteral("api"))
                     .filter(QStringLiteral("logout request failed"))
                     .size(),
                 serviceReachable ? 0 : 1);
    }
};

CADDORA_TEST_GUI_MAIN(TestConnectionPill)
#include "tst_connectionpill.moc"
