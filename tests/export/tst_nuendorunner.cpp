// The export pipeline, with the system's ffmpeg on small generated media (its command lines
// recorded on the way), and with the fake ffmpeg where a failure or a hang is needed.
#include "NuendoRunner.h"
#include "NuendoSuggest.h"

#include "ConvertTestSupport.h"
#include "DiagnosticsLogger.h"
#include "RecordingFFmpeg.h"
#include "RunnerMedia.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "WavBuilder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/statvfs.h>

using caddora::exporting::NuendoRunner;
using namespace caddora;
using Input = NuendoRunner::ExportInput;
using Outcome = NuendoRunner::ExportOutcome;

// Drives the export runner end to end and checks what each run leaves behind. Each test builds
// markers as ExportInput values over small media made once in initTestCase. It runs them into a
// temporary folder, then checks the outcome, the lines given to the log callback, the folder's
// entries and the diagnostics written under the export tag. Most tests use the recording ffmpeg,
// compare its command lines argument by argument and probe the published clip; others use the
// scripted ffmpeg of FakeFFmpegSetup, or break the recording one's mux run, to force a failure, a
// hang or a chosen duration. init clears the recorded runs before every test. The WavHeader
// metatype declaration lets that enum serve as a QTest data column.
Q_DECLARE_METATYPE(caddora::test::WavHeader)

