/*
 * Tests NuendoEngineManager against a local StandInService that EngineFixture starts before each
 * test. Each project file is a JSON fixture: it scripts the service's reply through "respond" and
 * "answer", or, in the last test, describes a project from which the answer is derived. The tests
 * cover the parse and health-check flows, their failure messages and log lines, and the voiding of
 * earlier requests by later ones through the generation counter. They also cover credentials and
 * the base URL read from UserDefaults, the limits on redirects and reply size, and the batched
 * public log with its 20,000-character cap. init tailors the service to the current test name and
 * data tag, and cleanup destroys the manager before stopping the service.
 */
#include "Await.h"
#include "ConvertTestSupport.h"
#include "EngineFixture.h"
#include "NuendoEngineManager.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTextBoundaryFinder>

using caddora::core::UserDefaults;
using caddora::exporting::NprParseResult;
using caddora::exporting::NuendoEngineManager;
using caddora::service::StandInService;
using caddora::test::await;
using State = NuendoEngineManager::State;

namespace {

// Each toNextBoundary step moves over one grapheme cluster until it returns -1. A joined emoji
// family therefore counts as one, and so does each line break.
qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QStringList logLines(const NuendoEngineManager &engine)
{
    // Every log line ends with '\n', so the split leaves a trailing empty string. It is dropped
    // here, which turns an empty log into an empty list.
    QStringList lines = engine.log().split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString stateMessage(const NuendoEngineManager &engine)
{
    // failedMessage is null unless the state is failed. The placeholder lets QCOMPARE print the
    // mismatching state instead of dereferencing null.
    const QString *message = engine.state().failedMessage();
    return message ? *message : QStringLiteral("<not failed>");
}

} // namespace

class TestNuendoEngineManager : public QObject, public caddora::test::EngineFixture
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void failuresGiveTheirMessages_data();
    void failuresGiveTheirMessages();
    void summaryAndSnapLines_data();
    void summaryAndSnapLines();
    void uploadLineShowsTheSizeInDecimalUnits_data();
    void uploadLineShowsTheSizeInDecimalUnits();
    void extensionIsCheckedBeforeAnythingIsSent();
    void unreadableProjectSendsNothing();
    void sendsTheCredentialOfTheSettings();
    void healthCheck_data();
    void healthCheck();
    void lateHealthAnswerNeverReplacesAParse();
    void resetVoidsAParseInFlight();
    void laterParseVoidsTheEarlierOne();
    void aParseThatFailsAtOnceStillVoidsTheEarlierOne_data();
    void aParseThatFailsAtOnceStillVoidsTheEarlierOne();
    void crossOriginRedirectIsNotFollowed();
    void oversizedAnswerIsNotRead();
    void engineBaseURLAcceptsOnlySafeOverrides_data();
    void engineBaseURLAcceptsOnlySafeOverrides();
    void appendPublicBatchesLinesInOneChange();
    void logKeepsItsLastTwentyThousandCharacters();
    void derivedAnswerOfAWorkedProject();

private:
    // Recreated in init for every test function and data row, so no state or generation carries
    // over.
    std::unique_ptr<NuendoEngineManager> m_engine;
};

void TestNuendoEngineManager::init()
{
    StandInService::Options options;
    // The service's 64 KiB upload limit is what makes the 70 KiB "413 with HTML" fixture fail.
    options.engine.uploadLimitBytes = 64 * 1024;
    // Only lateHealthAnswerNeverReplacesAParse delays the health reply by 400 ms, long enough for
    // a parse to finish first.
    options.engine.healthDelayMs = QByteArray(QTest::currentTestFunction()) ==
                                           "lateHealthAnswerNeverReplacesAParse"
                                       ? 400
                                       : 0;
    // The data tag "503" is the failing row of healthCheck, so the service answers that health
    // request with status 503.
    if (QByteArray(QTest::currentDataTag()) == "503")
        options.engine.healthStatus = 503;
    QVERIFY(startEngine(options));
    m_engine = std::make_unique<NuendoEngineManager>();
}

void TestNuendoEngineManager::cleanup()
{
    // The manager goes first, so it no longer exists when the service it talks to stops.
    m_engine.reset();
    stopService();
}

