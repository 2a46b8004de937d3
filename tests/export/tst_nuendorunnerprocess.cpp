// The export runner's process layer: names, time stamps, ffmpeg's input description, running
// ffmpeg, publishing and loudness normalisation.
#include "NuendoRunner.h"

#include "CaddoraError.h"
#include "ConvertTestSupport.h"
#include "StopToken.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using caddora::convert::CaddoraError;
using caddora::exporting::NuendoRunner;
using namespace caddora;

namespace {

// Canned stderr from a loudnorm measurement pass: a JSON summary with a stream line printed before
// it, and a %LRA% placeholder that each test fills so the loudness range can be valid, unreadable
// or silent.
const QByteArray loudnessSummary = R"([Parsed_loudnorm_0 @ 0x1]
  Stream #0:1(und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 192 kb/s
{
	"input_i" : "-23.00",
	"input_tp" : "-2.5",
	"input_lra" : "%LRA%",
	"input_thresh" : "-33.25",
	"output_i" : "-14.02"
}
)";

// Works on a copy because QByteArray::replace changes the array in place; for example,
// summaryWith("7") turns the placeholder line into "input_lra" : "7" and leaves the shared
// template unchanged.
QByteArray summaryWith(const QByteArray &lra)
{
    QByteArray text = loudnessSummary;
    return text.replace("%LRA%", lra);
}

// Keeps every line the runner hands to its log callback, in order, so tests can check both which
// lines were echoed and which were held back.
struct Captured
{
    QStringList lines;
    NuendoRunner::Log log()
    {
        // The lambda captures this, so the Captured object must outlive every run given this log;
        // each test declares it as a local and waits for the run in the same scope.
        return [this](const QString &line) { lines << line; };
    }
};

} // namespace

