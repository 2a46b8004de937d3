// The session store's hand-over of the session to and from the web pages.

#include "SessionStoreFixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace caddora::core;
using caddora::service::StandInService;

namespace {

// Compact JSON text of the object, on one line.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The page form of a session: the four token members with the session id left out, the same keys
// the store's own payload carries.
QString pageSession(const Session &session)
{
    return json({{QStringLiteral("access_token"), session.accessToken},
                 {QStringLiteral("refresh_token"), session.refreshToken},
                 {QStringLiteral("installation_id"), session.installationId},
                 {QStringLiteral("client_id"), session.clientId}});
}

} // namespace

class TestSessionStoreWeb : public QObject
{
    Q_OBJECT

public:
    // What a handleWebUpdate row expects; each value selects one block of checks in the switch at
    // the test's end.
    enum class Outcome { Ignored, SignedOut, Adopted };
    Q_ENUM(Outcome)

private Q_SLOTS:
    void init() { QVERIFY(m_fixture.start()); }
    void cleanup() { m_fixture.stop(); }

    // Blank-only text, non-JSON, a non-object and objects without text tokens all give no session.
    void parseWebSession_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<Session>>("expected");

        const std::optional<Session> none;
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("blanks and line breaks") << QStringLiteral(" \n\t\r\n ") << none;
        QTest::newRow("not JSON") << QStringLiteral("abc") << none;
        QTest::newRow("array") << QStringLiteral("[{\"access_token\":\"a\"}]") << none;
        QTest::newRow("no tokens") << QStringLiteral("{\"client_id\":\"c\"}") << none;
        // A number and a null in the token members count as no tokens at all.
        QTest::newRow("tokens not text")
            << QStringLiteral("{\"access_token\":1,\"refresh_token\":null}") << none;
        // A refresh token alone is enough. The surrounding blanks are accepted, and the numeric
        // client_id leaves the client id empty.
        QTest::newRow("refresh token alone")
            << QStringLiteral(" {\"refresh_token\":\"r\",\"client_id\":7}\n")
            << std::optional(
                   Session{QString(), QStringLiteral("r"), QString(), QString(), QString()});
        // The fifth member, the session id, stays empty even though the text carries session_id,
        // and unknown members such as "extra" are skipped.
        QTest::newRow("all members, session id ignored")
            << QStringLiteral("{\"access_token\":\"a\",\"refresh_token\":\"r\",\"installation_id\":"
                              "\"i\",\"client_id\":\"c\",\"session_id\":\"s\",\"extra\":[]}")
            << std::optional(Session{QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("i"),
                                     QStringLiteral("c"), QString()});
    }
    void parseWebSession()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<Session>, expected);
        QCOMPARE(SessionStore::parseWebSession(text), expected);
    }

    // Signed out there is no payload. Signed in, the payload is the same on every call, has
    // exactly the four token keys (keys() returns them sorted), parses back to the session minus
    // its session id, and fits on one line.
    void payloadCarriesTheTokensButNoSessionId()
    {
        SessionStore &store = m_fixture.store();
        QCOMPARE(store.webSessionPayload(), std::nullopt);
        QVERIFY(m_fixture.signIn());

        const std::optional<QString> payload = store.webSessionPayload();
        QVERIFY(payload);
        QCOMPARE(store.webSessionPayload(), payload);
        const QJsonObject object = QJsonDocument::fromJson(payload->toUtf8()).object();
        QCOMPARE(object.keys(),
                 QStringList({"access_token", "client_id", "installation_id", "refresh_token"}));
        Session expected = *store.session();
        expected.sessionId.clear();
        QCOMPARE(SessionStore::parseWebSession(*payload), expected);
        QVERIFY(!payload->contains(u'\n'));
    }

    // Messages from a signed-in page. Placeholders: "own" is the store's payload, "other" a
    // live session of another sign-in; an envelope is built when "v" or "p" is given.
    void handleWebUpdate_data()
    {
        // An invalid QVariant in this column means "build an envelope object from v and p".
        QTest::addColumn<QVariant>("message");
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("p");
        QTest::addColumn<Outcome>("outcome");

        const QVariant envelope;
        // Marks a member left out of the envelope. An empty string, by contrast, is inserted as
        // "".
        const QString absent = QStringLiteral("<absent>");
        // Messages that are not text, or are empty text, leave the store untouched.
        QTest::newRow("number") << QVariant(42) << absent << absent << Outcome::Ignored;
        QTest::newRow("bytes, not text") << QVariant(QByteArray("{\"access_token\":\"x\"}"))
                                         << absent << absent << Outcome::Ignored;
        QTest::newRow("empty text") << QVariant(QString()) << absent << absent << Outcome::Ignored;
        // Text that is neither a session nor an envelope signs the store out.
        QTest::newRow("not JSON") << QVariant(QStringLiteral("abc")) << absent << absent
                                  << Outcome::SignedOut;
        QTest::newRow("JSON array")
            << QVariant(QStringLiteral("[1]")) << absent << absent << Outcome::SignedOut;
        QTest::newRow("broken object")
            << QVariant(QStringLiteral("{\"v\": ")) << absent << absent << Outcome::SignedOut;
        QTest::newRow("object without v and p")
            << QVariant(QStringLiteral("{\"x\":1}")) << absent << absent << Outcome::SignedOut;
        QTest::newRow("plain own session")
            << QVariant(QStringLiteral("own")) << absent << absent << Outcome::Ignored;
        QTest::newRow("plain other session")
            << QVariant(QStringLiteral("other")) << absent << absent << Outcome::Adopted;
        // Envelope rows: a non-empty text v decides (own ignored, other adopted, non-session signs
        // out). With v empty or absent, a p equal to the store's own payload signs out and any
        // other p is ignored, as is a numeric v.
        QTest::newRow("v and p empty") << envelope << ""
                                       << "" << Outcome::Ignored;
        QTest::newRow("v own") << envelope << "own"
                               << "" << Outcome::Ignored;
        QTest::newRow("v other") << envelope << "other"
                                 << "own" << Outcome::Adopted;
        QTest::newRow("v alone, other") << envelope << "other" << absent << Outcome::Adopted;
        QTest::newRow("v not a session") << envelope << "abc" << absent << Outcome::SignedOut;
        QTest::newRow("v empty, p own") << envelope << ""
                                        << "own" << Outcome::SignedOut;
        QTest::newRow("p alone, own") << envelope << absent << "own" << Outcome::SignedOut;
        QTest::newRow("v empty, p other") << envelope << ""
                                          << "other" << Outcome::Ignored;
        QTest::newRow("v empty, p no session") << envelope << ""
                                               << "abc" << Outcome::Ignored;
        // "#7" resolves to the JSON number 7, not to text.
        QTest::newRow("v a number, p other") << envelope << "#7"
                                             << "other" << Outcome::Ignored;
        QTest::newRow("v empty, p a number") << envelope << ""
                                             << "#7" << Outcome::Ignored;
    }
    void handleWebUpdate()
    {
        QFETCH(QVariant, message);
        QFETCH(QString, v);
        QFETCH(QString, p);
        QFETCH(Outcome, outcome);
        SessionStore &store = m_fixture.store();
        QVERIFY(m_fixture.signIn());
        // Copied before activate runs, so the Ignored checks compare against the session the store
        // signed in with.
        const Session own = *store.session();
        // A second live session from another sign-in. The store stays on its own session, which
        // the Ignored branch confirms.
        const Session other = m_fixture.activate(StandInService::developmentKey());
        // "own" becomes the store's current payload text, "other" the page form of the other
        // session, and "#n" a JSON number n. Any other placeholder is used literally.
        const auto resolve = [&](const QString &placeholder) -> QJsonValue {
            if (placeholder == QStringLiteral("own"))
                return *store.webSessionPayload();
            if (placeholder == QStringLiteral("other"))
                return pageSession(other);
            if (placeholder.startsWith(u'#'))
                return placeholder.mid(1).toInt();
            return placeholder;
        };
        // Members marked "<absent>" are left out, so {"v":...} alone and {"p":...} alone can both
        // be sent.
        if (!message.isValid()) {
            QJsonObject object;
            for (const auto &[name, placeholder] : {std::pair{"v", v}, std::pair{"p", p}}) {
                if (placeholder != QStringLiteral("<absent>"))
                    object.insert(QLatin1StringView(name), resolve(placeholder));
            }
            message = json(object);
        } else if (message.typeId() == QMetaType::QString) {
            const QJsonValue resolved = resolve(message.toString());
            message = resolved.isString() ? QVariant(resolved.toString()) : message;
        }
        // Made after sign-in and activation, so it counts only what handleWebUpdate emits.
        QSignalSpy tokens(&store, &SessionStore::tokensGenerationChanged);

        QCoro::waitFor(store.handleWebUpdate(message));

        switch (outcome) {
        case Outcome::Ignored:
            QCOMPARE(store.session(), own);
            QCOMPARE(store.state(), ConnectionState::connected(own.clientId));
            // The two "session" lines are the sign-in's own, so a count still at two shows the
            // update logged nothing.
            QCOMPARE(m_fixture.lines(QStringLiteral("session")).size(), 2); // the sign-in's own
            break;
        case Outcome::SignedOut:
            QCOMPARE(store.session(), std::nullopt);
            QCOMPARE(store.state(), ConnectionState::disconnected());
            QCOMPARE(m_fixture.lines(QStringLiteral("session")).last(),
                     QStringLiteral("disconnect"));
            break;
        case Outcome::Adopted:
            QCOMPARE(store.session()->accessToken, other.accessToken);
            // The page form carries no session id, so the adopted session has none.
            QCOMPARE(store.session()->sessionId, QString());
            QCOMPARE(store.state(), ConnectionState::connected(other.clientId));
            QCOMPARE(m_fixture.lines(QStringLiteral("session")).last(),
                     QStringLiteral("adopting web session client=") + other.clientId);
            break;
        }
        // One tokens-generation change on adoption and none otherwise. The generation is still 0
        // after the fixture's sign-in.
        QCOMPARE(tokens.count(), outcome == Outcome::Adopted ? 1 : 0);
        QCOMPARE(store.tokensGeneration(), outcome == Outcome::Adopted ? 1 : 0);
    }

    // A take-over from a signed-out store, by what the scripts check answers.
    void adoptWebSession_data()
    {
        // A non-zero value replaces the presets route with that status and the body "no".
        QTest::addColumn<int>("presetsStatus"); // 0: the stand-in's own route
        QTest::addColumn<bool>("accessToken");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("withPresets");

        // Rows: the check answers → connected with presets; a 500 → still connected but without
        // presets; a 403 → disconnected; no access token → disconnected.
        QTest::newRow("valid") << 0 << true << true << true;
        QTest::newRow("scripts unavailable") << 500 << true << true << false;
        QTest::newRow("refused") << 403 << true << false << false;
        QTest::newRow("refresh token only") << 0 << false << false << false;
    }
    void adoptWebSession()
    {
        QFETCH(int, presetsStatus);
        QFETCH(bool, accessToken);
        QFETCH(bool, connected);
        QFETCH(bool, withPresets);
        if (presetsStatus != 0)
            m_fixture.script("GET", "/v1/presets", presetsStatus, "no");
        SessionStore &store = m_fixture.store();
        // The store itself stays signed out; the page's session comes from a separate activation.
        const Session page = m_fixture.activate(StandInService::developmentKey());
        QJsonObject text{{QStringLiteral("refresh_token"), page.refreshToken},
                         {QStringLiteral("installation_id"), page.installationId},
                         {QStringLiteral("client_id"), page.clientId}};
        if (accessToken)
            text.insert(QStringLiteral("access_token"), page.accessToken);

        QCoro::waitFor(store.adoptWebSession(json(text)));

        const auto checks = m_fixture.requestsTo("/v1/presets");
        // The take-over sends exactly one presets check, even without an access token.
        QCOMPARE(checks.size(), 1);
        // An empty access token still goes out as the bearer.
        QCOMPARE(checks.front().header("Authorization").trimmed(),
                 ("Bearer " + (accessToken ? page.accessToken.toUtf8() : QByteArray())).trimmed());
        // The token generation and the remembered installation id change even when the server
        // rejects the session.
        QCOMPARE(store.tokensGeneration(), 1);
        QCOMPARE(SessionStore::rememberedInstallationId(), page.installationId);
        QCOMPARE(store.presets().isEmpty(), !withPresets);
        QCOMPARE(store.session().has_value(), connected);
        QCOMPARE(store.state(), connected ? ConnectionState::connected(page.clientId)
                                          : ConnectionState::disconnected());
        QCOMPARE(m_fixture.lines(QStringLiteral("session")).last(),
                 connected ? QStringLiteral("adopting web session client=") + page.clientId
                           : QStringLiteral("adopted session was rejected by the server"));
        // generation, as distinct from tokensGeneration, is left at 0 by a take-over.
        QCOMPARE(store.generation(), 0);
    }

    void signOutDuringTakeOverVoidsIt()
    {
        m_fixture.script("GET", "/v1/presets", 200, "{}", 300);
        SessionStore &store = m_fixture.store();
        const Session page = m_fixture.activate(StandInService::developmentKey());
        // Started without waiting. The session is set at once, before the check answers, as the
        // next line checks.
        auto adoption = store.adoptWebSession(pageSession(page));
        QVERIFY(store.session());
        QVERIFY(m_fixture.waitForRequests("/v1/presets"));

        store.disconnect();
        // Once the adoption finishes, the late answer must not bring the session back.
        QCoro::waitFor(adoption);
        QCOMPARE(store.state(), ConnectionState::disconnected());
        QCOMPARE(store.session(), std::nullopt);
    }

private:
    caddora::test::SessionStoreFixture m_fixture;
};

CADDORA_TEST_MAIN(TestSessionStoreWeb)
#include "tst_sessionstore_web.moc"
