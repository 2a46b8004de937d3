/*
 * Qt Test cases for FFmpegProbes, which runs ffmpeg on a media file and parses its text output. It
 * reads the true peak from an ebur128 summary, the audio codec and video stream indexes from
 * stream lines, and the channel count from a stream line's layout or count. It also rewrites a
 * video -map argument and checks, with a cache per binary path, whether a binary supports writing
 * a bext chunk. initTestCase builds every media fixture with the system ffmpeg. Probe tests run
 * the real binary on those files, parse tests feed literal text, and fake-binary tests script
 * output, exit status and hangs through FakeFFmpegSetup and then inspect the logged arguments.
 */
#include "ConvertTestSupport.h"
#include "TestSupport.h"

#include "FFmpegProbes.h"
#include "FFmpegProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <iterator>
#include <optional>
#include <vector>

using namespace caddora::convert;
using caddora::test::fakeFFmpeg;
using caddora::test::FakeFFmpegSetup;
using caddora::test::generateMedia;
using caddora::test::systemFFmpeg;

using OptionalInt = std::optional<qint64>;
using OptionalText = std::optional<QString>;
using OptionalVideo = std::optional<FFmpegProbes::VideoProbe>;
// Registers the optional types so they can be QTest data columns and QCOMPARE operands.
Q_DECLARE_METATYPE(OptionalInt)
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalVideo)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {
// Builds an expected VideoProbe in field order. As the rows show, the first list holds every video
// stream index including attached pictures, the second the index of the first non-picture stream,
// and the third that stream's position among the video streams.
OptionalVideo video(QList<qint64> indexes, OptionalInt firstReal, OptionalInt ordinal)
{
    return FFmpegProbes::VideoProbe{std::move(indexes), firstReal, ordinal};
}
} // namespace

class TestFFmpegProbes : public QObject
{
    Q_OBJECT

private:
    [[nodiscard]] QString media(const QString &name) const { return m_media.filePath(name); }
    // A path of its own for the fake, so the per-path bext cache starts empty.
    [[nodiscard]] QString freshFakePath();

    // Generated fixtures live in m_media, and symlinks to the fake live in m_links, numbered by
    // m_linkCount so that no path repeats.
    QTemporaryDir m_media;
    QTemporaryDir m_links;
    int m_linkCount = 0;

private Q_SLOTS:
    void initTestCase();
    void init();

    void probeTruePeak_data();
    void probeTruePeak();
    void truePeakCodecComesFromTheStreamLineOfALongInput();
    void parseTruePeak_data();
    void parseTruePeak();
    void audioCodec_data();
    void audioCodec();

    void probeVideoStreams_data();
    void probeVideoStreams();
    void parseVideoStreams_data();
    void parseVideoStreams();

    void probeChannelCountOfEveryLayout();
    void parseChannelCount_data();
    void parseChannelCount();
    void channelCountNeedsTheListingExitStatus();

    void rewriteVideoMap_data();
    void rewriteVideoMap();

    void bextSupportIsAskedOncePerPath();
    void bextCheckOfAHungFFmpegAnswersFromItsOutput();
};

QString TestFFmpegProbes::freshFakePath()
{
    // Pre-increment makes the first link ffmpeg-1; each call yields a path the bext cache has
    // never seen.
    const QString path = m_links.filePath(QStringLiteral("ffmpeg-%1").arg(++m_linkCount));
    QFile::link(fakeFFmpeg(), path);
    return path;
}

// Every layout of the channel table, two outside it, and a count without a layout.
const std::pair<const char *, OptionalInt> layoutTable[] = {
    {"mono", 1},
    {"stereo", 2},
    {"2.1", 3},
    {"quad", 4},
    {"5.0", 5},
    {"5.1", 6},
    {"5.1(side)", 6},
    {"6.1", 7},
    {"7.1", 8},
    {"7.1(wide)", std::nullopt},
    {"hexagonal", std::nullopt},
};

