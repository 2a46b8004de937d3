/*
 * Drives AnalysisRunner through whole runs against the fixture's local service. For each queued
 * file the runner uploads it, starts an audio_info job, polls until a final status or the
 * deadline, and keeps the report on the item. init starts and signs in the fixture and builds a
 * runner with a 20 ms poll interval. cleanup destroys the runner before stopping the fixture, then
 * checks that the runner's ActiveJobs entry is gone. Scripted answers per path steer each outcome,
 * and the checks read item texts, the status line, the requests the service received and the
 * fixture's log lines.
 */
#include "APIClient.h"
#include "ActiveJobs.h"
#include "AnalysisFixture.h"
#include "AnalysisRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace caddora;
using namespace Qt::StringLiterals;
using analysis::AnalysisRunner;
using service::ScriptedAnswer;
using test::scripted;

namespace {

// Shared poll answers; completed sends integrated_lufs as a number, so the strict loudness field
// decodes.
const QByteArray running = R"({"status":"RUNNING"})";
const QByteArray completed =
    R"({"status":"COMPLETED","analysis":{"loudness":{"integrated_lufs":-23}}})";

// The runner registers "Analysis" with ActiveJobs while a run lasts; tests check it during a run
// and its removal afterwards.
bool analysisRegistered()
{
    return core::ActiveJobs::shared().runningKeys().contains(u"Analysis"_s);
}

// ffmpeg's own integrated loudness of the file, from its ebur128 summary.
double measuredLoudness(const QString &path)
{
    // ffmpeg is run with the ebur128 filter and a null output. Matching starts at the last
    // "Summary:" in stderr, so only the final integrated figure is read. A timeout, or no match,
    // yields 0, which makes the caller's comparison fail.
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s, {u"-hide_banner"_s, u"-nostats"_s, u"-i"_s, path, u"-af"_s,
                               u"ebur128"_s, u"-f"_s, u"null"_s, u"-"_s});
    if (!ffmpeg.waitForFinished(30000))
        return 0;
    const QString output = QString::fromUtf8(ffmpeg.readAllStandardError());
    const auto summary = output.mid(output.lastIndexOf(u"Summary:"_s));
    return QRegularExpression(u"I:\\s+(-?[0-9.]+) LUFS"_s).match(summary).captured(1).toDouble();
}

} // namespace

class TestAnalysisRunner : public QObject
{
    Q_OBJECT

    test::AnalysisFixture m_fixture;
    // Held by pointer so init builds a fresh runner per test and runnerDestroyedMidRun can destroy
    // it while a run is in flight.
    std::unique_ptr<AnalysisRunner> m_runner;

    AnalysisRunner &runner() { return *m_runner; }

    // Runs the queue and waits for the loop to end.
    bool runToEnd(int timeoutMs = 15000)
    {
        // run returns at once; qWaitFor spins the event loop until the run ends and returns false
        // if the timeout passes first.
        runner().run(m_fixture.store());
        return QTest::qWaitFor([this] { return !runner().isRunning(); }, timeoutMs);
    }