void TestNuendoEngineManager::failuresGiveTheirMessages_data()
{
    QTest::addColumn<QByteArray>("fixture");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");

    // The padding makes the upload exceed the 64 KiB limit, and the service rejects it with an
    // HTML page.
    QTest::newRow("413 with HTML")
        << QByteArray(R"({"padding": ")" + QByteArray(70 * 1024, 'x') + R"("})") << QString()
        << "The engine replied 413 (upload too large for the server): HTML error page — check "
           "the server route";
    // A body of only whitespace counts as no detail.
    QTest::newRow("500 empty") << QByteArray(R"({"respond": {"status": 500, "body": " \n"}})")
                               << QString() << "The engine replied 500: no detail";
    // The body is trimmed of its leading "\n " and cut to its first 300 characters, which leaves
    // 300 'a's.
    QTest::newRow("500 with a long body")
        << QByteArray(R"({"respond": {"status": 500, "content_type": "text/plain", "body": "\n )" +
                      QByteArray(700, 'a') + QByteArray(300, 'b') + R"("}})")
        << QString() << "The engine replied 500: " + QString(300, u'a');
    // With ok false, the generic message is used even when warnings are present.
    QTest::newRow("ok false") << QByteArray(R"({"answer": {"ok": false, "warnings": ["x"]}})")
                              << QString() << "The engine could not parse this project.";
    // The row's password replaces the setting, and the service answers 401 with an HTML page.
    QTest::newRow("401") << QByteArray(R"({"answer": {"ok": true}})") << "wrong"
                         << "The engine replied 401: HTML error page — check the server route";
    // The decode error names the path of the missing field.
    QTest::newRow("answer that does not decode")
        << QByteArray(R"({"answer": {"ok": true, "markers": [{"tc": "x", "type": "range"}]}})")
        << QString() << "Unexpected response: No value for markers[0].description.";
    // Answers no real project has never reach the arithmetic that would overflow on them.
    const QByteArray project = R"("project": {"sample_rate": 48000, "length_ms": 60000, )";
    // A zero, negative or vanishingly small frame rate is rejected, and the message repeats the
    // value as written.
    QTest::newRow("frame rate zero")
        << QByteArray(R"({"answer": {"ok": true, )" + project + R"("frame_rate": 0}}})")
        << QString() << "Unexpected response: project.frame_rate is 0, which no project has.";
    QTest::newRow("negative frame rate")
        << QByteArray(R"({"answer": {"ok": true, )" + project + R"("frame_rate": -25}}})")
        << QString() << "Unexpected response: project.frame_rate is -25, which no project has.";
    QTest::newRow("frame rate near zero")
        << QByteArray(R"({"answer": {"ok": true, )" + project + R"("frame_rate": 1e-300}}})")
        << QString() << "Unexpected response: project.frame_rate is 1e-300, which no project has.";
    // Only the second marker is out of range, and its index appears in the message.
    QTest::newRow("marker start beyond any timeline")
        << QByteArray(R"({"answer": {"ok": true, "markers": [{"tc": "x", "description": "A",
            "type": "range", "start_ms": 0}, {"tc": "y", "description": "B", "type": "range",
            "start_ms": 90000000000000000}]}})")
        << QString()
        << "Unexpected response: markers[1].start_ms is 90000000000000000 ms, beyond any "
           "timeline.";
    // The bound also applies to negative values inside nested segment lists.
    QTest::newRow("segment in point")
        << QByteArray(R"({"answer": {"ok": true, "markers": [{"tc": "x", "description": "A",
            "type": "range", "segments": [{"in_ms": -9000000000000, "out_ms": 1,
            "duration_ms": 1}]}]}})")
        << QString()
        << "Unexpected response: markers[0].segments[0].in_ms is -9000000000000 ms, beyond any "
           "timeline.";
    // A value just past 3600000000000 ms is already rejected.
    QTest::newRow("audio event out point")
        << QByteArray(R"({"answer": {"ok": true, "audio_events": [{"track_name": "M",
            "event_name": "e", "file": "f.wav", "start_ms": 0, "end_ms": 1000,
            "out_ms": 3600000000001}]}})")
        << QString()
        << "Unexpected response: audio_events[0].out_ms is 3600000000001 ms, beyond any timeline.";
    // The message for this row ends with ">>", so only its prefix is compared.
    QTest::newRow("answer that is not JSON")
        << QByteArray(R"({"respond": {"body": "<<not json>>"}})") << QString()
        << "Unexpected response: <<not json>>";
}