void TestFFmpegProbes::initTestCase()
{
    // Each ffmpeg start costs about half a second here: one run makes many fixtures.
    const QString lavfi = QStringLiteral("lavfi");
    // One ffmpeg run with four lavfi inputs and five outputs, where each -map picks the input for
    // the output file that follows it: a 997 Hz tone raised 12 dB in 24-bit PCM, half a second of
    // silence, thirty seconds of FLAC, and one red 16x16 frame as PNG and JPEG.
    QVERIFY(generateMedia({"-f", lavfi, "-i", "sine=frequency=997:sample_rate=48000:duration=1",
                           "-f", lavfi, "-i", "anullsrc=sample_rate=48000:d=0.5",
                           // Thirty seconds of metering lines push the stream line out of the tail.
                           "-f", lavfi, "-i", "sine=frequency=440:sample_rate=8000:duration=30",
                           "-f", lavfi, "-i", "color=red:s=16x16:d=0.04", "-map", "0", "-af",
                           "volume=12dB", "-c:a", "pcm_s24le", media("tone.wav"), "-map", "1",
                           "-c:a", "pcm_s16le", media("silence.wav"), "-map", "2", "-c:a", "flac",
                           media("long.flac"), "-map", "3", "-frames:v", "1", media("cover.png"),
                           "-map", "3", "-frames:v", "1", media("cover.jpg")}));
    // A second run that needs the covers made by the first one: pic.flac carries the PNG as an
    // attached picture, and video.mp4 carries the JPEG as an attached picture beside an mpeg4 test
    // pattern and AAC audio.
    QVERIFY(generateMedia({"-f",
                           lavfi,
                           "-i",
                           "sine=frequency=997:sample_rate=48000:duration=0.5",
                           "-i",
                           media("cover.png"),
                           "-i",
                           media("cover.jpg"),
                           "-f",
                           lavfi,
                           "-i",
                           "testsrc=s=64x48:d=0.4:r=5",
                           "-map",
                           "0",
                           "-map",
                           "1",
                           "-c:a",
                           "flac",
                           "-c:v",
                           "copy",
                           "-disposition:v",
                           "attached_pic",
                           media("pic.flac"),
                           "-map",
                           "2",
                           "-map",
                           "3",
                           "-map",
                           "0",
                           "-c:v:0",
                           "copy",
                           "-c:v:1",
                           "mpeg4",
                           "-c:a",
                           "aac",
                           "-disposition:v:0",
                           "attached_pic",
                           media("video.mp4")}));

    // 12 channels x 2 bytes per s16le sample x 80 frames = 1920 zero bytes, that is 10 ms at 8000
    // Hz, giving a file that has a channel count but no named layout.
    const QString raw = media(QStringLiteral("raw12"));
    QVERIFY(caddora::test::writeAll(raw, QByteArray(12 * 2 * 80, '\0')));
    QStringList layouts{"-f", "s16le", "-ac", "12", "-ar", "8000", "-i", raw};
    QStringList outputs{"-map", "0", "-c:a", "pcm_s16le", media("layout-12.wav")};
    // Input 0 is the raw 12-channel file, so table row i is input i + 1 and is written to
    // layout-<name>.wav.
    for (int i = 0; i < int(std::size(layoutTable)); ++i) {
        layouts << "-f" << lavfi << "-i"
                << QStringLiteral("anullsrc=sample_rate=8000:d=0.01:channel_layout=%1")
                       .arg(QLatin1String(layoutTable[i].first));
        outputs << "-map" << QString::number(i + 1) << "-c:a"
                << "pcm_s16le"
                << media(QStringLiteral("layout-%1.wav").arg(QLatin1String(layoutTable[i].first)));
    }
    QVERIFY(generateMedia(layouts + outputs));
}

void TestFFmpegProbes::init()
{
    caddora::test::failWhenProcessDestroyedRunning();
}

void TestFFmpegProbes::probeTruePeak_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("measured");
    QTest::addColumn<double>("peak");
    QTest::addColumn<OptionalText>("codec");

    // A full-scale sine is 1/8 in lavfi: -18.06 dB, raised by 12 dB.
    QTest::newRow("tone") << "tone.wav" << true << -6.06
                          << OptionalText(QStringLiteral("pcm_s24le"));
    // Silence and a file without audio give no value at all rather than a peak of zero.
    QTest::newRow("silence has no peak") << "silence.wav" << false << 0.0 << OptionalText();
    QTest::newRow("no audio stream") << "cover.png" << false << 0.0 << OptionalText();
}

