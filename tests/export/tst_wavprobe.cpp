/*
 * Tests the NuendoSuggest helpers that read Broadcast Wave files and media lengths and turn
 * milliseconds into text. Each data-driven WAV case builds a byte array with WavBuilder and writes
 * it to a temporary file. It then checks probeWav against the separate readers readBwfStartSeconds
 * and readWavDurationMs, so the one-pass probe and the stand-alone readers must agree except where
 * a row says otherwise. Other cases run the system ffmpeg, a missing program or a fake one to
 * check probeMediaDurationMs and its time-out. Pure functions are checked too: parsing ffmpeg's
 * Duration line, placing content against a timecode, and formatting timecodes and durations.
 */
#include "ConvertTestSupport.h"
#include "NuendoSuggest.h"
#include "RunnerMedia.h"
#include "TestSupport.h"
#include "WavBuilder.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace Suggest = caddora::exporting::NuendoSuggest;
namespace Wav = caddora::test::WavBuilder;
using caddora::exporting::NuendoSuggest::WavProbe;
using OptionalDouble = std::optional<double>;
using OptionalMs = std::optional<qint64>;

// Qt Test columns and QFETCH need these types registered with the meta-type system.
Q_DECLARE_METATYPE(OptionalDouble)
Q_DECLARE_METATYPE(OptionalMs)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(caddora::test::WavHeader)

namespace {

constexpr quint32 rate = 48000;
// Six bytes per sample frame, so 288000 bytes make one second and 288 bytes one millisecond.
constexpr quint32 byteRate = 48000 * 6; // stereo, 24 bits
constexpr quint64 tenHours = quint64(36000) * rate;

} // namespace

class TestWavProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before every test function, so the check named here is set for each one,
    // including those that start ffmpeg.
    void init() { caddora::test::failWhenProcessDestroyedRunning(); }

    void readers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<OptionalDouble>("bwfStart");   // probeWav
        QTest::addColumn<OptionalMs>("durationMs");     // probeWav and readWavDurationMs
        QTest::addColumn<OptionalDouble>("stampAlone"); // readBwfStartSeconds
        const auto row = [](const char *tag, const QByteArray &bytes, OptionalDouble bwf,
                            OptionalMs duration, OptionalDouble stamp) {
            QTest::newRow(tag) << bytes << bwf << duration << stamp;
        };
        const QByteArray head = Wav::head();
        const QByteArray fmt = Wav::fmt(rate);
        const QByteArray bext = Wav::bext(tenHours);
        const QByteArray data = Wav::data(28800, 28800); // 100 ms, all present
        // 36000.0 is tenHours divided by the 48 kHz rate, and 28800 bytes over 288 bytes per
        // millisecond give 100.
        row("fmt bext data", head + fmt + bext + data, 36000.0, 100, 36000.0);
        row("no bext", head + fmt + data, {}, 100, {});
        // A bext body of 345 bytes must give no stamp and one of 346 must give it; in the
        // Broadcast Wave layout the 64-bit time reference ends at byte 346.
        row("bext of 345 bytes", head + fmt + Wav::bext(tenHours, 345) + data, {}, 100, {});
        row("bext of 346 bytes", head + fmt + Wav::bext(tenHours, 346) + data, 36000.0, 100,
            36000.0);
        // RIFF pads a chunk of odd length to an even size, so after the three bytes of this LIST
        // chunk the walk must still land on fmt.
        row("odd LIST before", head + Wav::chunk("LIST", "abc") + fmt + bext + data, 36000.0, 100,
            36000.0);
        row("bext before fmt", head + bext + fmt + data, 36000.0, 100, 36000.0);
        // probeWav is expected to miss a stamp that follows the data chunk, while
        // readBwfStartSeconds alone still finds it; 1200 bytes are 4.17 ms, reported as 4.
        row("bext after data", head + fmt + Wav::data(1200, 1200) + bext, {}, 4, 36000.0);
        // Headers that claim more than the file holds: only the bytes present count (here the
        // 610 bytes of the bext chunk that follows).
        row("bext after a data chunk that lies", head + fmt + Wav::data(999999) + bext, {}, 2, {});
        // 172,800,000 bytes are declared but none follow, so the length is 0 rather than ten
        // minutes.
        row("ten minutes declared, none present", head + fmt + Wav::data(600 * byteRate), {}, 0,
            {});
        // Sizes left open by a writer that could not seek back: the audio runs to the end.
        row("size 0xFFFFFFFF over 100 ms, a WAV written to a pipe",
            head + fmt + bext + Wav::data(0xFFFFFFFFu, 28800), 36000.0, 100, 36000.0);
        row("size 0 over 100 ms, a recording never closed", head + fmt + bext + Wav::data(0, 28800),
            36000.0, 100, 36000.0);
        // With an open size of 0 and no bytes after it, the length is 0 and there is no stamp.
        row("size 0 and nothing after it", head + fmt + Wav::data(0), {}, 0, {});
        // Nothing can be told apart from the audio after an open size, a "bext" included.
        row("bext after an open data chunk", head + fmt + Wav::data(0, 28800) + bext, {}, 102, {});
        // When fewer bytes are declared than are present, the declared 14400 bytes count, which is
        // 50 ms.
        row("less declared than present", head + fmt + Wav::data(14400, 28800), {}, 50, {});
        // 144 bytes are exactly 0.5 ms and the row expects 1, so halves round up.
        row("half a millisecond rounds up", head + fmt + Wav::data(144, 144), {}, 1, {});
        // High word 3 and low word 48000 of the time reference; both halves must form one 64-bit
        // sample count before dividing by the rate.
        row("64-bit time reference", head + fmt + Wav::bext((quint64(1) << 32) * 3 + 48000) + data,
            (4294967296.0 * 3 + 48000) / 48000, 100, (4294967296.0 * 3 + 48000) / 48000);
        // A fmt chunk too short to hold the PCM format, or one with rate 0, gives nothing at all,
        // not even the stamp present in bext.
        row("short fmt", head + Wav::shortFmt(rate, 14) + bext + data, {}, {}, {});
        row("sample rate 0", head + Wav::fmt(0) + bext + data, {}, {}, {});
        // The bext chunk cut at 200 bytes, with no data after it, also yields nothing.
        row("truncated bext", head + fmt + Wav::bext(tenHours).left(200), {}, {}, {});
        // Without a data chunk the stamp is still read but the length stays unknown, unlike a data
        // chunk of size 0, which gives 0.
        row("no data", head + fmt + bext, 36000.0, {}, 36000.0);
        // Only a RIFF head with WAVE form is read; RF64 and AIFF heads give empty results even
        // with valid chunks after them.
        row("RF64", Wav::head("RF64") + fmt + bext + data, {}, {}, {});
        row("AIFF", Wav::head("FORM", "AIFF") + fmt + bext + data, {}, {}, {});
        row("text", "just some text that is no WAV at all", {}, {}, {});
        // Eleven bytes are fewer than the twelve of a RIFF header.
        row("eleven bytes", (head + fmt).left(11), {}, {}, {});
        row("empty", QByteArray(), {}, {}, {});
    }

    void readers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(OptionalDouble, bwfStart);
        QFETCH(OptionalMs, durationMs);
        QFETCH(OptionalDouble, stampAlone);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("take.wav"));
        QVERIFY(Wav::write(path, bytes));
        // The probe is compared whole, then each stand-alone reader against the column it shares
        // with it.
        QCOMPARE(Suggest::probeWav(path), (WavProbe{bwfStart, durationMs}));
        QCOMPARE(Suggest::readBwfStartSeconds(path), stampAlone);
        QCOMPARE(Suggest::readWavDurationMs(path), durationMs);
    }

    // Ten minutes that are all there (a hole in the file, so it costs no disk).
    void aLongWavThatIsWholeKeepsItsLength()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("print master.wav"));
        QVERIFY(Wav::writeBroadcastWave(path, rate, tenHours, 600 * byteRate));
        // 600 * byteRate bytes are ten minutes at 48 kHz stereo 24-bit, so the length is 600000
        // ms, and the stamp is 36000 s.
        QCOMPARE(Suggest::probeWav(path), (WavProbe{36000.0, 600000}));
        QCOMPARE(Suggest::readWavDurationMs(path), OptionalMs(600000));
    }

    // Masters as tools write them: what each declares and holds, and what matching reads.
    void lengthsOfMastersAsToolsWriteThem_data()
    {
        using caddora::test::WavHeader;
        QTest::addColumn<WavHeader>("header");
        QTest::addColumn<qint64>("declaredMs");
        QTest::addColumn<qint64>("heldMs");
        // Every header form declares 2000 ms; only the truncated copy holds less.
        QTest::newRow("closed") << WavHeader::closed << 2000ll << 2000ll;
        QTest::newRow("written to a pipe") << WavHeader::piped << 2000ll << 2000ll;
        QTest::newRow("data size 0") << WavHeader::sizeZero << 2000ll << 2000ll;
        // Half of the file's bytes, less the 102 of its header: 999.8 ms.
        QTest::newRow("truncated copy") << WavHeader::truncated << 2000ll << 1000ll;
    }

    void lengthsOfMastersAsToolsWriteThem()
    {
        QFETCH(caddora::test::WavHeader, header);
        QFETCH(qint64, declaredMs);
        QFETCH(qint64, heldMs);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("master.wav"));
        QVERIFY(caddora::test::makeMasterWav(path, 2, header));
        // readWavLengths reports the declared and the held length apart; the other readers are
        // expected to give the held one.
        const Suggest::WavLengths lengths = Suggest::readWavLengths(path);
        QCOMPARE(lengths.declaredMs, OptionalMs(declaredMs));
        QCOMPARE(lengths.heldMs, OptionalMs(heldMs));
        // These masters carry no bext, so the stamp is empty.
        QCOMPARE(Suggest::probeWav(path), (WavProbe{std::nullopt, heldMs}));
        QCOMPARE(Suggest::readWavDurationMs(path), OptionalMs(heldMs));
    }

    void readersOfWhatIsNoFile()
    {
        QTemporaryDir dir;
        // A path that does not exist and a directory must both give empty results from every
        // reader.
        for (const QString &path : {dir.filePath(QStringLiteral("missing.wav")), dir.path()}) {
            QCOMPARE(Suggest::probeWav(path), WavProbe{});
            QCOMPARE(Suggest::readBwfStartSeconds(path), OptionalDouble());
            QCOMPARE(Suggest::readWavDurationMs(path), OptionalMs());
        }
    }

    // What ffmpeg itself writes as a Broadcast Wave.
    void readersOfFFmpegFiles()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stamped.wav"));
        QVERIFY(caddora::test::generateMedia({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo",
                                              "-t", "0.5", "-c:a", "pcm_s24le", "-write_bext", "1",
                                              "-metadata", "time_reference=172800000", path}));
        // time_reference 172800000 samples over 48000 Hz is 3600 s, and 0.5 s of audio gives 500
        // ms.
        QCOMPARE(Suggest::probeWav(path), (WavProbe{3600.0, 500}));
        QCOMPARE(Suggest::readBwfStartSeconds(path), OptionalDouble(3600.0));
        const QString plain = dir.filePath(QStringLiteral("plain.wav"));
        QVERIFY(caddora::test::generateMedia({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono", "-t",
                                              "0.25", "-c:a", "pcm_s16le", plain}));
        // A plain 44.1 kHz mono file has no bext, so only its length, 250 ms, is found.
        QCOMPARE(Suggest::probeWav(plain), (WavProbe{std::nullopt, 250}));
        // The length read through ffmpeg's Duration line must agree with the header reading of the
        // same file.
        QCOMPARE(Suggest::probeMediaDurationMs(caddora::test::systemFFmpeg(), path),
                 OptionalMs(500));
    }

    void parseDuration_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptionalMs>("expected");
        // The fraction may have two or three digits: .50 is 500 ms, so 00:01:02.50 gives 62500,
        // while .004 gives 4 ms.
        QTest::newRow("centiseconds")
            << "Input #0, wav, from 'a.wav':\n  Duration: 00:01:02.50, start: 0.000000"
            << OptionalMs(62500);
        QTest::newRow("milliseconds") << "Duration: 01:00:00.004" << OptionalMs(3600004);
        // No space is required after the colon, and a missing fraction counts as zero.
        QTest::newRow("whole seconds") << "Duration:00:00:05, bitrate" << OptionalMs(5000);
        QTest::newRow("first one counts")
            << "Duration: 00:00:01.00\nDuration: 00:00:02.00" << OptionalMs(1000);
        // An unparsable value, empty output or hours too large to hold give no result rather than
        // a wrong one.
        QTest::newRow("not known") << "  Duration: N/A, bitrate: N/A" << OptionalMs();
        QTest::newRow("nothing") << "" << OptionalMs();
        QTest::newRow("hours too large")
            << "Duration: 99999999999999999999:00:00.00" << OptionalMs();
    }

    void parseDuration()
    {
        QFETCH(QString, output);
        QFETCH(OptionalMs, expected);
        QCOMPARE(Suggest::parseDurationMs(output), expected);
    }

    void durationProbeFailures()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("x.mov"));
        // A program path that does not exist must give no result.
        QCOMPARE(Suggest::probeMediaDurationMs(dir.filePath(QStringLiteral("no-ffmpeg")), file),
                 OptionalMs());
        // ffmpeg's own word on a file it cannot read has no "Duration:" line.
        QCOMPARE(Suggest::probeMediaDurationMs(caddora::test::systemFFmpeg(), file), OptionalMs());

        caddora::test::FakeFFmpegSetup fake;
        // The exit status is not checked: a Duration line on stderr counts even when the process
        // exits with 1.
        fake.stderrBytes("  Duration: 00:00:07.25, start: 0.0\n").exitStatus(1);
        QCOMPARE(Suggest::probeMediaDurationMs(caddora::test::fakeFFmpeg(), file),
                 OptionalMs(7250));
        // A probe that hangs is stopped at its time-out, whatever it printed.
        fake.sleepMs(30000);
        QElapsedTimer clock;
        clock.start();
        // The 300 ms time-out must end the call long before the fake's 30 s sleep, and the clock
        // bounds how long it took.
        QCOMPARE(Suggest::probeMediaDurationMs(caddora::test::fakeFFmpeg(), file,
                                               std::chrono::milliseconds(300)),
                 OptionalMs());
        QVERIFY(clock.elapsed() < 10000);
        // With the fake ignoring a terminate request, the call must still return empty after its
        // time-out.
        fake.ignoreTerminate();
        QCOMPARE(Suggest::probeMediaDurationMs(caddora::test::fakeFFmpeg(), file,
                                               std::chrono::milliseconds(300)),
                 OptionalMs());
    }

    void contentStart_data()
    {
        QTest::addColumn<double>("tc");
        QTest::addColumn<qint64>("markerStartMs");
        QTest::addColumn<qint64>("headPlopMs");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("lined up") << 36000.0 << qint64(0) << qint64(0) << qint64(0);
        // The hour of the timecode does not matter: 35998 s is two seconds before 10:00:00, so
        // with the marker at zero the content starts 2000 ms in.
        QTest::newRow("two seconds in") << 35998.0 << qint64(0) << qint64(0) << qint64(2000);
        // 1:00:05 lies after the marker plus plop, 1:00:02, and the expected result is 0, not
        // negative.
        QTest::newRow("file starts later")
            << 3605.0 << qint64(3600000) << qint64(2000) << qint64(0);
        // 1:59:50 against a marker at 1:00:00 is ten seconds before an hour, giving 10000.
        QTest::newRow("other hour") << 7190.0 << qint64(3600000) << qint64(0) << qint64(10000);
        QTest::newRow("plop moves the content")
            << 3600.0 << qint64(3600000) << qint64(2000) << qint64(2000);
        // 35999.9995 s is half a millisecond short of the hour and is expected to round to 1.
        QTest::newRow("fraction rounds") << 35999.9995 << qint64(0) << qint64(0) << qint64(1);
    }

    void contentStart()
    {
        QFETCH(double, tc);
        QFETCH(qint64, markerStartMs);
        QFETCH(qint64, headPlopMs);
        QFETCH(qint64, expected);
        QCOMPARE(Suggest::contentStartMs(tc, markerStartMs, headPlopMs), expected);
    }

    void timecode_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<double>("fps");
        QTest::addColumn<bool>("dropFrame");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto row = [](const char *tag, qint64 ms, double fps, bool drop,
                            std::optional<QString> text) {
            QTest::newRow(tag) << ms << fps << drop << text;
        };
        // 3723500 ms is 1:02:03 plus 500 ms, which at 25 fps is frame 12.5, shown as 12, so frames
        // are cut, not rounded.
        row("25", 3723500, 25, false, "01:02:03:12");
        // Negative times show as zero.
        row("negative", -40, 25, false, "00:00:00:00");
        // Rates of 0.5, 121 and NaN are refused, while 120 is accepted and its frame field takes
        // three digits.
        row("rate 0.5", 1000, 0.5, false, std::nullopt);
        row("rate 121", 1000, 121, false, std::nullopt);
        row("not a number", 1000, std::nan(""), false, std::nullopt);
        row("rate 120", 999, 120, false, "00:00:00:119");
        // 999 ms at 23.976 fps is 23.95 frames, so the field stops at 23.
        row("23.976 never reaches 24", 999, 23.976, false, "00:00:00:23");
        row("24", 3600500, 24, false, "01:00:00:12");
        row("30", 59999, 30, false, "00:00:59:29");
        // Hours go past 24 without wrapping.
        row("hours not wrapped", 25 * 3600000, 25, false, "25:00:00:00");
        // Drop frame: frame numbers 0 and 1 are skipped each minute but every tenth.
        row("29.97 DF frame 1799", 60027, 29.97, true, "00:00:59;29");
        // Frame 1800 opens minute one, where labels 00 and 01 are skipped, so it reads ;02, and
        // drop frame uses a semicolon before the frames.
        row("29.97 DF frame 1800", 60060, 29.97, true, "00:01:00;02");
        row("29.97 DF frame 17981", 599967, 29.97, true, "00:09:59;29");
        // Frame 17982 opens minute ten, which keeps all labels, so it reads 10:00;00.
        row("29.97 DF frame 17982", 600000, 29.97, true, "00:10:00;00");
        row("29.97 DF one hour", 3600000, 29.97, true, "01:00:00;00");
        // At 59.94 the row expects four labels skipped each minute, so frame 3600 reads ;04.
        row("59.94 DF frame 3600", 60060, 59.94, true, "00:01:00;04");
        row("59.94 DF ten minutes", 600000, 59.94, true, "00:10:00;00");
    }

    void timecode()
    {
        QFETCH(qint64, ms);
        QFETCH(double, fps);
        QFETCH(bool, dropFrame);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(Suggest::tcWithFrames(ms, fps, dropFrame), expected);
    }

    void duration_data()
    {
        QTest::addColumn<OptionalMs>("ms");
        QTest::addColumn<QString>("expected");
        // An absent, zero or negative length shows as a dash.
        QTest::newRow("absent") << OptionalMs() << "—";
        QTest::newRow("zero") << OptionalMs(0) << "—";
        QTest::newRow("negative") << OptionalMs(-5) << "—";
        QTest::newRow("1 ms") << OptionalMs(1) << "0:00.0";
        QTest::newRow("5 s") << OptionalMs(5000) << "0:05.0";
        QTest::newRow("75.5 s") << OptionalMs(75500) << "1:15.5";
        // Lengths round to tenths of a second: 59949 ms is 599.49 tenths, giving 59.9.
        QTest::newRow("59.949 s") << OptionalMs(59949) << "0:59.9";
        // 59960 ms rounds to 600 tenths, which carries into the minute: 1:00.0, never 0:60.0.
        QTest::newRow("59.96 s carries") << OptionalMs(59960) << "1:00.0";
        QTest::newRow("119.97 s carries") << OptionalMs(119970) << "2:00.0";
        // Minutes are not folded into hours.
        QTest::newRow("one hour") << OptionalMs(3600000) << "60:00.0";
    }

    void duration()
    {
        QFETCH(OptionalMs, ms);
        QFETCH(QString, expected);
        QCOMPARE(Suggest::formatDuration(ms), expected);
    }
};

// The .moc include after this line holds the meta-object code that a Q_OBJECT class declared in a
// source file needs.
CADDORA_TEST_MAIN(TestWavProbe)
#include "tst_wavprobe.moc"