void TestNuendoEngineManager::failuresGiveTheirMessages()
{
    QFETCH(QByteArray, fixture);
    QFETCH(QString, password);
    QFETCH(QString, message);
    // An empty password leaves the current setting in place.
    if (!password.isEmpty())
        UserDefaults::standard().setValue(QStringLiteral("enginePassword"), password);
    const QString project = this->project(QStringLiteral("p.npr"), fixture);

    await(m_engine->parse(QUrl::fromLocalFile(project)));

    // Rows ending in ">>" pin only the "Unexpected response: " prefix, because the rest of the
    // text is not fixed.
    if (message.endsWith(u">>"))
        QVERIFY2(stateMessage(*m_engine).startsWith(u"Unexpected response: "),
                 qPrintable(stateMessage(*m_engine)));
    else
        QCOMPARE(stateMessage(*m_engine), message);
    // The failure line repeats the state's message after "Parse failed: ".
    QCOMPARE(logLines(*m_engine).last(), QStringLiteral("Parse failed: ") + stateMessage(*m_engine));
    QCOMPARE(logLines(*m_engine).size(), 2); // the upload line and the failure
}

void TestNuendoEngineManager::summaryAndSnapLines_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("lines");

    // The snap line is the count followed by this text.
    const QString snap = QStringLiteral(
        " marker(s) have a sub-frame picture offset (≤ 40ms) — marker and picture don't meet to "
        "the millisecond; exports snap to the picture.");
    // Both timings are printed with one decimal: 1.23 s becomes "1.2 s" and 2.5 s becomes "2.5 s".
    QTest::newRow("counts and both timings")
        << QByteArray(R"({"ok": true, "elapsed_s": 1.23, "total_s": 2.5,
                      "counts": {"markers": 12, "video_events": 1, "audio_events": 340}})")
        << QStringList{"Parsed 12 markers, 1 video / 340 audio events (parse 1.2 s, round trip "
                       "2.5 s)."};
    // Counts written as integral doubles (2.0, 0e0, 1E1) are read as 2, 0 and 10. Without total_s
    // there is no round-trip part.
    QTest::newRow("counts written as whole doubles")
        << QByteArray(R"({"ok": true, "elapsed_s": 3,
                      "counts": {"markers": 2.0, "video_events": 0e0, "audio_events": 1E1}})")
        << QStringList{"Parsed 2 markers, 0 video / 10 audio events (parse 3.0 s)."};
    // Without counts, the marker list supplies the marker total and the video/audio clause is left
    // out.
    QTest::newRow("marker list without counts or timings")
        << QByteArray(R"({"ok": true, "markers": [{"tc": "a", "description": "1", "type": "x"},
                      {"tc": "b", "description": "2", "type": "range"}]})")
        << QStringList{"Parsed 2 markers."};
    // 0.25 rounds to the even digit, giving "0.2".
    QTest::newRow("round trip only, ties rounded as printf does")
        << QByteArray(R"({"ok": true, "total_s": 0.25})")
        << QStringList{"Parsed 0 markers (round trip 0.2 s)."};
    // A snap count of 0 adds no line.
    QTest::newRow("snap count 0 gives no line")
        << QByteArray(R"({"ok": true, "snap_count": 0})") << QStringList{"Parsed 0 markers."};
    // Each warning gets its own line, including an empty one.
    QTest::newRow("snap count and warnings")
        << QByteArray(R"({"ok": true, "snap_count": 3, "warnings": ["frozen track", ""]})")
        << QStringList{"Parsed 0 markers.", "3" + snap, "Warning: frozen track", "Warning: "};
}

void TestNuendoEngineManager::summaryAndSnapLines()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, lines);
    const QString project =
        this->project(QStringLiteral("p.npr"), R"({"answer": )" + answer + "}");

    await(m_engine->parse(QUrl::fromLocalFile(project)));

    QVERIFY(m_engine->state().doneResult());
    // The first line is the upload line, so it is skipped.
    QCOMPARE(logLines(*m_engine).mid(1), lines);
}

void TestNuendoEngineManager::uploadLineShowsTheSizeInDecimalUnits_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("size");

    // Sizes use units of 1000. One byte is singular, and 12,499 bytes round to a whole "12 KB".
    QTest::newRow("1 byte") << qint64(1) << "1 byte";
    QTest::newRow("999 bytes") << qint64(999) << "999 bytes";
    QTest::newRow("kilobytes, whole") << qint64(12'499) << "12 KB";
    // 999,600 bytes would round to 1000 KB, so they are shown as "1.0 MB" instead.
    QTest::newRow("rounds up into megabytes") << qint64(999'600) << "1.0 MB";
    QTest::newRow("megabytes, one decimal") << qint64(2'400'000) << "2.4 MB";
}

void TestNuendoEngineManager::uploadLineShowsTheSizeInDecimalUnits()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, size);
    const QString path = folder() + QStringLiteral("/Big Reel.npr");
    // The file holds raw 'n' bytes rather than a fixture. Only the upload line, which is written
    // before any reply, is checked.
    QVERIFY(caddora::test::writeAll(path, QByteArray(bytes, 'n')));

    await(m_engine->parse(QUrl::fromLocalFile(path)));

    QCOMPARE(logLines(*m_engine).first(),
             "Uploading Big Reel.npr (" + size + ") to the VPS engine…");
}

