/*
 * Tests the upload, processing, job status and report download calls against the scripted fixture.
 * Each upload is checked byte for byte against a multipart body rebuilt from the boundary found in
 * its Content-Type header. cleanup also checks that no "caddora-upload-*" file is left in the temp
 * directory, so every upload path, failing ones included, must remove its body file. Input files
 * are written by writeFile into a directory that lasts as long as the test object. The last test
 * creates real audio with ffmpeg and runs sign-in, upload, processing, polling and report download
 * in order.
 */
#include "APIClient.h"
#include "APIClientFixture.h"
#include "FileError.h"
#include "NetworkError.h"
#include "RecordReader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace caddora;
using namespace Qt::StringLiterals;
using core::APIError;
using core::JobInfo;
namespace APIClient = core::APIClient;

namespace {

// Lists the regular and hidden files in the system temp directory that match the upload body file
// pattern. An empty list means nothing was left behind.
QStringList leftoverUploadFiles()
{
    return QDir(QDir::tempPath()).entryList({u"caddora-upload-*"_s}, QDir::Files | QDir::Hidden);
}

// Fills size bytes with (i*31 + i/4099) mod 256. The i/4099 term shifts the sequence every 4099
// bytes, so it does not simply repeat every 256. For example, at i = 4099 the value is (127069 +
// 1) & 0xff = 94.
QByteArray patternBytes(qsizetype size)
{
    // The buffer is left uninitialised because the loop overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 4099) & 0xff);
    return bytes;
}

} // namespace

// Test class for the upload and analysis calls. It owns the fixture and a temporary directory
// whose files build up across tests until the object is destroyed.
class TestAPIClientAnalysis : public QObject
{
    Q_OBJECT

    test::APIClientFixture m_fixture;
    QTemporaryDir m_files;

    // Writes content under name in the temporary directory, replacing any earlier file of that
    // name. An open failure or a short write aborts the whole run.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write fixture");
        return path;
    }