void TestFFmpegProbes::probeTruePeak()
{
    QFETCH(QString, file);
    QFETCH(bool, measured);
    QFETCH(double, peak);
    QFETCH(OptionalText, codec);

    const auto probe = QCoro::waitFor(FFmpegProbes::probeTruePeak(systemFFmpeg(), media(file)));

    QCOMPARE(probe.has_value(), measured);
    if (!measured)
        return;
    // A tolerance of 0.3 dB; on failure the measured value is printed.
    QVERIFY2(qAbs(probe->truePeak - peak) < 0.3, qPrintable(QString::number(probe->truePeak)));
    QCOMPARE(probe->codec, codec);
}

void TestFFmpegProbes::truePeakCodecComesFromTheStreamLineOfALongInput()
{
    const QStringList arguments{"-hide_banner", "-i",  media("long.flac"),  "-map",
                                "0:a:0",        "-af", "ebur128=peak=true", "-f",
                                "null",         "-"};
    // Runs the same ebur128 pass directly to confirm the fixture really pushes the stream line out
    // of stderrTail.
    const FFmpegResult plain = QCoro::waitFor(runFFmpegWithOutput(systemFFmpeg(), arguments));
    QVERIFY2(!plain.stderrTail.contains(QLatin1String("Audio: flac")),
             "the fixture must be long enough to push the stream line out of the tail");

    const auto probe =
        QCoro::waitFor(FFmpegProbes::probeTruePeak(systemFFmpeg(), media("long.flac")));

    QVERIFY(probe.has_value());
    // The probe still reports flac, so it cannot depend on the tail alone to find the codec.
    QCOMPARE(probe->codec, OptionalText(QStringLiteral("flac")));
}

void TestFFmpegProbes::parseTruePeak_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("expected");

    // Builds the summary block that ebur128 prints, with the given peak value.
    const auto summary = [](const char *peak) {
        return QStringLiteral(
                   "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  True peak:\n    Peak:      %1 dBFS\n")
            .arg(QLatin1String(peak));
    };
    QTest::newRow("-0.4") << summary("-0.4") << std::optional<double>(-0.4);
    QTest::newRow("1") << summary("1") << std::optional<double>(1.0);
    // -inf means silence and gives no value; a Peak line outside a summary is ignored; with two
    // summaries the first one's value is used.
    QTest::newRow("-inf is silence") << summary("-inf") << std::optional<double>();
    QTest::newRow("no summary") << QStringLiteral("Peak: -1.0 dBFS") << std::optional<double>();
    QTest::newRow("first summary wins")
        << (summary("-3.5") + summary("-1.0")) << std::optional<double>(-3.5);
}

void TestFFmpegProbes::parseTruePeak()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(FFmpegProbes::parseTruePeak(text), expected);
}

void TestFFmpegProbes::audioCodec_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalText>("expected");

    QTest::newRow("no Audio:") << QStringLiteral("Stream #0:0: Video: h264\n") << OptionalText();
    // The codec is the first word after "Audio:", ending at a blank, comma or tab; the tag in
    // parentheses is dropped.
    QTest::newRow("pcm with tag")
        << QStringLiteral("  Stream #0:0: Audio: pcm_s24le ([1][0][0][0] / 0x0001), 48000 Hz\n")
        << OptionalText(QStringLiteral("pcm_s24le"));
    QTest::newRow("flac without its comma")
        << QStringLiteral("\n\n  Stream #0:0: Audio: flac, 44100 Hz, stereo\n")
        << OptionalText(QStringLiteral("flac"));
    QTest::newRow("aac (LC)") << QStringLiteral("Stream #0:1(und): Audio:\taac (LC) (mp4a)\n")
                              << OptionalText(QStringLiteral("aac"));
    // Only the first Audio: line is read: its empty codec gives no value instead of moving on to
    // mp3.
    QTest::newRow("only the first Audio: line counts")
        << QStringLiteral("Stream #0:0: Audio: , 1 Hz\nStream #0:1: Audio: mp3\n")
        << OptionalText();
}

void TestFFmpegProbes::audioCodec()
{
    QFETCH(QString, text);
    QFETCH(OptionalText, expected);
    QCOMPARE(FFmpegProbes::parseAudioCodec(text), expected);
}

void TestFFmpegProbes::probeVideoStreams_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<OptionalVideo>("expected");

    // The container lists the cover picture last.
    QTest::newRow("video with a cover") << "video.mp4" << video({0, 2}, 0, 0);
    // A file whose only video stream is an attached picture still lists it, but has no first real
    // stream and no position.
    QTest::newRow("cover only") << "pic.flac" << video({1}, {}, {});
    QTest::newRow("audio only") << "tone.wav" << OptionalVideo();
}

