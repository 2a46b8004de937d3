// The template workflow end to end with Debian's ffmpeg and the stand-in's own scripts, on small
// generated media; results are measured again rather than taken from the command lines.

#include "ConvertRunnerFixture.h"
#include "ConvertTestSupport.h"

#include "FFmpegProbes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <optional>

using namespace caddora::convert;
using caddora::core::Preset;
using caddora::service::UsageReport;
using caddora::test::ConvertRunnerFixture;
using caddora::test::generateMedia;
using caddora::test::readAll;
using caddora::test::systemFFmpeg;
using caddora::test::await;
using caddora::test::writeAll;

using Item = ConvertRunner::QueueItem;

namespace {

// What ffmpeg lists of a file's streams.
QString streamLines(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(systemFFmpeg(), {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path});
    // ffmpeg gets an input and no output, so it only describes the input on standard error. The
    // exit status is not checked, and the wait lasts at most 30 seconds.
    ffmpeg.waitForFinished(30000);
    QStringList lines = QString::fromUtf8(ffmpeg.readAllStandardError()).split(u'\n');
    // Only the stream lines are kept, with their leading spaces, for example "  Stream #0:0…". The
    // header, metadata and duration lines are dropped.
    lines.removeIf([](const QString &line) { return !line.contains(QLatin1String("Stream #")); });
    return lines.join(u'\n');
}

// Puts the movie's user data (its cover art) before its tracks, as some taggers write files:
// ffmpeg then lists the cover as the first video stream.
bool moveCoverFirst(const QString &path)
{
    // The file is read whole and edited in memory. Each box starts with a 4-byte big-endian size
    // that counts its own 8-byte header, followed by a 4-byte type.
    QByteArray data = readAll(path);
    const auto boxSize = [&](qsizetype at) {
        return qsizetype(qFromBigEndian<quint32>(data.constData() + at));
    };
    // Walks the top-level boxes. `at + 8 <= size` keeps each header inside the data, and only the
    // first "moov" box is rewritten before the function returns.
    for (qsizetype at = 0; at + 8 <= data.size(); at += boxSize(at)) {
        // A size under 8 cannot hold the box's own header, and a zero size would leave `at` in
        // place forever, so such a file is refused.
        if (boxSize(at) < 8)
            return false;
        if (data.mid(at + 4, 4) != "moov")
            continue;
        QByteArray userData;
        QByteArray others;
        // The children of "moov" are split by type into "udta" boxes and all the others, and each
        // group keeps its original order.
        for (qsizetype child = at + 8; child < at + boxSize(at); child += boxSize(child)) {
            QByteArray &part = data.mid(child + 4, 4) == "udta" ? userData : others;
            part += data.mid(child, boxSize(child));
        }
        // The regrouped children have exactly the length of the old body, so the "moov" size and
        // every offset outside it stay valid.
        data.replace(at + 8, boxSize(at) - 8, userData + others);
        // When the movie has no "udta" box nothing has moved, so the function returns false
        // without writing.
        return !userData.isEmpty() && writeAll(path, data);
    }
    return false;
}

} // namespace

class TestConvertWorkflow : public QObject
{
    Q_OBJECT

private:
    // Finds a preset the fixture's store serves, by id. An unknown id ends the whole run through
    // qFatal, which does not return.
    [[nodiscard]] Preset served(const QString &id);
    [[nodiscard]] QString media(const QString &name) const { return m_media.filePath(name); }
    // Queues one file in a folder of its own and runs the queue; the item afterwards.
    Item convert(const QString &input, const Preset &preset,
                 std::optional<double> targetTP = std::nullopt,
                 const std::optional<QString> &suffix = std::nullopt);

    ConvertRunnerFixture m_fixture;
    // Generated inputs shared by every test. They are made once in initTestCase and read, never
    // written, by the tests.
    QTemporaryDir m_media;
    // Per-test output folder. emplace in init destroys the previous QTemporaryDir, which removes
    // its folder, so each test can count exactly the files it produced.
    std::optional<QTemporaryDir> m_out;

private Q_SLOTS:
    void initTestCase();
    void init();

    void truePeakLandsOnTheTarget_data();
    void truePeakLandsOnTheTarget();
    void channelLimit_data();
    void channelLimit();
    void attachedPictureIsSkipped();
    void everyServedTemplateScriptConverts();
    void failuresLeaveNothingBehind_data();
    void failuresLeaveNothingBehind();
    void stopLeavesNothingBehind();
    void aDriveWithoutLinksTakesResultsUnderFreeNames();
};

