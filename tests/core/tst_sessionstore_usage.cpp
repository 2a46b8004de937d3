// Usage reports of the session store and their retry queue, against the stand-in service.

#include "SessionStoreFixture.h"

#include <QtTest>

using namespace caddora::core;
using caddora::service::StandInService;
using caddora::service::UsageReport;

namespace {

// Route of the usage reports.
const QByteArray usagePath = "/v1/usage/convert";

// Builds the compact JSON a page hands to adoptWebSession; leaving out the refresh token lets a
// test check what happens when no refresh is possible.
QString pageSession(const Session &session, bool withRefreshToken = true)
{
    QJsonObject object{{QStringLiteral("access_token"), session.accessToken},
                       {QStringLiteral("installation_id"), session.installationId},
                       {QStringLiteral("client_id"), session.clientId}};
    if (withRefreshToken)
        object.insert(QStringLiteral("refresh_token"), session.refreshToken);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestSessionStoreUsage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup() { m_fixture.stop(); }

    // Only 200 counts; every other outcome queues the report once, however often it fails.
    void reportOutcome_data()
    {
        QTest::addColumn<int>("scriptedStatus"); // 0: the stand-in's own route
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("accepted") << 0 << false << true;
        QTest::newRow("201 is no success") << 201 << false << false;
        QTest::newRow("service error") << 500 << false << false;
        QTest::newRow("connection dropped") << 0 << true << false;
    }
    void reportOutcome()
    {
        QFETCH(int, scriptedStatus);
        QFETCH(bool, dropped);
        QFETCH(bool, accepted);
        QVERIFY(m_fixture.signIn());
        if (scriptedStatus != 0)
            m_fixture.script("POST", usagePath, scriptedStatus, "{}");
        if (dropped)
            m_fixture.scriptDrop("POST", usagePath);
        SessionStore &store = m_fixture.store();
        const Session session = *store.session();
        // 5,000,000,000 is above the 32-bit range, so input_bytes must go out as a 64-bit number.
        const qint64 bigFile = 5'000'000'000;

        // The same report is sent twice; each attempt gets the same result.
        for (int attempt = 0; attempt < 2; ++attempt) {
            QCOMPARE(QCoro::waitFor(store.reportUsage(session.accessToken, session.clientId,
                                                      QStringLiteral("tp-normalize"), 1, bigFile,
                                                      QStringLiteral("mix é.wav"))),
                     accepted);
        }

        // The first request's body matches field for field, including the non-ASCII filename.
        const QJsonObject body = m_fixture.jsonObject(m_fixture.requestsTo(usagePath).front().body);
        QCOMPARE(body, QJsonObject({{"process_key", "tp-normalize"},
                                    {"file_count", 1},
                                    {"input_bytes", bigFile},
                                    {"filename", "mix é.wav"}}));
        if (accepted) {
            const UsageReport report{session.clientId, QStringLiteral("tp-normalize"), 1, bigFile,
                                     QStringLiteral("mix é.wav")};
            // On success the service recorded both reports, nothing stays queued and the usage log
            // stays silent.
            QCOMPARE(m_fixture.service().usageReports(), QList<UsageReport>({report, report}));
            QCOMPARE(store.pendingUsageCount(), 0);
            QVERIFY(m_fixture.lines(QStringLiteral("usage")).isEmpty());
        } else {
            QCOMPARE(store.pendingUsageCount(), 1);
            // Two failures still leave one pending report, with one log line per failed attempt.
            QCOMPARE(m_fixture.lines(QStringLiteral("usage")),
                     QStringList(2, QStringLiteral("queued retry (pending=1)")));
        }
    }

    // Refused tokens: one refresh, then one resend with the new token, and only for the
    // account that made the report.
    void refusedReport_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::addColumn<bool>("refreshRefused");
        QTest::addColumn<bool>("ownReport");
        QTest::addColumn<bool>("withRefreshToken");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("refreshRequests");

        // Columns: refusal status, whether the refresh is refused, whether the report belongs to
        // the signed-in client, whether the page gave a refresh token, the expected result, and
        // the expected number of refresh requests.
        QTest::newRow("401, refreshed, resent") << 401 << false << true << true << true << 1;
        QTest::newRow("403, refreshed, resent") << 403 << false << true << true << true << 1;
        QTest::newRow("refresh refused") << 401 << true << true << true << false << 1;
        QTest::newRow("another client's report") << 401 << false << false << true << false << 1;
        QTest::newRow("no refresh token") << 403 << false << true << false << false << 0;
    }
    void refusedReport()
    {
        QFETCH(int, refusal);
        QFETCH(bool, refreshRefused);
        QFETCH(bool, ownReport);
        QFETCH(bool, withRefreshToken);
        QFETCH(bool, accepted);
        QFETCH(int, refreshRequests);
        SessionStore &store = m_fixture.store();
        const Session held = m_fixture.activate(StandInService::developmentKey());
        // The session comes from a page, so the store holds a refresh token only when
        // withRefreshToken is set.
        QCoro::waitFor(store.adoptWebSession(pageSession(held, withRefreshToken)));
        QVERIFY(store.state().isConnected());
        m_fixture.script("POST", usagePath, refusal, "refused", 0, 1);
        if (refreshRefused)
            m_fixture.script("POST", "/v1/auth/refresh", 401, "refused");
        // A report for another client still triggers the refresh but is not resent with this
        // client's token.
        const QString clientId = ownReport ? held.clientId : QStringLiteral("another-client");

        QCOMPARE(QCoro::waitFor(store.reportUsage(held.accessToken, clientId,
                                                  QStringLiteral("nuendo:export"), 1, 42,
                                                  QStringLiteral("clip.mov"))),
                 accepted);

        QCOMPARE(m_fixture.requestsTo("/v1/auth/refresh").size(), refreshRequests);
        const auto sends = m_fixture.requestsTo(usagePath);
        // Accepted means two sends: the refused one and the resend.
        QCOMPARE(sends.size(), accepted ? 2 : 1);
        QCOMPARE(store.pendingUsageCount(), accepted ? 0 : 1);
        // In every row, including the one without a refresh token, the first usage line announces
        // the refresh attempt with the refusal status.
        QCOMPARE(m_fixture.lines(QStringLiteral("usage")).first(),
                 QStringLiteral("report got %1 — attempting one refresh").arg(refusal));
        if (accepted) {
            // The resend used the rotated token, and the service recorded the report for the
            // signed-in client.
            QVERIFY(store.session()->accessToken != held.accessToken);
            QCOMPARE(sends.back().header("Authorization"),
                     "Bearer " + store.session()->accessToken.toUtf8());
            QCOMPARE(m_fixture.service().usageReports().size(), 1);
            QCOMPARE(m_fixture.service().usageReports().front().clientId, held.clientId);
        }
        // Only a refused refresh leaves the store signed out.
        QCOMPARE(store.state().isConnected(), !refreshRefused);
    }

