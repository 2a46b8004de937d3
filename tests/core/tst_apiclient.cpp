/*
 * Exercises the HTTP client functions against a scripted local service that the fixture owns. Each
 * test starts the service in init, scripts answers by method and path, and calls an APIClient
 * function through test::await or test::failureOf. It then checks the requests the service
 * recorded and the client's log lines from apiLines. The data-driven tests pair a _data slot that
 * builds rows with a slot that reads them through QFETCH. Transport problems surface as
 * NetworkError, while bad statuses and bodies that cannot be decoded surface as APIError.
 */
#include "APIClient.h"
#include "APIClientFixture.h"
#include "BuildConfig.h"
#include "NetworkError.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

using namespace caddora;
using namespace Qt::StringLiterals;
using core::APIError;
using core::NetworkError;
using core::PresetsPayload;
using core::Session;
namespace APIClient = core::APIClient;

namespace {

// A successful session answer that also carries an unknown "extra" key, so decoding has to ignore
// keys it does not know and still yield sessionValue.
const QByteArray sessionBody =
    R"({"access_token":"at","refresh_token":"rt","installation_id":"inst",
    "client_id":"client","session_id":"sess","extra":1})";
// Fields are in the body's order: access token, refresh token, installation id, client id, session
// id.
const Session sessionValue{"at", "rt", "inst", "client", "sess"};

// Calls one endpoint by name with fixed arguments and discards its result.
QCoro::Task<void> callEndpoint(QString endpoint)
{
    // A name outside these four aborts the whole run through qFatal, so every endpointFailures row
    // must use one of them. Results are discarded because only the thrown error is examined.
    if (endpoint == QLatin1String("activate"))
        (void)co_await APIClient::activate(QStringLiteral("key"), std::nullopt);
    else if (endpoint == QLatin1String("refresh"))
        (void)co_await APIClient::refresh(QStringLiteral("rt"));
    else if (endpoint == QLatin1String("presets"))
        (void)co_await APIClient::fetchPresets(QStringLiteral("at"));
    else if (endpoint == QLatin1String("cancel"))
        co_await APIClient::cancelJob(QStringLiteral("job-1"), QStringLiteral("at"));
    else
        qFatal("unknown endpoint");
}

// Builds a presets payload holding one preset with every field set. The key named by without is
// removed, and callers that want the full preset pass a key the object lacks.
QByteArray presetJson(const QString &without)
{
    // The literal text "\"max_channels\":8" is patched by the fractional-channels row in
    // endpointFailures, so changing this value breaks that row.
    QJsonObject preset{{"id", "p1"},        {"name", "Name"},           {"description", "Desc"},
                       {"suffix", "_x"},    {"output_ext", "wav"},      {"kind", "template"},
                       {"max_channels", 8}, {"command", "ffmpeg {in}"}, {"hint", "h"},
                       {"summary", "s"}};
    preset.remove(without);
    // The literal text "\"version\":3" is patched by the version-as-text row in endpointFailures.
    const QJsonObject payload{{"version", 3},
                              {"generated_at", "2024-01-01"},
                              {"note", "n"},
                              {"presets", QJsonArray{preset}}};
    // Compact output leaves no blank after colons, which the replace() patterns in
    // endpointFailures depend on to match.
    return QJsonDocument(payload).toJson(QJsonDocument::Compact);
}

} // namespace

// Test class for the client's request building, logging, base URL rules and endpoint decoding,
// using a fixture that lives as long as the object and is restarted around each test.
class TestAPIClient : public QObject
{
    Q_OBJECT

    test::APIClientFixture m_fixture;

private Q_SLOTS:
    // Runs before every test; the test fails at once if the scripted service cannot start.
    void init() { QVERIFY(m_fixture.start()); }
    // Stops the service after every test, so the next test begins with a fresh request record and
    // log.
    void cleanup() { m_fixture.stop(); }

