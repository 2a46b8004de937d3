#include "APIClient.h"
#include "APIClientFixture.h"
#include "NetworkError.h"
#include "NetworkPolicy.h"

#include <QFile>
#include <QTemporaryDir>

using namespace caddora;
using namespace Qt::StringLiterals;
using core::NetworkError;
namespace APIClient = core::APIClient;

namespace {

// Calls one client operation by name: JSON calls with and without a body, and the upload.
QCoro::Task<void> callOperation(QString operation, QString uploadFile)
{
    // The names match the operation column of the data rows; any other name aborts the test run
    // through qFatal.
    if (operation == QLatin1String("activate"))
        (void)co_await APIClient::activate(u"key"_s, std::nullopt);
    else if (operation == QLatin1String("presets"))
        (void)co_await APIClient::fetchPresets(u"secret-bearer"_s);
    else if (operation == QLatin1String("process"))
        (void)co_await APIClient::processUpload(u"up-1"_s, u"audio_info"_s, u"secret-bearer"_s);
    else if (operation == QLatin1String("upload"))
        (void)co_await APIClient::uploadAudio(uploadFile, u"secret-bearer"_s);
    else
        qFatal("unknown operation");
}

// Builds an answer that redirects with the given status to target through a Location header, with
// a "{}" body.
service::ScriptedAnswer redirectTo(const QUrl &target, int status)
{
    service::ScriptedAnswer answer;
    answer.status = status;
    answer.body = "{}";
    answer.headers = {{"Location", target.toEncoded()}};
    return answer;
}

} // namespace

class TestNetworkPolicy : public QObject
{
    Q_OBJECT

    test::APIClientFixture m_fixture;
    // The other origin a hostile or misconfigured service redirects to.
    std::unique_ptr<service::StandInService> m_elsewhere;
    // Holds the audio file the upload row sends; the folder lives as long as the test object.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fixture.start());
        m_elsewhere = std::make_unique<service::StandInService>();
        QVERIFY(m_elsewhere->listen(0));
    }
    void cleanup()
    {
        m_elsewhere.reset();
        m_fixture.stop();
    }

    void redirectsToAnotherOriginAreRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("host");

        // Each row redirects to m_elsewhere's port with a changed host, so the target is always a
        // different origin.
        QTest::newRow("307 of a sign-in body to another host")
            << u"activate"_s << QByteArray("POST") << QByteArray("/v1/auth/activate") << 307
            << u"localhost"_s;
        QTest::newRow("307 of a bearer call to another host")
            << u"presets"_s << QByteArray("GET") << QByteArray("/v1/presets") << 307
            << u"localhost"_s;
        QTest::newRow("302 of a bearer call to another port")
            << u"process"_s << QByteArray("POST") << QByteArray("/v1/jobs/up-1/process") << 302
            << u"127.0.0.1"_s;
        QTest::newRow("307 of the upload to another host")
            << u"upload"_s << QByteArray("POST") << QByteArray("/v1/uploads") << 307
            << u"localhost"_s;
    }
    void redirectsToAnotherOriginAreRefused()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QFETCH(QString, host);

        QUrl target = m_elsewhere->baseUrl();
        // Only the host is replaced; the port stays the one m_elsewhere listens on.
        target.setHost(host);
        target.setPath(QString::fromLatin1(path));
        m_fixture.service().script(method, path, redirectTo(target, status));
        const QString file = m_dir.filePath(u"tone.wav"_s);
        QFile audio(file);
        // The file holds the 10 bytes "RIFF audio", so the upload has a real body to send.
        QVERIFY(audio.open(QIODevice::WriteOnly) && audio.write("RIFF audio") == 10);
        audio.close();

        // failure is empty when no NetworkError comes out of the call.
        const auto failure = test::failureOf<NetworkError>(callOperation(operation, file));

        QVERIFY(failure);
        QVERIFY2(failure->message().startsWith(u"Redirect to another origin refused"_s),
                 qPrintable(failure->message()));
        // Exactly one request reached the first service and none reached the other origin, so the
        // redirect was not followed.
        QCOMPARE(m_fixture.service().requests().size(), 1);
        QCOMPARE(m_elsewhere->requests().size(), 0);
    }

    void sameOriginRedirectKeepsItsRequest()
    {
        // Same scheme, host and port with a new path keeps the same origin.
        QUrl target = m_fixture.service().baseUrl();
        target.setPath(u"/v2/presets"_s);
        m_fixture.service().script("GET", "/v1/presets", redirectTo(target, 307));
        m_fixture.script("GET", "/v2/presets", 200,
                         R"({"version":1,"generated_at":"g","note":"n","presets":[]})");

        const auto payload = test::await(APIClient::fetchPresets(u"secret-bearer"_s));

        QCOMPARE(payload.version, 1);
        // Qt may send the first request twice on its redirect path; what counts is where it ends.
        const auto last = m_fixture.service().requests().constLast();
        QCOMPARE(last.path, QByteArray("/v2/presets"));
        // The bearer header survives the same-origin redirect.
        QCOMPARE(last.header("Authorization"), QByteArray("Bearer secret-bearer"));
    }

    void answerOverItsLimitFailsClearly()
    {
        // One byte over jsonReplyLimit.
        const QByteArray huge(core::NetworkPolicy::jsonReplyLimit + 1, 'x');
        m_fixture.script("GET", "/v1/presets", 200, huge);

        const auto failure = test::failureOf<NetworkError>(
            APIClient::fetchPresets(u"secret-bearer"_s));

        QVERIFY(failure);
        // The message names 4 MiB, so this test expects jsonReplyLimit to be 4 MiB.
        QVERIFY2(failure->message().contains(u"is larger than 4 MiB"_s),
                 qPrintable(failure->message()));
        // The failure is also written to the API log as an ERROR line.
        QVERIFY(m_fixture.apiLines().constLast().contains(u" ERROR The answer from"_s));
    }

    void answerAtItsLimitIsRead()
    {
        QByteArray body = R"({"version":1,"generated_at":"g","note":"n","presets":[]})";
        // The valid JSON is padded with trailing spaces to exactly jsonReplyLimit bytes, which is
        // still valid JSON.
        body.append(QByteArray(core::NetworkPolicy::jsonReplyLimit - body.size(), ' '));
        m_fixture.script("GET", "/v1/presets", 200, body);

        // A reply of exactly the limit is read and decoded.
        QCOMPARE(test::await(APIClient::fetchPresets(u"at"_s)).version, 1);
    }
};

QTEST_GUILESS_MAIN(TestNetworkPolicy)
#include "tst_networkpolicy.moc"