    // The retry after a sign-in or a page's session sends the queued reports of that client.
    void retryOnSignIn_data()
    {
        QTest::addColumn<bool>("byPage");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("refusing");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("pending");

        // Each of the three cases runs once after a sign-in and once after a page session.
        for (bool byPage : {false, true}) {
            const char *how = byPage ? "page session" : "sign-in";
            // Two of the three queued reports belong to this client and are sent; the one for
            // client-b is deferred, leaving 1 pending.
            QTest::addRow("%s, service reachable", how)
                << byPage << true << false
                << QStringLiteral("retry finished (sent=2, deferred=1, pending=1)") << 1;
            // Nothing is sent and all 3 stay queued; one report is counted as deferred.
            QTest::addRow("%s, service refusing", how)
                << byPage << true << true
                << QStringLiteral("retry finished (sent=0, deferred=1, pending=3)") << 3;
            // With nothing queued, no usage line is written at all.
            QTest::addRow("%s, empty queue", how) << byPage << false << false << QString() << 0;
        }
    }
    void retryOnSignIn()
    {
        QFETCH(bool, byPage);
        QFETCH(bool, queued);
        QFETCH(bool, refusing);
        QFETCH(QString, lastLine);
        QFETCH(int, pending);
        SessionStore &store = m_fixture.store();
        const QString clientId = m_fixture.activate(StandInService::developmentKey()).clientId;
        if (queued) {
            // Three 500 answers, one for each report below.
            m_fixture.script("POST", usagePath, 500, "down", 0, 3);
            for (const auto &[client, file] :
                 {std::pair{clientId, "one.wav"}, std::pair{QStringLiteral("client-b"), "two.wav"},
                  std::pair{clientId, "three.wav"}}) {
                // The "stale" token is sent before any sign-in; every attempt fails and is queued.
                QVERIFY(!QCoro::waitFor(store.reportUsage(QStringLiteral("stale"), client,
                                                          QStringLiteral("tp"), 1, 10,
                                                          QString::fromUtf8(file))));
            }
        }
        // From here on the usage route answers 503.
        if (refusing)
            m_fixture.script("POST", usagePath, 503, "busy");

        if (byPage) {
            const Session session = m_fixture.activate(StandInService::developmentKey());
            QCoro::waitFor(store.adoptWebSession(pageSession(session)));
            QVERIFY(store.state().isConnected());
        } else {
            QVERIFY(m_fixture.signIn());
        }

        QCOMPARE(store.pendingUsageCount(), pending);
        const QStringList lines = m_fixture.lines(QStringLiteral("usage"));
        QCOMPARE(lines.isEmpty() ? QString() : lines.last(), lastLine);
        if (queued && !refusing) {
            QStringList sent;
            for (const UsageReport &report : m_fixture.service().usageReports()) {
                QCOMPARE(report.clientId, clientId);
                sent.append(report.filename);
            }
            // Only this client's reports were sent, in the order they were queued.
            QCOMPARE(sent, QStringList({QStringLiteral("one.wav"), QStringLiteral("three.wav")}));
        }
    }