namespace {

const QStringList head{"-hide_banner", "-loglevel", "error", "-progress",
                       "pipe:1",       "-nostats",  "-y"};

// Returns the export diagnostics written since the buffer index `since`. Lines without the "
// [export] " tag are dropped. For each kept line, everything up to and including the tag is cut
// off, along with one trailing newline. For example, "… [export] done exported=1\n" becomes "done
// exported=1". Callers take the index from diagnosticsSize() before the run, so earlier tests'
// lines are not read.
QStringList diagnostics(qsizetype since)
{
    auto &logger = core::DiagnosticsLogger::shared();
    // Flushed first so that lines the run has logged but not yet stored are in buffer() when it is
    // sliced.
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

// The buffer's length now, used as the `since` index for a later diagnostics() call.
qsizetype diagnosticsSize()
{
    return core::DiagnosticsLogger::shared().buffer().size();
}

// Everything in the folder, hidden entries included.
QStringList entries(const QString &folder)
{
    // QDir::Hidden is what makes a leftover dot-prefixed staging folder show up, so a test that
    // expects only the clip also proves staging was removed. Sorting by name keeps the comparisons
    // with literal lists stable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What one run returns: the runner's outcome and every line passed to the log callback, in the
// order given.
struct Result
{
    Outcome outcome;
    QStringList log;
};

// A 1 MiB tmpfs mounted over a temporary folder while it lives; mounting needs root.
class SmallFileSystem
{
public:
    SmallFileSystem() = default;
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    // Unmounts only after a successful mount. This body runs before m_dir is destroyed, so the
    // tmpfs is gone before QTemporaryDir removes the folder it covered.
    ~SmallFileSystem()
    {
        if (m_mounted)
            QProcess::execute("umount", {m_dir.path()});
    }

    // Counts as mounted only when mount ends within 10 s, exits normally and returns 0. On any
    // other result m_mounted stays false, the destructor leaves the folder alone, and the caller
    // skips its test.
    bool mount()
    {
        QProcess mounting;
        mounting.start("mount", {"-t", "tmpfs", "-o", "size=1m", "tmpfs", m_dir.path()});
        m_mounted = mounting.waitForFinished(10000) &&
                    mounting.exitStatus() == QProcess::NormalExit && mounting.exitCode() == 0;
        return m_mounted;
    }
    [[nodiscard]] QString path() const { return m_dir.path(); }
    // Fills the file system with the file "filler" until about `bytes` are left free.
    bool fillLeaving(qint64 bytes)
    {
        struct statvfs info;
        // Asks for the free space of the file system under the folder; on failure nothing is
        // written.
        if (::statvfs(QFile::encodeName(path()).constData(), &info) != 0)
            return false;
        // Free bytes are available blocks times fragment size. For example, 256 blocks of 4096
        // bytes is 1,048,576; leaving 300,000 gives take = 748,576. When fewer than `bytes` are
        // free, take is zero or negative and the method fails without writing.
        const qint64 take = qint64(info.f_bavail) * qint64(info.f_frsize) - bytes;
        // The filler is written in one block of `take` bytes named "filler", which is why
        // aFullDiskPublishesNothing expects that entry next to its clip.
        return take > 0 && test::writeAll(QDir(path()).filePath("filler"), QByteArray(take, 'x'));
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

// QtTest object whose private slots are the test cases; each slot ending in _data fills the table
// its namesake fetches row by row.
class TestNuendoRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    // Its path is the default ffmpeg for run(). It keeps each command line in call order for
    // runs() and runsWriting(), and can replace the output of chosen runs through
    // breakRunsWriting().
    test::RecordingFFmpeg m_ffmpeg;

    // Path of a file in the media folder that initTestCase fills.
    QString media(const QString &name) const { return m_media.filePath(name); }

    // A marker over the 3-second picture: its first length ms, with the 48 kHz tone under it.
    Input marker(const QString &label, qint64 length = 1000) const
    {
        // The marker ID joins a timecode, the label and 1000 with '|'. For marker("Scene 1", 2000)
        // the marker spans 1000..3000 ms and the picture window 0..2000 ms, so the window always
        // equals the marker's length. The audio start and durations are left unset; tests that
        // need them set them.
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

    // Awaits the runner's coroutine to completion through test::await. An empty ffmpeg path
    // selects the recording ffmpeg. The lambda captures result by reference; this is sound only
    // because the task is awaited before result is returned.
    Result run(NuendoRunner &runner, const QList<Input> &inputs, const QString &outputDir,
               bool overwrite = false, bool normalize = false, QString ffmpeg = {})
    {
        Result result;
        result.outcome = test::await(runner.run(
            inputs, outputDir, overwrite, normalize, ffmpeg.isEmpty() ? m_ffmpeg.path() : ffmpeg,
            [&result](const QString &line) { result.log << line; }));
        return result;
    }

    // Same as the overload above, with a fresh runner for each call, for tests that need not
    // inspect the runner afterwards.
    Result run(const QList<Input> &inputs, const QString &outputDir, bool overwrite = false,
               bool normalize = false, QString ffmpeg = {})
    {
        NuendoRunner runner;
        return run(runner, inputs, outputDir, overwrite, normalize, std::move(ffmpeg));
    }

private Q_SLOTS:
    // Builds every shared media file once, before any test. makeWav takes seconds, sample rate and
    // a level; silence.wav is the one built without a level. picture5.mov (5 s) and tone35.wav
    // (3.5 s) let tests make either source end before a 4-second marker.
    void initTestCase()
    {
        QVERIFY(test::makePicture(media("picture.mov"), 3));
        QVERIFY(test::makeWav(media("tone48.wav"), 4, 48000, -20));
        QVERIFY(test::makeWav(media("tone44.wav"), 4, 44100, -20));
        QVERIFY(test::makeWav(media("silence.wav"), 3, 48000, std::nullopt));
        QVERIFY(test::makePicture(media("picture5.mov"), 5));
        QVERIFY(test::makeWav(media("tone35.wav"), 3.5, 48000, -20));
        // A copy cut short: its header declares 10 s, the file holds 5 ms of them.
        namespace Wav = test::WavBuilder;
        // At 48000 × 6 bytes a second, the header declares 2,880,000 bytes (10 s) while the data
        // holds 1,440 bytes (5 ms).
        QVERIFY(Wav::write(media("cut short.wav"),
                           Wav::head() + Wav::fmt(48000) + Wav::data(48000 * 6 * 10, 48 * 6 * 5)));
        // Clips as a broken ffmpeg leaves them: the head of one whose index was never written
        // (it comes last without faststart), a whole one too short, one without sound.
        QVERIFY(test::generateMedia({"-i", media("picture.mov"), "-i", media("tone48.wav"), "-t",
                                     "2", "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a",
                                     "aac", media("unindexed.mov")}));
        // A complete clip of 1 s with picture and sound, used where a mux must look as if it
        // stopped early.
        QVERIFY(test::generateMedia({"-i", media("picture.mov"), "-i", media("tone48.wav"), "-t",
                                     "1", "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a",
                                     "aac", "-movflags", "+faststart", media("short.mov")}));
        // Picture only: "-an" leaves out audio, so the runner's check for an audio stream has
        // something to reject.
        QVERIFY(test::generateMedia(
            {"-i", media("picture.mov"), "-t", "2", "-c:v", "copy", "-an", media("mute.mov")}));
    }

    // Runs before each test. A QProcess destroyed while still running fails the test. User
    // defaults are reset and then the "caddoraDiag" setting is turned on, which the diagnostics
    // checks rely on. The recorded runs are cleared and real time is turned off; only the stop
    // test turns it back on.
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
        // A picture window of 500..2500 ms becomes the cut's "-ss 00:00:00.500 -t 00:00:02.000".
        input.videoInMs = 500;
        input.videoOutMs = 2500;
        // Seeks 1000 ms into a WAV of 4000 ms. That lies inside the file, so the mux keeps "-ss
        // 00:00:01.000".
        input.audioStartMs = 1000;
        input.audioOriginalDurationMs = 4000;
        NuendoRunner runner;
        // Records every changed signal over the run; at least four are expected.
        QSignalSpy changes(&runner, &NuendoRunner::changed);
        // Taken before the run so diagnostics(since) returns only this run's four lines.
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
        // Only the published clip remains: the "-video" and "-mux" files and their staging folder
        // have all been removed.
        QCOMPARE(entries(out.path()), QStringList({"Scene 1.mov"}));
        QVERIFY(!runner.isRunning());
        QCOMPARE(runner.progressText(), QString());
        QVERIFY(changes.size() >= 4);

        const QList<QStringList> runs = m_ffmpeg.runs();
        QCOMPARE(runs.size(), 3); // cut, mux, the probe of the staged clip
        // The staging folder is the directory of the cut's output, which is its last argument.
        const QString staging = QFileInfo(runs[0].last()).path();
        QVERIFY(QFileInfo(staging).fileName().startsWith(".caddora-staging-"));
        // The prefix's 17 characters followed by 36 more.
        QCOMPARE(QFileInfo(staging).fileName().size(), 17 + 36);
        // Staging lives directly inside the output folder.
        QCOMPARE(QFileInfo(staging).path(), out.path());
        // The cut seeks on the input before "-i", encodes H.264 with the veryfast preset, drops
        // sound with "-an", clears the title and writes "<label>-video.mov" into staging.
        QCOMPARE(runs[0],
                 head +
                     QStringList(
                         {"-ss",    "00:00:00.500", "-i",         media("picture.mov"),
                          "-t",     "00:00:02.000", "-map",       "0:v:0",
                          "-c:v",   "libx264",      "-preset",    "veryfast",
                          "-crf",   "18",           "-an",        "-metadata",
                          "title=", "-movflags",    "+faststart", staging + "/Scene 1-video.mov"}));
        // The mux copies the staged picture, seeks into the WAV as its second input, encodes AAC
        // at 192k for the marker's length and writes "<label>-mux.mov" into staging. The probe
        // reads that file, and the outcome reports it under the published name.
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
        // The probe reads the staged mux before anything is published, so a bad clip never reaches
        // the output folder.
        QCOMPARE(runs[2], QStringList({"-hide_banner", "-i", staging + "/Scene 1-mux.mov"}));

        // The published clip is probed with the system's ffmpeg: 320×180 H.264 from the generated
        // picture, AAC at the WAV's 48 kHz.
        const test::MediaFacts facts = test::probeMedia(clip);
        QCOMPARE(facts.videoCodec, "h264");
        QCOMPARE(facts.width, 320);
        QCOMPARE(facts.height, 180);
        QCOMPARE(facts.audioCodec, "aac");
        QCOMPARE(facts.sampleRate, 48000);
        // Within 0.1 s of the marker's 2000 ms.
        QVERIFY2(qAbs(facts.durationS - 2.0) < 0.1, qPrintable(QString::number(facts.durationS)));

        // The run logs a start line, one start-file line per marker, one result line naming the
        // output and its size, and a closing count.
        QCOMPARE(diagnostics(since),
                 QStringList({"start files=1 normalize=false outputDir=" + out.path(),
                              "start-file 1/1 label=Scene 1",
                              "ok label=Scene 1 output=" + clip +
                                  " bytes=" + QString::number(QFileInfo(clip).size()),
                              "done exported=1 failed=0 skipped=0 qcWarnings=0"}));
    }

    void theMuxSeeksTheAudioAndHoldsTheLastFrame_data()
    {
        // A -1 in the three duration columns is turned into an absent optional by the test.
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
        // In every row the marker lasts 2000 ms and the audio comes from tone48.wav; only the
        // timing fields change between rows.
        QTest::newRow("seek") << 1000ll << -1ll << 4000ll << "00:00:01.000"
                              << "00:00:02.000"
                              << "" << false;
        QTest::newRow("seek without a WAV length") << 1500ll << -1ll << -1ll << "00:00:01.500"
                                                   << "00:00:02.000"
                                                   << "" << false;
        // A negative start gives no "-ss" and no warning: the audio is read from its beginning.
        QTest::newRow("negative start") << -300ll << -1ll << 4000ll << ""
                                        << "00:00:02.000"
                                        << "" << false;
        // Starting 3900 ms into a 4000 ms WAV leaves 100 ms. The table expects no seek and the
        // "outside the chosen WAV" line, so the file starts from its beginning. One millisecond
        // earlier, at 3899, the seek is kept.
        QTest::newRow("last 100 ms of the WAV") << 3900ll << -1ll << 4000ll << ""
                                                << "00:00:02.000"
                                                << "" << true;
        QTest::newRow("just before them") << 3899ll << -1ll << 4000ll << "00:00:03.899"
                                          << "00:00:02.000"
                                          << "" << false;
        // An 80 ms WAV cannot give 100 ms past a start of 0, so the row expects the same fallback
        // as the last 100 ms.
        QTest::newRow("WAV shorter than 100 ms") << 0ll << -1ll << 80ll << ""
                                                 << "00:00:02.000"
                                                 << "" << true;
        // Audio of 2251 ms under a 2000 ms marker: "-t" takes the audio's length, and the picture
        // is re-encoded with its last frame held for 0.251 s. At 2250 ms the length changes but
        // the picture is still copied.
        QTest::newRow("audio 251 ms longer") << -1ll << 2251ll << -1ll << ""
                                             << "00:00:02.251"
                                             << "0.251" << false;
        QTest::newRow("audio 250 ms longer") << -1ll << 2250ll << -1ll << ""
                                             << "00:00:02.250"
                                             << "" << false;
        // Audio of 1500 ms does not shorten the clip: "-t" stays at the marker's 2000 ms.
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
        // Maps the table's -1 to an absent value and any other number to a present one.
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
        // The staged cut path, taken from the run itself because the staging folder's name is not
        // known beforehand.
        const QString picture = muxes[0][head.size() + 1];
        QStringList expected = head + QStringList{"-i", picture};
        if (!seek.isEmpty())
            expected << "-ss" << seek;
        expected << "-i" << media("tone48.wav") << "-t" << length << "-map"
                 << "0:v:0"
                 << "-map"
                 << "1:a:0";
        // The expected command is built the way the row asks: copy the picture, or re-encode it
        // (veryfast, crf 18) behind a tpad filter that clones the last frame for `hold` seconds.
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
        // The fallback line must appear exactly in the rows marked outside, and in no other row.
        QCOMPARE(result.log.contains("Audio timecode places the marker outside the chosen WAV — "
                                     "starting the file from the beginning."),
                 outside);

        // The held frame lengthens the picture to the audio; a copied picture keeps its length.
        if (audioDuration > 2000) {
            // Only the 2251 and 2250 ms rows reach this check. The first must have a picture of
            // about 2.251 s from the held frame; the second a copied picture of about 2.0 s.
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
        // Each segment input gets its timestamps reset and its pixel format set to yuv420p, and
        // then the two are concatenated into [vcat] without audio.
        const QString parts = "[0:v]setpts=PTS-STARTPTS,format=yuv420p[v0];"
                              "[1:v]setpts=PTS-STARTPTS,format=yuv420p[v1];"
                              "[v0][v1]concat=n=2:v=1:a=0[vcat]";
        // The segments give 1000 + 1500 = 2500 ms of picture. With 3000 ms of audio the joined
        // picture is padded by the last frame for 0.500 s, and [vout] is mapped instead of [vcat].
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
        // Each segment lists a source, then values that the expected command shows as "-ss" (the
        // second) and "-t" (the fourth): 200 and 1000 become 00:00:00.200 and 00:00:01.000.
        input.segments = {{media("picture.mov"), 200, 1200, 1000},
                          {media("picture.mov"), 1500, 3000, 1500}};
        const Result result = run({input}, out.path());
        QCOMPARE(result.outcome.exported, 1);

        // A segmented marker is cut, joined and muxed in one run writing "-seg.mov". The WAV is
        // the third input (2:a:0), seeked to 500 ms and cut to the audio's length through
        // NuendoRunner::timestamp. The picture uses the medium preset here, not veryfast.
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
        // The picture lasts the longer of its 2.5 s and the audio: 3.0 s in the first row, 2.5 s
        // in the second.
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
        // With audioURL cleared, a plain marker is skipped. The same marker with segments fails
        // instead, because segmented export requires audio.
        noAudio.audioURL.reset();
        Input segmentedNoAudio = noAudio;
        segmentedNoAudio.segments = {{media("picture.mov"), 0, 1000, 1000}};
        Input emptySegment = marker(QStringLiteral("Scene 4"));
        // The second segment's last value is 0, and the run reports it as "Segment 1", so segments
        // are counted from zero in that message.
        emptySegment.segments = {{media("picture.mov"), 0, 1000, 1000},
                                 {media("picture.mov"), 1000, 1000, 0}};
        const Input last = marker(QStringLiteral("Scene 4"));
        const qsizetype since = diagnosticsSize();
        // All four markers share one label, so the one that exports shows how names are handed out
        // around the others.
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
        // Neither segmented marker got as far as an ffmpeg run.
        QVERIFY(m_ffmpeg.runsWriting("-seg.mov").isEmpty());
    }

    void namesAreNumberedWithinARunAndAroundFilesOnDisk()
    {
        QTemporaryDir out;
        // Within one run a name is never given out twice, overwrite or not.
        Result result = run({marker("Scene 4"), marker("Scene 4")}, out.path(), true);
        // Two markers with one label in one run: the second gets "_q1" even with overwrite on.
        QCOMPARE(entries(out.path()), QStringList({"Scene 4.mov", "Scene 4_q1.mov"}));

        // Without overwrite a file on disk is passed by; with it, replaced.
        QTemporaryDir other;
        QVERIFY(test::writeAll(other.filePath("Scene 4.mov"), "not a clip"));
        // Without overwrite the unrelated file on disk is passed by and left untouched; the clip
        // takes "_q1".
        result = run({marker("Scene 4")}, other.path(), false);
        QCOMPARE(result.outcome.outputs[0].url, other.filePath("Scene 4_q1.mov"));
        QCOMPARE(test::readAll(other.filePath("Scene 4.mov")), QByteArray("not a clip"));
        // With overwrite the same label replaces "Scene 4.mov" with a real clip. The "_q1" clip
        // from the run before remains, which gives the two entries checked next.
        result = run({marker("Scene 4")}, other.path(), true);
        QCOMPARE(result.outcome.outputs[0].url, other.filePath("Scene 4.mov"));
        QCOMPARE(test::probeMedia(other.filePath("Scene 4.mov")).videoCodec, "h264");
        QCOMPARE(entries(other.path()), QStringList({"Scene 4.mov", "Scene 4_q1.mov"}));
    }

    void aStemWithADeliveryExtensionKeepsIt()
    {
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        // The scripted probe output reports a 1-second clip with video and audio, which matches
        // the default 1000 ms marker so the quality checks pass.
        fake.stderrBytes("  Duration: 00:00:01.00\n  Stream #0:0: Video: h264, 25 fps\n"
                         "  Stream #0:1: Audio: aac\n")
            .writeOutputNamed("Scene 4");
        Input mp4 = marker("x");
        // The stem already ends in a delivery extension. The first clip keeps "Scene 4.MP4" as
        // written, the clash is written as "_q1.mp4", and the staged mux uses the same extension
        // ("-mux.mp4").
        mp4.outputStem = QStringLiteral("Scene 4.MP4");
        const Result result = run({mp4, mp4}, out.path(), true, false, test::fakeFFmpeg());
        // The clash gets the extension in lower case.
        QCOMPARE(result.outcome.outputs[0].url, out.filePath("Scene 4.MP4"));
        QCOMPARE(result.outcome.outputs[1].url, out.filePath("Scene 4_q1.mp4"));
        QVERIFY(fake.loggedRuns().last().endsWith("/Scene 4_q1-mux.mp4"));
    }

    void normalizedClipsMeetTheTargetAtTheSourceRate()
    {
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Loud"), 3000);
        input.videoOutMs = 3000;
        input.audioURL = media("tone44.wav");
        // Normalization on (the fifth argument) with the 44.1 kHz tone.
        const Result result = run({input}, out.path(), false, true);
        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(result.outcome.qcWarnings, QStringList());
        QVERIFY(result.log.contains("Loudness normalized −14 LUFS · −1 dBTP"));
        const QString clip = out.filePath("Loud.mov");
        const std::optional<double> loudness = test::integratedLoudness(clip);
        QVERIFY(loudness);
        // Integrated loudness is measured on the published clip and must be within 0.5 of −14
        // LUFS.
        QVERIFY2(qAbs(*loudness + 14.0) <= 0.5, qPrintable(QString::number(*loudness)));
        const test::MediaFacts facts = test::probeMedia(clip);
        // The sample rate stays that of the source WAV and is not the 48 kHz of the other clips.
        QCOMPARE(facts.sampleRate, 44100);
        QCOMPARE(facts.videoCodec, "h264");
        QCOMPARE(entries(out.path()), QStringList({"Loud.mov"}));
    }

    void silentAudioIsPublishedAsItIsWithAWarning()
    {
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Quiet"), 2000);
        input.audioURL = media("silence.wav");
        // Normalization is asked for, but the silent WAV cannot be brought to a target. The clip
        // still counts, with one QC warning instead of the normalized line.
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
        // The middle marker is the longest (2000 ms), which leaves time for the stop to land while
        // its picture is being cut.
        const QList<Input> inputs{marker("One", 600), marker("Two", 2000), marker("Three", 600)};
        // Named: the coroutine outlives the statement that starts it.
        auto body = [&]() -> QCoro::Task<> {
            // Started inside a coroutine so the test can stop the runner while it is still
            // running.
            QCoro::Task<Outcome> task =
                runner.run(inputs, out.path(), false, false, m_ffmpeg.path(),
                           [&](const QString &line) { result.log << line; });
            result.outcome = co_await std::move(task);
            done = true;
        };
        // Keeps the task alive; calling body() starts the run, and done turns true only after the
        // outcome has been stored.
        auto running = body();
        // Stop while the second marker's picture is being cut.
        QTRY_VERIFY_WITH_TIMEOUT(runner.progressText() == "Exporting 2 of 3: Two", 20000);
        // Waits until the second marker's cut has been recorded, so the stop hits that run.
        QTRY_VERIFY_WITH_TIMEOUT(m_ffmpeg.runsWriting("Two-video.mov").size() == 1, 10000);
        runner.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);

        QCOMPARE(result.outcome.exported, 1);
        // A stop counts the marker in progress and the one not yet started as skipped, not failed;
        // "One" finished before the stop and is kept.
        QCOMPARE(result.outcome.skipped, QStringList({"Two", "Three"}));
        QCOMPARE(result.outcome.failed, QStringList());
        // Neither a partial "Two" nor the staging folder is left behind.
        QCOMPARE(entries(out.path()), QStringList({"One.mov"}));
        QCOMPARE(result.log.last(), "Done — 1 exported, 0 failed, 2 skipped.");
        QVERIFY(!runner.isRunning());
        QVERIFY(m_ffmpeg.runsWriting("Three-video.mov").isEmpty());
    }

    void aStoppedFFmpegThatIgnoresTheRequestIsKilled()
    {
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        // The scripted ffmpeg writes its output, sleeps 60 s and ignores the terminate request.
        fake.writeOutputNamed("Hang").sleepMs(60000).ignoreTerminate();
        NuendoRunner runner;
        // A 200 ms kill delay keeps the test short after terminate is ignored.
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
        // The ready file shows the scripted ffmpeg is running before the stop is sent.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fake.readyPath()), 10000);
        QElapsedTimer clock;
        clock.start();
        runner.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        // Finishing within 10 s of a 60-second sleep shows the process was ended and not waited
        // for.
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(QFile::exists(fake.termMarkPath()));
        QCOMPARE(result.outcome.skipped, QStringList({"Hang"}));
        // Nothing the hung run wrote is published.
        QCOMPARE(entries(out.path()), QStringList());
    }

    void ffmpegsComplaintReachesTheLog_data()
    {
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QStringList>("echoed"); // the lines the message does not carry
        QTest::addColumn<QString>("message");
        // Only the last three lines form the message, joined with " | ". Earlier lines are logged
        // on their own first: "a\nb\nc\nd\n" echoes "a" and fails with "b | c | d".
        QTest::newRow("last three lines")
            << QByteArray("a\nb\nc\nd\n") << QStringList{"a"} << "b | c | d";
        // A final line without a newline still counts as a line.
        QTest::newRow("a line without its end")
            << QByteArray("a\nb\nc") << QStringList() << "a | b | c";
        // With no error output at all, the message falls back to the exit code.
        QTest::newRow("silent failure") << QByteArray() << QStringList() << "ffmpeg exited 1";
    }

    void ffmpegsComplaintReachesTheLog()
    {
        QFETCH(QByteArray, errorOutput);
        QFETCH(QStringList, echoed);
        QFETCH(QString, message);
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        fake.stderrBytes(errorOutput).exitStatus(1);
        const qsizetype since = diagnosticsSize();
        // Two markers, so the log shows the same echo-then-failure pair once per marker.
        const Result result =
            run({marker("Broken"), marker("Broken")}, out.path(), false, false, test::fakeFFmpeg());
        QCOMPARE(result.outcome.failed, QStringList({"Broken", "Broken"}));
        QCOMPARE(result.outcome.exported, 0);
        // Each of ffmpeg's lines reaches the log once: in the message or echoed before it.
        const QStringList marker = echoed + QStringList{"Export failed for Broken: " + message};
        QCOMPARE(result.log,
                 marker + marker + QStringList{"Done — 0 exported, 2 failed, 0 skipped."});
        // The diagnostics carry the same message as the log.
        QVERIFY(diagnostics(since).contains("fail label=Broken error=" + message));
        QCOMPARE(entries(out.path()), QStringList());
    }

    // A clip whose sources end before the marker is whole when it lasts what they give; only a
    // write that stopped early fails. The 4-second marker is found by name: its picture window
    // is the marker's length.
    void aClipAsLongAsItsSourcesIsPublished_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("wav");
        QTest::addColumn<qint64>("wavLength");
        QTest::addColumn<bool>("cutShort"); // the mux writes a clip of 1 s and ends well
        QTest::addColumn<double>("length"); // of the published clip; 0: none is published
        QTest::addColumn<bool>("warned");
        // A 3 s picture and 3.5 s of sound under a 4 s marker: the clip lasts 3.5 s and carries
        // one QC warning comparing about 3500 ms with the 4000 ms expected.
        QTest::newRow("picture and sound shorter")
            << "picture.mov"
            << "tone35.wav" << 3500ll << false << 3.5 << true;
        // A 3 s picture under 4 s of sound gives a 4.0 s clip without a warning; a 5 s picture
        // over 3.5 s of sound also gives 4.0 s without one.
        QTest::newRow("picture shorter") << "picture.mov"
                                         << "tone48.wav" << 4000ll << false << 4.0 << false;
        QTest::newRow("sound shorter") << "picture5.mov"
                                       << "tone35.wav" << 3500ll << false << 4.0 << false;
        // The mux's file is replaced with the 1 s clip, which falls short of the 3500 ms the
        // sources can give, so the marker fails.
        QTest::newRow("a write cut short") << "picture.mov"
                                           << "tone35.wav" << 3500ll << true << 0.0 << false;
    }

    void aClipAsLongAsItsSourcesIsPublished()
    {
        QFETCH(QString, picture);
        QFETCH(QString, wav);
        QFETCH(qint64, wavLength);
        QFETCH(bool, cutShort);
        QFETCH(double, length);
        QFETCH(bool, warned);
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Short"), 4000);
        input.videoURL = media(picture);
        input.audioURL = media(wav);
        // Both durations are the WAV's own length, so the expected length in the failure is 3500
        // ms, not the marker's 4000.
        input.audioDurationMs = wavLength;
        input.audioOriginalDurationMs = wavLength;
        // Each mux run writes the 1 s clip instead of its own output and prints nothing.
        if (cutShort)
            m_ffmpeg.breakRunsWriting("-mux.mov", test::readAll(media("short.mov")), {});
        const Result result = run({input}, out.path());

        if (length == 0) {
            QCOMPARE(result.outcome.exported, 0);
            QCOMPARE(result.outcome.failed, QStringList({"Short"}));
            QVERIFY(result.outcome.outputs.isEmpty());
            const QStringList failures = result.log.filter("Export failed for Short: ");
            QCOMPARE(failures.size(), 1);
            // The probed length varies by a few milliseconds, hence the 10\d\d pattern and not an
            // exact 1000.
            QVERIFY2(QRegularExpression("^Export failed for Short: the clip lasts 10\\d\\d ms "
                                        "instead of 3500 ms$")
                         .match(failures[0])
                         .hasMatch(),
                     qPrintable(failures[0]));
            QCOMPARE(entries(out.path()), QStringList());
            return;
        }
        const QString clip = out.filePath("Short.mov");
        QCOMPARE(result.outcome.exported, 1);
        QCOMPARE(result.outcome.outputs.size(), 1);
        QCOMPARE(result.outcome.outputs[0].url, clip);
        QCOMPARE(entries(out.path()), QStringList({"Short.mov"}));
        const test::MediaFacts facts = test::probeMedia(clip);
        QVERIFY2(qAbs(facts.durationS - length) < 0.1,
                 qPrintable(QString::number(facts.durationS)));
        QCOMPARE(facts.videoCodec, "h264");
        QCOMPARE(facts.audioCodec, "aac");
        if (!warned) {
            QCOMPARE(result.outcome.qcWarnings, QStringList());
            return;
        }
        QCOMPARE(result.outcome.qcWarnings.size(), 1);
        const QString warning = result.outcome.qcWarnings[0];
        // The warning compares the published 3.5 s, within 35\d\d ms, with the marker's 4000 ms.
        QVERIFY2(QRegularExpression("^Short: output 35\\d\\dms vs expected 4000ms — its picture "
                                    "and sound end early$")
                     .match(warning)
                     .hasMatch(),
                 qPrintable(warning));
        QVERIFY(result.log.contains("QC ⚠ " + warning));
    }

    // A master WAV that holds less than its header declares: the clip is made, with one warning
    // that names the file and both lengths.
    void aMasterCutShortIsNamedInItsWarning()
    {
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Cut"), 4000);
        input.videoURL = media("picture5.mov");
        input.audioURL = media("cut short.wav");
        // The WAV holds 5 ms, and both durations say so.
        input.audioDurationMs = 5;
        input.audioOriginalDurationMs = 5;
        const Result result = run({input}, out.path());
        QCOMPARE(result.outcome.exported, 1);
        // The warning names the file and gives both its declared 10000 ms and the 5 ms it holds.
        QCOMPARE(result.outcome.qcWarnings,
                 QStringList({"Cut: the master WAV cut short.wav declares 10000 ms of audio but "
                              "holds 5 ms"}));
        QVERIFY(result.log.contains("QC ⚠ " + result.outcome.qcWarnings[0]));
        const test::MediaFacts facts = test::probeMedia(out.filePath("Cut.mov"));
        // The clip still lasts the marker's 4 s.
        QVERIFY2(qAbs(facts.durationS - 4.0) < 0.1, qPrintable(QString::number(facts.durationS)));
    }

    // Masters as tools write them: only one that holds less than its header declares is named
    // in a warning; one whose header leaves its size open plays whole, and its clip gets the
    // usual length check.
    void aMasterWavIsWarnedOfOnlyWhenCutShort_data()
    {
        using test::WavHeader;
        QTest::addColumn<WavHeader>("header");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("warning"); // a pattern; empty for none
        // A closed header, a header left open by a pipe and a data size of 0 all play whole: no
        // warning.
        QTest::newRow("closed") << WavHeader::closed << 4.0 << QString();
        QTest::newRow("written to a pipe") << WavHeader::piped << 4.0 << QString();
        QTest::newRow("data size 0") << WavHeader::sizeZero << 4.0 << QString();
        // Only 2 s of sound under the 4 s marker: the usual length check warns, comparing a clip
        // of about 4000 ms with the 2000 ms expected.
        QTest::newRow("written to a pipe, 2 s under the 4 s marker")
            << WavHeader::piped << 2.0
            << QStringLiteral("^Master: output 40\\d\\dms vs expected 2000ms$");
        // A truncated copy declares 4000 ms and holds 2000 ms, so the warning names the WAV
        // itself.
        QTest::newRow("truncated copy")
            << WavHeader::truncated << 4.0
            << QStringLiteral("^Master: the master WAV master\\.wav declares 4000 ms of audio "
                              "but holds 2000 ms$");
    }

    void aMasterWavIsWarnedOfOnlyWhenCutShort()
    {
        QFETCH(test::WavHeader, header);
        QFETCH(double, seconds);
        QFETCH(QString, warning);
        QTemporaryDir out;
        Input input = marker(QStringLiteral("Master"), 4000);
        input.videoURL = media("picture5.mov");
        input.audioURL = out.filePath("master.wav");
        // The master WAV is written into the output folder, built with the header style the row
        // asks for.
        QVERIFY(test::makeMasterWav(*input.audioURL, seconds, header));
        // As the Export tab plans it: the length the file holds.
        input.audioDurationMs = exporting::NuendoSuggest::readWavDurationMs(*input.audioURL);
        input.audioOriginalDurationMs = input.audioDurationMs;
        const Result result = run({input}, out.path());
        QCOMPARE(result.outcome.exported, 1);
        if (warning.isEmpty()) {
            QCOMPARE(result.outcome.qcWarnings, QStringList());
        } else {
            QCOMPARE(result.outcome.qcWarnings.size(), 1);
            QVERIFY2(QRegularExpression(warning).match(result.outcome.qcWarnings[0]).hasMatch(),
                     qPrintable(result.outcome.qcWarnings[0]));
        }
        const test::MediaFacts facts = test::probeMedia(out.filePath("Master.mov"));
        // Whatever the header, the clip lasts the 4 s marker.
        QVERIFY2(qAbs(facts.durationS - 4.0) < 0.1, qPrintable(QString::number(facts.durationS)));
        // The clip's audio lasts what the WAV holds: 4 s, or 2 s in the two short rows.
        QVERIFY2(qAbs(facts.audioDurationS - double(*input.audioDurationMs) / 1000.0) < 0.1,
                 qPrintable(QString::number(facts.audioDurationS)));
    }

    void theQualityChecks_data()
    {
        // The duration column is the "Duration:" value the scripted probe reports for the staged
        // clip.
        QTest::addColumn<QString>("duration");
        QTest::addColumn<qint64>("markerLength");
        QTest::addColumn<qint64>("audioDuration");
        QTest::addColumn<QStringList>("warnings");
        // Planned here means the 2000 ms of audio under a 1000 ms marker; a reported 2.00 s
        // matches it.
        QTest::newRow("as planned") << "00:00:02.00" << 1000ll << 2000ll << QStringList();
        // 2.04 s, 40 ms over, raises no warning.
        QTest::newRow("a frame longer than planned")
            << "00:00:02.04" << 1000ll << 2000ll << QStringList();
        // The clip lasts the marker; the audio under it may be shorter.
        QTest::newRow("audio 1000 ms short of the marker")
            << "00:00:03.00" << 3000ll << 2000ll << QStringList();
        // A 3000 ms clip against 2000 ms of audio passes; against 1999 ms, 1001 ms apart, it
        // warns.
        QTest::newRow("audio 1001 ms short of the marker")
            << "00:00:03.00" << 3000ll << 1999ll
            << QStringList({"Check: output 3000ms vs expected 1999ms"});
    }

    void theQualityChecks()
    {
        QFETCH(QString, duration);
        QFETCH(qint64, markerLength);
        QFETCH(qint64, audioDuration);
        QFETCH(QStringList, warnings);
        QTemporaryDir out;
        test::FakeFFmpegSetup fake;
        // The probe output's Duration line gives the clip length the checks compare; the stream
        // lines report both a video and an audio stream.
        fake.stderrBytes(("  Duration: " + duration +
                          "\n  Stream #0:0: Video: h264, yuv420p, 320x180, 25 fps, 25 tbr\n"
                          "  Stream #0:1: Audio: aac (LC), 48000 Hz, stereo\n")
                             .toUtf8())
            .writeOutputNamed("Check");
        Input input = marker("Check", markerLength);
        input.audioDurationMs = audioDuration;
        const Result result = run({input}, out.path(), false, false, test::fakeFFmpeg());
        QCOMPARE(result.outcome.qcWarnings, warnings);
        // Warnings do not stop a clip from counting.
        QCOMPARE(result.outcome.exported, 1);
        // The clip is published under its plain name even with a warning.
        QCOMPARE(result.outcome.outputs[0].url, out.filePath("Check.mov"));
        for (const QString &warning : warnings)
            QVERIFY(result.log.contains("QC ⚠ " + warning));
    }

    // ffmpeg ends well although the clip it wrote is not whole: the marker fails with
    // ffmpeg's own reason, or with what is wrong when it gave none, and nothing is published.
    void aBrokenClipIsNeitherPublishedNorCounted_data()
    {
        QTest::addColumn<QString>("written"); // empty: no file at all
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("reason"); // a pattern
        // Three lines as ffmpeg writes them when the disk fills.
        const QByteArray full = "[mov @ 0x5581] moov atom not written\nError writing trailer of "
                                "Broken-mux.mov: No space left on device\nError closing file "
                                "Broken-mux.mov: No space left on device\n";
        // Half of a clip whose index was never written, together with the full-disk lines: the
        // reason is those three lines joined with " | ".
        QTest::newRow("full disk")
            << "unindexed.mov" << true << full
            << "^\\[mov @ 0x5581\\] moov atom not written \\| Error writing trailer of "
               "Broken-mux\\.mov: No space left on "
               "device \\| Error closing file Broken-mux\\.mov: No space "
               "left on device$";
        // The same half clip without error output: the reason becomes that the clip cannot be
        // read.
        QTest::newRow("truncated without a word")
            << "unindexed.mov" << true << QByteArray() << "^the clip ffmpeg wrote cannot be read$";
        // A whole clip of 1 s against the 2000 ms marker.
        QTest::newRow("too short") << "short.mov" << false << QByteArray()
                                   << "^the clip lasts 10\\d\\d ms instead of 2000 ms$";
        // A clip with picture but no audio stream.
        QTest::newRow("without sound")
            << "mute.mov" << false << QByteArray() << "^the clip has no audio stream$";
        // Then the picture alone is what is left: it lacks the sound asked for.
        QTest::newRow("mux leaves no file")
            << "" << false << QByteArray("Broken: mux gave up\n") << "^Broken: mux gave up$";
    }

    void aBrokenClipIsNeitherPublishedNorCounted()
    {
        QFETCH(QString, written);
        QFETCH(bool, truncated);
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, reason);
        QTemporaryDir out;
        // An earlier clip under the name this run wants.
        const QByteArray earlier = test::readAll(media("short.mov"));
        QVERIFY(test::writeAll(out.filePath("Broken.mov"), earlier));
        std::optional<QByteArray> bytes;
        if (!written.isEmpty()) {
            bytes = test::readAll(media(written));
            if (truncated)
                bytes->truncate(bytes->size() / 2);
        }
        // An absent optional means the mux run leaves no file at all.
        m_ffmpeg.breakRunsWriting("-mux.mov", bytes, errorOutput);
        const qsizetype since = diagnosticsSize();

        // Overwrite is on: the earlier clip must survive all the same.
        const Result result = run({marker("Broken", 2000)}, out.path(), true);
        QCOMPARE(result.outcome.exported, 0);
        QCOMPARE(result.outcome.failed, QStringList({"Broken"}));
        QVERIFY(result.outcome.outputs.isEmpty());
        QCOMPARE_GE(result.log.size(), 2);
        // The failure is the second-to-last line; the closing count comes last.
        const QString failure = result.log.at(result.log.size() - 2);
        QVERIFY2(failure.startsWith("Export failed for Broken: "), qPrintable(failure));
        const QString message = failure.mid(QStringLiteral("Export failed for Broken: ").size());
        QVERIFY2(QRegularExpression(reason).match(message).hasMatch(), qPrintable(message));
        QCOMPARE(result.log.last(), "Done — 0 exported, 1 failed, 0 skipped.");
        QVERIFY(diagnostics(since).contains("fail label=Broken error=" + message));
        QCOMPARE(entries(out.path()), QStringList({"Broken.mov"}));
        // The earlier clip survives byte for byte.
        QCOMPARE(test::readAll(out.filePath("Broken.mov")), earlier);
        // ffmpeg's lines are the reason, and are not echoed before it as well.
        for (const QString &line : QString::fromUtf8(errorOutput).split(u'\n', Qt::SkipEmptyParts))
            QCOMPARE(result.log.filter(line).size(), 1);
    }

    // Real ffmpeg onto a file system with room for the picture cut but not for the clip.
    void aFullDiskPublishesNothing()
    {
        SmallFileSystem disk;
        // Mounting needs root; without it the test is skipped rather than failed.
        if (!disk.mount())
            QSKIP("a small file system cannot be mounted here");
        const QString out = disk.path();
        const QByteArray earlier = test::readAll(media("short.mov"));
        // An earlier clip that must survive the failed overwrite.
        QVERIFY(test::writeAll(QDir(out).filePath("Full.mov"), earlier));
        // The cut as the runner makes it, measured off the small disk.
        QTemporaryDir scratch;
        QVERIFY(
            test::generateMedia({"-ss", "0", "-i", media("picture.mov"), "-t", "2", "-map", "0:v:0",
                                 "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-an",
                                 "-movflags", "+faststart", scratch.filePath("cut.mov")}));
        // Size of the same cut, made on a normal disk.
        const qint64 cut = QFileInfo(scratch.filePath("cut.mov")).size();
        // Leaves room for the cut plus 16 KiB, so the cut succeeds and the mux runs out of space.
        QVERIFY(disk.fillLeaving(cut + 16 * 1024));

        const Result result = run({marker("Full", 2000)}, out, true);
        QCOMPARE(result.outcome.exported, 0);
        QCOMPARE(result.outcome.failed, QStringList({"Full"}));
        QVERIFY(result.outcome.outputs.isEmpty());
        const QStringList failures = result.log.filter("Export failed for Full: ");
        QCOMPARE(failures.size(), 1);
        // The reason carries ffmpeg's own full-disk line.
        QVERIFY2(failures[0].contains("No space left on device"), qPrintable(failures[0]));
        // Only the earlier clip and the filler remain: staging is removed even after the disk
        // filled.
        QCOMPARE(entries(out), QStringList({"Full.mov", "filler"}));
        QCOMPARE(test::readAll(QDir(out).filePath("Full.mov")), earlier);
    }

    void anOutputFolderThatCannotHoldAStagingFolder()
    {
        QTemporaryDir dir;
        QVERIFY(test::writeAll(dir.filePath("file"), "x"));
        // A path under a regular file, so the staging folder cannot be created.
        const QString outputDir = dir.filePath("file/out");
        NuendoRunner runner;
        const Result result = run(runner, {marker("A"), marker("B")}, outputDir);
        // Every marker fails at once, before any ffmpeg run. The log has a single line naming the
        // output folder, with no per-marker lines and no closing count.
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
        // A nested folder that does not yet exist.
        const QString outputDir = dir.filePath("new/clips");
        const Result result = run({}, outputDir);
        QCOMPARE(result.outcome.exported, 0);
        QVERIFY(result.outcome.skipped.isEmpty() && result.outcome.failed.isEmpty() &&
                result.outcome.outputs.isEmpty() && result.outcome.qcWarnings.isEmpty());
        // Even with no markers, the run logs its closing count.
        QCOMPARE(result.log, QStringList({"Done — 0 exported, 0 failed, 0 skipped."}));
        // The output folder is made; the staging folder inside it is gone again.
        QCOMPARE(entries(outputDir), QStringList());
    }
};

CADDORA_TEST_MAIN(TestNuendoRunner)
#include "tst_nuendorunner.moc"