void TestNuendoEngineManager::extensionIsCheckedBeforeAnythingIsSent()
{
    // The extension check ignores case, so ".NPR" is accepted.
    const QString upper = project(QStringLiteral("REEL 1.NPR"), R"({"answer": {"ok": true}})");
    await(m_engine->parse(QUrl::fromLocalFile(upper)));
    QVERIFY(m_engine->state().doneResult());
    QCOMPARE(engineRequests().size(), 1);
    // The file is sent as the raw request body, marked application/octet-stream.
    QCOMPARE(engineRequests().front().body, caddora::test::readAll(upper));
    QCOMPARE(engineRequests().front().header("Content-Type"), QByteArray("application/octet-stream"));

    m_engine->reset();
    const QString other = project(QStringLiteral("reel.cpr"), R"({"answer": {"ok": true}})");
    const qint64 generation = m_engine->generation();
    await(m_engine->parse(QUrl::fromLocalFile(other)));
    // A .cpr path is refused before anything is read or sent. The log holds only the refusal.
    QVERIFY(m_engine->state() == State::failed(QStringLiteral("Choose a .npr project file.")));
    QCOMPARE(m_engine->log(), QStringLiteral("Choose a .npr project file.\n"));
    // Refused or not, a started parse voids whatever parse came before it.
    QCOMPARE(m_engine->generation(), generation + 1);
    QCOMPARE(engineRequests().size(), 1);
}

void TestNuendoEngineManager::unreadableProjectSendsNothing()
{
    // A missing file fails without any request reaching the service.
    await(m_engine->parse(QUrl::fromLocalFile(folder() + QStringLiteral("/gone.npr"))));
    QVERIFY(m_engine->state() == State::failed(QStringLiteral("Could not read the project file.")));
    QCOMPARE(m_engine->log(), QStringLiteral("Could not read the project file.\n"));
    QVERIFY(engineRequests().isEmpty());
}

void TestNuendoEngineManager::sendsTheCredentialOfTheSettings()
{
    await(m_engine->checkHealth());
    QVERIFY(m_engine->state() == State::ready());
    // The default credential is sent as HTTP Basic: base64 of "user:password".
    const QByteArray standard = "Basic " + (caddora::service::NprEngine::defaultUser() + u':' +
                                            caddora::service::NprEngine::defaultPassword())
                                               .toUtf8()
                                               .toBase64();
    QCOMPARE(engineRequests().last().header("Authorization"), standard);
    QCOMPARE(caddora::service::NprEngine::defaultUser(), QStringLiteral("caddora"));
    // The default password is 32 lowercase hexadecimal characters.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                .match(caddora::service::NprEngine::defaultPassword())
                .hasMatch());

    // Read for every request: a changed setting counts at once.
    UserDefaults::standard().setValue(QStringLiteral("engineUser"), QStringLiteral("someone"));
    await(m_engine->checkHealth());
    QCOMPARE(engineRequests().last().header("Authorization"),
             "Basic " + ("someone:" + caddora::service::NprEngine::defaultPassword())
                            .toUtf8()
                            .toBase64());
    // The changed user gets a failed health check from the service.
    QVERIFY(m_engine->state().failedMessage());
    // The password never appears in the log.
    QVERIFY(!m_engine->log().contains(caddora::service::NprEngine::defaultPassword()));
}

void TestNuendoEngineManager::healthCheck_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("failure");

    QTest::newRow("200") << QStringList{"Checking VPS engine…",
                                        "Engine online: npr-engine stand-in ready"}
                         << QString();
    // This row's tag is the one init checks to make the service answer 503.
    QTest::newRow("503") << QStringList{"Checking VPS engine…",
                                        "Engine check failed: The engine replied 503: engine "
                                        "unavailable (stand-in)"}
                         << "The engine replied 503: engine unavailable (stand-in)";
}