    // A report that fails while a retry waits on the network stays queued behind what the
    // retry keeps.
    void reportQueuedWhileARetryRuns_data()
    {
        QTest::addColumn<int>("retryAnswer");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("pending");

        // Either the retried first report is accepted (1 pending: second.wav) or it fails again
        // and both stay queued.
        QTest::newRow("retried entry sent")
            << 200 << QStringLiteral("retry finished (sent=1, deferred=0, pending=1)") << 1;
        QTest::newRow("retried entry kept")
            << 500 << QStringLiteral("retry finished (sent=0, deferred=0, pending=2)") << 2;
    }
    void reportQueuedWhileARetryRuns()
    {
        QFETCH(int, retryAnswer);
        QFETCH(QString, lastLine);
        QFETCH(int, pending);
        QVERIFY(m_fixture.signIn());
        SessionStore &store = m_fixture.store();
        const Session session = *store.session();
        const auto report = [&](const char *file) {
            return store.reportUsage(session.accessToken, session.clientId, QStringLiteral("tp"), 1,
                                     10, QString::fromUtf8(file));
        };
        m_fixture.script("POST", usagePath, 500, "down", 0, 1);
        QVERIFY(!QCoro::waitFor(report("first.wav")));

        // The retry's answer is delayed by 300, so the second report fails while the retry still
        // waits.
        m_fixture.script("POST", usagePath, retryAnswer, "{}", 300, 1);
        auto retry = store.retryPendingUsage();
        // Two requests so far: the failed first report and the retry's send.
        QVERIFY(m_fixture.waitForRequests(usagePath, 2));
        m_fixture.script("POST", usagePath, 500, "down", 0, 1);
        QVERIFY(!QCoro::waitFor(report("second.wav")));
        // Both reports are pending while the retry is in flight.
        QCOMPARE(store.pendingUsageCount(), 2);

        QCoro::waitFor(retry);
        QCOMPARE(store.pendingUsageCount(), pending);
        QCOMPARE(m_fixture.lines(QStringLiteral("usage")).last(), lastLine);
    }

    // A retry asked for while one runs waits for it, so nothing is sent twice.
    void overlappingRetriesSendEachReportOnce()
    {
        QVERIFY(m_fixture.signIn());
        SessionStore &store = m_fixture.store();
        const Session session = *store.session();
        // Two 500 answers queue a.wav and b.wav.
        m_fixture.script("POST", usagePath, 500, "down", 0, 2);
        for (const char *file : {"a.wav", "b.wav"}) {
            QVERIFY(!QCoro::waitFor(store.reportUsage(session.accessToken, session.clientId,
                                                      QStringLiteral("tp"), 1, 10,
                                                      QString::fromUtf8(file))));
        }

        // From here on, usage is accepted after a 200 delay.
        m_fixture.script("POST", usagePath, 200, "{}", 200);
        auto first = store.retryPendingUsage();
        // Started before the first retry finishes, so it waits for it.
        auto second = store.retryPendingUsage();
        QCoro::waitFor(second);
        QCoro::waitFor(first);

        // Four sends in total: two failures and one resend of each report.
        QCOMPARE(m_fixture.requestsTo(usagePath).size(), 4);
        QCOMPARE(store.pendingUsageCount(), 0);
        // Only one retry logs that it sent both reports.
        QCOMPARE(m_fixture.lines(QStringLiteral("usage"))
                     .count(QStringLiteral("retry finished (sent=2, deferred=0, pending=0)")),
                 1);
    }

private:
    // The fixture is restarted for every test by init and cleanup.
    caddora::test::SessionStoreFixture m_fixture;
};

CADDORA_TEST_MAIN(TestSessionStoreUsage)
#include "tst_sessionstore_usage.moc"