    // Each row gives the override, the base URL expected back, and whether exactly one rejection
    // line is logged. Absent and empty overrides fall back silently, and only non-empty values are
    // judged. Accepted values are https with a host, and http only on loopback (127.x.x.x,
    // localhost, ::1). "https:/v1" is rejected because it has no host.
    void baseURLOverride_data()
    {
        QTest::addColumn<std::optional<QString>>("override");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logsRejection");

        const QString root = QString::fromUtf8(build::serviceRoot);
        QTest::newRow("absent") << std::optional<QString>() << root << false;
        QTest::newRow("empty") << std::optional<QString>(u""_s) << root << false;
        QTest::newRow("no scheme") << std::optional<QString>(u"api.example.com"_s) << root << true;
        QTest::newRow("host:port only")
            << std::optional<QString>(u"localhost:8080"_s) << root << true;
        QTest::newRow("http elsewhere")
            << std::optional<QString>(u"http://example.com"_s) << root << true;
        QTest::newRow("other scheme")
            << std::optional<QString>(u"ftp://127.0.0.1"_s) << root << true;
        QTest::newRow("https without host")
            << std::optional<QString>(u"https:/v1"_s) << root << true;
        QTest::newRow("https with prefix")
            << std::optional<QString>(u"https://example.com/prefix"_s)
            << u"https://example.com/prefix"_s << false;
        QTest::newRow("http 127.0.0.1") << std::optional<QString>(u"http://127.0.0.1:8080"_s)
                                        << u"http://127.0.0.1:8080"_s << false;
        QTest::newRow("http 127/8")
            << std::optional<QString>(u"http://127.1.2.3/"_s) << u"http://127.1.2.3/"_s << false;
        QTest::newRow("http localhost")
            << std::optional<QString>(u"http://localhost:9"_s) << u"http://localhost:9"_s << false;
        QTest::newRow("http ::1") << std::optional<QString>(u"http://[::1]:9"_s)
                                  << u"http://[::1]:9"_s << false;
    }
    // Reads its inputs from the baseURLOverride_data rows.
    void baseURLOverride()
    {
        QFETCH(std::optional<QString>, override);
        QFETCH(QString, expected);
        QFETCH(bool, logsRejection);

        // Clearing launch arguments first means only the values set in this test can affect
        // baseURL().
        auto &defaults = core::UserDefaults::standard();
        defaults.clearLaunchArguments();
        defaults.setValue(QStringLiteral("caddoraDiag"), true);
        if (override)
            defaults.setValue(QStringLiteral("baseURL"), *override);

        // baseURL() is read after the defaults are set, so this is where the override is judged
        // and any rejection is logged.
        QCOMPARE(APIClient::baseURL(), QUrl(expected));
        const QStringList rejection{
            u"baseURL override ignored: only https, or http on loopback, is accepted"_s};
        // The exact list comparison proves a rejection logs one fixed line and an accepted or
        // absent value logs nothing.
        QCOMPARE(m_fixture.apiLines(), logsRejection ? rejection : QStringList());
    }

    // A rejected override must not echo its own text into the log, because the query string can
    // carry a token.
    void rejectedOverrideIsNotLogged()
    {
        m_fixture.pointAt(u"http://example.com/?token=secret-value"_s);
        QCOMPARE(APIClient::baseURL(), QUrl(QString::fromUtf8(build::serviceRoot)));
        QVERIFY(!m_fixture.apiLines().join(u'\n').contains(u"secret"_s));
    }

    // Rows show the base path and the request path joined with exactly one slash between them,
    // while percent-encoded segments pass through unchanged. For example, "/prefix/" plus "health"
    // gives "/prefix/health", and "/" plus "/v1/presets" gives "/v1/presets".
    void pathIsJoinedBelowBaseWithOneSlash_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("sent");