void TestNuendoEngineManager::healthCheck()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, failure);
    // Two state changes are expected: one into checking and one into the outcome.
    QSignalSpy states(m_engine.get(), &NuendoEngineManager::stateChanged);

    auto check = m_engine->checkHealth();
    // The state becomes checking as soon as checkHealth is called, before any reply.
    QVERIFY(m_engine->state() == State::checking());
    await(std::move(check));

    QCOMPARE(logLines(*m_engine), lines);
    QVERIFY(m_engine->state() == (failure.isEmpty() ? State::ready() : State::failed(failure)));
    QCOMPARE(states.size(), 2);
    QCOMPARE(engineRequests().front().method, QByteArray("GET"));
    QCOMPARE(engineRequests().front().path, QByteArray("/private/npr-engine/health"));
}

void TestNuendoEngineManager::lateHealthAnswerNeverReplacesAParse()
{
    // The health reply is delayed 400 ms by init, so the parse started afterwards completes first.
    auto check = m_engine->checkHealth();
    const QString project = this->project(QStringLiteral("p.npr"), R"({"answer": {"ok": true}})");
    await(m_engine->parse(QUrl::fromLocalFile(project)));
    QVERIFY(m_engine->state().doneResult());
    const QString log = m_engine->log();

    // The late health reply changes neither the done state nor the log.
    await(std::move(check));
    QVERIFY(m_engine->state().doneResult());
    QCOMPARE(m_engine->log(), log);
}

void TestNuendoEngineManager::resetVoidsAParseInFlight()
{
    // The 300 ms delay keeps the request in flight while the test resets the manager.
    const QString project = this->project(
        QStringLiteral("p.npr"),
        R"({"respond": {"delay_ms": 300}, "answer": {"ok": true, "warnings": ["late"]}})");
    QSignalSpy received(&service(), &StandInService::requestReceived);
    auto parsing = m_engine->parse(QUrl::fromLocalFile(project));
    // Waiting for the service to receive the request makes sure the reset happens mid-request.
    QVERIFY(received.wait(5000));
    QVERIFY(m_engine->state() == State::parsing());

    // reset returns to idle and empties the log at once.
    m_engine->reset();
    QVERIFY(m_engine->state() == State::idle());
    QVERIFY(m_engine->log().isEmpty());
    await(std::move(parsing));

    // The reply that arrives after the reset is dropped.
    QVERIFY(m_engine->state() == State::idle());
    QVERIFY(m_engine->log().isEmpty());
}

void TestNuendoEngineManager::laterParseVoidsTheEarlierOne()
{
    // The slow parse is answered 300 ms late, after the fast one has finished.
    const QString slow = project(
        QStringLiteral("slow.npr"),
        R"({"respond": {"delay_ms": 300}, "answer": {"ok": true, "nuendo_version": "slow"}})");
    const QString fast =
        project(QStringLiteral("fast.npr"), R"({"answer": {"ok": true, "nuendo_version": "fast"}})");
    QSignalSpy received(&service(), &StandInService::requestReceived);
    auto first = m_engine->parse(QUrl::fromLocalFile(slow));
    QVERIFY(received.wait(5000));
    await(m_engine->parse(QUrl::fromLocalFile(fast)));
    await(std::move(first));

    QVERIFY(m_engine->state().doneResult());
    // The state holds the fast result, and only one "Parsed" line is logged.
    QCOMPARE(m_engine->state().doneResult()->nuendoVersion.value(), QStringLiteral("fast"));
    QCOMPARE(logLines(*m_engine).filter(QStringLiteral("Parsed")).size(), qsizetype(1));
}

void TestNuendoEngineManager::aParseThatFailsAtOnceStillVoidsTheEarlierOne_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong extension") << "later.cpr"
                                     << "Choose a .npr project file.";
    QTest::newRow("unreadable") << "missing.npr"
                                << "Could not read the project file.";
}

void TestNuendoEngineManager::aParseThatFailsAtOnceStillVoidsTheEarlierOne()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QString slow = project(
        QStringLiteral("slow.npr"),
        R"({"respond": {"delay_ms": 300}, "answer": {"ok": true, "nuendo_version": "slow"}})");
    QSignalSpy received(&service(), &StandInService::requestReceived);
    // The slow parse is in flight, as in laterParseVoidsTheEarlierOne, before the failing parse
    // starts.
    auto first = m_engine->parse(QUrl::fromLocalFile(slow));
    QVERIFY(received.wait(5000));
    // Neither file is ever read: one has the wrong extension, the other is not there.
    const QString later = QFileInfo(slow).dir().filePath(name);
    await(m_engine->parse(QUrl::fromLocalFile(later)));
    QCOMPARE(stateMessage(*m_engine), message);
    await(std::move(first));

    // When the slow reply arrives, it does not overwrite the later failure or log a "Parsed" line.
    QCOMPARE(stateMessage(*m_engine), message);
    QVERIFY(logLines(*m_engine).filter(QStringLiteral("Parsed")).isEmpty());
}