private Q_SLOTS:
    void init() { QVERIFY(m_fixture.start()); }
    // After stopping the service, the test also fails if any upload body file remains.
    void cleanup()
    {
        m_fixture.stop();
        QCOMPARE(leftoverUploadFiles(), QStringList());
    }

    // Rows check how the filename is cleaned. A quote becomes "_", and line feeds and carriage
    // returns become blanks. Semicolons, backslashes, "%" and non-ASCII characters as UTF-8 are
    // kept. The content rows include bytes that look like a boundary, an empty file, and more than
    // 1 MiB.
    void uploadSendsTheExactMultipartBody_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("sentName");
        QTest::addColumn<QByteArray>("content");

        QTest::newRow("quote and line feed")
            << u"a\"b\nc.wav"_s << QByteArray("a_b c.wav") << QByteArray("RIFF");
        QTest::newRow("carriage return, other characters kept")
            << u"x\r;y\u00fc\\%.wav"_s << QByteArray("x ;y\xc3\xbc\\%.wav")
            << QByteArray("\r\n--x\r\n");
        QTest::newRow("empty file") << u"empty.wav"_s << QByteArray("empty.wav") << QByteArray();
        QTest::newRow("more than one chunk")
            << u"big.wav"_s << QByteArray("big.wav") << patternBytes(1024 * 1024 + 4097);
    }
    void uploadSendsTheExactMultipartBody()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, sentName);
        QFETCH(QByteArray, content);
        m_fixture.script("POST", "/v1/uploads", 200, R"({"upload_id":"up-1"})");

        const QString path = writeFile(fileName, content);
        QCOMPARE(test::await(APIClient::uploadAudio(path, u"tok"_s)), u"up-1"_s);

        const auto sent = m_fixture.onlyRequest();
        QCOMPARE(sent.path, QByteArray("/v1/uploads"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer tok"));
        const QByteArray contentType = sent.header("Content-Type");
        // The boundary is a fixed prefix followed by uppercase hex in 8-4-4-4-12 groups; the
        // captured group is reused to rebuild the body.
        const auto match =
            QRegularExpression(
                u"^multipart/form-data; boundary=(CaddoraBoundary-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12})$"_s)
                .match(QString::fromLatin1(contentType));
        QVERIFY2(match.hasMatch(), contentType.constData());
        const QByteArray boundary = match.captured(1).toLatin1();

        // The expected body holds one "file" part with an octet-stream type, the raw content, and
        // a closing boundary followed by CRLF.
        const QByteArray expected = "--" + boundary + "\r\n" +
                                    "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                                    sentName + "\"\r\n" +
                                    "Content-Type: application/octet-stream\r\n\r\n" + content +
                                    "\r\n--" + boundary + "--\r\n";
        // The size is compared first, so a length mismatch is reported clearly before the full
        // byte comparison.
        QCOMPARE(sent.bodySize, qint64(expected.size()));
        QVERIFY(sent.body == expected);
        // The upload is the one call that logs nothing.
        QCOMPARE(m_fixture.apiLines(), QStringList());
    }

    // Two uploads of the same file must use different boundaries, which shows in their
    // Content-Type headers.
    void uploadsUseFreshBoundaries()
    {
        m_fixture.script("POST", "/v1/uploads", 200, R"({"upload_id":"u"})");
        const QString path = writeFile(u"a.wav"_s, "x");
        test::await(APIClient::uploadAudio(path, u"t"_s));
        test::await(APIClient::uploadAudio(path, u"t"_s));
        const auto requests = m_fixture.service().requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].header("Content-Type") != requests[1].header("Content-Type"));
    }

    // cleanup() checks that no body file is left behind after each of these.
    void uploadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");

        // Uploads accept only 200, so 201 is a bad status. A 401 body that is not valid UTF-8
        // gives empty body text. A non-string upload_id, a non-object body and a non-JSON body all
        // give the same fixed decoding message.
        QTest::newRow("201") << 201 << QByteArray(R"({"upload_id":"u"})")
                             << uR"(Server error 201: {"upload_id":"u"})"_s;
        QTest::newRow("401 non-UTF-8") << 401 << QByteArray("\xc3\x28") << u"Server error 401: "_s;
        QTest::newRow("upload_id a number")
            << 200 << QByteArray(R"({"upload_id":42})")
            << u"Unexpected response: Upload response missing upload_id."_s;
        QTest::newRow("not an object")
            << 200 << QByteArray(R"(["up"])")
            << u"Unexpected response: Upload response missing upload_id."_s;
        QTest::newRow("not JSON") << 200 << QByteArray("up-1")
                                  << u"Unexpected response: Upload response missing upload_id."_s;
    }
    void uploadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_fixture.script("POST", "/v1/uploads", status, body);

        const auto error =
            test::failureOf<APIError>(APIClient::uploadAudio(writeFile(u"a.wav"_s, "abc"), u"t"_s));
        QVERIFY(error);
        QCOMPARE(error->message(), message);
    }

    // A dropped connection gives a NetworkError. The recorded requests are then cleared, so the
    // check below only counts the missing-file call.
    void uploadTransportAndFileFailures()
    {
        m_fixture.scriptDrop("POST", "/v1/uploads");
        QVERIFY(test::failureOf<core::NetworkError>(
            APIClient::uploadAudio(writeFile(u"a.wav"_s, "abc"), u"t"_s)));
        m_fixture.service().clearRequests();

        // A missing file raises FileError with OpenError and sends nothing, so the file is opened
        // before any request is made.
        const auto missing = test::failureOf<core::FileError>(
            APIClient::uploadAudio(m_files.filePath(u"missing.wav"_s), u"t"_s));
        QVERIFY(missing);
        QCOMPARE(missing->code(), QFileDevice::OpenError);
        QCOMPARE(m_fixture.service().requests().size(), 0);
    }

    // Processing accepts only 202, so 200 is a bad status whose message carries the body.
    void processUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result"); // the job id, or the failure's message

        QTest::newRow("202") << 202 << QByteArray(R"({"job_id":"job-9","status":"QUEUED"})")
                             << u"job-9"_s;
        QTest::newRow("200 is not success") << 200 << QByteArray(R"({"job_id":"job-9"})")
                                            << uR"(Server error 200: {"job_id":"job-9"})"_s;
        QTest::newRow("job_id a number")
            << 202 << QByteArray(R"({"job_id":7})")
            << u"Unexpected response: Process response missing job_id."_s;
        QTest::newRow("empty body")
            << 202 << QByteArray() << u"Unexpected response: Process response missing job_id."_s;
    }
    void processUpload()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        // The upload id "up/1" must arrive encoded as the single segment "up%2F1".
        m_fixture.script("POST", "/v1/jobs/up%2F1/process", status, body);

        // Success rows compare the returned job id and failing rows compare the error message. The
        // sent request is checked in both cases.
        try {
            QCOMPARE(test::await(APIClient::processUpload(u"up/1"_s, u"audio_info"_s, u"t"_s)),
                     result);
        } catch (const APIError &error) {
            QCOMPARE(error.message(), result);
        }
        const auto sent = m_fixture.onlyRequest();
        // The workflow name is sent as JSON with a bearer token.
        QCOMPARE(test::jsonObject(sent.body), QJsonObject({{"workflow", "audio_info"}}));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer t"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
    }

    // Snake_case keys map to fields at every level of nesting, unknown keys are ignored, and the
    // sample rate is read as a double through value. The id "job?1" is sent as "job%3F1".
    void jobInfoConvertsKeysAtEveryLevel()
    {
        const QByteArray body =
            R"({"status":"RUNNING","error_summary":"none yet","output_report":"r.txt",
            "analysis":{"generated_at":"g","audio_streams":[{"sample_rate_hz":48000,
            "codec_name":"pcm_s16le"}]},"unknown_key":true})";
        m_fixture.script("GET", "/v1/jobs/job%3F1", 200, body);

        const JobInfo info = test::await(APIClient::jobInfo(u"job?1"_s, u"t"_s));
        QCOMPARE(info.status, std::optional<QString>(u"RUNNING"_s));
        QCOMPARE(info.errorSummary, std::optional<QString>(u"none yet"_s));
        QCOMPARE(info.outputReport, std::optional<QString>(u"r.txt"_s));
        QVERIFY(info.analysis);
        QCOMPARE(info.analysis->generatedAt, std::optional<QString>(u"g"_s));
        QVERIFY(info.analysis->audioStreams && info.analysis->audioStreams->size() == 1);
        const auto &stream = info.analysis->audioStreams->front();
        QVERIFY(stream.sampleRateHz && stream.sampleRateHz->value == 48000.0);
        QCOMPARE(m_fixture.onlyRequest().header("Authorization"), QByteArray("Bearer t"));
    }

    void jobInfoOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("message"); // for failures: full message or decoding prefix

        // Fields that are absent or null all decode to empty optionals. Wrong types, a list where
        // an object belongs, or a body that is not JSON fail decoding, and a 404 is a bad status.
        QTest::newRow("all absent") << 200 << QByteArray("{}") << true << QString();
        QTest::newRow("all null")
            << 200
            << QByteArray(
                   R"({"status":null,"error_summary":null,"analysis":null,"output_report":null})")
            << true << QString();
        QTest::newRow("status a number")
            << 200 << QByteArray(R"({"status":3})") << false << u"Unexpected response: "_s;
        QTest::newRow("analysis a list")
            << 200 << QByteArray(R"({"analysis":[]})") << false << u"Unexpected response: "_s;
        QTest::newRow("not JSON") << 200 << QByteArray("oops") << false
                                  << u"Unexpected response: "_s;
        QTest::newRow("404") << 404 << QByteArray("gone") << false << u"Server error 404: gone"_s;
    }
    void jobInfoOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QString, message);
        m_fixture.script("GET", "/v1/jobs/j", status, body);

        const auto error = test::failureOf<APIError>(APIClient::jobInfo(u"j"_s, u"t"_s));
        // A row decodes exactly when no APIError is thrown.
        QCOMPARE(!error, decodes);
        if (error && error->asDecoding())
            QVERIFY(error->message().startsWith(message) &&
                    error->message().size() > message.size());
        else if (error)
            QCOMPARE(error->message(), message);
    }

    // Rows cover text with mixed line endings, binary data that is not UTF-8, an empty body, and a
    // 404.
    void downloadReport_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("text") << 200 << QByteArray("Report\r\nline 2\n");
        QTest::newRow("binary, not UTF-8") << 200 << QByteArray("\x00\xff\xfe", 3);
        QTest::newRow("empty") << 200 << QByteArray();
        QTest::newRow("not found") << 404 << QByteArray("missing");
    }
    void downloadReport()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_fixture.script("GET", "/v1/jobs/j/download/report", status, body);

        // On 200 the body comes back as raw bytes with no conversion. Any other status raises a
        // bad-status error whose body is the answer decoded as UTF-8.
        if (status == 200) {
            QCOMPARE(test::await(APIClient::downloadReport(u"j"_s, u"t"_s)), body);
        } else {
            const auto error = test::failureOf<APIError>(APIClient::downloadReport(u"j"_s, u"t"_s));
            QVERIFY(error && error->hasStatus(status));
            QCOMPARE(error->asBadStatus()->body, QString::fromUtf8(body));
        }
        // Exactly one log line is written whether the download succeeds or fails.
        QCOMPARE(m_fixture.apiLines().size(), 1);
    }

    // The stand-in's own routes: sign in, upload real audio, process, poll, fetch the report.
    void realAnalysisRoutes()
    {
        const QString wav = m_files.filePath(u"tone.wav"_s);
        QProcess ffmpeg;
        // Generates a 0.3-second, 1000 Hz sine tone as a WAV file through ffmpeg's lavfi input.
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s,
                      u"-i"_s, u"sine=frequency=1000:duration=0.3"_s, wav});
        // Allows ffmpeg up to 30 seconds, and a non-zero exit fails the test.
        QVERIFY(ffmpeg.waitForFinished(30000));
        QCOMPARE(ffmpeg.exitCode(), 0);

        const auto session =
            test::await(APIClient::activate(service::StandInService::developmentKey(), {}));
        const QString uploadID = test::await(APIClient::uploadAudio(wav, session.accessToken));
        const QString jobID =
            test::await(APIClient::processUpload(uploadID, u"audio_info"_s, session.accessToken));

        std::optional<QString> status;
        // Polls jobInfo until the status, ignoring case, is COMPLETED or FAILED, for up to 20
        // seconds. The comma expression stores the status first and then tests it.
        QTRY_VERIFY_WITH_TIMEOUT(
            (status = test::await(APIClient::jobInfo(jobID, session.accessToken)).status,
             status && (status->toUpper() == u"COMPLETED"_s || status->toUpper() == u"FAILED"_s)),
            20000);
        // Reaching FAILED ends the polling but fails the test here.
        QCOMPARE(status->toUpper(), u"COMPLETED"_s);
        const JobInfo done = test::await(APIClient::jobInfo(jobID, session.accessToken));
        QVERIFY(done.analysis && done.analysis->audioStreams &&
                !done.analysis->audioStreams->isEmpty());
        QVERIFY(!test::await(APIClient::downloadReport(jobID, session.accessToken)).isEmpty());
    }
};

CADDORA_TEST_MAIN(TestAPIClientAnalysis)
#include "tst_apiclient_analysis.moc"