void TestConvertWorkflow::initTestCase()
{
    // One second of a 997 Hz sine at 48 kHz is the base of the audio fixtures. The quiet files are
    // attenuated by 12 dB and loud24 by 0.5 dB, so the true-peak rows must move one up to -1 and
    // the other down to -6.5.
    const QString sine = QStringLiteral("sine=frequency=997:sample_rate=48000:duration=1");
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af", "volume=-12dB", "-c:a", "pcm_s16le",
                           media("quiet16.wav")}));
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af", "volume=-0.5dB,pan=stereo|c0=c0|c1=c0",
                           "-c:a", "pcm_s24le", media("loud24.wav")}));
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af", "volume=-12dB", "-c:a", "flac",
                           media("quiet.flac")}));
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af", "volume=-12dB", "-c:a", "libmp3lame",
                           media("quiet.mp3")}));
    // Six copies of the sine in a 5.1 layout make the downmix case; two.wav is its stereo
    // counterpart.
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af",
                           "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s16le",
                           media("six.wav")}));
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af", "pan=stereo|c0=c0|c1=c0", "-c:a",
                           "pcm_s16le", media("two.wav")}));
    // Three seconds gives stopLeavesNothingBehind time to catch a run that reads the file at
    // real-time pace.
    QVERIFY(generateMedia(
        {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "pcm_s16le", media("long.wav")}));
    QVERIFY(generateMedia({"-f", "lavfi", "-i", "testsrc=size=256x144:rate=25:duration=1", "-f",
                           "lavfi", "-i", "sine=duration=1", "-c:v", "libx264", "-pix_fmt",
                           "yuv420p", "-c:a", "aac", "-shortest", media("clip.mp4")}));
    QVERIFY(generateMedia(
        {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=1", "-frames:v", "1", media("cover.png")}));
    // The PNG goes in as an MJPEG attached picture ahead of a 160x120 H.264 video and an AAC
    // track. Frame size later tells the real video from the 32x32 cover.
    QVERIFY(generateMedia({"-i",
                           media("cover.png"),
                           "-f",
                           "lavfi",
                           "-i",
                           "testsrc=size=160x120:rate=25:duration=1",
                           "-f",
                           "lavfi",
                           "-i",
                           "sine=duration=1",
                           "-map",
                           "0",
                           "-map",
                           "1",
                           "-map",
                           "2",
                           "-c:v:0",
                           "mjpeg",
                           "-disposition:v:0",
                           "attached_pic",
                           "-c:v:1",
                           "libx264",
                           "-c:a",
                           "aac",
                           media("covered.mp4")}));
    // After the user data is moved, the first stream ffmpeg lists must be #0:0 and must be the
    // attached picture, which is the layout attachedPictureIsSkipped relies on.
    QVERIFY(moveCoverFirst(media("covered.mp4")));
    QVERIFY(streamLines(media("covered.mp4")).startsWith(QStringLiteral("  Stream #0:0")));
    QVERIFY(streamLines(media("covered.mp4")).split(u'\n').front().contains("attached pic"));
}

void TestConvertWorkflow::init()
{
    caddora::test::failWhenProcessDestroyedRunning();
    // Every test runs against a started fixture with a signed-in session, whose clientId the
    // expected usage reports carry.
    QVERIFY(m_fixture.start());
    QVERIFY(m_fixture.signIn());
    m_out.emplace();
}

Preset TestConvertWorkflow::served(const QString &id)
{
    for (const Preset &preset : m_fixture.store().presets()) {
        if (preset.id == id)
            return preset;
    }
    qFatal("the stand-in serves no script %s", qPrintable(id));
}

Item TestConvertWorkflow::convert(const QString &input, const Preset &preset,
                                  std::optional<double> targetTP,
                                  const std::optional<QString> &suffix)
{
    // The input is copied under its own name into the output folder, so results land beside it. An
    // existing copy is reused, which lets the same file be converted twice.
    const QString copy = m_out->filePath(QFileInfo(input).fileName());
    if (!QFile::exists(copy) && !QFile::copy(input, copy))
        qFatal("cannot copy a fixture");
    ConvertRunner runner;
    runner.queue({copy}, preset.id, targetTP, suffix, ConvertRunnerFixture::identity);
    // The given preset is appended to the store's list, so scripts made by
    // ConvertRunnerFixture::script, which the store does not serve, can still be found by id.
    m_fixture.runToEnd(runner, m_fixture.store().presets() + QList<Preset>{preset}, systemFFmpeg());
    return runner.items().front();
}

void TestConvertWorkflow::truePeakLandsOnTheTarget_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("target");
    QTest::addColumn<QString>("codec");

    // Each row gives an input, the target in dBTP and the codec the WAV output must hold; a 16-bit
    // PCM source stays 16-bit.
    QTest::newRow("16-bit up to -1") << "quiet16.wav" << -1.0 << "pcm_s16le";
    QTest::newRow("24-bit down to -6.5") << "loud24.wav" << -6.5 << "pcm_s24le";
    // A WAV output holds PCM whatever the source's codec.
    QTest::newRow("FLAC source") << "quiet.flac" << -1.0 << "pcm_s24le";
    QTest::newRow("MP3 source") << "quiet.mp3" << -1.0 << "pcm_s24le";
}

void TestConvertWorkflow::truePeakLandsOnTheTarget()
{
    QFETCH(QString, input);
    QFETCH(double, target);
    QFETCH(QString, codec);
    const Preset truePeak = served(QStringLiteral("truepeak"));
    const Item item = convert(media(input), truePeak, target, QStringLiteral("_TP"));

    // The suffix goes between the base name and ".wav": quiet16.wav becomes quiet16_TP.wav.
    const QString name = QFileInfo(input).completeBaseName() + QStringLiteral("_TP.wav");
    QCOMPARE(item.status, QStringLiteral("✓ Done → ") + name);
    const auto measured = await(FFmpegProbes::probeTruePeak(systemFFmpeg(), *item.output));
    QVERIFY(measured);
    // The output is measured again and must lie within 0.1 dB of the target.
    QVERIFY2(qAbs(measured->truePeak - target) <= 0.1,
             qPrintable(QString::number(measured->truePeak)));
    QCOMPARE(measured->codec, std::optional<QString>(codec));
    // The raw bytes must contain a "bext" chunk, the Broadcast Wave extension.
    QVERIFY(readAll(*item.output).contains("bext"));
    // Exactly one report is expected, with the session's client id, the preset id, the size of the
    // generated input and its file name.
    const UsageReport report{m_fixture.store().session()->clientId, truePeak.id, 1,
                             QFileInfo(media(input)).size(), input};
    QCOMPARE(m_fixture.service().usageReports(), QList<UsageReport>{report});
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_out->path()).isEmpty());
}