void TestFFmpegProbes::probeVideoStreams()
{
    QFETCH(QString, file);
    QFETCH(OptionalVideo, expected);
    QCOMPARE(QCoro::waitFor(FFmpegProbes::probeVideoStreams(systemFFmpeg(), media(file))),
             expected);
}

void TestFFmpegProbes::parseVideoStreams_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<OptionalVideo>("expected");

    // The attached picture at 0 is listed but skipped as the first real stream; the h264 stream at
    // 1 is second among the video streams, so its position is 1.
    QTest::newRow("cover first, then the picture")
        << QStringLiteral("  Stream #0:0: Video: mjpeg (Baseline), 600x600 (attached pic)\n"
                          "  Stream #0:1[0x1](und): Video: h264 (High), 1920x1080\n")
        << video({0, 1}, 1, 1);
    // Lines without "Stream #0:" and a numeric index are skipped, so stream 3 is the first video
    // stream seen and its position is 0.
    QTest::newRow("lines without a stream number are skipped")
        << QStringLiteral("Video: h264\n  Stream #0:x: Video: h264\n  Stream #0:3: Video: vp9\n")
        << video({3}, 3, 0);
    // An index that overflows makes the whole result empty, not just that line.
    QTest::newRow("out of range number")
        << QStringLiteral("Stream #0:99999999999999999999: Video: h264\n") << OptionalVideo();
    QTest::newRow("audio only") << QStringLiteral("Stream #0:0: Audio: flac\n") << OptionalVideo();
}

void TestFFmpegProbes::parseVideoStreams()
{
    QFETCH(QString, text);
    QFETCH(OptionalVideo, expected);
    QCOMPARE(FFmpegProbes::parseVideoStreams(text), expected);
}

void TestFFmpegProbes::probeChannelCountOfEveryLayout()
{
    // layout-12.wav has only a count, expected to give 12, and the table rows follow it.
    QList<std::pair<QString, OptionalInt>> cases{{QStringLiteral("12"), OptionalInt(12)}};
    for (const auto &[layout, count] : layoutTable)
        cases.append({QString::fromLatin1(layout), count});
    // Probed side by side: each ffmpeg start is slow.
    std::vector<QCoro::Task<OptionalInt>> probes;
    for (const auto &entry : cases)
        probes.push_back(FFmpegProbes::probeChannelCount(
            systemFFmpeg(), media(QStringLiteral("layout-%1.wav").arg(entry.first))));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        // Tasks are awaited in case order, so each result lines up with its case; the failure
        // message names the layout.
        const OptionalInt count = QCoro::waitFor(std::move(probes[size_t(i)]));
        QVERIFY2(count == cases[i].second, qPrintable(cases[i].first));
    }
}

void TestFFmpegProbes::parseChannelCount_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<OptionalInt>("expected");

    // Both "N channels" and "1 channel" forms are read; layout names match regardless of letter
    // case, so 5.1(SIDE) gives 6.
    QTest::newRow("14 channels") << "14 channels" << OptionalInt(14);
    QTest::newRow("1 channel") << "1 channel" << OptionalInt(1);
    QTest::newRow("0 channels") << "0 channels" << OptionalInt(0);
    QTest::newRow("upper case layout") << "5.1(SIDE)" << OptionalInt(6);
    // A count followed by a channel list, a count beyond 64 bits, digits of another script, or a
    // missing number all give no value.
    QTest::newRow("channel list after the count")
        << "6 channels (FL+FR+FC+LFE+BL+BR)" << OptionalInt();
    QTest::newRow("beyond 64 bits") << "99999999999999999999 channels" << OptionalInt();
    QTest::newRow("digits of another script") << QStringLiteral("\uFF15 channels") << OptionalInt();
    QTest::newRow("no count") << "channels" << OptionalInt();
}

void TestFFmpegProbes::parseChannelCount()
{
    QFETCH(QString, field);
    QFETCH(OptionalInt, expected);
    // The field is placed where ffmpeg prints the layout: the third comma-separated item after the
    // codec, following the sample rate.
    const QString listing =
        QStringLiteral("Input #0, wav, from 'x.wav':\n"
                       "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001),"
                       " 48000 Hz, %1, s16, 1536 kb/s\n")
            .arg(field);
    QCOMPARE(FFmpegProbes::parseChannelCount(listing), expected);
}

