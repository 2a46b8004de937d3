#include "StandInService.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using caddora::service::ScriptedAnswer;
using caddora::service::StandInService;
using caddora::service::UsageReport;

namespace {

// Result of one helper request. Status 0 means no HTTP status was received, as when the connection
// is dropped. json() yields an empty object when the body is not a JSON object.
struct Reply
{
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;

    [[nodiscard]] QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// Reads one whole answer (head and Content-Length body) from a raw connection, running the
// event loop meanwhile: the server lives on this thread.
QByteArray readAnswer(QTcpSocket &socket)
{
    // Bytes accumulate across reads because the head and body may arrive in several pieces.
    QByteArray data;
    for (;;) {
        data += socket.readAll();
        const qsizetype headEnd = data.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            static const QRegularExpression lengthHeader(QStringLiteral("Content-Length: (\\d+)"),
                                                         QRegularExpression::CaseInsensitiveOption);
            const auto match = lengthHeader.match(QString::fromLatin1(data.left(headEnd)));
            // Answer length is the head, its four-byte ending, and the Content-Length value, or 0
            // when there is none. A head ending at offset 100 with Content-Length 20 gives 124
            // bytes.
            const qsizetype total =
                headEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
            // Anything past that length, such as the start of a following answer, is cut off and
            // lost with the local buffer.
            if (data.size() >= total)
                return data.left(total);
        }
        // Waits up to 5 s for more bytes. On a timeout it returns whatever has arrived, possibly
        // partial or empty, so the callers' startsWith checks fail showing that data.
        if (!QSignalSpy(&socket, &QTcpSocket::readyRead).wait(5000))
            return data;
    }
}

// Builds a body with a single "file" form part. largeBodyIsSpooled calls it again to compute the
// expected byte size, so it must produce the same bytes that upload sends.
QByteArray multipartBody(const QByteArray &boundary, const QByteArray &fileName,
                         const QByteArray &content)
{
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
           fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" +
           boundary + "--\r\n";
}

} // namespace

class StandInServiceTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so cleanup and the journal test can destroy the server when they choose.
    std::unique_ptr<StandInService> m_service;
    QNetworkAccessManager m_network;

    // Analysis jobs step quickly unless a test asks for another pace.
    void start(StandInService::Options options = {})
    {
        // A jobStepMs left at its default becomes 60 ms. A test cannot ask for exactly the default
        // pace, because that value is always replaced.
        if (options.jobStepMs == StandInService::Options{}.jobStepMs)
            options.jobStepMs = 60;
        m_service = std::make_unique<StandInService>(options);
        // Port 0 lets the system pick a free port; baseUrl() and port() then report it.
        QVERIFY(m_service->listen(0));
    }

    Reply send(const QByteArray &method, const QString &path, const QByteArray &body = {},
               const QString &token = {}, const QByteArray &contentType = "application/json")
    {
        // The path is appended to the base URL as text, so it must begin with "/" and may carry a
        // query.
        QNetworkRequest request(QUrl(m_service->baseUrl().toString() + path));
        // Content-Type is sent on every request, including GETs with no body.
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // sendCustomRequest allows any method, including the DELETE used by the routing test.
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // The reply may already be finished before the spy exists. On a 10 s timeout this only
        // warns and reads the reply as it stands.
        if (!reply->isFinished() && !finished.wait(10000))
            qWarning("no answer to %s %s", method.constData(), qPrintable(path));
        // The status attribute is missing, and so 0, when no HTTP answer arrived.
        Reply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     reply->readAll(), reply->error()};
        reply->deleteLater();
        return result;
    }

    Reply post(const QString &path, const QJsonObject &body, const QString &token = {})
    {
        return send("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
    }

    QJsonObject activate(const QJsonObject &extra = {})
    {
        QJsonObject body{{"api_key", StandInService::developmentKey()},
                         {"installation_label", "Caddora Desktop"}};
        // Extra keys are inserted over the defaults, so a test can replace api_key or add
        // installation_id.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        const Reply reply = post(QStringLiteral("/v1/auth/activate"), body);
        // A failed activation only warns; callers find empty token fields in the returned object.
        if (reply.status != 200)
            qWarning("activation answered %d", reply.status);
        return reply.json();
    }

    QString signIn() { return activate().value("access_token").toString(); }

    // The boundary passed to multipartBody and the one in the Content-Type header must be
    // identical.
    QString upload(const QString &token, const QByteArray &fileName, const QByteArray &content)
    {
        const Reply reply = send("POST", QStringLiteral("/v1/uploads"),
                                 multipartBody("CaddoraBoundary-TEST", fileName, content), token,
                                 "multipart/form-data; boundary=CaddoraBoundary-TEST");
        if (reply.status != 200)
            qWarning("upload answered %d %s", reply.status, reply.body.constData());
        return reply.json().value("upload_id").toString();
    }

    QString startJob(const QString &token, const QString &uploadId)
    {
        const Reply reply = post(QStringLiteral("/v1/jobs/%1/process").arg(uploadId),
                                 {{"workflow", "audio_info"}}, token);
        // Starting a job is answered with 202, not 200.
        if (reply.status != 202)
            qWarning("process answered %d", reply.status);
        return reply.json().value("job_id").toString();
    }

    // Polls the job until it ends; returns its last answer and the distinct states seen.
    QJsonObject pollUntilDone(const QString &token, const QString &jobId, QStringList *states)
    {
        QElapsedTimer clock;
        clock.start();
        QJsonObject job;
        // Gives up after 20 s and returns the last answer seen.
        while (clock.elapsed() < 20000) {
            job = send("GET", QStringLiteral("/v1/jobs/") + jobId, {}, token).json();
            const QString status = job.value("status").toString();
            // A state is appended only when it differs from the last one, so repeated polls of
            // "queued" count once.
            if (states->isEmpty() || states->last() != status)
                states->append(status);
            // Any status other than queued or running ends the loop, including failed, cancelled
            // or a missing status.
            if (status != u"queued" && status != u"running")
                break;
            // The service runs on this thread, so waiting lets its event loop advance the job
            // between polls.
            QTest::qWait(10);
        }
        return job;
    }

    // Needs ffmpeg on PATH and returns an empty array if it fails. The bytes are read before the
    // temporary folder is removed on return.
    static QByteArray sineWav()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tone.wav"));
        QProcess ffmpeg;
        // The tone is 1 s of 1 kHz at 48000 Hz, mono 16-bit PCM, which are the values
        // analysisLifecycle expects.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "sine=frequency=1000:sample_rate=48000:duration=1", "-c:a", "pcm_s16le",
                      path});
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
            return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init() { caddora::test::resetUserDefaults(); }
    // Destroying the service closes its listener and connections before the next test starts
    // another.
    void cleanup() { m_service.reset(); }

    // --- transport ---

    void keepAliveAndConnectionClose()
    {
        start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(5000));

        // A request without a Connection header must be answered with keep-alive, leaving the
        // socket open for the next request.
        socket.write("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray first = readAnswer(socket);
        QVERIFY2(first.startsWith("HTTP/1.1 200 OK\r\n"), first.constData());
        QVERIFY(first.contains("Connection: keep-alive"));
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

        // The second request on the same socket asks to close. The server says so and then closes,
        // and both requests are recorded.
        socket.write("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray second = readAnswer(socket);
        QVERIFY2(second.startsWith("HTTP/1.1 200 OK\r\n"), second.constData());
        QVERIFY(second.contains("Connection: close"));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(m_service->requests().size(), 2);
    }

    void chunkedBody()
    {
        start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(5000));
        // Split across writes, with a chunk extension and a trailer.
        socket.write(
            "POST /v1/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel");
        socket.flush();
        QTest::qWait(20);
        // "7;note=x" is a seven-byte chunk whose extension is ignored, so 5 + 7 = 12 bytes,
        // "hello, world", are recorded.
        socket.write("lo\r\n7;note=x\r\n, world\r\n0\r\nX-Trailer: 1\r\n\r\n");
        const QByteArray answer = readAnswer(socket);
        // Nothing answers /v1/echo unscripted, hence 404; the point is the decoded body in the
        // record.
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());

        const auto recorded = m_service->requests();
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.front().body, QByteArray("hello, world"));
        QCOMPARE(recorded.front().bodySize, 12);
    }

    void chunkSizeLineLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("splitAt"); // bytes of the line's CRLF in the first write
        QTest::addColumn<int>("status");
        // The size line may be 1024 bytes long, not counting its CRLF. A 1025-byte line is refused
        // with 400 however it is split.
        QTest::newRow("at the limit, whole") << 1024 << 2 << 200;
        QTest::newRow("at the limit, CR and LF apart") << 1024 << 1 << 200;
        QTest::newRow("over the limit, whole") << 1025 << 2 << 400;
        // With a split of 0 none of the line ending is sent in the first write, so the limit must
        // be enforced before the line end is seen.
        QTest::newRow("over the limit, in pieces") << 1025 << 0 << 400;
    }
    void chunkSizeLineLimit()
    {
        QFETCH(int, length);
        QFETCH(int, splitAt);
        QFETCH(int, status);
        start();
        // A default ScriptedAnswer makes the route exist; the 200 rows show what status it
        // answers.
        m_service->script("POST", "/v1/echo", {});
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(5000));
        // A chunk extension makes the size line long.
        const QByteArray line = "1;" + QByteArray(length - 2, 'x') + "\r\n";
        // left(length + splitAt) sends the line and splitAt bytes of its CRLF. With splitAt 1 the
        // CR and the LF arrive in different writes.
        socket.write("POST /v1/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     line.left(length + splitAt));
        socket.flush();
        QTest::qWait(20);
        socket.write(line.mid(length + splitAt) + "a\r\n0\r\n\r\n");

        const QByteArray answer = readAnswer(socket);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
    }

    // The head's limit (64 KiB up to its empty line) holds the same whether its ending arrives
    // with it or apart.
    void headLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("splitAt"); // bytes of the ending "\r\n\r\n" in the first write
        QTest::addColumn<int>("status");
        for (const int split : {4, 3, 2, 1, 0}) {
            const QByteArray at = QByteArray::number(split);
            // A head of exactly 64 KiB is accepted and reaches routing, which answers 404 for the
            // unknown page. One more byte gives 400.
            QTest::newRow("at the limit, " + at + " of the ending") << 64 * 1024 << split << 404;
            QTest::newRow("over the limit, " + at + " of the ending")
                << 64 * 1024 + 1 << split << 400;
        }
    }
    void headLimit()
    {
        QFETCH(int, length);
        QFETCH(int, splitAt);
        QFETCH(int, status);
        start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(5000));
        QByteArray head = "GET /no-such-page HTTP/1.1\r\nHost: x\r\nX-Pad: ";
        // Padding makes the head exactly `length` bytes before its four-byte ending.
        head += QByteArray(length - head.size(), 'x');
        const QByteArray request = head + "\r\n\r\n";
        // The first write carries the head and splitAt bytes of the ending. With 0, the whole head
        // arrives but none of its ending.
        socket.write(request.left(length + splitAt));
        socket.flush();
        QTest::qWait(20);
        socket.write(request.mid(length + splitAt));

        const QByteArray answer = readAnswer(socket);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
    }

    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("no version") << QByteArray("GET /health\r\n\r\n");
        QTest::newRow("absolute target") << QByteArray("GET http://x/health HTTP/1.1\r\n\r\n");
        QTest::newRow("space in header name")
            << QByteArray("GET / HTTP/1.1\r\nBad Name: 1\r\n\r\n");
        // A length with trailing non-digits is refused rather than read as 12.
        QTest::newRow("length not a number")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n");
        // Two Content-Length headers are refused even though a body is sent.
        QTest::newRow("two lengths")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab");
        QTest::newRow("unknown transfer coding")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n");
        QTest::newRow("bad chunk size")
            << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n");
        // A two-byte chunk "ab" is followed by "XY" where its CRLF should be.
        QTest::newRow("chunk without its line end") << QByteArray(
            "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabXY0\r\n\r\n");
    }
    void badRequests()
    {
        QFETCH(QByteArray, request);
        start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_service->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        const QByteArray answer = readAnswer(socket);
        // Every malformed request gets a 400 that still carries a Content-Length, after which the
        // server closes the connection.
        QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.constData());
        QVERIFY(answer.contains("Content-Length: "));
        QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    }

    void clientLeavingMidRequest()
    {
        start();
        {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_service->port());
            QVERIFY(socket.waitForConnected(5000));
            // Only 7 of the announced 100000 body bytes are sent before the socket goes out of
            // scope and disconnects.
            socket.write("POST /v1/echo HTTP/1.1\r\nContent-Length: 100000\r\n\r\npartial");
            // Waits until the partial request has actually been written before the socket is
            // destroyed.
            QTRY_COMPARE(socket.bytesToWrite(), 0);
        }
        // Gives the server time to notice the disconnect before the next request.
        QTest::qWait(20);
        QCOMPARE(send("GET", QStringLiteral("/health")).status, 200);
        // The abandoned request is not recorded; only the health check is.
        QCOMPARE(m_service->requests().size(), 1);
    }

    void scriptedAnswers_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("times");
        QTest::addColumn<QList<int>>("statuses"); // of successive requests; 0: no answer

        // A times value of -1 keeps the script answering every request.
        QTest::newRow("delayed") << 150 << false << -1 << QList<int>{418, 418};
        // With times 2 the script answers twice, then the real route answers with 200.
        QTest::newRow("twice, then the route") << 0 << false << 2 << QList<int>{418, 418, 200};
        // A dropped connection gives no HTTP status, and the client sees the remote host close.
        QTest::newRow("dropped") << 0 << true << -1 << QList<int>{0};
    }
    void scriptedAnswers()
    {
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        QFETCH(int, times);
        QFETCH(QList<int>, statuses);
        start();
        ScriptedAnswer answer;
        answer.status = 418;
        answer.body = "teapot";
        answer.contentType = "text/plain";
        answer.headers = {{"X-Scripted", "yes"}};
        answer.delayMs = delayMs;
        answer.dropConnection = drop;
        answer.times = times;
        m_service->script("GET", "/health", answer);

        for (int expected : statuses) {
            QElapsedTimer clock;
            clock.start();
            const Reply reply = send("GET", QStringLiteral("/health"));
            QCOMPARE(reply.status, expected);
            // Each scripted answer is delayed by at least delayMs.
            QVERIFY(clock.elapsed() >= delayMs);
            if (expected == 418)
                QCOMPARE(reply.body, QByteArray("teapot"));
            if (expected == 0)
                QCOMPARE(reply.error, QNetworkReply::RemoteHostClosedError);
        }
        // Clearing the scripts restores the normal route.
        m_service->clearScripts();
        QCOMPARE(send("GET", QStringLiteral("/health")).status, 200);
    }

    void recordsRequests()
    {
        start();
        QSignalSpy received(m_service.get(), &StandInService::requestReceived);
        QNetworkRequest request(QUrl(m_service->baseUrl().toString() + "/v1/echo?a=b%20c&d"));
        request.setRawHeader("X-Caddora-Test", "one");
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_network.post(request, QByteArray(R"({"x":1})"));
        // Waits for the answer but does not check its status; only the record matters here.
        QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait(5000));
        reply->deleteLater();

        QCOMPARE(received.size(), 1);
        // The signal's second argument is the path without its query.
        QCOMPARE(received.front().at(1).toByteArray(), QByteArray("/v1/echo"));
        const auto recorded = m_service->requests();
        QCOMPARE(recorded.size(), 1);
        const auto &r = recorded.front();
        QCOMPARE(r.method, QByteArray("POST"));
        // The target and query are kept raw, with "%20" undecoded. The path is split off at "?".
        QCOMPARE(r.target, QByteArray("/v1/echo?a=b%20c&d"));
        QCOMPARE(r.path, QByteArray("/v1/echo"));
        QCOMPARE(r.query, QByteArray("a=b%20c&d"));
        // Header lookup ignores case: a lowercase name finds "X-Caddora-Test".
        QCOMPARE(r.header("x-caddora-test"), QByteArray("one"));
        QCOMPARE(r.body, QByteArray(R"({"x":1})"));
        QCOMPARE(r.bodySize, 7);
        m_service->clearRequests();
        QVERIFY(m_service->requests().isEmpty());
    }

    // A large upload goes to disk as it arrives and reaches the data folder whole.
    void largeBodyIsSpooled()
    {
        StandInService::Options options;
        // A 64 KiB threshold makes the 1 MiB + 7 byte upload go to the spool.
        options.spoolThresholdBytes = 64 * 1024;
        start(options);
        const QString token = signIn();
        QByteArray content(1024 * 1024 + 7, Qt::Uninitialized);
        // Bytes vary with their position, so a lost, repeated or misplaced block would fail the
        // final comparison.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 31 % 251);
        const QString uploadId = upload(token, "big.raw", content);
        QVERIFY(!uploadId.isEmpty());

        const auto recorded = m_service->requests().last();
        // A spooled request keeps no body in its record, but bodySize still counts every multipart
        // byte received.
        QVERIFY(recorded.body.isEmpty());
        QCOMPARE(recorded.bodySize,
                 multipartBody("CaddoraBoundary-TEST", "big.raw", content).size());
        QFile stored(m_service->dataDirectory() + "/uploads/" + uploadId + ".raw");
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll() == content);
        // Polled because the spool file may be removed after the answer has been sent.
        QTRY_VERIFY(QDir(m_service->dataDirectory() + "/spool").isEmpty());
    }

    // --- sign-in and tokens ---

    void authFlow()
    {
        start();
        const QJsonObject first = activate();
        // A successful activation must return all five identifiers and tokens, each non-empty.
        for (const char *key :
             {"access_token", "refresh_token", "installation_id", "client_id", "session_id"})
            QVERIFY2(!first.value(key).toString().isEmpty(), key);
        const QString access = first.value("access_token").toString();

        const Reply presets = send("GET", QStringLiteral("/v1/presets"), {}, access);
        QCOMPARE(presets.status, 200);
        QStringList kinds;
        for (const QJsonValue &preset : presets.json().value("presets").toArray())
            kinds << preset.toObject().value("kind").toString();
        // The presets list must include each of these seven kinds; other kinds may be present as
        // well.
        for (const char *kind :
             {"video", "audio", "normalise", "truepeak", "downmix", "split-mono", "combine-mono"})
            QVERIFY2(kinds.contains(QLatin1String(kind)), kind);

        // The known installation is kept; the client id is one per key.
        const QJsonObject again = activate({{"installation_id", first.value("installation_id")}});
        QCOMPARE(again.value("installation_id"), first.value("installation_id"));
        QCOMPARE(again.value("client_id"), first.value("client_id"));
        QVERIFY(again.value("session_id") != first.value("session_id"));

        const QString oldRefresh = first.value("refresh_token").toString();
        // Refreshing rotates both tokens within the same session. The old refresh token is refused
        // afterwards, and the new access token works.
        const Reply refreshed =
            post(QStringLiteral("/v1/auth/refresh"), {{"refresh_token", oldRefresh}});
        QCOMPARE(refreshed.status, 200);
        const QString newAccess = refreshed.json().value("access_token").toString();
        const QString newRefresh = refreshed.json().value("refresh_token").toString();
        QVERIFY(newAccess != access && newRefresh != oldRefresh);
        QCOMPARE(refreshed.json().value("session_id"), first.value("session_id"));
        QCOMPARE(post(QStringLiteral("/v1/auth/refresh"), {{"refresh_token", oldRefresh}}).status,
                 401);
        QCOMPARE(send("GET", QStringLiteral("/v1/presets"), {}, newAccess).status, 200);

        // Logout takes the refresh token and a bearer. After it, both access tokens of the
        // session, the refresh token and a second logout are all refused with 401.
        QCOMPARE(post(QStringLiteral("/v1/auth/logout"), {{"refresh_token", newRefresh}}, newAccess)
                     .status,
                 200);
        QCOMPARE(send("GET", QStringLiteral("/v1/presets"), {}, newAccess).status, 401);
        QCOMPARE(send("GET", QStringLiteral("/v1/presets"), {}, access).status, 401);
        QCOMPARE(post(QStringLiteral("/v1/auth/refresh"), {{"refresh_token", newRefresh}}).status,
                 401);
        QCOMPARE(post(QStringLiteral("/v1/auth/logout"), {{"refresh_token", newRefresh}}, newAccess)
                     .status,
                 401);
        // The other session is untouched.
        QCOMPARE(
            send("GET", QStringLiteral("/v1/presets"), {}, again.value("access_token").toString())
                .status,
            200);
    }

    void activationRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // A key that differs from the accepted one, or carries a trailing line break, is refused
        // with 401 rather than trimmed.
        QTest::newRow("wrong key") << QByteArray(R"({"api_key":"caddora-dev-key-0002"})") << 401;
        QTest::newRow("key with a line break")
            << QByteArray(R"({"api_key":"caddora-dev-key-0001\n"})") << 401;
        // An installation id the service does not know gives 409. A missing key or a body that is
        // not JSON gives 400.
        QTest::newRow("unknown installation")
            << QByteArray(R"({"api_key":"caddora-dev-key-0001","installation_id":"nope"})") << 409;
        QTest::newRow("no key") << QByteArray(R"({"installation_label":"x"})") << 400;
        QTest::newRow("not JSON") << QByteArray("api_key=x") << 400;
    }
    void activationRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        start();
        QCOMPARE(send("POST", QStringLiteral("/v1/auth/activate"), body).status, status);
    }

    void clientKeysReplaceTheDevelopmentKey()
    {
        StandInService::Options options;
        // Configured client keys replace the development key entirely, and each key gets its own
        // client id.
        options.clientKeys = {QStringLiteral("key-a"), QStringLiteral("key-b")};
        start(options);
        QCOMPARE(post(QStringLiteral("/v1/auth/activate"),
                      {{"api_key", StandInService::developmentKey()}})
                     .status,
                 401);
        const Reply a = post(QStringLiteral("/v1/auth/activate"), {{"api_key", "key-a"}});
        const Reply b = post(QStringLiteral("/v1/auth/activate"), {{"api_key", "key-b"}});
        QCOMPARE(a.status, 200);
        QCOMPARE(b.status, 200);
        QVERIFY(a.json().value("client_id") != b.json().value("client_id"));
    }

    void accessTokenExpires()
    {
        StandInService::Options options;
        // A one-second lifetime lets the test wait for expiry, polling for up to 3 s until the
        // token is refused.
        options.tokenTtlSeconds = 1;
        start(options);
        const QJsonObject session = activate();
        const QString access = session.value("access_token").toString();
        QCOMPARE(send("GET", QStringLiteral("/v1/presets"), {}, access).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(send("GET", QStringLiteral("/v1/presets"), {}, access).status,
                                  401, 3000);
        // The refresh token still works after the access token has expired, and its new access
        // token is accepted.
        const Reply refreshed = post(QStringLiteral("/v1/auth/refresh"),
                                     {{"refresh_token", session.value("refresh_token")}});
        QCOMPARE(refreshed.status, 200);
        QCOMPARE(send("GET", QStringLiteral("/v1/presets"), {},
                      refreshed.json().value("access_token").toString())
                     .status,
                 200);
    }

    void bearerRequired_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("presets") << QByteArray("GET") << QStringLiteral("/v1/presets");
        QTest::newRow("logout") << QByteArray("POST") << QStringLiteral("/v1/auth/logout");
        QTest::newRow("usage") << QByteArray("POST") << QStringLiteral("/v1/usage/convert");
        QTest::newRow("upload") << QByteArray("POST") << QStringLiteral("/v1/uploads");
        // The job ids here do not exist, yet the answer is 401, not 404, so the bearer is checked
        // before anything is looked up.
        QTest::newRow("process") << QByteArray("POST") << QStringLiteral("/v1/jobs/abc/process");
        QTest::newRow("job") << QByteArray("GET") << QStringLiteral("/v1/jobs/abc");
        QTest::newRow("report") << QByteArray("GET")
                                << QStringLiteral("/v1/jobs/abc/download/report");
        QTest::newRow("cancel") << QByteArray("POST") << QStringLiteral("/v1/jobs/abc/cancel");
    }
    void bearerRequired()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        start();
        QCOMPARE(send(method, path, "{}").status, 401);
        // A token the service never issued is refused exactly like a missing one.
        QCOMPARE(send(method, path, "{}", QStringLiteral("not-a-token")).status, 401);
    }

    void routing()
    {
        start();
        const QString token = signIn();
        // An unknown path gives 404 without any token. A known path with the wrong method gives
        // 405.
        QCOMPARE(send("GET", QStringLiteral("/nowhere")).status, 404);
        QCOMPARE(send("DELETE", QStringLiteral("/v1/presets"), {}, token).status, 405);
        const Reply health = send("GET", QStringLiteral("/health"));
        QCOMPARE(health.status, 200);
        // Health needs no token and reports a non-empty version.
        QVERIFY(!health.json().value("version").toString().isEmpty());
    }

    // --- usage ---

    void usageReports()
    {
        start();
        const QJsonObject session = activate();
        const QString token = session.value("access_token").toString();
        // input_bytes is larger than a 32-bit integer can hold and is sent as a JSON double; it
        // must come back as 5000000000. The filename's em dash must survive unchanged.
        const QJsonObject report{{"process_key", "truepeak"},
                                 {"file_count", 1},
                                 {"input_bytes", 5000000000.0},
                                 {"filename", "Mix — final.wav"}};
        QCOMPARE(post(QStringLiteral("/v1/usage/convert"), report, token).status, 200);
        QJsonObject wrong = report;
        // file_count must be a JSON number; the string "1" is refused with 400.
        wrong.insert("file_count", "1");
        QCOMPARE(post(QStringLiteral("/v1/usage/convert"), wrong, token).status, 400);

        // Only the valid report is recorded, tied to the session's client id.
        const UsageReport expected{session.value("client_id").toString(), "truepeak", 1,
                                   5000000000LL, QStringLiteral("Mix — final.wav")};
        QCOMPARE(m_service->usageReports(), QList<UsageReport>{expected});
    }

    // --- analysis ---

    void analysisLifecycle()
    {
        StandInService::Options options;
        options.jobStepMs = 150; // long enough for the polls to see every state
        start(options);
        // Without ffmpeg the tone is empty and the test stops here.
        const QByteArray wav = sineWav();
        QVERIFY(!wav.isEmpty());
        const QString token = signIn();
        const QString uploadId = upload(token, "tone — 1k.wav", wav);
        QVERIFY(!uploadId.isEmpty());
        const QString jobId = startJob(token, uploadId);
        QVERIFY(!jobId.isEmpty());
        // No report is available until the job completes.
        QCOMPARE(send("GET", "/v1/jobs/" + jobId + "/download/report", {}, token).status, 404);

        QStringList states;
        const QJsonObject job = pollUntilDone(token, jobId, &states);
        // Exactly these three states, in this order, are seen with a 150 ms step.
        QCOMPARE(states, QStringList({"queued", "running", "completed"}));

        const QJsonObject analysis = job.value("analysis").toObject();
        QCOMPARE(analysis.value("file").toObject().value("name").toString(),
                 QStringLiteral("tone — 1k.wav"));
        const QJsonObject container = analysis.value("container").toObject();
        QCOMPARE(container.value("format_name").toString(), "wav");
        QVERIFY(qAbs(container.value("duration_sec").toDouble() - 1.0) < 0.01);
        const QJsonObject stream = analysis.value("audio_streams").toArray().at(0).toObject();
        QCOMPARE(stream.value("sample_rate_hz").toDouble(), 48000.0);
        QCOMPARE(stream.value("channels").toInt(), 1);
        QCOMPARE(stream.value("bit_depth").toInt(), 16);
        // ffmpeg's sine has amplitude 1/8: peak -18.06 dBFS, about -21.1 LUFS at 1 kHz.
        const QJsonObject loudness = analysis.value("loudness").toObject();
        QVERIFY(qAbs(loudness.value("integrated_lufs").toDouble() + 21.1) < 0.5);
        QVERIFY(qAbs(loudness.value("true_peak_dbfs").toDouble() + 18.06) < 0.3);
        QVERIFY(qAbs(analysis.value("levels").toObject().value("peak_dbfs").toDouble() + 18.06) <
                0.3);

        const Reply report = send("GET", "/v1/jobs/" + jobId + "/download/report", {}, token);
        QCOMPARE(report.status, 200);
        QVERIFY(report.body.contains("tone — 1k.wav"));
        // The report text includes the measured loudness, which begins "-21.".
        QVERIFY(report.body.contains("-21."));
        // A completed job cannot be cancelled.
        QCOMPARE(send("POST", "/v1/jobs/" + jobId + "/cancel", {}, token).status, 409);
    }

    void unreadableFileFails()
    {
        start();
        const QString token = signIn();
        // The bytes are not audio, so analysis fails after a successful upload.
        const QString jobId = startJob(token, upload(token, "notes.wav", "this is not audio"));
        QStringList states;
        const QJsonObject job = pollUntilDone(token, jobId, &states);
        QCOMPARE(job.value("status").toString(), "failed");
        const QString summary = job.value("error_summary").toString();
        QVERIFY2(summary.contains("Invalid data"), qPrintable(summary));
        // The error summary includes the tool's message but not the service's data directory path.
        QVERIFY2(!summary.contains(m_service->dataDirectory()), qPrintable(summary));
        QVERIFY(!job.contains("analysis"));
        QCOMPARE(send("GET", "/v1/jobs/" + jobId + "/download/report", {}, token).status, 404);
    }

    void jobIdsAndCancel()
    {
        StandInService::Options options;
        // A 60 s step keeps the job queued long enough for the cancel to find it.
        options.jobStepMs = 60000; // stays queued
        start(options);
        const QString token = signIn();
        // Processing an unknown upload gives 404. An upload with an unsupported workflow gives
        // 400.
        QCOMPARE(post(QStringLiteral("/v1/jobs/nope/process"), {{"workflow", "audio_info"}}, token)
                     .status,
                 404);
        const QString uploadId = upload(token, "x.wav", "data");
        QCOMPARE(
            post("/v1/jobs/" + uploadId + "/process", {{"workflow", "video_info"}}, token).status,
            400);
        const QString jobId = startJob(token, uploadId);

        QString encoded;
        // Every character of the id is percent-encoded ("a" becomes "%61"), and the service must
        // decode the path segment and find the job.
        for (QChar c : jobId)
            encoded += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        QCOMPARE(send("GET", "/v1/jobs/" + encoded, {}, token).json().value("job_id").toString(),
                 jobId);
        // An encoded "../../uploads" segment is treated as an unknown job id and answered with
        // 404.
        QCOMPARE(send("GET", QStringLiteral("/v1/jobs/..%2F..%2Fuploads"), {}, token).status, 404);
        QCOMPARE(send("GET", QStringLiteral("/v1/jobs/unknown"), {}, token).status, 404);
        QCOMPARE(send("POST", QStringLiteral("/v1/jobs/unknown/cancel"), {}, token).status, 404);

        const Reply cancelled = send("POST", "/v1/jobs/" + jobId + "/cancel", {}, token);
        QCOMPARE(cancelled.status, 200);
        QCOMPARE(send("GET", "/v1/jobs/" + jobId, {}, token).json().value("status").toString(),
                 "cancelled");
        // Cancelling a cancelled job gives 409, as for a completed one.
        QCOMPARE(send("POST", "/v1/jobs/" + jobId + "/cancel", {}, token).status, 409);
    }

    // --- journal and executable ---

    void journalMasksSecrets()
    {
        QTemporaryDir dir;
        StandInService::Options options;
        options.journalPath = dir.filePath(QStringLiteral("journal.jsonl"));
        start(options);
        activate();
        // Fake secrets are placed at the top level and nested inside an object and an array. The
        // request is refused with 401 but still journalled.
        post(QStringLiteral("/v1/auth/refresh"),
             {{"refresh_token", "secret-r"},
              {"nested", QJsonObject{{"access_token", "secret-a"},
                                     {"list", QJsonArray{QJsonObject{{"api_key", "secret-k"}}}}}}});
        send("GET", QStringLiteral("/health"));
        // The service is destroyed before the journal is read, so every entry is on disk.
        m_service.reset();

        QFile file(options.journalPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Neither the development key nor any "secret-" value may appear anywhere in the journal
        // text.
        QVERIFY(!text.contains(StandInService::developmentKey().toUtf8()));
        QVERIFY(!text.contains("secret-"));
        const QList<QByteArray> lines = text.trimmed().split('\n');
        // One JSON line per request, in request order.
        QCOMPARE(lines.size(), 3);
        const QJsonObject activation = QJsonDocument::fromJson(lines[0]).object();
        QCOMPARE(activation.value("method").toString(), "POST");
        QCOMPARE(activation.value("path").toString(), "/v1/auth/activate");
        QCOMPARE(activation.value("status").toInt(), 200);
        // Secret fields are replaced with "***", while the other fields, such as
        // installation_label, keep their values.
        QCOMPARE(activation.value("body").toObject().value("api_key").toString(), "***");
        QCOMPARE(activation.value("body").toObject().value("installation_label").toString(),
                 "Caddora Desktop");
        const QJsonObject refresh = QJsonDocument::fromJson(lines[1]).object();
        QCOMPARE(refresh.value("status").toInt(), 401);
        const QJsonObject nested = refresh.value("body").toObject().value("nested").toObject();
        QCOMPARE(nested.value("access_token").toString(), "***");
        QCOMPARE(nested.value("list").toArray().at(0).toObject().value("api_key").toString(),
                 "***");
        QCOMPARE(QJsonDocument::fromJson(lines[2]).object().value("path").toString(), "/health");
    }

    void executable()
    {
        // The built service program must sit next to the test binary.
        const QString program = QCoreApplication::applicationDirPath() + "/caddora-service";
        QVERIFY2(QFile::exists(program), "build the caddora-service target first");
        QTemporaryDir data;
        QProcess service;
        // Port 0 lets the system choose; the first line on stdout reports the address it got.
        service.start(program, {"--port", "0", "--data", data.path()});
        QVERIFY(service.waitForReadyRead(10000));
        // Waits until a whole line has arrived, since the first read may hold only part of it.
        QTRY_VERIFY(service.canReadLine());
        const QString firstLine = QString::fromUtf8(service.readLine()).chopped(1);
        static const QRegularExpression expected(
            QStringLiteral("^caddora-service listening on http://127\\.0\\.0\\.1:(\\d+)$"));
        const auto match = expected.match(firstLine);
        QVERIFY2(match.hasMatch(), qPrintable(firstLine));
        // The port is read back from the announced address and used for the health check.
        const QString port = match.captured(1);

        QNetworkReply *reply =
            m_network.get(QNetworkRequest(QUrl("http://127.0.0.1:" + port + "/health")));
        QVERIFY(QSignalSpy(reply, &QNetworkReply::finished).wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(!QJsonDocument::fromJson(reply->readAll())
                     .object()
                     .value("version")
                     .toString()
                     .isEmpty());
        reply->deleteLater();
        QByteArray banner;
        // Stdout is collected until it contains the development key, which may arrive in a later
        // read than the first line.
        QTRY_VERIFY((banner += service.readAllStandardOutput())
                        .contains(StandInService::developmentKey().toUtf8()));

        // A second one on the same port says why and fails.
        QProcess clash;
        // A second instance on the same port must exit with a non-zero code and name the port on
        // stderr.
        clash.start(program, {"--port", port});
        QVERIFY(clash.waitForFinished(10000));
        QVERIFY(clash.exitCode() != 0);
        QVERIFY(clash.readAllStandardError().contains(port.toUtf8()));

        service.terminate();
        QVERIFY(service.waitForFinished(5000));
    }
};

CADDORA_TEST_MAIN(StandInServiceTest)
#include "tst_standinservice.moc"