void TestConvertWorkflow::channelLimit_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("logged");

    // The downmix line names both channel counts and the preset. The stereo row must log no
    // downmix line at all.
    QTest::newRow("5.1 becomes stereo")
        << "six.wav" << QStringList{"downmix 6ch -> 2ch for audio-m4a"};
    QTest::newRow("stereo stays") << "two.wav" << QStringList{};
}

void TestConvertWorkflow::channelLimit()
{
    QFETCH(QString, input);
    QFETCH(QStringList, logged);
    const Preset m4a = served(QStringLiteral("audio-m4a"));
    // The served limit is checked first, so a changed limit fails here rather than in the channel
    // count.
    QCOMPARE(m4a.maxChannels, std::optional<qint64>(2));
    const Item item = convert(media(input), m4a);

    QCOMPARE(item.state(), Item::State::done);
    QVERIFY(item.output->endsWith(QStringLiteral(".m4a")));
    QCOMPARE(await(FFmpegProbes::probeChannelCount(systemFFmpeg(), *item.output)),
             std::optional<qint64>(2));
    QStringList lines = m_fixture.lines();
    // Only lines beginning with "downmix" are compared, so other logging does not disturb the
    // rows.
    lines.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("downmix")); });
    QCOMPARE(lines, logged);
}

void TestConvertWorkflow::attachedPictureIsSkipped()
{
    const Item item =
        convert(media(QStringLiteral("covered.mp4")), served(QStringLiteral("video-h264")));

    QCOMPARE(item.status, QStringLiteral("✓ Done → covered_h264.mp4"));
    QStringList video = streamLines(*item.output).split(u'\n');
    video.removeIf([](const QString &line) { return !line.contains(QLatin1String("Video:")); });
    // Exactly one video stream may come through, and it must be the 160x120 video, not the 32x32
    // cover that ffmpeg lists first.
    QCOMPARE(video.size(), 1);
    QVERIFY2(video.front().contains(QStringLiteral("160x120")), qPrintable(video.front()));
    QVERIFY(m_fixture.lines().contains(
        QStringLiteral("video map 0:v:0 -> 0:v:1 (attached pic skipped) for video-h264")));
}

void TestConvertWorkflow::everyServedTemplateScriptConverts()
{
    // Presets of these kinds are not template scripts, so the loop skips them.
    const QStringList native{QStringLiteral("downmix"), QStringLiteral("split-mono"),
                             QStringLiteral("combine-mono")};
    int converted = 0;
    for (const Preset &preset : m_fixture.store().presets()) {
        if (native.contains(preset.kind))
            continue;
        // Video presets get the H.264 clip and all others the stereo WAV. Only true-peak presets
        // get a target, -1 dBTP.
        const bool video = preset.kind == QLatin1String("video");
        const Item item = convert(
            media(video ? QStringLiteral("clip.mp4") : QStringLiteral("two.wav")), preset,
            preset.kind == QLatin1String("truepeak") ? std::optional<double>(-1.0) : std::nullopt);
        QVERIFY2(
            item.state() == Item::State::done,
            qPrintable(preset.id + QStringLiteral(": ") + item.errorDetail.value_or(QString())));
        QVERIFY(item.output->endsWith(preset.outputExt));
        const QString streams = streamLines(*item.output);
        QVERIFY2(streams.contains(QLatin1String("Audio:")), qPrintable(preset.id));
        QCOMPARE(streams.contains(QLatin1String("Video:")), video);
        ++converted;
    }
    // At least eight scripts must have run, so a shrunken preset list fails here.
    QVERIFY(converted >= 8);
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_out->path()).isEmpty());
}

