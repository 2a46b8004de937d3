// The export pipeline, with the system's ffmpeg on small generated media (its command lines
// recorded on the way), and with the fake ffmpeg where a failure or a hang is needed.
#include "NuendoRunner.h"

#include "ConvertTestSupport.h"
#include "DiagnosticsLogger.h"
#include "RecordingFFmpeg.h"
#include "RunnerMedia.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using caddora::exporting::NuendoRunner;
using namespace caddora;
using Input = NuendoRunner::ExportInput;
using Outcome = NuendoRunner::ExportOutcome;

namespace {

const QStringList head{"-hide_banner", "-loglevel", "error", "-progress",
                       "pipe:1",       "-nostats",  "-y"};

QStringList diagnostics(qsizetype since)
{
    auto &logger = core::DiagnosticsLogger::shared();
    logger.flush();
    const QString tag = QStringLiteral(" [export] ");
    QStringList messages;
    for (QString line : logger.buffer().mid(since)) {
        const qsizetype at = line.indexOf(tag);
        if (at < 0)
            continue;
        line = line.mid(at + tag.size());
        if (line.endsWith(u'\n'))
            line.chop(1);
        messages << line;
    }
    return messages;
}

qsizetype diagnosticsSize()
{
    return core::DiagnosticsLogger::shared().buffer().size();
}

// Everything in the folder, hidden entries included.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

struct Result
{
    Outcome outcome;
    QStringList log;
};

} // namespace

class TestNuendoRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    test::RecordingFFmpeg m_ffmpeg;

    QString media(const QString &name) const { return m_media.filePath(name); }

    // A marker over the 3-second picture: its first length ms, with the 48 kHz tone under it.
    Input marker(const QString &label, qint64 length = 1000) const
    {
        Input input;
        input.markerID = QStringLiteral("00:00:01:00|") + label + QStringLiteral("|1000");
        input.markerLabel = label;
        input.startMs = 1000;
        input.endMs = 1000 + length;
        input.videoURL = media("picture.mov");
        input.videoInMs = 0;
        input.videoOutMs = length;
        input.audioURL = media("tone48.wav");
        return input;
    }

    Result run(NuendoRunner &runner, const QList<Input> &inputs, const QString &outputDir,
               bool overwrite = false, bool normalize = false, QString ffmpeg = {})
    {
        Result result;
        result.outcome = test::await(runner.run(
            inputs, outputDir, overwrite, normalize, ffmpeg.isEmpty() ? m_ffmpeg.path() : ffmpeg,
            [&result](const QString &line) { result.log << line; }));
        return result;
    }

    Result run(const QList<Input> &inputs, const QString &outputDir, bool overwrite = false,
               bool normalize = false, QString ffmpeg = {})
    {
        NuendoRunner runner;
        return run(runner, inputs, outputDir, overwrite, normalize, std::move(ffmpeg));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(test::makePicture(media("picture.mov"), 3));
        QVERIFY(test::makeWav(media("tone48.wav"), 4, 48000, -20));
        QVERIFY(test::makeWav(media("tone44.wav"), 4, 44100, -20));
        QVERIFY(test::makeWav(media("silence.wav"), 3, 48000, std::nullopt));
    }

    void init()
    {
        test::failWhenProcessDestroyedRunning();
        test::resetUserDefaults();
        core::UserDefaults::standard().setValue(QStringLiteral("caddoraDiag"), true);
        m_ffmpeg.clear();
        m_ffmpeg.setRealTime(false);
    }

    void aMarkerBecomesAClipWithItsMasterAudio()
    {
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Scene 1"), 2000);
        input.videoInMs = 500;
        input.videoOutMs = 2500;
        input.audioStartMs = 1000;
        input.audioOriginalDurationMs = 4000;
        NuendoRunner runner;
        QSignalSpy changes(&runner, &NuendoRunner::changed);
        const qsizetype since = diagnosticsSize();
        const Result result = run(runner, {input}, out.path());

        const QString clip = out.filePath("Scene 1.mov");
        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(result.outcome.outputs.size(), 1);
        QCOMPARE(result.outcome.outputs[0].url, clip);
        QCOMPARE(result.outcome.outputs[0].bytes, QFileInfo(clip).size());
        QVERIFY(result.outcome.skipped.isEmpty() && result.outcome.failed.isEmpty());
        QCOMPARE(result.outcome.qcWarnings, QStringList());
        QCOMPARE(result.log, QStringList({"Exported ✓ Scene 1.mov",
                                          "Done — 1 exported, 0 failed, 0 skipped."}));
        QCOMPARE(entries(out.path()), QStringList({"Scene 1.mov"}));
        QVERIFY(!runner.isRunning());
        QCOMPARE(runner.progressText(), QString());
        QVERIFY(changes.size() >= 4);

        const QList<QStringList> runs = m_ffmpeg.runs();
        QCOMPARE(runs.size(), 3); // cut, mux, probe
        const QString staging = QFileInfo(runs[0].last()).path();
        QVERIFY(QFileInfo(staging).fileName().startsWith(".caddora-staging-"));
        QCOMPARE(QFileInfo(staging).fileName().size(), 17 + 36);
        QCOMPARE(QFileInfo(staging).path(), out.path());
        QCOMPARE(runs[0],
                 head +
                     QStringList(
                         {"-ss",    "00:00:00.500", "-i",         media("picture.mov"),
                          "-t",     "00:00:02.000", "-map",       "0:v:0",
                          "-c:v",   "libx264",      "-preset",    "veryfast",
                          "-crf",   "18",           "-an",        "-metadata",
                          "title=", "-movflags",    "+faststart", staging + "/Scene 1-video.mov"}));
        QCOMPARE(runs[1], head + QStringList({"-i",
                                              staging + "/Scene 1-video.mov",
                                              "-ss",
                                              "00:00:01.000",
                                              "-i",
                                              media("tone48.wav"),
                                              "-t",
                                              "00:00:02.000",
                                              "-map",
                                              "0:v:0",
                                              "-map",
                                              "1:a:0",
                                              "-c:v",
                                              "copy",
                                              "-c:a",
                                              "aac",
                                              "-b:a",
                                              "192k",
                                              "-metadata",
                                              "title=",
                                              "-movflags",
                                              "+faststart",
                                              staging + "/Scene 1-mux.mov"}));
        QCOMPARE(runs[2], QStringList({"-hide_banner", "-i", clip}));

        const test::MediaFacts facts = test::probeMedia(clip);
        QCOMPARE(facts.videoCodec, "h264");
        QCOMPARE(facts.width, 320);
        QCOMPARE(facts.height, 180);
        QCOMPARE(facts.audioCodec, "aac");
        QCOMPARE(facts.sampleRate, 48000);
        QVERIFY2(qAbs(facts.durationS - 2.0) < 0.1, qPrintable(QString::number(facts.durationS)));

        QCOMPARE(diagnostics(since),
                 QStringList({"start files=1 normalize=false outputDir=" + out.path(),
                              "start-file 1/1 label=Scene 1",
                              "ok label=Scene 1 output=" + clip +
                                  " bytes=" + QString::number(QFileInfo(clip).size()),
                              "done exported=1 failed=0 skipped=0 qcWarnings=0"}));
    }

    void theMuxSeeksTheAudioAndHoldsTheLastFrame_data()
    {
        QTest::addColumn<qint64>("audioStart");    // -1: absent
        QTest::addColumn<qint64>("audioDuration"); // -1: absent
        QTest::addColumn<qint64>("wavLength");     // -1: absent
        QTest::addColumn<QString>("seek");         // empty: none
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("hold"); // empty: the picture is copied
        QTest::addColumn<bool>("outside");
        // The marker lasts 2000 ms.
        QTest::newRow("from the start") << -1ll << -1ll << -1ll << ""
                                        << "00:00:02.000"
                                        << "" << false;
        QTest::newRow("seek") << 1000ll << -1ll << 4000ll << "00:00:01.000"
                              << "00:00:02.000"
                              << "" << false;
        QTest::newRow("seek without a WAV length") << 1500ll << -1ll << -1ll << "00:00:01.500"
                                                   << "00:00:02.000"
                                                   << "" << false;
        QTest::newRow("negative start") << -300ll << -1ll << 4000ll << ""
                                        << "00:00:02.000"
                                        << "" << false;
        QTest::newRow("last 100 ms of the WAV") << 3900ll << -1ll << 4000ll << ""
                                                << "00:00:02.000"
                                                << "" << true;
        QTest::newRow("just before them") << 3899ll << -1ll << 4000ll << "00:00:03.899"
                                          << "00:00:02.000"
                                          << "" << false;
        QTest::newRow("WAV shorter than 100 ms") << 0ll << -1ll << 80ll << ""
                                                 << "00:00:02.000"
                                                 << "" << true;
        QTest::newRow("audio 251 ms longer") << -1ll << 2251ll << -1ll << ""
                                             << "00:00:02.251"
                                             << "0.251" << false;
        QTest::newRow("audio 250 ms longer") << -1ll << 2250ll << -1ll << ""
                                             << "00:00:02.250"
                                             << "" << false;
        QTest::newRow("shorter audio") << -1ll << 1500ll << -1ll << ""
                                       << "00:00:02.000"
                                       << "" << false;
    }

    void theMuxSeeksTheAudioAndHoldsTheLastFrame()
    {
        QFETCH(qint64, audioStart);
        QFETCH(qint64, audioDuration);
        QFETCH(qint64, wavLength);
        QFETCH(QString, seek);
        QFETCH(QString, length);
        QFETCH(QString, hold);
        QFETCH(bool, outside);
        const auto optional = [](qint64 value) {
            return value == -1 ? std::optional<qint64>() : std::optional<qint64>(value);
        };
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Mux"), 2000);
        input.audioStartMs = optional(audioStart);
        input.audioDurationMs = optional(audioDuration);
        input.audioOriginalDurationMs = optional(wavLength);
        const Result result = run({input}, out.path());
        QCOMPARE(result.outcome.exported, 1);

        const QList<QStringList> muxes = m_ffmpeg.runsWriting("/Mux-mux.mov");
        QCOMPARE(muxes.size(), 1);
        const QString picture = muxes[0][head.size() + 1];
        QStringList expected = head + QStringList{"-i", picture};
        if (!seek.isEmpty())
            expected << "-ss" << seek;
        expected << "-i" << media("tone48.wav") << "-t" << length << "-map"
                 << "0:v:0"
                 << "-map"
                 << "1:a:0";
        if (hold.isEmpty())
            expected << "-c:v"
                     << "copy";
        else
            expected << "-vf"
                     << "tpad=stop_mode=clone:stop_duration=" + hold << "-c:v"
                     << "libx264"
                     << "-preset"
                     << "veryfast"
                     << "-crf"
                     << "18";
        expected << "-c:a"
                 << "aac"
                 << "-b:a"
                 << "192k"
                 << "-metadata"
                 << "title="
                 << "-movflags"
                 << "+faststart" << muxes[0].last();
        QCOMPARE(muxes[0], expected);
        QCOMPARE(result.log.contains("Audio timecode places the marker outside the chosen WAV — "
                                     "starting the file from the beginning."),
                 outside);

        // The held frame lengthens the picture to the audio; a copied picture keeps its length.
        if (audioDuration > 2000) {
            const test::MediaFacts facts = test::probeMedia(out.filePath("Mux.mov"));
            const double wanted = hold.isEmpty() ? 2.0 : 2.251;
            QVERIFY2(qAbs(facts.videoDurationS - wanted) < 0.05,
                     qPrintable(QString::number(facts.videoDurationS)));
        }
    }

    void segmentsAreJoinedUnderTheAudio_data()
    {
        QTest::addColumn<qint64>("audioDuration");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("map");
        const QString parts = "[0:v]setpts=PTS-STARTPTS,format=yuv420p[v0];"
                              "[1:v]setpts=PTS-STARTPTS,format=yuv420p[v1];"
                              "[v0][v1]concat=n=2:v=1:a=0[vcat]";
        QTest::newRow("audio longer than the picture")
            << 3000ll << parts + ";[vcat]tpad=stop_mode=clone:stop_duration=0.500[vout]"
            << "[vout]";
        QTest::newRow("audio shorter than the picture") << 2000ll << parts << "[vcat]";
    }

    void segmentsAreJoinedUnderTheAudio()
    {
        QFETCH(qint64, audioDuration);
        QFETCH(QString, filter);
        QFETCH(QString, map);
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Joined"), 2500);
        input.audioStartMs = 500;
        input.audioDurationMs = audioDuration;
        input.audioOriginalDurationMs = 4000;
        input.segments = {{media("picture.mov"), 200, 1200, 1000},
                          {media("picture.mov"), 1500, 3000, 1500}};
        const Result result = run({input}, out.path());
        QCOMPARE(result.outcome.exported, 1);

        const QList<QStringList> runs = m_ffmpeg.runsWriting("/Joined-seg.mov");
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0], head + QStringList({"-ss",
                                              "00:00:00.200",
                                              "-t",
                                              "00:00:01.000",
                                              "-i",
                                              media("picture.mov"),
                                              "-ss",
                                              "00:00:01.500",
                                              "-t",
                                              "00:00:01.500",
                                              "-i",
                                              media("picture.mov"),
                                              "-ss",
                                              "00:00:00.500",
                                              "-t",
                                              NuendoRunner::timestamp(audioDuration),
                                              "-i",
                                              media("tone48.wav"),
                                              "-filter_complex",
                                              filter,
                                              "-map",
                                              map,
                                              "-map",
                                              "2:a:0",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "medium",
                                              "-crf",
                                              "18",
                                              "-c:a",
                                              "aac",
                                              "-b:a",
                                              "192k",
                                              "-metadata",
                                              "title=",
                                              "-movflags",
                                              "+faststart",
                                              runs[0].last()}));
        const test::MediaFacts facts = test::probeMedia(out.filePath("Joined.mov"));
        const double picture = qMax(2.5, audioDuration / 1000.0);
        QVERIFY2(qAbs(facts.videoDurationS - picture) < 0.1,
                 qPrintable(QString::number(facts.videoDurationS)));
        QVERIFY2(qAbs(facts.audioDurationS - audioDuration / 1000.0) < 0.1,
                 qPrintable(QString::number(facts.audioDurationS)));
    }

    void markersWithoutAudioOrWithAnEmptySegment()
    {
        QTemporaryDir out;
        Input noAudio = marker(QStringLiteral("Scene 4"));
        noAudio.audioURL.reset();
        Input segmentedNoAudio = noAudio;
        segmentedNoAudio.segments = {{media("picture.mov"), 0, 1000, 1000}};
        Input emptySegment = marker(QStringLiteral("Scene 4"));
        emptySegment.segments = {{media("picture.mov"), 0, 1000, 1000},
                                 {media("picture.mov"), 1000, 1000, 0}};
        const Input last = marker(QStringLiteral("Scene 4"));
        const qsizetype since = diagnosticsSize();
        const Result result = run({noAudio, segmentedNoAudio, emptySegment, last}, out.path());

        QCOMPARE(result.outcome.skipped, QStringList({"Scene 4"}));
        QCOMPARE(result.outcome.failed, QStringList({"Scene 4", "Scene 4"}));
        QCOMPARE(result.outcome.exported, 1);
        // Skipped and failed markers took their names all the same.
        QCOMPARE(result.outcome.outputs[0].url, out.filePath("Scene 4_q3.mov"));
        QCOMPARE(
            result.log,
            QStringList({"No audio for Scene 4 — skipped. Attach a WAV or run Find Missing "
                         "Audio.",
                         "Segmented export for Scene 4 requires audio — skipped.",
                         "Export failed for Scene 4: Segment 1 has non-positive duration.",
                         "Exported ✓ Scene 4_q3.mov", "Done — 1 exported, 2 failed, 1 skipped."}));
        const QStringList lines = diagnostics(since);
        QVERIFY(lines.contains("skip label=Scene 4 reason=no-audio"));
        QVERIFY(lines.contains("fail label=Scene 4 reason=segmented-without-audio"));
        QVERIFY(lines.contains("fail label=Scene 4 error=Segment 1 has non-positive duration."));
        QVERIFY(m_ffmpeg.runsWriting("-seg.mov").isEmpty());
    }

    void namesAreNumberedWithinARunAndAroundFilesOnDisk()
    {
        QTemporaryDir out;
        // Within one run a name is never given out twice, overwrite or not.
        Result result = run({marker("Scene 4"), marker("Scene 4")}, out.path(), true);
        QCOMPARE(entries(out.path()), QStringList({"Scene 4.mov", "Scene 4_q1.mov"}));

        // Without overwrite a file on disk is passed by; with it, replaced.
        QTemporaryDir other;
        QVERIFY(test::writeAll(other.filePath("Scene 4.mov"), "not a clip"));
        result = run({marker("Scene 4")}, other.path(), false);
        QCOMPARE(result.outcome.outputs[0].url, other.filePath("Scene 4_q1.mov"));
        QCOMPARE(test::readAll(other.filePath("Scene 4.mov")), QByteArray("not a clip"));
        result = run({marker("Scene 4")}, other.path(), true);
        QCOMPARE(result.outcome.outputs[0].url, other.filePath("Scene 4.mov"));
        QCOMPARE(test::probeMedia(other.filePath("Scene 4.mov")).videoCodec, "h264");
        QCOMPARE(entries(other.path()), QStringList({"Scene 4.mov", "Scene 4_q1.mov"}));
    }

    void aStemWithADeliveryExtensionKeepsIt()
    {
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        fake.writeOutputNamed("Scene 4");
        Input mp4 = marker("x");
        mp4.outputStem = QStringLiteral("Scene 4.MP4");
        const Result result = run({mp4, mp4}, out.path(), true, false, test::fakeFFmpeg());
        // The clash gets the extension in lower case.
        QCOMPARE(result.outcome.outputs[0].url, out.filePath("Scene 4.MP4"));
        QCOMPARE(result.outcome.outputs[1].url, out.filePath("Scene 4_q1.mp4"));
        QVERIFY(fake.loggedRuns().last().endsWith("/Scene 4_q1.mp4"));
    }

    void normalizedClipsMeetTheTargetAtTheSourceRate()
    {
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Loud"), 3000);
        input.videoOutMs = 3000;
        input.audioURL = media("tone44.wav");
        const Result result = run({input}, out.path(), false, true);
        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(result.outcome.qcWarnings, QStringList());
        QVERIFY(result.log.contains("Loudness normalized −14 LUFS · −1 dBTP"));
        const QString clip = out.filePath("Loud.mov");
        const std::optional<double> loudness = test::integratedLoudness(clip);
        QVERIFY(loudness);
        QVERIFY2(qAbs(*loudness + 14.0) <= 0.5, qPrintable(QString::number(*loudness)));
        const test::MediaFacts facts = test::probeMedia(clip);
        QCOMPARE(facts.sampleRate, 44100);
        QCOMPARE(facts.videoCodec, "h264");
        QCOMPARE(entries(out.path()), QStringList({"Loud.mov"}));
    }

    void silentAudioIsPublishedAsItIsWithAWarning()
    {
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Quiet"), 2000);
        input.audioURL = media("silence.wav");
        const Result result = run({input}, out.path(), false, true);
        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(result.outcome.qcWarnings,
                 QStringList({"Quiet: audio is silent — loudness not normalized"}));
        QVERIFY(result.log.contains("QC ⚠ Quiet: audio is silent — loudness not normalized"));
        QVERIFY(!result.log.contains("Loudness normalized −14 LUFS · −1 dBTP"));
        QCOMPARE(test::probeMedia(out.filePath("Quiet.mov")).audioCodec, "aac");
    }

    void aStopEndsTheRunAndLeavesOnlyFinishedClips()
    {
        QTemporaryDir out;
        m_ffmpeg.setRealTime(true);
        NuendoRunner runner;
        Result result;
        bool done = false;
        const QList<Input> inputs{marker("One", 600), marker("Two", 2000), marker("Three", 600)};
        // Named: the coroutine outlives the statement that starts it.
        auto body = [&]() -> QCoro::Task<> {
            QCoro::Task<Outcome> task =
                runner.run(inputs, out.path(), false, false, m_ffmpeg.path(),
                           [&](const QString &line) { result.log << line; });
            result.outcome = co_await std::move(task);
            done = true;
        };
        auto running = body();
        // Stop while the second marker's picture is being cut.
        QTRY_VERIFY_WITH_TIMEOUT(runner.progressText() == "Exporting 2 of 3: Two", 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_ffmpeg.runsWriting("Two-video.mov").size() == 1, 10000);
        runner.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(result.outcome.skipped, QStringList({"Two", "Three"}));
        QCOMPARE(result.outcome.failed, QStringList());
        QCOMPARE(entries(out.path()), QStringList({"One.mov"}));
        QCOMPARE(result.log.last(), "Done — 1 exported, 0 failed, 2 skipped.");
        QVERIFY(!runner.isRunning());
        QVERIFY(m_ffmpeg.runsWriting("Three-video.mov").isEmpty());
    }

    void aStoppedFFmpegThatIgnoresTheRequestIsKilled()
    {
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        fake.writeOutputNamed("Hang").sleepMs(60000).ignoreTerminate();
        NuendoRunner runner;
        runner.setKillDelay(std::chrono::milliseconds(200));
        Result result;
        bool done = false;
        const QList<Input> inputs{marker("Hang")};
        auto body = [&]() -> QCoro::Task<> {
            QCoro::Task<Outcome> task =
                runner.run(inputs, out.path(), false, false, test::fakeFFmpeg(), {});
            result.outcome = co_await std::move(task);
            done = true;
        };
        auto running = body();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fake.readyPath()), 10000);
        QElapsedTimer clock;
        clock.start();
        runner.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(QFile::exists(fake.termMarkPath()));
        QCOMPARE(result.outcome.skipped, QStringList({"Hang"}));
        QCOMPARE(entries(out.path()), QStringList());
    }

    void ffmpegsComplaintReachesTheLog_data()
    {
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("message");
        QTest::newRow("last three lines") << QByteArray("a\nb\nc\nd\n") << "b | c | d";
        QTest::newRow("silent failure") << QByteArray() << "ffmpeg exited 1";
    }

    void ffmpegsComplaintReachesTheLog()
    {
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, message);
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        fake.stderrBytes(errorOutput).exitStatus(1);
        const qsizetype since = diagnosticsSize();
        const Result result =
            run({marker("Broken"), marker("Broken")}, out.path(), false, false, test::fakeFFmpeg());
        QCOMPARE(result.outcome.failed, QStringList({"Broken", "Broken"}));
        QCOMPARE(result.outcome.exported, 0);
        QVERIFY(result.log.contains("Export failed for Broken: " + message));
        QCOMPARE(result.log.last(), "Done — 0 exported, 2 failed, 0 skipped.");
        QVERIFY(diagnostics(since).contains("fail label=Broken error=" + message));
        QCOMPARE(entries(out.path()), QStringList());
    }

    void theQualityChecks_data()
    {
        QTest::addColumn<QString>("probe");
        QTest::addColumn<qint64>("audioDuration"); // -1: absent
        QTest::addColumn<QStringList>("warnings");
        const QString video = "  Stream #0:0: Video: h264, yuv420p, 320x180\n";
        const QString audio = "  Stream #0:1: Audio: aac (LC), 48000 Hz, stereo\n";
        QTest::newRow("as expected")
            << "  Duration: 00:00:02.00\n" + video + audio << 2000ll << QStringList();
        QTest::newRow("1000 ms away")
            << "  Duration: 00:00:03.00\n" + video + audio << 4000ll << QStringList();
        QTest::newRow("1001 ms away") << "  Duration: 00:00:03.001\n" + video + audio << 2000ll
                                      << QStringList({"Check: output 3001ms vs expected 2000ms"});
        QTest::newRow("marker length without audio duration")
            << "  Duration: 00:00:02.50\n" + video + audio << -1ll
            << QStringList({"Check: output 2500ms vs expected 1000ms"});
        QTest::newRow("no streams and no duration")
            << "  Duration: N/A\n"
            << 2000ll
            << QStringList({"Check: no video stream detected", "Check: no audio stream detected"});
    }

    void theQualityChecks()
    {
        QFETCH(QString, probe);
        QFETCH(qint64, audioDuration);
        QFETCH(QStringList, warnings);
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        fake.stderrBytes(probe.toUtf8()).writeOutputNamed("Check");
        Input input = marker("Check");
        if (audioDuration >= 0)
            input.audioDurationMs = audioDuration;
        const Result result = run({input}, out.path(), false, false, test::fakeFFmpeg());
        QCOMPARE(result.outcome.qcWarnings, warnings);
        // Warnings do not stop a clip from counting.
        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(result.outcome.outputs[0].url, out.filePath("Check.mov"));
        for (const QString &warning : warnings)
            QVERIFY(result.log.contains("QC ⚠ " + warning));
    }

    void aMuxWithoutItsFilePublishesThePicture()
    {
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        // Only the picture cut leaves a file behind.
        fake.stderrBytes("  Duration: 00:00:01.00\n  Stream #0:0: Video: h264, yuv420p\n")
            .writeOutputNamed("Pic-video");
        const Result result = run({marker("Pic")}, out.path(), false, false, test::fakeFFmpeg());
        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(test::readAll(out.filePath("Pic.mov")), QByteArray("fake output\n"));
        QCOMPARE(result.outcome.qcWarnings, QStringList({"Pic: no audio stream detected"}));
    }

    void anOutputFolderThatCannotHoldAStagingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(test::writeAll(dir.filePath("file"), "x"));
        const QString outputDir = dir.filePath("file/out");
        NuendoRunner runner;
        const Result result = run(runner, {marker("A"), marker("B")}, outputDir);
        QCOMPARE(result.outcome.failed, QStringList({"A", "B"}));
        QCOMPARE(result.outcome.exported, 0);
        QVERIFY(result.outcome.skipped.isEmpty() && result.outcome.outputs.isEmpty());
        QCOMPARE(result.log.size(), 1);
        QVERIFY2(result.log[0].startsWith("Cannot create a staging folder in " + outputDir + ": "),
                 qPrintable(result.log[0]));
        QVERIFY(!runner.isRunning());
        QVERIFY(m_ffmpeg.runs().isEmpty());
    }

    void anEmptyRun()
    {
        QTemporaryDir dir;
        const QString outputDir = dir.filePath("new/clips");
        const Result result = run({}, outputDir);
        QCOMPARE(result.outcome.exported, 0);
        QVERIFY(result.outcome.skipped.isEmpty() && result.outcome.failed.isEmpty() &&
                result.outcome.outputs.isEmpty() && result.outcome.qcWarnings.isEmpty());
        QCOMPARE(result.log, QStringList({"Done — 0 exported, 0 failed, 0 skipped."}));
        // The output folder is made; the staging folder inside it is gone again.
        QCOMPARE(entries(outputDir), QStringList());
    }
};

CADDORA_TEST_MAIN(TestNuendoRunner)
#include "tst_nuendorunner.moc"
