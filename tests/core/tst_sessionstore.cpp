// Sign-in, token refresh and sign-out of the session store against the stand-in service.

#include "SessionStoreFixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace caddora::core;
using caddora::service::StandInService;

class TestSessionStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup() { m_fixture.stop(); }

    void signInWithTheDevelopmentKey()
    {
        SessionStore &store = m_fixture.store();
        // The spy is attached before sign-in so it sees every changed signal of the sign-in.
        QSignalSpy changes(&store, &SessionStore::changed);
        QVERIFY(m_fixture.signIn());

        QVERIFY(store.session().has_value());
        const Session session = *store.session();
        QCOMPARE(store.state(), ConnectionState::connected(session.clientId));
        QVERIFY(!store.presets().isEmpty());
        QCOMPARE(SessionStore::rememberedInstallationId(), session.installationId);
        // A fresh sign-in starts the token generation at 0; only refreshes raise it.
        QCOMPARE(store.tokensGeneration(), 0);
        QVERIFY(changes.count() > 0);
        // The session log holds exactly these two lines after a sign-in.
        QCOMPARE(m_fixture.lines(QStringLiteral("session")),
                 QStringList({QStringLiteral("connect requested"),
                              QStringLiteral("activated client=") + session.clientId}));

        // Sign-in fetches the presets once, with the new access token as bearer.
        const auto presetsRequests = m_fixture.requestsTo("/v1/presets");
        QCOMPARE(presetsRequests.size(), 1);
        QCOMPARE(presetsRequests.front().header("Authorization"),
                 "Bearer " + session.accessToken.toUtf8());
    }

    // Blanks are space separators and tabs; the key goes out exactly as given.
    void keyCheck_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("sent");

        // Rows that are empty or made only of blanks are refused before any request. The blanks
        // include tab, no-break space, em space and ideographic space.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("only blanks") << QStringLiteral(" \t\u00A0\u2003\u3000") << false;
        // A lone line break counts as content, so it is sent.
        QTest::newRow("a line break is no blank") << QStringLiteral("\n") << true;
        // The service refuses a development key with a line break or blanks around it, which shows
        // that the key is not trimmed.
        QTest::newRow("key with a line break")
            << StandInService::developmentKey() + QStringLiteral("\n") << true;
        QTest::newRow("blanks around a key")
            << QStringLiteral(" \t") + StandInService::developmentKey() + QStringLiteral("\u00A0")
            << true;
    }
    void keyCheck()
    {
        QFETCH(QString, key);
        QFETCH(bool, sent);
        SessionStore &store = m_fixture.store();
        QCoro::waitFor(store.connect(key));

        const auto activations = m_fixture.requestsTo("/v1/auth/activate");
        QCOMPARE(activations.size(), sent ? 1 : 0);
        // In no row does a session exist: either nothing was sent, or the service refused the key.
        QVERIFY(!store.session());
        if (!sent) {
            QCOMPARE(store.state(),
                     ConnectionState::failed(QStringLiteral("Enter your client key first.")));
            QCOMPARE(m_fixture.lines(QStringLiteral("session")),
                     QStringList({QStringLiteral("connect requested"),
                                  QStringLiteral("connect failed: empty key")}));
            return;
        }
        const QJsonObject body = m_fixture.jsonObject(activations.front().body);
        // The body carries the key exactly as typed, blanks and line breaks included.
        QCOMPARE(body.value(QStringLiteral("api_key")).toString(), key);
        QCOMPARE(store.state().kind(), ConnectionState::Kind::Failed);
        // A refusal from the service surfaces as its status and body in the failure message.
        QVERIFY2(store.state().message().startsWith(QStringLiteral("Server error 401: ")),
                 qPrintable(store.state().message()));
        QCOMPARE(m_fixture.lines(QStringLiteral("session")).last(),
                 QStringLiteral("connect failed: ") + store.state().message());
    }

    // How the scripts check after a successful activation decides the outcome.
    void tokenCheck_data()
    {
        QTest::addColumn<int>("presetsStatus");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("lastLine");

        // The same body is used in every row; with status 200 it fails to decode because "presets"
        // is not a list.
        QTest::newRow("scripts unavailable (500)")
            << 500 << true << QStringLiteral("connected but preset service unavailable");
        QTest::newRow("scripts undecodable")
            << 200 << true << QStringLiteral("connected but preset service unavailable");
        QTest::newRow("token refused (401)")
            << 401 << false << QStringLiteral("connect failed: server rejected the token");
        QTest::newRow("token refused (403)")
            << 403 << false << QStringLiteral("connect failed: server rejected the token");
    }
    void tokenCheck()
    {
        QFETCH(int, presetsStatus);
        QFETCH(bool, connected);
        QFETCH(QString, lastLine);
        m_fixture.script("GET", "/v1/presets", presetsStatus, "{\"presets\": 1}");
        SessionStore &store = m_fixture.store();
        // A failed preset fetch still signs in, but a 401 or 403 on it fails the sign-in.
        QCOMPARE(m_fixture.signIn(), connected);

        // In every row the presets stay empty.
        QVERIFY(store.presets().isEmpty());
        QCOMPARE(m_fixture.lines(QStringLiteral("session")).last(), lastLine);
        if (connected) {
            QVERIFY(store.session());
            QCOMPARE(store.state(), ConnectionState::connected(store.session()->clientId));
        } else {
            QVERIFY(!store.session());
            QCOMPARE(store.state(),
                     ConnectionState::failed(QStringLiteral(
                         "The server rejected this session — check your client key.")));
        }
    }

    // A 409 to a remembered id forgets it and tries once more without; a 409 without an id is
    // an ordinary failure.
    void installationIdConflict_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<int>("scripted409s");
        QTest::addColumn<int>("activations");
        QTest::addColumn<bool>("connected");

        QTest::newRow("unknown remembered id") << true << 0 << 2 << true;
        QTest::newRow("retry refused too") << true << -1 << 2 << false;
        QTest::newRow("no remembered id") << false << 1 << 1 << false;
    }
    void installationIdConflict()
    {
        QFETCH(bool, remembered);
        QFETCH(int, scripted409s);
        QFETCH(int, activations);
        QFETCH(bool, connected);
        if (remembered)
            SessionStore::saveInstallationId(QStringLiteral("unknown-installation"));
        if (scripted409s != 0)
            m_fixture.script("POST", "/v1/auth/activate", 409, "conflict", 0, scripted409s);

        SessionStore &store = m_fixture.store();
        QCOMPARE(m_fixture.signIn(), connected);

        const auto requests = m_fixture.requestsTo("/v1/auth/activate");
        QCOMPARE(requests.size(), activations);
        // Only the first request can carry the remembered id; with nothing remembered, the first
        // and last request are the same one.
        QCOMPARE(m_fixture.jsonObject(requests.front().body).contains("installation_id"),
                 remembered);
        // The retry never sends an installation id.
        QVERIFY(!m_fixture.jsonObject(requests.back().body).contains("installation_id"));
        QCOMPARE(m_fixture.lines(QStringLiteral("session"))
                     .contains(QStringLiteral("installation id conflict — requesting a fresh one")),
                 remembered);
        // Success remembers the fresh id the service gave.
        if (connected) {
            QCOMPARE(SessionStore::rememberedInstallationId(), store.session()->installationId);
            QVERIFY(store.session()->installationId != QStringLiteral("unknown-installation"));
        } else {
            QCOMPARE(store.state(),
                     ConnectionState::failed(QStringLiteral("Server error 409: conflict")));
            // A failed retry leaves no id remembered.
            QCOMPARE(SessionStore::rememberedInstallationId(), std::nullopt);
        }
    }

    void signOutDuringSignInVoidsItButKeepsTheInstallationId()
    {
        // The activation answer is scripted with a 300 delay so that disconnect can land while the
        // sign-in is still in flight.
        m_fixture.script("POST", "/v1/auth/activate", 200, m_fixture.sessionJson("late"), 300);
        SessionStore &store = m_fixture.store();
        auto signIn = store.connect(StandInService::developmentKey());
        QCOMPARE(store.state(), ConnectionState::connecting());
        // Waiting until the activation reached the service makes sure disconnect comes after the
        // request was sent.
        QVERIFY(m_fixture.waitForRequests("/v1/auth/activate"));

        store.disconnect();
        QCoro::waitFor(signIn);
        QCOMPARE(store.state(), ConnectionState::disconnected());
        QVERIFY(!store.session());
        // The late answer is discarded, yet the installation id from its body ("inst-late") is
        // still remembered.
        QCOMPARE(SessionStore::rememberedInstallationId(), QStringLiteral("inst-late"));
        QVERIFY(m_fixture.requestsTo("/v1/presets").isEmpty());

        // A second disconnect with nothing connected still counts: the generation reaches 2 and
        // the log holds two disconnect lines.
        store.disconnect();
        QCOMPARE(store.generation(), 2);
        QCOMPARE(m_fixture.lines(QStringLiteral("session")).count(QStringLiteral("disconnect")), 2);
    }

    void refreshRotatesTheTokensAndAFailedRefreshSignsOut()
    {
        QVERIFY(m_fixture.signIn());
        SessionStore &store = m_fixture.store();
        const Session before = *store.session();
        // The spy starts after sign-in, so it counts only refreshes.
        QSignalSpy tokens(&store, &SessionStore::tokensGenerationChanged);

        QVERIFY(QCoro::waitFor(store.refreshSession()));
        QVERIFY(store.session()->accessToken != before.accessToken);
        QVERIFY(store.session()->refreshToken != before.refreshToken);
        // A successful refresh raises the generation from 0 to 1 and emits the signal once.
        QCOMPARE(store.tokensGeneration(), 1);
        QCOMPARE(tokens.count(), 1);
        QCOMPARE(m_fixture.lines(QStringLiteral("session")).last(),
                 QStringLiteral("token refreshed client=") + before.clientId);

        // From now on the refresh route answers 401.
        m_fixture.script("POST", "/v1/auth/refresh", 401, "refresh refused");
        QVERIFY(!QCoro::waitFor(store.refreshSession()));
        QCOMPARE(store.state(), ConnectionState::disconnected());
        QVERIFY(!store.session());
        QVERIFY(store.presets().isEmpty());
        // A failed refresh signs out and clears the presets, but leaves the token generation at 1.
        QCOMPARE(store.tokensGeneration(), 1);
        const QStringList lines = m_fixture.lines(QStringLiteral("session"));
        QCOMPARE(lines.mid(lines.size() - 2),
                 QStringList({QStringLiteral("refresh failed: Server error 401: refresh refused"),
                              QStringLiteral("disconnect")}));

        // Without a session there is nothing to refresh and nothing is sent.
        QVERIFY(!QCoro::waitFor(store.refreshSession()));
        // Two requests in total: the first refresh and the refused one.
        QCOMPARE(m_fixture.requestsTo("/v1/auth/refresh").size(), 2);
    }

    void concurrentCallersShareOneRefresh()
    {
        QVERIFY(m_fixture.signIn());
        // One delayed answer with the "new" session, so the first two calls find the refresh still
        // in flight.
        m_fixture.script("POST", "/v1/auth/refresh", 200, m_fixture.sessionJson("new"), 300, 1);
        SessionStore &store = m_fixture.store();
        auto first = store.refreshSession();
        auto second = store.refreshSession();
        QVERIFY(m_fixture.waitForRequests("/v1/auth/refresh"));
        // The third call starts after the request reached the service, and still joins the same
        // flight.
        auto third = store.refreshSession();

        // Awaited out of order; all three succeed from the single request.
        QVERIFY(QCoro::waitFor(second));
        QVERIFY(QCoro::waitFor(first));
        QVERIFY(QCoro::waitFor(third));
        QCOMPARE(m_fixture.requestsTo("/v1/auth/refresh").size(), 1);
        QCOMPARE(store.session()->accessToken, QStringLiteral("access-new"));
        QCOMPARE(store.tokensGeneration(), 1);

        // The flight is over: the next caller starts a request of its own, which the
        // stand-in refuses for the made-up token.
        QVERIFY(!QCoro::waitFor(store.refreshSession()));
        QCOMPARE(m_fixture.requestsTo("/v1/auth/refresh").size(), 2);
    }

    // A refresh answered after the session was replaced by a sign-in or a page's session
    // neither replaces nor ends the newer session.
    void lateRefreshLeavesANewerSession_data()
    {
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<bool>("byPage");

        QTest::newRow("success, then sign-in") << 200 << false;
        QTest::newRow("failure, then sign-in") << 401 << false;
        QTest::newRow("success, then page session") << 200 << true;
        QTest::newRow("failure, then page session") << 401 << true;
    }
    // Restarts the service with two client keys so that a second sign-in gives a different
    // session.
    void lateRefreshLeavesANewerSession()
    {
        QFETCH(int, refreshStatus);
        QFETCH(bool, byPage);
        const QString keyA = QStringLiteral("key-a");
        const QString keyB = QStringLiteral("key-b");
        StandInService::Options twoClients;
        twoClients.clientKeys = {keyA, keyB};
        m_fixture.stop();
        QVERIFY(m_fixture.start(twoClients));
        QVERIFY(m_fixture.signIn(keyA));
        // The refresh answer is delayed by 300, so the session is replaced before it arrives.
        m_fixture.script("POST", "/v1/auth/refresh", refreshStatus,
                         refreshStatus == 200 ? m_fixture.sessionJson("old") : "refused", 300);
        SessionStore &store = m_fixture.store();
        auto refresh = store.refreshSession();
        QVERIFY(m_fixture.waitForRequests("/v1/auth/refresh"));

        if (byPage) {
            const Session b = m_fixture.activate(keyB);
            QCoro::waitFor(store.adoptWebSession(
                QString::fromUtf8(QJsonDocument(QJsonObject{{"access_token", b.accessToken},
                                                            {"refresh_token", b.refreshToken},
                                                            {"client_id", b.clientId}})
                                      .toJson())));
        } else {
            QVERIFY(m_fixture.signIn(keyB));
        }
        // Snapshot of the newer session and its token generation, taken before the old refresh
        // completes.
        const Session newer = *store.session();
        const qint64 tokensGeneration = store.tokensGeneration();
        // The late refresh resolves to true even in the 401 rows.
        QVERIFY(QCoro::waitFor(refresh));

        QCOMPARE(store.session(), newer);
        QCOMPARE(store.state(), ConnectionState::connected(newer.clientId));
        QCOMPARE(store.tokensGeneration(), tokensGeneration);
        // A late failure does not sign the newer session out.
        QVERIFY(!m_fixture.lines(QStringLiteral("session")).contains(QStringLiteral("disconnect")));
    }

private:
    caddora::test::SessionStoreFixture m_fixture;
};

CADDORA_TEST_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