void TestNuendoEngineManager::crossOriginRedirectIsNotFollowed()
{
    // "localhost" is another origin than "127.0.0.1", though the same server.
    const QByteArray elsewhere = "http://localhost:" + QByteArray::number(service().port()) +
                                 "/private/npr-engine/elsewhere";
    // The health request is answered with a redirect to the other origin.
    service().script("GET", "/private/npr-engine/health",
                     {302, {}, "text/plain", {{"Location", elsewhere}}});

    await(m_engine->checkHealth());

    QVERIFY(m_engine->state().failedMessage());
    QVERIFY2(m_engine->state().failedMessage()->startsWith(u"Redirect to another origin refused"),
             qPrintable(*m_engine->state().failedMessage()));
    // The redirect target is never requested.
    for (const auto &request : service().requests())
        QVERIFY(!request.path.endsWith("/elsewhere"));
}

void TestNuendoEngineManager::oversizedAnswerIsNotRead()
{
    // The 100 KiB health body is refused with a "larger than" message instead of being read.
    service().script("GET", "/private/npr-engine/health",
                     {200, QByteArray(100 * 1024, 'h'), "text/plain"});

    await(m_engine->checkHealth());

    QVERIFY(m_engine->state().failedMessage());
    QVERIFY2(m_engine->state().failedMessage()->contains(u"larger than"),
             qPrintable(*m_engine->state().failedMessage()));
    // The log holds the checking line and the failure line.
    QCOMPARE(logLines(*m_engine).size(), 2);
}

void TestNuendoEngineManager::engineBaseURLAcceptsOnlySafeOverrides_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("url");

    // Used whenever the setting is not acceptable.
    const QString builtIn = QStringLiteral("https://api.caddora.app/private/npr-engine");
    // https is accepted for any host, but plain http only for 127.0.0.1. Anything else, including
    // no scheme or an empty value, falls back to the built-in URL.
    QTest::newRow("https") << "https://engine.example/npr" << "https://engine.example/npr";
    QTest::newRow("http on loopback") << "http://127.0.0.1:9/e" << "http://127.0.0.1:9/e";
    QTest::newRow("http elsewhere") << "http://engine.example/npr" << builtIn;
    QTest::newRow("no scheme") << "engine.example/npr" << builtIn;
    QTest::newRow("empty") << "" << builtIn;
}

void TestNuendoEngineManager::engineBaseURLAcceptsOnlySafeOverrides()
{
    QFETCH(QString, setting);
    QFETCH(QString, url);
    UserDefaults::standard().setValue(QStringLiteral("engineBaseURL"), setting);
    QCOMPARE(NuendoEngineManager::engineBaseURL(), QUrl(url));
}

void TestNuendoEngineManager::appendPublicBatchesLinesInOneChange()
{
    QSignalSpy changes(m_engine.get(), &NuendoEngineManager::logChanged);
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        // appendPublic only queues the line, so the log stays empty until a later flush.
        m_engine->appendPublic(QStringLiteral("line %1").arg(i));
        expected << QStringLiteral("line %1").arg(i);
    }
    // A name with a line break or a right-to-left override stays on its line, the right way round.
    m_engine->appendPublic(QString::fromUtf16(u"Attached Take\n2.wav \u202Evaw.3"));
    expected << QStringLiteral("Attached Take\\n2.wav \\u202evaw.3");
    QVERIFY(m_engine->log().isEmpty());
    // The manager's own line goes out at once, before the batch.
    await(m_engine->parse(QUrl::fromLocalFile(QStringLiteral("/nowhere/x.cpr"))));
    // Only the manager's own refusal line has been emitted so far.
    QCOMPARE(changes.size(), 1);

    // The batch then arrives as a single change, after the refusal line.
    QVERIFY(changes.wait(2000));
    QCOMPARE(changes.size(), 2);
    QCOMPARE(logLines(*m_engine), QStringList{"Choose a .npr project file."} + expected);
    QVERIFY(!changes.wait(200)); // no second flush

    // A reset empties the queue; the flush already waiting finds nothing.
    m_engine->appendPublic(QStringLiteral("voided"));
    // The queued line is discarded by the reset.
    m_engine->reset();
    QVERIFY(!changes.wait(300));
    QVERIFY(m_engine->log().isEmpty());
}