        QTest::newRow("plain base, bare path") << u""_s << u"health"_s << QByteArray("/health");
        QTest::newRow("slash base, slashed path")
            << u"/"_s << u"/v1/presets"_s << QByteArray("/v1/presets");
        QTest::newRow("prefix") << u"/prefix"_s << u"/v1/presets"_s
                                << QByteArray("/prefix/v1/presets");
        QTest::newRow("prefix with slash, bare path")
            << u"/prefix/"_s << u"health"_s << QByteArray("/prefix/health");
        QTest::newRow("encoded segment kept")
            << u"/p"_s << u"/v1/jobs/a%2Fb"_s << QByteArray("/p/v1/jobs/a%2Fb");
    }
    void pathIsJoinedBelowBaseWithOneSlash()
    {
        QFETCH(QString, basePath);
        QFETCH(QString, path);
        QFETCH(QByteArray, sent);

        // The base is the fixture's own root with basePath appended, so only the path part of the
        // target varies between rows.
        m_fixture.pointAt(m_fixture.service().baseUrl().toString() + basePath);
        const auto response = test::await(APIClient::request(path, u"GET"_s));
        // No answer is scripted here, so the test needs only a positive status to show the request
        // went out; the target is what is checked.
        QVERIFY(response.status > 0);
        QCOMPARE(m_fixture.onlyRequest().target, sent);
    }

    // Three calls cover a body with a token, no body with an empty token, and the defaults.
    void requestSendsExactlyTheGivenHeaders()
    {
        m_fixture.script("POST", "/v1/echo", 200, "{}");
        const QByteArray body = R"({"a":"b"})";
        test::await(APIClient::request(u"/v1/echo"_s, u"POST"_s, body, u"tok"_s));
        test::await(APIClient::request(u"/v1/echo"_s, u"POST"_s, std::nullopt, u""_s));
        test::await(APIClient::request(u"/v1/echo"_s, u"POST"_s));

        const auto requests = m_fixture.service().requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].body, body);
        QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer tok"));
        // An empty bearer still sends the header (the value's trailing blank is not significant).
        QCOMPARE(requests[1].header("Authorization").trimmed(), QByteArray("Bearer"));
        QVERIFY(requests[1].body.isEmpty());
        // With no token argument at all, no Authorization header is sent.
        QCOMPARE(requests[2].header("Authorization"), QByteArray());
        // Qt adds its own transport headers; nothing else of ours may appear.
        const QSet<QByteArray> allowed{
            "host",       "content-type",    "authorization",   "content-length",
            "connection", "accept-encoding", "accept-language", "user-agent"};
        // Every request carries the JSON content type, even those without a body.
        for (const auto &request : requests) {
            QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
            for (const auto &[name, value] : request.headers)
                QVERIFY2(allowed.contains(name.toLower()), name.constData());
        }
    }

    // The first answer sets a cookie, and the second request must not return it, so no cookie
    // store survives between calls.
    void cookiesAreNeitherKeptNorSent()
    {
        service::ScriptedAnswer answer;
        answer.body = "{}";
        answer.headers = {{"Set-Cookie", "sid=1; Path=/"}};
        m_fixture.service().script("GET", "/v1/presets", answer);
        test::await(APIClient::request(u"/v1/presets"_s, u"GET"_s));
        test::await(APIClient::request(u"/v1/presets"_s, u"GET"_s));
        QCOMPARE(m_fixture.service().requests().at(1).header("Cookie"), QByteArray());
    }

    // A non-2xx status comes back as a value from request() rather than as an error. It is logged
    // once as "METHOD path -> status in Nms".
    void statusIsReturnedNotJudgedAndLogged()
    {
        m_fixture.script("GET", "/v1/presets", 503, "busy");
        const auto response = test::await(APIClient::request(u"/v1/presets"_s, u"GET"_s));
        QCOMPARE(response.status, qint64(503));
        QCOMPARE(response.body, QByteArray("busy"));
        const QStringList lines = m_fixture.apiLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            QRegularExpression(u"^GET /v1/presets -> 503 in \\d+ms$"_s).match(lines[0]).hasMatch(),
            qPrintable(lines[0]));
    }

    // Covers two kinds of transport failure: a connection that the service drops, and one that is
    // refused.
    void transportFailuresArePassedOnAndLogged_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("dropped connection") << false;
        QTest::newRow("connection refused") << true;
    }
    void transportFailuresArePassedOnAndLogged()
    {
        QFETCH(bool, refused);
        // For a refused connection the service is stopped but its URL is kept, so the port has no
        // listener.
        if (refused) {
            const QUrl url = m_fixture.service().baseUrl();
            m_fixture.stop();
            m_fixture.pointAt(url.toString());
        } else {
            m_fixture.scriptDrop("GET", "/health");
        }
        // failureOf yields the NetworkError, or an empty result if none was thrown.
        const auto error = test::failureOf<NetworkError>(APIClient::request(u"health"_s, u"GET"_s));
        QVERIFY(error);
        QVERIFY(error->code() != QNetworkReply::NoError);
        // The log shows the path exactly as it was passed, here "health" with no leading slash,
        // followed by " ERROR " and the error's message.
        QCOMPARE(m_fixture.apiLines(), QStringList{u"GET health ERROR "_s + error->message()});
    }

    // An answer cut off mid-body is a transport failure, never a short success.
    void truncatedAnswerIsATransportFailure()
    {
        // A raw server that promises 100 body bytes, sends 3 and then closes the connection.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // It waits until the request headers are complete before answering; partial reads
                // just return.
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
                socket->disconnectFromHost();
            });
        });
        m_fixture.pointAt(u"http://127.0.0.1:%1"_s.arg(server.serverPort()));
        // downloadReport must report this as a NetworkError rather than return the 3 bytes it
        // received.
        QVERIFY(test::failureOf<NetworkError>(APIClient::downloadReport(u"j"_s, u"t"_s)));
    }

    // An absent id and an empty id both leave installation_id out of the body; only a non-empty id
    // is sent.
    void activateSendsInstallationIdOnlyWhenGiven_data()
    {
        QTest::addColumn<std::optional<QString>>("installationId");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(u""_s);
        QTest::newRow("given") << std::optional<QString>(u"inst-7"_s);
    }
    void activateSendsInstallationIdOnlyWhenGiven()
    {
        QFETCH(std::optional<QString>, installationId);
        m_fixture.script("POST", "/v1/auth/activate", 200, sessionBody);

        // The decoded session must equal sessionValue even though the body has the extra key.
        QCOMPARE(test::await(APIClient::activate(u"key-1"_s, installationId)), sessionValue);

        const auto sent = m_fixture.onlyRequest();
        // The body always carries the api_key and a fixed installation_label.
        QJsonObject expected{{"api_key", "key-1"}, {"installation_label", "Caddora Desktop"}};
        if (installationId && !installationId->isEmpty())
            expected.insert("installation_id", *installationId);
        QCOMPARE(test::jsonObject(sent.body), expected);
        // Activation sends no bearer token.
        QCOMPARE(sent.header("Authorization"), QByteArray());
    }

    // Refresh sends its token in the JSON body with no Authorization header. Fetching presets
    // sends the token as a bearer header with an empty body.
    void refreshAndPresetsSendTheirTokens()
    {
        m_fixture.script("POST", "/v1/auth/refresh", 200, sessionBody);
        m_fixture.script("GET", "/v1/presets", 200, presetJson({}));
        QCOMPARE(test::await(APIClient::refresh(u"rt-1"_s)), sessionValue);
        test::await(APIClient::fetchPresets(u"at-1"_s));

        const auto requests = m_fixture.service().requests();
        QCOMPARE(test::jsonObject(requests[0].body), QJsonObject({{"refresh_token", "rt-1"}}));
        QCOMPARE(requests[0].header("Authorization"), QByteArray());
        QCOMPARE(requests[1].header("Authorization"), QByteArray("Bearer at-1"));
        QVERIFY(requests[1].body.isEmpty());
    }

    // The second preset has max_channels set to null and no hint or summary, and each of these
    // must decode to nullopt rather than fail.
    void presetsDecodeWithOptionalFieldsAbsent()
    {
        const QByteArray body = R"({"version":12,"generated_at":"g","note":"n","presets":[
            {"id":"a","name":"A","description":"d","suffix":"_a","output_ext":"wav","kind":"k",
             "max_channels":2,"command":"c","hint":"h","summary":"s"},
            {"id":"b","name":"B","description":"d","suffix":"_b","output_ext":"mp3","kind":"k",
             "command":"c2","max_channels":null}]})";
        m_fixture.script("GET", "/v1/presets", 200, body);

        // Initialiser order is version, generated_at, note, then each preset as id, name,
        // description, suffix, output_ext, kind, max_channels, command, hint, summary.
        const PresetsPayload expected{
            12,
            u"g"_s,
            u"n"_s,
            {{u"a"_s, u"A"_s, u"d"_s, u"_a"_s, u"wav"_s, u"k"_s, 2, u"c"_s, u"h"_s, u"s"_s},
             {u"b"_s, u"B"_s, u"d"_s, u"_b"_s, u"mp3"_s, u"k"_s, std::nullopt, u"c2"_s,
              std::nullopt, std::nullopt}}};
        QCOMPARE(test::await(APIClient::fetchPresets(u"at"_s)), expected);
    }

    // Scripts one failing answer per row and names the endpoint that callEndpoint should call.
    void endpointFailures_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The expected failure: a badStatus message in full, or the decoding prefix.
        QTest::addColumn<QString>("message");

        const QByteArray activate = "/v1/auth/activate", refresh = "/v1/auth/refresh",
                         presets = "/v1/presets", cancel = "/v1/jobs/job-1/cancel";
        QTest::newRow("activate 409")
            << u"activate"_s << QByteArray("POST") << activate << 409 << QByteArray("already bound")
            << u"Server error 409: already bound"_s;
        // Activation accepts only 200, so 201 is a bad status even with a valid body, and the
        // message carries the whole body.
        QTest::newRow("activate 201 is not success")
            << u"activate"_s << QByteArray("POST") << activate << 201 << sessionBody
            << u"Server error 201: "_s + QString::fromUtf8(sessionBody);
        QTest::newRow("activate 200 without session_id")
            << u"activate"_s << QByteArray("POST") << activate << 200
            << QByteArray(
                   R"({"access_token":"a","refresh_token":"r","installation_id":"i","client_id":"c"})")
            << u"Unexpected response: "_s;
        // Replacing "at" with 5 turns access_token into a number, which fails decoding.
        QTest::newRow("refresh token of wrong type")
            << u"refresh"_s << QByteArray("POST") << refresh << 200
            << QByteArray(sessionBody).replace(R"("at")", "5") << u"Unexpected response: "_s;
        QTest::newRow("refresh 200 not JSON")
            << u"refresh"_s << QByteArray("POST") << refresh << 200 << QByteArray("<html>")
            << u"Unexpected response: "_s;
        QTest::newRow("refresh 401") << u"refresh"_s << QByteArray("POST") << refresh << 401
                                     << QByteArray(R"({"detail":"expired"})")
                                     << u"Server error 401: {\"detail\":\"expired\"}"_s;
        // The message is compared in full, so a body that is not valid UTF-8, or is cut off
        // mid-character, yields empty body text after "Server error N: ".
        QTest::newRow("presets non-UTF-8 body")
            << u"presets"_s << QByteArray("GET") << presets << 500 << QByteArray("bad \xff\xfe")
            << u"Server error 500: "_s;
        QTest::newRow("presets truncated UTF-8 body")
            << u"presets"_s << QByteArray("GET") << presets << 502 << QByteArray("euro \xe2\x82")
            << u"Server error 502: "_s;
        QTest::newRow("preset lacking command")
            << u"presets"_s << QByteArray("GET") << presets << 200 << presetJson(u"command"_s)
            << u"Unexpected response: "_s;
        QTest::newRow("preset with fractional max_channels")
            << u"presets"_s << QByteArray("GET") << presets << 200
            << presetJson({}).replace("\"max_channels\":8", "\"max_channels\":2.5")
            << u"Unexpected response: "_s;
        QTest::newRow("payload version as text")
            << u"presets"_s << QByteArray("GET") << presets << 200
            << presetJson({}).replace("\"version\":3", "\"version\":\"3\"")
            << u"Unexpected response: "_s;
        // Cancel failures carry the fixed text "Job cancel failed." whatever the body, including
        // an empty one.
        QTest::newRow("cancel 409")
            << u"cancel"_s << QByteArray("POST") << cancel << 409 << QByteArray("conflict")
            << u"Server error 409: Job cancel failed."_s;
        QTest::newRow("cancel 500") << u"cancel"_s << QByteArray("POST") << cancel << 500
                                    << QByteArray() << u"Server error 500: Job cancel failed."_s;
    }
    // Reads its inputs from the endpointFailures_data rows.
    void endpointFailures()
    {
        QFETCH(QString, endpoint);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_fixture.script(method, path, status, body);

        const auto error = test::failureOf<APIError>(callEndpoint(endpoint));
        QVERIFY(error);
        // Status errors must match in full through both message() and what(). Decoding errors must
        // start with the prefix and add some detail after it.
        if (message.startsWith(u"Server error"_s)) {
            QVERIFY(error->hasStatus(status));
            QCOMPARE(error->message(), message);
            QCOMPARE(QString::fromUtf8(error->what()), message);
        } else {
            QVERIFY2(error->asDecoding(), error->what());
            QVERIFY(error->message().startsWith(message));
            QVERIFY(error->message().size() > message.size());
        }
    }

    // Cancelling counts 200, 202 and 404 as success and throws nothing.
    void cancelSucceeds_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("202") << 202;
        QTest::newRow("404") << 404;
    }
    void cancelSucceeds()
    {
        QFETCH(int, status);
        m_fixture.script("POST", "/v1/jobs/job-1/cancel", status, "whatever");
        test::await(APIClient::cancelJob(u"job-1"_s, u"at"_s));
        const auto sent = m_fixture.onlyRequest();
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer at"));
        QVERIFY(sent.body.isEmpty());
    }

    // Each id is percent-encoded as one path segment. Unreserved characters such as "-._~" stay as
    // they are, while "/", "?", "#", "=", blanks and non-ASCII UTF-8 bytes are encoded. "%" itself
    // becomes "%25", so "%2F" cannot turn into a slash.
    void idsAreOnePathSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("segment");
        QTest::newRow("plain") << u"job-1.a_b~"_s << QByteArray("job-1.a_b~");
        QTest::newRow("slash") << u"a/b"_s << QByteArray("a%2Fb");
        QTest::newRow("dot-dot climb")
            << u"../../v1/presets"_s << QByteArray("..%2F..%2Fv1%2Fpresets");
        QTest::newRow("query and fragment") << u"x?y=1#z"_s << QByteArray("x%3Fy%3D1%23z");
        QTest::newRow("blank and non-ASCII") << u"a b\u00e9"_s << QByteArray("a%20b%C3%A9");
        QTest::newRow("percent") << u"%2F"_s << QByteArray("%252F");
        QTest::newRow("dots inside") << u"..a.b."_s << QByteArray("..a.b.");
    }
    void idsAreOnePathSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, segment);
        const QByteArray path = "/v1/jobs/" + segment + "/cancel";
        m_fixture.script("POST", path, 200, {});
        test::await(APIClient::cancelJob(id, u"at"_s));

        // The service must receive the encoded path unchanged, so the id can never climb out of
        // /v1/jobs/.
        QCOMPARE(m_fixture.onlyRequest().target, path);
        const QStringList lines = m_fixture.apiLines();
        QCOMPARE(lines.size(), 1);
        // The log line shows the same encoded path as the request.
        QVERIFY2(lines[0].startsWith(u"POST "_s + QString::fromLatin1(path) + u" -> "_s),
                 qPrintable(lines[0]));
    }

    void idsQtWouldAlterAreRefusedBeforeSending()
    {
        // Qt 6.4 normalises "/v1/jobs/.a/process" to "/v1/jobs//process".
        for (const QString &id : {u"."_s, u".."_s, u".a"_s, u""_s}) {
            // Both cancelJob and jobInfo must throw std::invalid_argument for ".", "..", ".a" and
            // the empty id.
            QVERIFY(test::failureOf<std::invalid_argument>(APIClient::cancelJob(id, u"at"_s)));
            QVERIFY(test::failureOf<std::invalid_argument>(APIClient::jobInfo(id, u"at"_s)));
        }
        // No request reaches the service, which proves the ids are refused before anything is
        // sent.
        QCOMPARE(m_fixture.service().requests().size(), 0);
    }

    // Logout returns true for 200, 401 and 404, and false for the other statuses listed.
    void logout_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("result");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("401") << 401 << true;
        QTest::newRow("404") << 404 << true;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("500") << 500 << false;
    }
    void logout()
    {
        QFETCH(int, status);
        QFETCH(bool, result);
        m_fixture.script("POST", "/v1/auth/logout", status, "{}");

        // The result reflects the status, and the refresh token goes in the body while the access
        // token goes in the header.
        QCOMPARE(test::await(APIClient::logout(u"at"_s, u"rt"_s)), result);
        const auto sent = m_fixture.onlyRequest();
        QCOMPARE(test::jsonObject(sent.body), QJsonObject({{"refresh_token", "rt"}}));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer at"));
        QCOMPARE(m_fixture.apiLines().size(), 1);
    }

    // A dropped connection during logout gives false instead of an error.
    void logoutWithNetworkDownIsFalseAndLogsTwice()
    {
        m_fixture.scriptDrop("POST", "/v1/auth/logout");
        QCOMPARE(test::await(APIClient::logout(u"at"_s, u"rt"_s)), false);

        const QStringList lines = m_fixture.apiLines();
        QCOMPARE(lines.size(), 2);
        const QString prefix = u"POST /v1/auth/logout ERROR "_s;
        QVERIFY2(lines[0].startsWith(prefix), qPrintable(lines[0]));
        // Two lines are logged: the transport error line, then "logout request failed: " followed
        // by the same message. For example, "POST /v1/auth/logout ERROR X" is followed by "logout
        // request failed: X".
        QCOMPARE(lines[1], u"logout request failed: "_s + lines[0].mid(prefix.size()));
    }

    // Neither the client key, nor the bearer token, nor the service host may appear in the log,
    // and each call writes exactly one line.
    void logLinesNeverCarrySecrets()
    {
        m_fixture.script("POST", "/v1/auth/activate", 200, sessionBody);
        test::await(APIClient::activate(u"client-key-secret"_s, u"inst"_s));
        test::await(
            APIClient::request(u"/v1/presets"_s, u"GET"_s, std::nullopt, u"bearer-secret"_s));
        const QString log = m_fixture.apiLines().join(u'\n');
        QCOMPARE(m_fixture.apiLines().size(), 2);
        for (const QString &secret : {u"client-key-secret"_s, u"bearer-secret"_s, u"127.0.0.1"_s})
            QVERIFY2(!log.contains(secret), qPrintable(log));
    }

    // The stand-in's own routes: sign in, refresh, fetch scripts, sign out.
    void realSessionRoutes()
    {
        // The first activation without an installation id must create one.
        const Session session = test::await(
            APIClient::activate(service::StandInService::developmentKey(), std::nullopt));
        QVERIFY(!session.accessToken.isEmpty());
        QVERIFY(!session.installationId.isEmpty());

        // Activating again with that id keeps both the installation id and the client id.
        const Session again = test::await(
            APIClient::activate(service::StandInService::developmentKey(), session.installationId));
        QCOMPARE(again.installationId, session.installationId);
        QCOMPARE(again.clientId, session.clientId);

        // A refresh must issue a new access token.
        const Session refreshed = test::await(APIClient::refresh(again.refreshToken));
        QVERIFY(refreshed.accessToken != again.accessToken);

        const PresetsPayload payload = test::await(APIClient::fetchPresets(refreshed.accessToken));
        QVERIFY(!payload.presets.isEmpty());

        QVERIFY(test::await(APIClient::logout(refreshed.accessToken, refreshed.refreshToken)));
        // After logout the old refresh token is refused with 401.
        const auto stale = test::failureOf<APIError>(APIClient::refresh(refreshed.refreshToken));
        QVERIFY(stale && stale->hasStatus(401));

        // An unknown key is refused with 401.
        const auto wrongKey =
            test::failureOf<APIError>(APIClient::activate(u"not-a-key"_s, std::nullopt));
        QVERIFY(wrongKey && wrongKey->hasStatus(401));
    }
};

CADDORA_TEST_MAIN(TestAPIClient)
#include "tst_apiclient.moc"