void TestConvertWorkflow::failuresLeaveNothingBehind_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("detailPart");

    QTest::newRow("output under another extension")
        << "ffmpeg -y -i {input} -c:a flac {output_base}.flac"
        << "✗ No output produced"
        << "did not create the expected output file";
    // ffmpeg has opened its output before it fails.
    QTest::newRow("ffmpeg fails part way")
        << "ffmpeg -hide_banner -y -i {input} -af nosuchfilter {output_base}.wav"
        << "✗ Failed (exit 1)"
        << "Error while processing the decoded data";
}

void TestConvertWorkflow::failuresLeaveNothingBehind()
{
    QFETCH(QString, command);
    QFETCH(QString, status);
    QFETCH(QString, detailPart);
    // A one-off audio script that expects a ".wav" result; convert appends it to the preset list.
    const Preset preset = ConvertRunnerFixture::script(
        QStringLiteral("broken"), QStringLiteral("audio"), command, QStringLiteral(".wav"));
    const Item item = convert(media(QStringLiteral("two.wav")), preset);

    QCOMPARE(item.status, status);
    QVERIFY2(item.errorDetail->contains(detailPart), qPrintable(*item.errorDetail));
    // A failed run still sends one usage report, unlike the stopped run in
    // stopLeavesNothingBehind.
    QCOMPARE(m_fixture.service().usageReports().size(), 1);
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_out->path()).isEmpty());
    // Only the copied input remains, hidden files included. Neither the first row's .flac nor a
    // partial .wav is left.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("two.wav")});
}

void TestConvertWorkflow::stopLeavesNothingBehind()
{
    // Read at the input's own pace, so the run is still writing when it is stopped.
    const Preset paced = ConvertRunnerFixture::script(
        QStringLiteral("paced"), QStringLiteral("audio"),
        QStringLiteral("ffmpeg -y -re -i {input} -c:a pcm_s24le {output_base}.wav"),
        QStringLiteral(".wav"));
    const QString input = m_out->filePath(QStringLiteral("long.wav"));
    QVERIFY(QFile::copy(media(QStringLiteral("long.wav")), input));
    ConvertRunner runner;
    runner.queue({input}, paced.id, std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    // run() is started without being awaited, so the test can cancel it while ffmpeg is still
    // writing.
    QCoro::Task<> run = runner.run({paced}, systemFFmpeg(), &m_fixture.store());
    // A temporary entry in the output folder shows the run has begun writing; only then is it
    // cancelled.
    QTRY_VERIFY(!ConvertRunnerFixture::temporaryEntries(m_out->path()).isEmpty());
    runner.cancel();
    // waitFor returns once the coroutine has finished, so the checks below see the runner's final
    // state.
    QCoro::waitFor(std::move(run));

    QCOMPARE(runner.items().front().status, QStringLiteral("Stopped"));
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_out->path()).isEmpty());
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("long.wav")});
    QVERIFY(m_fixture.service().usageReports().isEmpty());
}

// FUSE exFAT and NTFS drives have neither a no-replace rename nor hard links: results still
// arrive under free names, and nothing of the run is left behind.
void TestConvertWorkflow::aDriveWithoutLinksTakesResultsUnderFreeNames()
{
    // Held for the whole test, so both conversions run while it exists.
    const caddora::test::FileSystemWithoutLinks drive;
    const Preset truePeak = served(QStringLiteral("truepeak"));
    const Item first = convert(media("quiet16.wav"), truePeak, -1.0, QStringLiteral("_TP"));
    // The second conversion reuses the copied input and so asks for a result name that is already
    // taken.
    const Item second = convert(media("quiet16.wav"), truePeak, -1.0, QStringLiteral("_TP"));
    QCOMPARE(first.status, QStringLiteral("✓ Done → quiet16_TP.wav"));
    QCOMPARE(second.status, QStringLiteral("✓ Done → quiet16_TP (1).wav"));
    // Both results must yield a true-peak measurement.
    for (const Item &item : {first, second})
        QVERIFY(await(FFmpegProbes::probeTruePeak(systemFFmpeg(), *item.output)));
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_out->path()).isEmpty());
}

CADDORA_TEST_MAIN(TestConvertWorkflow)
#include "tst_convertworkflow.moc"