void TestFFmpegProbes::channelCountNeedsTheListingExitStatus()
{
    FakeFFmpegSetup fake;
    fake.stderrBytes("  Stream #0:0: Audio: pcm_s16le, 48000 Hz, stereo, s16\n");

    // The listing run names no output file, so the probe only trusts it when ffmpeg exits with 1;
    // exit 0 gives no count even though the stereo line is present.
    fake.exitStatus(0);
    QCOMPARE(QCoro::waitFor(FFmpegProbes::probeChannelCount(fakeFFmpeg(), QStringLiteral("x"))),
             OptionalInt());
    fake.exitStatus(1);
    QCOMPARE(QCoro::waitFor(FFmpegProbes::probeChannelCount(fakeFFmpeg(), QStringLiteral("x"))),
             OptionalInt(2));
    // Logged arguments are joined by tabs; the probe passes only -hide_banner and -i with the
    // file.
    QCOMPARE(fake.loggedRuns().constLast(), QStringLiteral("-hide_banner\t-i\tx"));
}

void TestFFmpegProbes::rewriteVideoMap_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QStringList>("expected");

    // Only the value following the first "-map" that starts with 0:v: gets the new index; a bare
    // "0:v:5" not preceded by -map is left as it is.
    QTest::newRow("first map only")
        << QStringList{"-map", "0:v:0", "-map", "0:a:0", "0:v:5"} << qint64(1)
        << QStringList{"-map", "0:v:1", "-map", "0:a:0", "0:v:5"};
    // Arguments without a video map are returned unchanged.
    QTest::newRow("no video map") << QStringList{"-map", "0:a:0"} << qint64(3)
                                  << QStringList{"-map", "0:a:0"};
}

void TestFFmpegProbes::rewriteVideoMap()
{
    QFETCH(QStringList, arguments);
    QFETCH(qint64, index);
    QFETCH(QStringList, expected);
    QCOMPARE(FFmpegProbes::rewriteVideoMap(arguments, index), expected);
}

void TestFFmpegProbes::bextSupportIsAskedOncePerPath()
{
    // The system binary must support the option for the fake-based cases below to mean anything.
    QVERIFY(QCoro::waitFor(FFmpegProbes::supportsWriteBext(systemFFmpeg())));

    FakeFFmpegSetup fake;
    // Help text lacking -write_bext gives false for this path.
    fake.stdoutText("Muxer wav [WAV / WAVE (Waveform Audio)]:\n  -rf64 <int> E....\n");
    const QString first = freshFakePath();
    QCOMPARE(QCoro::waitFor(FFmpegProbes::supportsWriteBext(first)), false);
    fake.stdoutText("  -write_bext <boolean> E.... Write BEXT chunk\n");
    // New output on the same path still gives false, and only one run is logged, so the answer
    // came from the per-path cache.
    QCOMPARE(QCoro::waitFor(FFmpegProbes::supportsWriteBext(first)), false); // cached
    QCOMPARE(fake.loggedRuns(), QStringList{QStringLiteral("-hide_banner\t-h\tmuxer=wav")});

    // A fresh path runs the fake again and now finds the option.
    QCOMPARE(QCoro::waitFor(FFmpegProbes::supportsWriteBext(freshFakePath())), true);
    QCOMPARE(fake.loggedRuns().size(), 2);

    // A path with no binary gives false rather than an exception.
    QCOMPARE(QCoro::waitFor(FFmpegProbes::supportsWriteBext(m_links.filePath("missing"))), false);
}

void TestFFmpegProbes::bextCheckOfAHungFFmpegAnswersFromItsOutput()
{
    FakeFFmpegSetup fake;
    // The fake prints the option and then hangs for 30 seconds.
    fake.stdoutText("  -write_bext <boolean>\n").sleepMs(30000);
    QElapsedTimer clock;
    clock.start();

    // With a 300 ms timeout the check must answer true from what was already printed, and return
    // well within ten seconds.
    QVERIFY(QCoro::waitFor(
        FFmpegProbes::supportsWriteBext(freshFakePath(), std::chrono::milliseconds(300))));
    QVERIFY(clock.elapsed() < 10000);
}

CADDORA_TEST_MAIN(TestFFmpegProbes)
#include "tst_ffmpegprobes.moc"
