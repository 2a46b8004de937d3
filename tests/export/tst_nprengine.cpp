/*
 * Tests the engine's HTTP routes directly, with QNetworkAccessManager and basic authentication.
 * init starts an engine for each test, and cleanup stops it. call builds the URL under
 * /private/npr-engine/, sends a request with any method, and awaits the reply coroutine through
 * await, which blocks until it finishes. The tests cover verbatim answers, spooled large uploads,
 * rejected fixtures and per-route methods.
 */
#include "Await.h"
#include "EngineFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <QCoro/QCoroNetworkReply>

using caddora::service::NprEngine;
using caddora::test::await;
using caddora::test::NprScenario;

namespace {

// The status stays 0 when the reply carries no HTTP status, since toInt() of an empty attribute
// gives 0.
struct Reply
{
    int status = 0;
    QByteArray body;
};

} // namespace

// The stand-in engine as a client other than ours sees it: raw HTTP.
class TestNprEngine : public QObject, public caddora::test::EngineFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void verbatimAnswerIsSentByteForByte();
    void largeUploadIsReadFromItsSpoolFile();
    void fixtureFaultsAndOtherFilesAreNotOk_data();
    void fixtureFaultsAndOtherFilesAreNotOk();
    void routesAnswerOnlyTheirMethod();

private:
    QCoro::Task<Reply> call(QByteArray method, QByteArray endpoint, QByteArray body = {});
    QNetworkAccessManager m_network;
};

void TestNprEngine::init()
{
    QVERIFY(startEngine());
}

void TestNprEngine::cleanup()
{
    stopService();
}

QCoro::Task<Reply> TestNprEngine::call(QByteArray method, QByteArray endpoint, QByteArray body)
{
    QNetworkRequest request(QUrl(service().baseUrl().toString() + "/private/npr-engine/" +
                                 QString::fromLatin1(endpoint)));
    request.setRawHeader("Authorization",
                         "Basic " + (NprEngine::defaultUser() + u':' + NprEngine::defaultPassword())
                                        .toUtf8()
                                        .toBase64());
    // The unique_ptr owns the reply and deletes it when the coroutine ends. sendCustomRequest
    // allows any method, so GET and POST go through the same path.
    std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, method, body));
    co_await reply.get();
    co_return Reply{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    reply->readAll()};
}

void TestNprEngine::verbatimAnswerIsSentByteForByte()
{
    // The answer has a duplicate "ok" key, odd spacing and braces and quotes inside a string. Any
    // parse and re-serialisation would change these bytes, so byte equality shows the engine
    // passes the text through untouched.
    const QByteArray answer =
        R"({"ok":true , "start_ms": 1000.0, "ok": 1, "text": "} ] \" {", "list": [ {}, [] ]})";
    // The answer sits between extra whitespace and a trailing key, so the engine must cut out
    // exactly the value's span.
    const QByteArray fixture = NprScenario::fixtureBytes(R"({"note": "answer",  "answer"  : )" +
                                                         answer + R"(, "after": [1]})");
    const Reply reply = await(call("POST", "parse", fixture));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, answer);
}

void TestNprEngine::largeUploadIsReadFromItsSpoolFile()
{
    // Above the spool threshold of 4 MiB, below the engine's limit.
    const QByteArray fixture = NprScenario::fixtureBytes(
        R"({"markers": [{"name": "A", "start": 0, "end": 1000}], "padding": ")" +
        QByteArray(5 * 1024 * 1024, 'p') + R"("})");
    const Reply reply = await(call("POST", "parse", fixture));
    QCOMPARE(reply.status, 200);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(answer.value("ok").toBool(), true);
    QCOMPARE(answer.value("markers").toArray().size(), 1);
}

void TestNprEngine::fixtureFaultsAndOtherFilesAreNotOk_data()
{
    QTest::addColumn<QByteArray>("upload");
    QTest::addColumn<QString>("warning");

    // The length 14 is given explicitly because the literal holds a NUL byte, at which a plain C
    // string would stop.
    QTest::newRow("a real project") << QByteArray("NUND\x00\x01project", 14)
                                    << "unsupported project format (stand-in engine)";
    // The only difference from a valid header is the space before the newline.
    QTest::newRow("header with a space too many")
        << QByteArray("#caddora-npr-fixture 1 \n{}") << "unsupported project format (stand-in engine)";
    QTest::newRow("JSON that is not an object")
        << NprScenario::fixtureBytes("[1]") << "stand-in fixture: the fixture is not one JSON object";
    QTest::newRow("timecode beyond the rate")
        << NprScenario::fixtureBytes(R"({"markers": [{"name": "x", "start": "00:00:00:25"}]})")
        << "stand-in fixture: \"start\" has more frames than the project rate";
    QTest::newRow("status that is not HTTP")
        << NprScenario::fixtureBytes(R"({"respond": {"status": 7}})")
        << "stand-in fixture: \"status\" must be an HTTP status";
}

void TestNprEngine::fixtureFaultsAndOtherFilesAreNotOk()
{
    QFETCH(QByteArray, upload);
    QFETCH(QString, warning);
    const Reply reply = await(call("POST", "parse", upload));
    // Every fault here is still an HTTP 200 whose body says ok false and carries exactly one
    // warning.
    QCOMPARE(reply.status, 200);
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    // The default of true makes a missing "ok" fail this comparison.
    QCOMPARE(answer.value("ok").toBool(true), false);
    QCOMPARE(answer.value("warnings").toArray(), QJsonArray{warning});
}

void TestNprEngine::routesAnswerOnlyTheirMethod()
{
    // A known route called with the wrong method answers 405; an unknown route answers 404.
    QCOMPARE(await(call("GET", "parse")).status, 405);
    QCOMPARE(await(call("POST", "health")).status, 405);
    QCOMPARE(await(call("GET", "nothing")).status, 404);
    QCOMPARE(await(call("GET", "health")).status, 200);
}

CADDORA_TEST_MAIN(TestNprEngine)
#include "tst_nprengine.moc"