// Each slot below drives one NuendoRunner entry point, either through a data table or against the
// fake ffmpeg set up by test::FakeFFmpegSetup.
class TestNuendoRunnerProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before every test function, so this helper's setting is in force for each
    // row below.
    void init() { test::failWhenProcessDestroyedRunning(); }

    // Worked case: 3723456 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 456 ms. Negative
    // input is clamped to zero, 90000000 ms prints as 25 hours instead of wrapping at a day, and
    // 59899 ms stays 59.899 instead of rounding up to a minute.
    void timestamp_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("hours, minutes, seconds") << qint64(3723456) << "01:02:03.456";
        QTest::newRow("negative") << qint64(-5) << "00:00:00.000";
        QTest::newRow("hours do not wrap") << qint64(90000000) << "25:00:00.000";
        QTest::newRow("just under a minute") << qint64(59899) << "00:00:59.899";
        QTest::newRow("held length") << qint64(10251) << "00:00:10.251";
    }

    void timestamp()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(NuendoRunner::timestamp(ms), text);
    }

    // The expected names show the rules: unsafe separators become hyphens, invisible and control
    // characters are dropped, and leading dots and trailing dots or spaces are stripped. The
    // extension is lowercased or replaced, and the stem is cut to fit a byte budget.
    void sanitizedOutputName_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        // Both "/" and ":" become "-", and the requested "MOV" is written in lowercase as ".mov".
        QTest::newRow("slashes and colons") << "Reel 1/Sc 4: take"
                                            << "MOV"
                                            << "Reel 1-Sc 4- take.mov";
        // Trimming spaces and dots leaves nothing, so the name falls back to "marker".
        QTest::newRow("only spaces and dots") << " . .. "
                                              << "mp4"
                                              << "marker.mp4";
        // A stem that already ends in a delivery extension is kept whole, including its case, and
        // ".mov" is not added.
        QTest::newRow("already a delivery name") << "Scene 4.MP4"
                                                 << "mov"
                                                 << "Scene 4.MP4";
        // A requested "mkv" is not used; the name gets ".mov" instead.
        QTest::newRow("container not delivered") << "Scene 4"
                                                 << "mkv"
                                                 << "Scene 4.mov";
        // The trailing dot is dropped before the extension is added, so the name never gets a
        // double dot.
        QTest::newRow("trailing dot") << "Scene 4."
                                      << "m4v"
                                      << "Scene 4.m4v";
        // The slashes give "..-..-etc", and stripping the leading dots leaves "-..-etc", so the
        // result cannot name a parent folder.
        QTest::newRow("no way up") << "../../etc"
                                   << "mov"
                                   << "-..-etc.mov";
        // The tab, bell and newline are removed, not turned into hyphens, and the edges are then
        // trimmed.
        QTest::newRow("control characters") << "\tScene\x07 4\n"
                                            << "mov"
                                            << "Scene 4.mov";
        // Invisible format characters go too: no name reads as another one.
        QTest::newRow("bidirectional override") << u"clip\u202Evom.hs"_qs
                                                << "mov"
                                                << "clipvom.hs.mov";
        // Directional isolates, the right-to-left mark and the Arabic letter mark are all removed.
        QTest::newRow("isolates and marks") << u"\u2066Scene\u2069 4\u200F\u061C"_qs
                                            << "mov"
                                            << "Scene 4.mov";
        // The zero-width space, soft hyphen and byte order mark vanish, which joins "Sc" and
        // "ene".
        QTest::newRow("zero width, soft hyphen, byte order mark")
            << u"Sc\u200Bene\u00AD 4\uFEFF"_qs << "mov"
            << "Scene 4.mov";
        // Tag characters are written as surrogate pairs in a QString, yet they are still
        // recognised and removed.
        QTest::newRow("tag characters beyond the first plane")
            << u"Scene 4\U000E0041\U000E007F"_qs << "mov"
            << "Scene 4.mov";
        // A visible emoji outside the first plane survives, so stripping is by character class and
        // not by plane.
        QTest::newRow("visible characters beyond the first plane kept")
            << u"Scene 😀 4"_qs << "mov" << u"Scene 😀 4.mov"_qs;
        // 250 ASCII characters are cut to 200, one byte each.
        QTest::newRow("long ASCII stem")
            << QString(250, u'a') << "mov" << QString(200, u'a') + ".mov";
        // Two bytes each: a character is never cut in half.
        QTest::newRow("long accented stem")
            << QString(150, QChar(0xE9)) << "mov" << QString(100, QChar(0xE9)) + ".mov";
        // 199 "a" plus " b" is 201 bytes; the cut at 200 leaves a trailing space, and that space
        // is then trimmed, giving 199 "a".
        QTest::newRow("cut before a trailing space") << QString(199, u'a') + " b"
                                                     << "mov" << QString(199, u'a') + ".mov";
    }

    void sanitizedOutputName()
    {
        QFETCH(QString, stem);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QCOMPARE(NuendoRunner::sanitizedOutputName(stem, extension), name);
    }

    // In these rows -1 for the duration and 0 for the frame rate stand for "no value";
    // parseMediaInfo answers both as empty optionals.
    void parseMediaInfo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<qint64>("durationMs"); // -1: none
        QTest::addColumn<double>("frameRate");  // 0: none
        const QString input = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '%1':\n";
        const QString streams =
            "  Duration: 00:01:02.50, start: 0.000000, bitrate: 1014 kb/s\n"
            "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, "
            "320x180, 25 fps\n"
            "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo\n";
        // "00:01:02.50" gives 62 s + 500 ms = 62500 ms, and the rate is read from "25 fps".
        QTest::newRow("clip") << input.arg("/out/a.mov") + streams << true << true << qint64(62500)
                              << 25.0;
        // 01:00:00.01 is 3600000 ms plus hundredths .01 = 10 ms, giving 3600010. There are no
        // stream lines, so both video and audio are false.
        QTest::newRow("hours") << "  Duration: 01:00:00.01, start: 0\n"
                               << false << false << qint64(3600010) << 0.0;
        // The rate is read from the "23.98 fps" field and not from "tbr" or "tbn", and "02.34"
        // gives 2340 ms.
        QTest::newRow("fractional rate")
            << "  Duration: 00:00:02.34, start: 0.000000\n"
               "  Stream #0:0[0x1]: Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), "
               "320x180 [SAR 1:1 DAR 16:9], 42 kb/s, 23.98 fps, 23.98 tbr, 11988 tbn (default)\n"
            << true << false << qint64(2340) << 23.98;
        // A "Duration: N/A" line leaves the duration empty, but the video stream is still found.
        QTest::newRow("duration not known")
            << input.arg("/out/a.mov") + "  Duration: N/A, bitrate: N/A\n" +
                   "  Stream #0:0: Video: h264, yuv420p, 320x180\n"
            << true << false << qint64(-1) << 0.0;
        // The input path contains "Audio:" and a valid-looking duration, yet hasAudio stays false
        // and the duration stays empty, so only real Duration and Stream lines count.
        QTest::newRow("a folder that looks like a stream and a duration")
            << input.arg("/Audio: x/Duration: 00:00:05.00/a.mov") +
                   "  Duration: N/A\n  Stream #0:0: Video: h264, yuv420p, 320x180\n"
            << true << false << qint64(-1) << 0.0;
        QTest::newRow("nothing") << "a.mov: Invalid data found when processing input\n"
                                 << false << false << qint64(-1) << 0.0;
    }

    void parseMediaInfo()
    {
        QFETCH(QString, text);
        QFETCH(bool, video);
        QFETCH(bool, audio);
        QFETCH(qint64, durationMs);
        QFETCH(double, frameRate);
        const NuendoRunner::MediaInfo info = NuendoRunner::parseMediaInfo(text);
        // This maps the table's sentinels onto std::optional so that an absent value is compared
        // as empty and not as zero.
        QCOMPARE(info.frameRate,
                 frameRate == 0 ? std::optional<double>() : std::optional<double>(frameRate));
        QCOMPARE(info.hasVideo, video);
        QCOMPARE(info.hasAudio, audio);
        QCOMPARE(info.durationMs,
                 durationMs < 0 ? std::optional<qint64>() : std::optional<qint64>(durationMs));
    }

    // Blank lines are skipped, and the last three non-empty lines are joined with " | " to form
    // the message; any earlier lines are echoed to the log instead. If there is no output at all,
    // the message falls back to the exit status.
    void runCaptureFailsWithTheErrorTail_data()
    {
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("echoed"); // the lines the message does not carry
        QTest::newRow("last three lines")
            << QByteArray("a\nb\n\nc\nd\n") << 1 << "b | c | d" << QStringList{"a"};
        QTest::newRow("fewer lines") << QByteArray("only\n") << 8 << "only" << QStringList();
        QTest::newRow("no output") << QByteArray() << 1 << "ffmpeg exited 1" << QStringList();
    }

    // With the fourth argument false, a nonzero exit rejects with the exit status as the error
    // code. The ChildControl's onErrorOutput callback receives the full stderr decoded as UTF-8.
    void runCaptureFailsWithTheErrorTail()
    {
        QFETCH(QByteArray, errorOutput);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QStringList, echoed);
        // The same fake setup serves both runCapture calls below, so the tolerant run sees
        // identical output and status.
        test::FakeFFmpegSetup fake;
        fake.stderrBytes(errorOutput).exitStatus(status);
        Captured log;
        QString handedOver;
        NuendoRunner::ChildControl control;
        control.onErrorOutput = [&](const QString &text) { handedOver = text; };
        const auto failure = test::failureOf<CaddoraError>(
            NuendoRunner::runCapture({test::fakeFFmpeg()}, log.log(), true, false, control));
        QVERIFY(failure);
        QCOMPARE(failure->code(), status);
        QCOMPARE(failure->message(), message);
        // Each line reaches the log once: what the message carries is not echoed as well.
        QCOMPARE(log.lines, echoed);
        QCOMPARE(handedOver, QString::fromUtf8(errorOutput));
        // With tolerance the same run answers its whole output.
        QCOMPARE(test::await(NuendoRunner::runCapture({test::fakeFFmpeg()}, {}, false, true)),
                 QString::fromUtf8(errorOutput));
    }

    // The returned text is the whole output, byte for byte. The log gets only complete human
    // lines: progress keys (out_time_ms, out_time) and the blank line are held back, and the final
    // unterminated line is still logged.
    void runCaptureEchoesWholeLines()
    {
        test::FakeFFmpegSetup fake;
        // Split inside the "é" and inside a line: both arrive whole.
        const QByteArray output =
            "first line\nout_time_ms=5000\nout_time=00:00:00.005\ncaf\xc3\xa9 "
            "au lait\n\nlast without end";
        // The fake writes its stderr in two chunks split at the second byte of "é"; the log still
        // shows "café", so decoding waits for whole lines.
        fake.stderrBytes(output, output.indexOf("\xa9"));
        Captured log;
        const QString text = test::await(NuendoRunner::runCapture(
            {test::fakeFFmpeg(), QStringLiteral("-x")}, log.log(), true, false));
        QCOMPARE(text, QString::fromUtf8(output));
        QCOMPARE(log.lines, QStringList({"first line", "café au lait", "last without end"}));
        // loggedRuns records only the arguments after the program path.
        QCOMPARE(fake.loggedRuns(), QStringList({"-x"}));
    }

    // A program that cannot start rejects with code -1 and a non-empty message.
    void runCaptureOfAMissingProgramFailsToLaunch()
    {
        const auto failure = test::failureOf<CaddoraError>(
            NuendoRunner::runCapture({QStringLiteral("/nonexistent/ffmpeg")}, {}, false, true));
        QVERIFY(failure);
        QCOMPARE(failure->code(), -1);
        QVERIFY(!failure->message().isEmpty());
        // probeOutput does not reject on the same launch failure; it answers an empty MediaInfo
        // with no streams and no duration.
        const NuendoRunner::MediaInfo info = test::await(
            NuendoRunner::probeOutput(QStringLiteral("/tmp/a.mov"), "/nonexistent/ffmpeg"));
        QVERIFY(!info.hasVideo && !info.hasAudio && !info.durationMs);
    }

    // The token is stopped before runProcess is called, so it rejects with OperationCancelled and
    // the fake is never launched.
    void aStoppedControlStartsNothing()
    {
        test::FakeFFmpegSetup fake;
        convert::StopToken stop;
        stop.requestStop();
        QVERIFY(test::failureOf<convert::OperationCancelled>(
            NuendoRunner::runProcess({test::fakeFFmpeg()}, {}, {&stop, {}, {}, {}})));
        QVERIFY(fake.loggedRuns().isEmpty());
    }

    // Both rows must behave the same; the second runs publish with the substitute filesystem
    // behaviour named in the row.
    void publishMovesReplacesOrRefuses_data()
    {
        QTest::addColumn<bool>("withoutLinks");
        QTest::newRow("here") << false;
        QTest::newRow("on a drive without no-replace rename and hard links") << true;
    }

    void publishMovesReplacesOrRefuses()
    {
        QFETCH(bool, withoutLinks);
        // Held in an optional so it exists only for the second row and lasts until the function
        // returns, covering all three publish calls.
        std::optional<test::FileSystemWithoutLinks> drive;
        if (withoutLinks)
            drive.emplace();
        QTemporaryDir dir;
        const QString staged = dir.filePath("staged.mov");
        const QString destination = dir.filePath("Scene 4.mov");
        QVERIFY(test::writeAll(staged, "new"));
        // publish is synchronous and returns the destination path; the staged file is moved, not
        // copied.
        QCOMPARE(NuendoRunner::publish(staged, destination, false), destination);
        QCOMPARE(test::readAll(destination), QByteArray("new"));
        QVERIFY(!QFile::exists(staged));

        QVERIFY(test::writeAll(staged, "newer"));
        // publish throws rather than returning a future, so the error is captured with try/catch
        // instead of test::failureOf.
        const auto refused = [&]() -> std::optional<CaddoraError> {
            try {
                NuendoRunner::publish(staged, destination, false);
            } catch (const CaddoraError &error) {
                return error;
            }
            return std::nullopt;
        }();
        QVERIFY(refused);
        QCOMPARE(refused->code(), 17);
        QCOMPARE(refused->domain(), "NuendoRunner");
        QCOMPARE(refused->message(),
                 "Destination Scene 4.mov appeared during export — not overwriting.");
        // The refusal touches neither file: the destination keeps "new" and the staged file keeps
        // "newer".
        QCOMPARE(test::readAll(destination), QByteArray("new"));
        QCOMPARE(test::readAll(staged), QByteArray("newer"));

        // With the third argument true, the existing destination is replaced and the staged file
        // is consumed.
        QCOMPARE(NuendoRunner::publish(staged, destination, true), destination);
        QCOMPARE(test::readAll(destination), QByteArray("newer"));
        QVERIFY(!QFile::exists(staged));
    }

    // Checking happens before any process starts: loggedRuns must stay empty.
    void encodeSegmentedRefusesAnEmptySegmentBeforeRunning()
    {
        test::FakeFFmpegSetup fake;
        NuendoRunner::ExportInput input;
        // The second segment's zeros give a non-positive duration; the message counts from zero,
        // so it reports "Segment 1".
        input.segments = {{"/m/a.mov", 0, 4000, 4000}, {"/m/b.mov", 0, 0, 0}};
        const auto failure = test::failureOf<CaddoraError>(NuendoRunner::encodeSegmented(
            input, "/tmp/out-seg.mov", "/m/a.wav", test::fakeFFmpeg(), {}));
        QVERIFY(failure);
        QCOMPARE(failure->code(), 3);
        QCOMPARE(failure->message(), "Segment 1 has non-positive duration.");
        QVERIFY(fake.loggedRuns().isEmpty());
    }

    // The first pass only measures, printing JSON to a null output. The second feeds those
    // measurements back with linear=true and writes clip.loudnorm.mov beside the clip, which then
    // replaces the clip.
    void normalizeLoudnessRunsTheSecondPassOnTheMeasurements()
    {
        QTemporaryDir dir;
        const QString clip = dir.filePath("clip.mov");
        QVERIFY(test::writeAll(clip, "original"));
        test::FakeFFmpegSetup fake;
        // The fake prints the canned summary with LRA 7, and the output-name prefix is set to
        // match the file of the second pass.
        fake.stderrBytes(summaryWith("7")).writeOutputNamed("clip.loudnorm");
        Captured log;
        QCOMPARE(test::await(NuendoRunner::normalizeLoudness(clip, test::fakeFFmpeg(), log.log())),
                 NuendoRunner::Loudness::normalized);

        const QStringList runs = fake.loggedRuns();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs[0].split(u'\t'),
                 QStringList({"-hide_banner", "-nostats", "-i", clip, "-af",
                              "loudnorm=I=-14:TP=-1:LRA=7:print_format=json", "-f", "null", "-"}));
        // The measurements are reformatted, not copied: input_i "-23.00" becomes measured_I=-23.0
        // and input_lra "7" becomes measured_LRA=7.0, while -2.5 and -33.25 stay as they are.
        QCOMPARE(runs[1].split(u'\t'),
                 QStringList({"-hide_banner",
                              "-loglevel",
                              "error",
                              "-progress",
                              "pipe:1",
                              "-nostats",
                              "-y",
                              "-i",
                              clip,
                              "-af",
                              "loudnorm=I=-14:TP=-1:LRA=7:measured_I=-23.0:measured_TP=-2.5:"
                              "measured_LRA=7.0:measured_thresh=-33.25:linear=true",
                              "-ar",
                              "44100",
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
                              dir.filePath("clip.loudnorm.mov")}));
        // The fake's output replaced the clip.
        QCOMPARE(test::readAll(clip), QByteArray("fake output\n"));
        // The temporary file was moved onto the clip, so nothing is left beside it.
        QVERIFY(!QFile::exists(dir.filePath("clip.loudnorm.mov")));
        // The success line is logged last, after the replacement.
        QCOMPARE(log.lines.last(), "Loudness normalized −14 LUFS · −1 dBTP");
    }

    // Each row fails at a different point: a missing key, a value that does not parse as a number,
    // and a second pass that produced no file. The message names the key or the missing file.
    void normalizeLoudnessFailsWithoutAResult_data()
    {
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QByteArray>("outputPrefix");
        QTest::addColumn<QString>("message");
        QTest::newRow("a measurement missing")
            << QByteArray(summaryWith("7")).replace("input_tp", "other") << QByteArray("clip")
            << "The loudness measurement of clip.mov gave no input_tp.";
        QTest::newRow("a measurement unreadable") << summaryWith("n/a") << QByteArray("clip")
                                                  << "The loudness measurement of clip.mov gave "
                                                     "no input_lra.";
        QTest::newRow("second pass wrote nothing")
            << summaryWith("7") << QByteArray("nothing")
            << "The file “clip.loudnorm.mov” couldn’t be saved.";
    }

    void normalizeLoudnessFailsWithoutAResult()
    {
        QFETCH(QByteArray, summary);
        QFETCH(QByteArray, outputPrefix);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString clip = dir.filePath("clip.mov");
        QVERIFY(test::writeAll(clip, "original"));
        test::FakeFFmpegSetup fake;
        fake.stderrBytes(summary).writeOutputNamed(outputPrefix);
        Captured log;
        const auto failure = test::failureOf<CaddoraError>(
            NuendoRunner::normalizeLoudness(clip, test::fakeFFmpeg(), log.log()));
        QVERIFY(failure);
        QCOMPARE(failure->message(), message);
        // On every failure the clip keeps its original bytes and the success line never appears.
        QCOMPARE(test::readAll(clip), QByteArray("original"));
        QVERIFY(!log.lines.contains("Loudness normalized −14 LUFS · −1 dBTP"));
    }

    // An input_i of "-inf" (silence) returns Loudness::silent after the measurement pass alone, so
    // the clip is never rewritten.
    void silenceIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString clip = dir.filePath("clip.mov");
        QVERIFY(test::writeAll(clip, "original"));
        test::FakeFFmpegSetup fake;
        fake.stderrBytes(QByteArray(summaryWith("0.00")).replace("\"-23.00\"", "\"-inf\""))
            .writeOutputNamed("clip");
        QCOMPARE(test::await(NuendoRunner::normalizeLoudness(clip, test::fakeFFmpeg(), {})),
                 NuendoRunner::Loudness::silent);
        QCOMPARE(fake.loggedRuns().size(), 1);
        QCOMPARE(test::readAll(clip), QByteArray("original"));
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so the moc output included below must
// follow the class definition.
CADDORA_TEST_MAIN(TestNuendoRunnerProcess)
#include "tst_nuendorunnerprocess.moc"