void TestNuendoEngineManager::logKeepsItsLastTwentyThousandCharacters()
{
    // Man, woman and girl take two units each, and each of the two joiners takes one.
    const QString family = QStringLiteral("👨‍👩‍👧"); // one character, eight UTF-16 units
    QSignalSpy changes(m_engine.get(), &NuendoEngineManager::logChanged);
    // 19,990 families plus the line break make 19,991 graphemes. Adding "tail" and its break gives
    // 19,996, which is still under the cap.
    m_engine->appendPublic(QString(family).repeated(19'990));
    m_engine->appendPublic(QStringLiteral("tail"));
    QVERIFY(changes.wait(2000));
    QCOMPARE(graphemeCount(m_engine->log()), qsizetype(19'996));

    // 19,996 + 54 = 20,050 graphemes, so 50 are cut from the front.
    m_engine->appendPublic(QString(family).repeated(53)); // 54 more with its line break
    QVERIFY(changes.wait(2000));
    const QString log = m_engine->log();
    QCOMPARE(graphemeCount(log), qsizetype(20'000));
    // The cut removes 50 whole families from the first line, never part of a family, leaving
    // 19,940 of them and their line break.
    QVERIFY(log.startsWith(family.repeated(19'990 - 50) + u'\n'));
    QVERIFY(log.endsWith(QStringLiteral("tail\n") + family.repeated(53) + u'\n'));
}

void TestNuendoEngineManager::derivedAnswerOfAWorkedProject()
{
    // 29.97 fps drop frame. Timeline values are milliseconds unless written as timecode.
    const QString project = this->project(QStringLiteral("Worked.npr"), R"({
        "project": {"sample_rate": 48000, "frame_rate": 29.97, "drop_frame": true,
                    "version": "13.0.41"},
        "markers": [
            {"name": "Note", "type": "marker", "start": 50000},
            {"name": "Scene 12", "start": 60060, "end": 65000},
            {"name": "Scene 13", "start": "00:01:08:00", "end": "00:01:12:00"},
            {"name": "Promo", "start": 90000, "end": 95000},
            {"name": "Tag", "start": 110000, "end": 115000,
             "override": {"video_status": "review", "track_name": null}},
            {"name": "Black", "start": 130000, "end": 131000}],
        "picture": [
            {"file": "A001.mov", "start": 60000, "end": 70000},
            {"file": "B002.mov", "start": 70000, "end": 80000, "in": 5000},
            {"file": "C003.mov", "start": 90500, "end": 100000},
            {"file": "D004.mov", "start": 110020, "end": 120000, "in": 1000}],
        "audio": [
            {"track": "MSTR", "file": "scene_12.wav", "start": 60000, "end": 66000},
            {"track": "Dialog", "file": "dx_12.wav", "start": 60000, "end": 66000},
            {"track": "MSTR", "name": "promo mix", "file": "promo_mix.wav",
             "start": 90000, "end": 96000, "in": 1000}],
        "warnings": ["Track FX is frozen"]})");

    await(m_engine->parse(QUrl::fromLocalFile(project)));

    const NprParseResult *result = m_engine->state().doneResult();
    QVERIFY2(result, qPrintable(m_engine->log()));
    const QStringList lines = logLines(*m_engine);
    QCOMPARE(lines.size(), 4);
    // Six markers, counting the point marker, plus four pictures and three audio events.
    QVERIFY2(lines[1].startsWith(u"Parsed 6 markers, 4 video / 3 audio events (parse "), qPrintable(lines[1]));
    // Tag's picture starts 20 ms late and is the one snapped marker.
    QVERIFY(lines[2].startsWith(u"1 marker(s) have a sub-frame picture offset"));
    QCOMPARE(lines[3], QStringLiteral("Warning: Track FX is frozen"));

    QCOMPARE(result->snapCount.value(), qint64(1));
    QCOMPARE(result->nuendoVersion.value(), QStringLiteral("13.0.41"));
    // The project length of 131000 is Black's end, the latest end in the fixture.
    QVERIFY(result->project == (caddora::exporting::NprProjectInfo{48000, 131000, 29.97, true}));
    QVERIFY(result->counts == (caddora::exporting::NprParseCounts{6, 4, 3}));
    QCOMPARE(result->tracks->size(), qsizetype(2));
    // Tracks come in the order they first appear, each with its event count: MSTR has two events,
    // Dialog one.
    QVERIFY(result->tracks->at(0) == (caddora::exporting::NuendoTrack{"MSTR", 2}));
    QVERIFY(result->tracks->at(1) == (caddora::exporting::NuendoTrack{"Dialog", 1}));
    const auto &promoEvent = result->audioEvents->at(2);
    // The out point is 1000 + (96000 − 90000) = 7000.
    QVERIFY(promoEvent == (caddora::exporting::NprAudioEvent{"MSTR", "promo mix", "promo_mix.wav",
                                                             90000, 96000, 1000, 7000}));

    const QList<caddora::exporting::NuendoMarker> &markers = *result->markers;
    QStringList ids;
    for (const auto &marker : markers)
        ids << marker.id();
    // Each id joins a drop-frame timecode, the name and the start in milliseconds. "00:01:08:00"
    // is read as 68000.
    QCOMPARE(ids, (QStringList{"00:00:50;00|Note|50000", "00:01:00;03|Scene 12|60060",
                               "00:01:08;02|Scene 13|68000", "00:01:30;02|Promo|90000",
                               "00:01:50;02|Tag|110000", "00:02:10;04|Black|130000"}));
    // Every marker except the point marker Note is a range.
    QCOMPARE(result->rangeMarkers().size(), qsizetype(5));
    QVERIFY(!markers[0].video && !markers[0].segmentCount && !markers[0].endMs);

    // One picture, starting before the marker: the window moves into the file.
    const auto &scene12 = markers[1];
    QCOMPARE(scene12.video.value(), QStringLiteral("A001.mov"));
    // The picture starts at 60000, so the window moves 60060 − 60000 = 60 ms into the file and
    // ends at 65000 − 60000 = 5000. A picture that starts early is not snapped.
    QCOMPARE(scene12.videoInMs.value(), qint64(60));
    QCOMPARE(scene12.videoOutMs.value(), qint64(5000));
    QCOMPARE(scene12.snapped.value(), false);
    QVERIFY(!scene12.pipTrimMs && !scene12.segments);
    QCOMPARE(scene12.displayFrameRate.value(), 29.97);
    // Two pictures: segments in timeline order.
    const auto &scene13 = markers[2];
    QCOMPARE(scene13.segmentCount.value(), qint64(2));
    // 68000–72000 covers A001 from 8000 to 10000 in its file and B002 from its 5000 ms in point to
    // 7000, 2000 ms each.
    QVERIFY(scene13.segments ==
            (QList<caddora::exporting::NprVideoSegment>{{"A001.mov", 8000, 10000, 2000},
                                                        {"B002.mov", 5000, 7000, 2000}}));
    // The marker's in point is that of its first segment.
    QCOMPARE(scene13.videoInMs.value(), qint64(8000));
    // A picture 500 ms late is a head pip; one 20 ms late is snapped.
    const auto &promo = markers[3];
    // C003 starts at 90500, 500 ms after the marker. That gap becomes a pip trim, and the file is
    // used from 0 to 95000 − 90500 = 4500.
    QCOMPARE(promo.pipTrimMs.value(), qint64(500));
    QCOMPARE(promo.videoInMs.value(), qint64(0));
    QCOMPARE(promo.videoOutMs.value(), qint64(4500));
    QCOMPARE(promo.snapped.value(), false);
    const auto &tag = markers[4];
    QCOMPARE(tag.snapped.value(), true);
    QVERIFY(!tag.pipTrimMs);
    // D004 is 20 ms late, so it is snapped rather than trimmed. The window is 1000 + (115000 −
    // 110020) = 5980, and the override's null track_name leaves trackName unset.
    QCOMPARE(tag.videoInMs.value(), qint64(1000));
    QCOMPARE(tag.videoOutMs.value(), qint64(5980));
    QCOMPARE(tag.videoStatus.value(), QStringLiteral("review"));
    QVERIFY(!tag.trackName);
    // No picture under the marker.
    const auto &black = markers[5];
    QVERIFY(!black.video);
    // A range marker with no picture has a segment count of 0, while the point marker has none at
    // all.
    QCOMPARE(black.segmentCount.value(), qint64(0));
}

CADDORA_TEST_MAIN(TestNuendoEngineManager)
#include "tst_nuendoenginemanager.moc"