    // Returns a reference into items(), so callers fetch it again after each step instead of
    // keeping it across changes.
    const AnalysisRunner::Item &item(qsizetype index = 0) { return runner().items().at(index); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fixture.start());
        QVERIFY(m_fixture.signIn());
        m_runner = std::make_unique<AnalysisRunner>();
        // The first duration is the poll interval and the second the deadline after which a
        // still-running job is given up.
        runner().setTiming({std::chrono::milliseconds(20), std::chrono::seconds(10)});
    }
    void cleanup()
    {
        m_runner.reset();
        m_fixture.stop();
        // The runner is destroyed before the fixture stops, so its unregistering from ActiveJobs
        // is what this check sees.
        QVERIFY(!analysisRegistered());
    }

    // Upload → process → poll → report, against the stand-in's real measurement.
    void analysesAFileEndToEnd()
    {
        const QString wav = m_fixture.tone(u"tone.wav"_s, 1.0);
        runner().queue({wav});
        QCOMPARE(runner().statusLine(), u"1 file queued — analysis runs on the Caddora VPS."_s);

        runner().run(m_fixture.store());
        // run while a run is under way does nothing, so the checks below see a single run.
        runner().run(m_fixture.store()); // refused: the first run counts as started
        QVERIFY(runner().isRunning());
        QVERIFY(analysisRegistered());
        QTRY_VERIFY_WITH_TIMEOUT(!runner().isRunning(), 15000);

        QCOMPARE(item().status, u"✓ tone.wav"_s);
        QCOMPARE(item().succeeded, std::optional<bool>(true));
        QVERIFY(item().jobID && !item().errorMessage);
        QCOMPARE(runner().analyzedCount(), 1);
        QCOMPARE(runner().statusLine(), u"Queue finished — 1 file analysed."_s);

        const auto &loudness = item().analysis->loudness;
        QVERIFY(loudness && loudness->integratedLufs);
        // The service's figure must match ffmpeg's own within 0.051 LU, which leaves room for
        // rounding in the printed summary.
        QVERIFY(qAbs(*loudness->integratedLufs - measuredLoudness(wav)) < 0.051);
        QCOMPARE(item().analysis->audioStreams->front().sampleRateHz->value,
                 std::optional<double>(48000));

        // One upload and one job start are expected, the start body names the audio_info workflow,
        // and the last poll carries the session's current bearer token.
        QCOMPARE(m_fixture.requestsTo("POST", "/v1/uploads").size(), 1);
        const auto process = m_fixture.requestsTo("POST", "/v1/jobs/");
        QCOMPARE(process.size(), 1);
        QCOMPARE(process.front().body, QByteArray(R"({"workflow":"audio_info"})"));
        const QByteArray bearer = "Bearer " + m_fixture.store().session()->accessToken.toUtf8();
        QCOMPARE(m_fixture.requestsTo("GET", "/v1/jobs/" + item().jobID->toUtf8())
                     .back()
                     .header("Authorization"),
                 bearer);

        // The analysis log holds exactly these four lines in this order for a clean run.
        const QStringList lines = m_fixture.lines(u"analysis"_s);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], u"start tone.wav"_s);
        QVERIFY(lines[1].startsWith(u"uploaded upload_id="_s));
        QCOMPARE(lines[2], u"job started job_id="_s + *item().jobID);
        QCOMPARE(lines[3],
                 u"job finished job_id=%1 status=completed error=none"_s.arg(*item().jobID));
    }

    // Texts are built in one pass: placeholders in a file name are never filled in.
    void placeholderInFileNameStaysAsIs()
    {
        const QString wav = m_fixture.tone(u"Mix %2 final.wav"_s, 0.2);
        QStringList lines;
        // Every status line shown is collected, because the run's final summary replaces the
        // per-file line.
        connect(&runner(), &AnalysisRunner::changed, this,
                [&] { lines.append(runner().statusLine()); });
        runner().queue({wav});
        QVERIFY(runToEnd());
        QCOMPARE(item().status, u"✓ Mix %2 final.wav"_s);
        QVERIFY2(lines.contains(u"✓ Mix %2 final.wav — 1 analysed this session."_s),
                 qPrintable(lines.join(u'\n')));
    }

    // An entry that holds no audio and an empty list give the same message. b.FLAC is accepted, so
    // extensions match in any case. Items are sorted by name, and a path already queued adds
    // nothing.
    void queueTexts()
    {
        QDir(m_fixture.folder()).mkdir(u"empty"_s);
        m_fixture.file(u"empty/notes.txt"_s);
        const QString a = m_fixture.file(u"a.wav"_s);
        const QString b = m_fixture.file(u"b.FLAC"_s);

        runner().queue({m_fixture.folder() + u"/empty"_s});
        QCOMPARE(runner().statusLine(),
                 u"No audio files found (wav, aiff, flac, mp3, m4a, aac, ogg…)."_s);
        runner().queue({});
        QCOMPARE(runner().statusLine(),
                 u"No audio files found (wav, aiff, flac, mp3, m4a, aac, ogg…)."_s);
        runner().queue({b, a});
        QCOMPARE(runner().statusLine(), u"2 files queued — analysis runs on the Caddora VPS."_s);
        runner().queue({a});
        QCOMPARE(runner().statusLine(), u"Nothing new to add."_s);

        QCOMPARE(runner().items().size(), 2);
        QCOMPARE(item(0).input, a); // sorted by name
        QCOMPARE(item(0).status, u"Queued"_s);
        QVERIFY(!item(0).succeeded && !item(0).jobID && !item(0).analysis && !item(0).errorMessage);
        // Each item gets its own id, even when added in one call.
        QVERIFY(item(0).id != item(1).id);
        QVERIFY(runner().hasPending());
    }

    // A file queued while a run is going joins that run, and the summary counts both files.
    void queueDuringARunJoinsIt()
    {
        runner().queue({m_fixture.tone(u"a.wav"_s)});
        runner().run(m_fixture.store());
        runner().queue({m_fixture.tone(u"b.wav"_s)});
        QTRY_VERIFY_WITH_TIMEOUT(!runner().isRunning(), 15000);
        QCOMPARE(item(1).status, u"✓ b.wav"_s);
        QCOMPARE(runner().statusLine(), u"Queue finished — 2 files analysed."_s);
    }

    // Without a session every item fails with the connect message; the request check allows no
    // traffic at all, or at least no upload.
    void withoutSessionEveryItemFails()
    {
        m_fixture.store().disconnect();
        runner().queue({m_fixture.file(u"a.wav"_s), m_fixture.file(u"b.wav"_s)});
        QVERIFY(runToEnd());
        for (const auto &failed : runner().items()) {
            QCOMPARE(failed.status, u"✗ Not connected"_s);
            QCOMPARE(failed.succeeded, std::optional<bool>(false));
            QCOMPARE(failed.errorMessage,
                     std::optional<QString>(u"Connect with your client key to analyse files."_s));
        }
        QCOMPARE(runner().statusLine(),
                 u"Queue finished — 0 analysed, 2 failed. Click a red card for details."_s);
        QVERIFY(m_fixture.service().requests().isEmpty() ||
                m_fixture.requestsTo("POST", "/v1/uploads").isEmpty());

        // An empty run still names the failures of earlier runs; a fresh runner reads 0 files.
        QVERIFY(runToEnd());
        QCOMPARE(runner().statusLine(),
                 u"Queue finished — 0 analysed, 2 failed. Click a red card for details."_s);
        AnalysisRunner fresh;
        fresh.run(m_fixture.store());
        QTRY_VERIFY(!fresh.isRunning());
        QCOMPARE(fresh.statusLine(), u"Queue finished — 0 files analysed."_s);
    }

    // COMPLETED in any letter case together with an analysis object succeeds. FAILED shows
    // error_summary when given, else "status" plus the status as sent. COMPLETED without analysis
    // fails, a strict decode error shows the APIError message, and HTTP 500 gives "Server error
    // 500:" plus the body.
    void jobOutcomes_data()
    {
        QTest::addColumn<ScriptedAnswer>("poll");
        QTest::addColumn<bool>("succeeded");
        QTest::addColumn<QString>("message");

        QTest::newRow("failed with summary")
            << scripted(200, R"({"status":"FAILED","error_summary":"ffprobe could not read it"})")
            << false << u"ffprobe could not read it"_s;
        QTest::newRow("failed without summary")
            << scripted(200, R"({"status":"FAILED"})") << false << u"status FAILED"_s;
        QTest::newRow("cancelled")
            << scripted(200, R"({"status":"Cancelled"})") << false << u"status Cancelled"_s;
        QTest::newRow("completed without report")
            << scripted(200, R"({"status":"COMPLETED"})") << false << u"status COMPLETED"_s;
        QTest::newRow("completed in lower case")
            << scripted(200, R"({"status":"completed","analysis":{}})") << true << QString();
        QTest::newRow("undecodable answer")
            << scripted(
                   200,
                   R"({"status":"COMPLETED","analysis":{"loudness":{"integrated_lufs":"-23.0"}}})")
            << false
            << u"Unexpected response: Expected a number at analysis.loudness.integratedLufs but found text."_s;
        QTest::newRow("server error")
            << scripted(500, "boom") << false << u"Server error 500: boom"_s;
    }
    void jobOutcomes()
    {
        QFETCH(ScriptedAnswer, poll);
        QFETCH(bool, succeeded);
        QFETCH(QString, message);
        m_fixture.scriptJob({poll});
        runner().queue({m_fixture.file(u"a.wav"_s)});
        QVERIFY(runToEnd());

        QCOMPARE(item().succeeded, std::optional<bool>(succeeded));
        QCOMPARE(item().jobID, std::optional<QString>(u"job-1"_s)); // kept so that Retry resumes it
        if (succeeded) {
            QCOMPARE(item().status, u"✓ a.wav"_s);
            QCOMPARE(runner().statusLine(), u"Queue finished — 1 file analysed."_s);
            return;
        }
        QCOMPARE(item().status, u"✗ a.wav"_s);
        QCOMPARE(item().errorMessage, std::optional<QString>(message));
        QVERIFY(!item().analysis);
        QCOMPARE(runner().analyzedCount(), 0);
        QCOMPARE(runner().statusLine(),
                 u"Queue finished — 0 analysed, 1 failed. Click a red card for details."_s);
    }

    // The status line names the failure before the run's summary replaces it.
    void failureLineIsShortened()
    {
        // The full 300-character summary stays in errorMessage, while the status line shows only
        // its first 140 characters and an ellipsis.
        const QString longSummary = QString(300, u'x');
        const QByteArray body =
            QJsonDocument(QJsonObject{{"status", "FAILED"}, {"error_summary", longSummary}})
                .toJson();
        m_fixture.scriptJob({scripted(200, body)});
        runner().queue({m_fixture.file(u"a.wav"_s)});
        QStringList lines;
        connect(&runner(), &AnalysisRunner::changed, this, [&] { lines << runner().statusLine(); });
        QVERIFY(runToEnd());
        QVERIFY(lines.contains(u"Analysis failed for a.wav: "_s + QString(140, u'x') + u'…'));
        QCOMPARE(item().errorMessage, std::optional<QString>(longSummary));
    }

    // shorten keeps the first non-empty line and returns the message unchanged if there is none.
    // It cuts after 140 user-perceived characters and adds '…'; e plus a combining accent is two
    // code units but one character, so 141 copies become 280 units plus the ellipsis.
    void shorten_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("short") << u"Server error 500: boom"_s << u"Server error 500: boom"_s;
        QTest::newRow("first non-empty line") << u"\n\nfirst\nsecond"_s << u"first"_s;
        QTest::newRow("no non-empty line") << u"\n\n"_s << u"\n\n"_s;
        QTest::newRow("exactly 140") << QString(140, u'y') << QString(140, u'y');
        QTest::newRow("141") << QString(141, u'y') << QString(140, u'y') + u'…';
        const QString accented = u"e\u0301"_s;
        QTest::newRow("user-perceived characters")
            << accented.repeated(141) << accented.repeated(140) + u'…';
    }
    void shorten()
    {
        QFETCH(QString, message);
        QFETCH(QString, line);
        QCOMPARE(AnalysisRunner::shorten(message), line);
    }

    void deadlineThenRetryResumesTheJob()
    {
        // With a 20 ms interval and a 150 ms deadline, a job that stays RUNNING is given up after
        // several polls, at least two.
        runner().setTiming({std::chrono::milliseconds(20), std::chrono::milliseconds(150)});
        m_fixture.scriptJob({scripted(200, running)});
        runner().queue({m_fixture.file(u"a.wav"_s)});
        QVERIFY(runToEnd());

        const QString deadline =
            u"The analysis is taking longer than expected — Retry resumes the running job."_s;
        QCOMPARE(item().status, u"Job job-1 still running"_s);
        QCOMPARE(item().succeeded, std::optional<bool>(false));
        QCOMPARE(item().errorMessage, std::optional<QString>(deadline));
        QVERIFY(m_fixture.requestsTo("GET", "/v1/jobs/job-1").size() >= 2);

        // Retry keeps the job id and clears the outcome, so the next run polls job-1 again instead
        // of uploading.
        runner().retry(item());
        QCOMPARE(item().status, u"Resuming job job-1…"_s);
        QCOMPARE(runner().statusLine(), u"Re-queued a.wav."_s);
        QVERIFY(!item().succeeded && !item().errorMessage);

        m_fixture.scriptInTurn("GET", "/v1/jobs/job-1",
                               {scripted(200, running), scripted(200, completed)});
        QVERIFY(runToEnd());
        QCOMPARE(item().status, u"✓ a.wav"_s);
        // Across both runs there was one upload and one job start: the resumed run only polled.
        QCOMPARE(m_fixture.requestsTo("POST", "/v1/uploads").size(), 1);
        QCOMPARE(m_fixture.requestsTo("POST", "/v1/jobs/up-1/process").size(), 1);
    }

    void unauthorizedPoll_data()
    {
        QTest::addColumn<bool>("refreshWorks");
        QTest::newRow("refreshed") << true;
        QTest::newRow("refresh refused") << false;
    }
    void unauthorizedPoll()
    {
        QFETCH(bool, refreshWorks);
        // A long interval: after a refresh the next poll must not wait for it.
        runner().setTiming({std::chrono::seconds(30), std::chrono::seconds(60)});
        // The first poll gets 401 and the next one completes; with a 30 s interval and a 5 s
        // limit, success is only possible if the poll after the refresh runs at once.
        m_fixture.scriptJob({scripted(401, "expired"), scripted(200, completed)});
        if (!refreshWorks)
            m_fixture.scriptInTurn("POST", "/v1/auth/refresh", {scripted(401, "no")});
        runner().queue({m_fixture.file(u"a.wav"_s), m_fixture.file(u"b.wav"_s)});

        // Exactly one refresh is attempted whether or not it succeeds.
        QVERIFY(runToEnd(5000));
        QCOMPARE(m_fixture.requestsTo("POST", "/v1/auth/refresh").size(), 1);
        if (refreshWorks) {
            QCOMPARE(item().status, u"✓ a.wav"_s);
            QVERIFY(m_fixture.lines(u"analysis"_s).contains(u"poll token expired — refreshed"_s));
            const QByteArray bearer = "Bearer " + m_fixture.store().session()->accessToken.toUtf8();
            QCOMPARE(m_fixture.requestsTo("GET", "/v1/jobs/job-1").back().header("Authorization"),
                     bearer);
            return;
        }
        QCOMPARE(item(0).status, u"✗ a.wav"_s);
        QCOMPARE(item(0).errorMessage,
                 std::optional<QString>(
                     u"Server error 401: Access token expired and could not be refreshed."_s));
        // The failed refresh ended the session.
        QCOMPARE(item(1).status, u"✗ Not connected"_s);
    }

    void pollStillUnauthorizedAfterRefreshKeepsItsInterval()
    {
        // Every poll gets 401. A 700 ms deadline over 100 ms intervals allows about seven passes,
        // so the bounds of 3 and 9 show that polling went on at the interval without hammering the
        // service.
        runner().setTiming({std::chrono::milliseconds(100), std::chrono::milliseconds(700)});
        m_fixture.scriptJob({scripted(401, "expired")});
        runner().queue({m_fixture.file(u"a.wav"_s)});

        QVERIFY(runToEnd(5000));
        QCOMPARE(item().status, u"Job job-1 still running"_s);
        // One pass per interval at most, plus the first pass right after the first refresh.
        const auto polls = m_fixture.requestsTo("GET", "/v1/jobs/job-1").size();
        QVERIFY2(polls >= 3 && polls <= 9, qPrintable(QString::number(polls)));
    }

    // A 401 on the upload or the job start triggers one refresh and one repeat of the same
    // request. A second 401 fails the item with that answer's text, and in every row the path sees
    // exactly two requests.
    void unauthorizedCallIsRepeatedOnce_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QList<ScriptedAnswer>>("answers");
        QTest::addColumn<bool>("succeeded");
        const ScriptedAnswer refused = scripted(401, "token expired");

        QTest::newRow("upload, then accepted")
            << QByteArray("/v1/uploads") << QList{refused, scripted(200, R"({"upload_id":"up-1"})")}
            << true;
        QTest::newRow("upload, refused twice")
            << QByteArray("/v1/uploads") << QList{refused, refused} << false;
        QTest::newRow("job start, then accepted")
            << QByteArray("/v1/jobs/up-1/process")
            << QList{refused, scripted(202, R"({"job_id":"job-1"})")} << true;
        QTest::newRow("job start, refused twice")
            << QByteArray("/v1/jobs/up-1/process") << QList{refused, refused} << false;
    }
    void unauthorizedCallIsRepeatedOnce()
    {
        QFETCH(QByteArray, path);
        QFETCH(QList<ScriptedAnswer>, answers);
        QFETCH(bool, succeeded);
        m_fixture.scriptJob({scripted(200, completed)});
        m_fixture.scriptInTurn("POST", path, answers);
        runner().queue({m_fixture.file(u"a.wav"_s)});
        QVERIFY(runToEnd());

        QCOMPARE(m_fixture.requestsTo("POST", path).size(), 2);
        QCOMPARE(m_fixture.requestsTo("POST", "/v1/auth/refresh").size(), 1);
        QVERIFY(m_fixture.lines(u"analysis"_s)
                    .contains(u"access token expired — refreshed and retrying"_s));
        QCOMPARE(item().succeeded, std::optional<bool>(succeeded));
        if (!succeeded)
            QCOMPARE(item().errorMessage,
                     std::optional<QString>(u"Server error 401: token expired"_s));
    }

    void stopDuringUpload()
    {
        // The upload answer is delayed by 10 s, so the run is still uploading when the checks and
        // the cancel below happen.
        m_fixture.scriptInTurn("POST", "/v1/uploads",
                               {scripted(200, R"({"upload_id":"up-1"})", 10000)});
        runner().queue({m_fixture.file(u"a.wav"_s)});
        runner().run(m_fixture.store());
        QTRY_COMPARE(m_fixture.requestsTo("POST", "/v1/uploads").size(), 1);
        QCOMPARE(item().status, u"Uploading a.wav…"_s);
        QCOMPARE(runner().statusLine(), u"Uploading a.wav…"_s);

        // Clear, Remove and Retry wait for the run to end.
        const auto before = runner().items();
        runner().clear();
        runner().remove(item());
        runner().retry(item());
        // None of these calls changes the list while the run is going; the whole item list
        // compares equal.
        QVERIFY(runner().items() == before);

        QElapsedTimer stopping;
        stopping.start();
        runner().cancel();
        QTRY_VERIFY(!runner().isRunning());
        // cancel ends the run well before the delayed answer, so the pending upload is abandoned
        // rather than awaited.
        QVERIFY(stopping.elapsed() < 2000);
        QCOMPARE(item().status, u"Stopped"_s);
        QVERIFY(!item().succeeded && !item().jobID);
        QCOMPARE(runner().statusLine(), u"Stopped — 1 file still queued."_s);
        QVERIFY(m_fixture.requestsTo("POST", "/v1/jobs/").isEmpty()); // no job, nothing to cancel

        m_fixture.scriptJob({scripted(200, completed)});
        QVERIFY(runToEnd());
        QCOMPARE(item().status, u"✓ a.wav"_s);
        // The stopped item kept no upload, so the next run uploads a second time.
        QCOMPARE(m_fixture.requestsTo("POST", "/v1/uploads").size(), 2);
    }

    void stopDuringPolling_data()
    {
        QTest::addColumn<bool>("asleep");
        QTest::newRow("asleep between polls") << true;
        QTest::newRow("poll in flight") << false;
    }
    void stopDuringPolling()
    {
        QFETCH(bool, asleep);
        // The asleep row answers polls at once and then waits 30 s between them; the in-flight row
        // polls at once but delays the answer by 10 s.
        runner().setTiming({std::chrono::seconds(asleep ? 30 : 0), std::chrono::seconds(60)});
        m_fixture.scriptJob({scripted(200, running, asleep ? 0 : 10000)});
        runner().queue({m_fixture.file(u"a.wav"_s)});
        runner().run(m_fixture.store());
        if (asleep)
            QTRY_VERIFY(m_fixture.lines(u"api"_s).contains(
                QRegularExpression(u"GET /v1/jobs/job-1 -> 200 .*"_s)));
        else
            QTRY_COMPARE(m_fixture.requestsTo("GET", "/v1/jobs/job-1").size(), 1);
        QCOMPARE(item().jobID, std::optional<QString>(u"job-1"_s));

        QElapsedTimer stopping;
        stopping.start();
        runner().cancel();
        QTRY_VERIFY(!runner().isRunning());
        QVERIFY(stopping.elapsed() < 2000);
        QCOMPARE(item().status, u"Stopped"_s);
        QVERIFY(!item().succeeded);
        QCOMPARE(runner().statusLine(), u"Stopped — 1 file still queued."_s);
        // Still one poll in both rows: the cancel neither waited out the sleep nor sent another
        // poll.
        QCOMPARE(m_fixture.requestsTo("GET", "/v1/jobs/job-1").size(), 1);

        // Stopping during polling asks the service to cancel the job, with the current bearer
        // token, and logs it.
        QTRY_COMPARE(m_fixture.requestsTo("POST", "/v1/jobs/job-1/cancel").size(), 1);
        const QByteArray bearer = "Bearer " + m_fixture.store().session()->accessToken.toUtf8();
        QCOMPARE(
            m_fixture.requestsTo("POST", "/v1/jobs/job-1/cancel").front().header("Authorization"),
            bearer);
        QTRY_VERIFY(
            m_fixture.lines(u"analysis"_s).contains(u"server cancel requested for job-1"_s));

        // The cancelled job is forgotten: the next run uploads again.
        QVERIFY(!item().jobID);
        m_fixture.scriptJob({scripted(200, completed)});
        QVERIFY(runToEnd());
        QCOMPARE(item().status, u"✓ a.wav"_s);
        QCOMPARE(m_fixture.requestsTo("POST", "/v1/uploads").size(), 2);
    }

    void stopNeverCancelsAnEarlierItemsJob()
    {
        // Polls fail with 500, so a ends failed with job-1 while b's upload is delayed.
        m_fixture.scriptJob({scripted(500, "poll failed")});
        m_fixture.scriptInTurn("POST", "/v1/uploads",
                               {scripted(200, R"({"upload_id":"up-1"})"),
                                scripted(200, R"({"upload_id":"up-2"})", 10000)});
        runner().queue({m_fixture.file(u"a.wav"_s), m_fixture.file(u"b.wav"_s)});
        runner().run(m_fixture.store());
        QTRY_COMPARE(item(1).status, u"Uploading b.wav…"_s);
        QCOMPARE(item(0).status, u"✗ a.wav"_s);

        // Stopping during b's upload must not send a cancel for a's job, which had already
        // finished with its id kept.
        runner().cancel();
        QTRY_VERIFY(!runner().isRunning());
        QCOMPARE(item(1).status, u"Stopped"_s);
        QCOMPARE(item(0).jobID, std::optional<QString>(u"job-1"_s));
        QVERIFY(!m_fixture.lines(u"analysis"_s).join(u'\n').contains(u"server cancel"_s));
        QVERIFY(m_fixture.requestsTo("POST", "/v1/jobs/job-1/cancel").isEmpty());
    }

    void uploadSizeLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("uploaded");
        // uploadLimitBytes is 128 MiB, or 134217728 bytes; that size is accepted and one byte more
        // is refused before any request.
        QTest::newRow("exactly 128 MiB") << AnalysisRunner::uploadLimitBytes << true;
        QTest::newRow("one byte more") << AnalysisRunner::uploadLimitBytes + 1 << false;
    }
    void uploadSizeLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, uploaded);
        QFile big(m_fixture.file(u"big.wav"_s));
        QVERIFY(big.resize(size)); // sparse: nothing is written
        runner().queue({big.fileName()});
        runner().run(m_fixture.store());

        if (uploaded) {
            // Stopped while the body streams out: the size check let it through, and an upload
            // aborted half-way leaves nothing behind.
            QTRY_VERIFY_WITH_TIMEOUT(
                !core::APIClient::networkManager().findChildren<QNetworkReply *>().isEmpty(),
                20000);
            QCOMPARE(item().status, u"Uploading big.wav…"_s);
            runner().cancel();
            QTRY_VERIFY(!runner().isRunning());
            QCOMPARE(item().status, u"Stopped"_s);
            QTRY_VERIFY(
                core::APIClient::networkManager().findChildren<QNetworkReply *>().isEmpty());
            // After the stop, no reply remains and the runner's temporary upload files are
            // removed.
            QTRY_COMPARE(QDir(QDir::tempPath()).entryList({u"caddora-upload-*"_s}, QDir::Files),
                         QStringList());
            return;
        }
        QTRY_VERIFY(!runner().isRunning());
        QCOMPARE(item().status, u"✗ big.wav"_s);
        QCOMPARE(item().errorMessage,
                 std::optional<QString>(u"big.wav is larger than the 128 MiB upload limit."_s));
        QVERIFY(m_fixture.requestsTo("POST", "/v1/uploads").isEmpty());
    }

    void missingFileFailsItsItem()
    {
        const QString path = m_fixture.file(u"gone.wav"_s);
        runner().queue({path});
        // The file disappears after it was queued, so the failure comes from reading it and no
        // upload is sent.
        QFile::remove(path);
        QVERIFY(runToEnd());
        QCOMPARE(item().status, u"✗ gone.wav"_s);
        QVERIFY(item().errorMessage && item().errorMessage->startsWith(u"gone.wav: "_s));
        QVERIFY(m_fixture.requestsTo("POST", "/v1/uploads").isEmpty());
    }

    void clearRemoveAndRetryWhenIdle()
    {
        m_fixture.scriptJob({scripted(200, R"({"status":"FAILED"})")});
        runner().queue({m_fixture.file(u"a.wav"_s)});
        QVERIFY(runToEnd());
        runner().queue({m_fixture.file(u"b.wav"_s)});

        // The failed item kept job-1, so Retry turns it into a resume rather than a new upload.
        runner().retry(item(0));
        QCOMPARE(item(0).status, u"Resuming job job-1…"_s);
        QVERIFY(!runner().items().isEmpty());
        runner().remove(item(0));
        QCOMPARE(runner().items().size(), 1);

        m_fixture.scriptJob({scripted(200, R"({"status":"FAILED"})")});
        QVERIFY(runToEnd());
        runner().queue({m_fixture.file(u"c.wav"_s)});
        // clear drops finished items, keeps the queued c and resets the analysed count.
        runner().clear();
        QCOMPARE(runner().items().size(), 1);
        QCOMPARE(item(0).status, u"Queued"_s);
        QCOMPARE(runner().statusLine(), u"Cleared."_s);
        QCOMPARE(runner().analyzedCount(), 0);
    }

    // The loop unwinds on its own once the runner is gone; nothing it left may fire later.
    void runnerDestroyedMidRun()
    {
        m_fixture.scriptInTurn("POST", "/v1/uploads",
                               {scripted(200, R"({"upload_id":"up-1"})", 10000)});
        runner().queue({m_fixture.file(u"a.wav"_s)});
        runner().run(m_fixture.store());
        QTRY_COMPARE(m_fixture.requestsTo("POST", "/v1/uploads").size(), 1);
        // Destroying the runner while the upload is pending unregisters it at once and leaves no
        // reply behind; a new runner is built so cleanup still has one.
        m_runner.reset();
        QVERIFY(!analysisRegistered());
        QTRY_VERIFY(core::APIClient::networkManager().findChildren<QNetworkReply *>().isEmpty());
        m_runner = std::make_unique<AnalysisRunner>();
    }
};

CADDORA_TEST_MAIN(TestAnalysisRunner)
#include "tst_analysisrunner.moc"
