// The native stem workflows (downmix of a ZIP of 5.1 stems, split into mono stems, combine mono
// stems) end to end through the queue, with Debian's ffmpeg on small generated media and the
// stand-in's own scripts; results are measured again.

#include "ConvertRunnerFixture.h"
#include "ConvertTestSupport.h"

#include "FFmpegProbes.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstring>
#include <optional>

using namespace caddora::convert;
using caddora::core::Preset;
using caddora::service::UsageReport;
using caddora::service::ZipEntry;
using caddora::test::ConvertRunnerFixture;
using caddora::test::generateMedia;
using caddora::test::readAll;
using caddora::test::systemFFmpeg;
using caddora::test::await;
using caddora::test::writeAll;
using caddora::test::zipBytes;

using Item = ConvertRunner::QueueItem;

namespace {

// A 1 kHz sine from lavfi peaks at 1/8 of full scale.
constexpr double tonePeakDb = -18.0618;

// Runs ffmpeg with the banner hidden and returns everything it wrote to standard error, where
// analysis filters and stream details are printed; standard output is never read, and the wait is
// capped at 30 seconds.
QString ffmpegErrorOutput(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(systemFFmpeg(), QStringList{QStringLiteral("-hide_banner")} + arguments);
    ffmpeg.waitForFinished(30000);
    return QString::fromUtf8(ffmpeg.readAllStandardError());
}

// What measure() reads back from a file: the audio codec ffmpeg reports and one peak level per
// channel, in channel order.
struct Measured
{
    QString codec;
    QList<double> peaks; // dBFS per channel; silence reads as -inf
};

// Decodes the file through astats with only per-channel peaks enabled, so each "Peak level dB:"
// line in standard error belongs to one channel, in order; the codec comes from the same text and
// stays empty when none is parsed.
Measured measure(const QString &path)
{
    const QString text = ffmpegErrorOutput(
        {"-i", path, "-af", "astats=measure_overall=none:measure_perchannel=Peak_level", "-f",
         "null", "-"});
    static const QRegularExpression peak(QStringLiteral(R"(Peak level dB: (\S+))"));
    Measured measured{FFmpegProbes::parseAudioCodec(text).value_or(QString()), {}};
    for (auto match = peak.globalMatch(text); match.hasNext();) {
        const QString value = match.next().captured(1);
        // ffmpeg prints "-inf" for a silent channel; it is mapped to -INFINITY so comparisons such
        // as "below -90" hold for silence.
        measured.peaks.append(value.contains(QLatin1String("inf")) ? -INFINITY : value.toDouble());
    }
    return measured;
}

// The first audio stream's samples as 24-bit PCM, hashed: equal only for identical audio.
QByteArray pcmHash(const QString &path)
{
    QProcess ffmpeg;
    // Only the first audio stream is mapped and converted to 24-bit PCM before hashing, so
    // container and header differences do not affect the result.
    ffmpeg.start(systemFFmpeg(), {"-v", "error", "-i", path, "-map", "0:a:0", "-c:a", "pcm_s24le",
                                  "-f", "md5", "-"});
    ffmpeg.waitForFinished(30000);
    return ffmpeg.readAllStandardOutput().trimmed();
}

// The file's audio as interleaved 32-bit float samples.
QList<float> floatSamples(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(systemFFmpeg(), {"-v", "error", "-i", path, "-f", "f32le", "-"});
    ffmpeg.waitForFinished(30000);
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // The sample count is rounded down to whole floats, so any trailing partial sample is dropped;
    // samples are copied in the byte order ffmpeg writes, little-endian.
    QList<float> samples(bytes.size() / qsizetype(sizeof(float)));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

ZipEntry fileEntry(const QString &name, const QByteArray &data)
{
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

// Every file below folder, relative to it, hidden ones included.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden and system files are included so that stray dot-files or leftovers from extraction
    // also show up in the listing.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // Sorted so tests can compare against a fixed, ordered list regardless of iteration order.
    files.sort();
    return files;
}

// A tone at 1/8 of full scale on channel i scaled by 2^-i: each channel has its own level.
QString steppedPan(const QString &layout, int channels)
{
    // For stereo this builds "pan=stereo|c0=1*c0|c1=0.5*c0": channel i copies the mono input
    // scaled by 2^-i, so adjacent channels differ by about 6 dB.
    QString pan = QStringLiteral("pan=") + layout;
    for (int i = 0; i < channels; ++i)
        pan += QStringLiteral("|c%1=%2*c0").arg(i).arg(std::ldexp(1.0, -i));
    return pan;
}

} // namespace

class TestStemWorkflows : public QObject
{
    Q_OBJECT

private:
    [[nodiscard]] Preset served(const QString &id);
    // Path inside the media folder that initTestCase fills once and every test shares.
    [[nodiscard]] QString media(const QString &name) const { return m_media.filePath(name); }
    // Queues the file and runs the queue; the item afterwards.
    Item convert(const QString &input, const Preset &preset);
    [[nodiscard]] UsageReport reportFor(const Preset &preset, const QString &input);
    // Writes a ZIP of the six stems, the named one (if any) carrying the tone, into work/Mix.zip.
    [[nodiscard]] QString stemArchive(const QStringList &names, const QString &loud);
    [[nodiscard]] QString work() const { return m_out->filePath(QStringLiteral("work")); }

    // Brought up and signed in again before each test by init().
    ConvertRunnerFixture m_fixture;
    QTemporaryDir m_media;
    // Optional so init() can emplace a fresh temporary folder per test; emplacing destroys the
    // previous one and its files.
    std::optional<QTemporaryDir> m_out;

private Q_SLOTS:
    void initTestCase();
    void init();

    void downmixFollowsTheFoldDownGains_data();
    void downmixFollowsTheFoldDownGains();
    void downmixHoldsPeaksAndStaysAligned();
    void downmixRefusesBadArchives_data();
    void downmixRefusesBadArchives();
    void stopWhileUnpackingLeavesTheItemPending_data();
    void stopWhileUnpackingLeavesTheItemPending();

    void splitGivesOneStemPerChannel_data();
    void splitGivesOneStemPerChannel();
    void splitNeverReplacesAStem();

    void combineRestoresTheSplitFile();
    void combineFindsTheFamily_data();
    void combineFindsTheFamily();
};

void TestStemWorkflows::initTestCase()
{
    const QString sine = QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=0.5");
    // Half a second at 48 kHz gives 24000 samples, the length the downmix alignment check relies
    // on.
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-c:a", "pcm_s24le", media("tone.wav")}));
    QVERIFY(generateMedia({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=mono:d=0.5", "-c:a",
                           "pcm_s24le", media("silence.wav")}));
    // Full scale in every stem: the fold-down sums to more than twice full scale.
    QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af", "volume=7.99", "-c:a", "pcm_s24le",
                           media("hot.wav")}));
    // One sample at half scale at sample 100 of 24000.
    QVERIFY(generateMedia({"-f", "lavfi", "-i", "aevalsrc=if(eq(n\\,100)\\,0.5\\,0):s=48000:d=0.5",
                           "-c:a", "pcm_s24le", media("click.wav")}));
    // Each layout gets a stepped-level tone file named after it, such as "5.1.wav", which the
    // split and combine tests copy as input.
    const QList<std::pair<QString, int>> layouts{
        {"stereo", 2}, {"5.1", 6}, {"quad", 4}, {"7.1", 8}};
    for (const auto &[layout, channels] : layouts) {
        QVERIFY(generateMedia({"-f", "lavfi", "-i", sine, "-af", steppedPan(layout, channels),
                               "-c:a", "pcm_s24le", media(layout + QStringLiteral(".wav"))}));
    }
}

void TestStemWorkflows::init()
{
    // Set before the fixture starts, so any process still running when it is destroyed fails the
    // test.
    caddora::test::failWhenProcessDestroyedRunning();
    QVERIFY(m_fixture.start());
    QVERIFY(m_fixture.signIn());
    // Gives each test its own output tree with an empty work folder, so filesBelow() sees only
    // that test's files.
    m_out.emplace();
    QVERIFY(QDir().mkpath(work()));
}

Preset TestStemWorkflows::served(const QString &id)
{
    // Linear search over the presets the fixture's store holds; a missing id ends the whole run
    // through qFatal instead of failing one test.
    for (const Preset &preset : m_fixture.store().presets()) {
        if (preset.id == id)
            return preset;
    }
    qFatal("the stand-in serves no script %s", qPrintable(id));
}

Item TestStemWorkflows::convert(const QString &input, const Preset &preset)
{
    // A fresh runner per call, so each conversion starts with a queue holding only this input; the
    // returned item is its only entry.
    ConvertRunner runner;
    runner.queue({input}, preset.id, std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    m_fixture.runToEnd(runner, m_fixture.store().presets(), systemFFmpeg());
    return runner.items().front();
}

UsageReport TestStemWorkflows::reportFor(const Preset &preset, const QString &input)
{
    // The usage report the service is expected to have received: the session's client id, the
    // preset, a count of 1, and the input file's size and name.
    return UsageReport{m_fixture.store().session()->clientId, preset.id, 1, QFileInfo(input).size(),
                       QFileInfo(input).fileName()};
}

QString TestStemWorkflows::stemArchive(const QStringList &names, const QString &loud)
{
    const QByteArray tone = readAll(media(QStringLiteral("tone.wav")));
    const QByteArray silence = readAll(media(QStringLiteral("silence.wav")));
    // A macOS resource-fork entry is always added first, so every archive built here also carries
    // junk the downmix has to ignore.
    QList<ZipEntry> entries{fileEntry(QStringLiteral("__MACOSX/Mix/._Mix.L.wav"), "junk")};
    for (const QString &name : names)
        entries.append(fileEntry(name, name == loud ? tone : silence));
    const QString archive = QDir(work()).filePath(QStringLiteral("Mix.zip"));
    if (!writeAll(archive, zipBytes(entries)))
        qFatal("cannot write the archive");
    return archive;
}

void TestStemWorkflows::downmixFollowsTheFoldDownGains_data()
{
    QTest::addColumn<QString>("loud");
    QTest::addColumn<double>("leftGain");
    QTest::addColumn<double>("rightGain");

    // Entry names vary in letter case and extension case, yet each row still expects a finished
    // downmix, so the stem suffixes are matched without regard to case.
    QTest::newRow("left") << "Mix/Mix.L.wav" << 1.0 << 0.0;
    // Gains are linear; 0.7079 corresponds to about -3 dB, so the centre tone lands near -21.06
    // dBFS on both sides.
    QTest::newRow("centre") << "Mix/mix.c.WAV" << 0.7079 << 0.7079;
    QTest::newRow("LFE") << "Mix/Mix.Lfe.Wav" << 0.0562 << 0.0562;
    QTest::newRow("right surround") << "Mix/Mix.RS.wav" << 0.0 << 0.5012;
    QTest::newRow("right") << "Mix/Mix.r.wav" << 0.0 << 1.0;
    QTest::newRow("left surround") << "Mix/Mix.Ls.wav" << 0.5012 << 0.0;
}

void TestStemWorkflows::downmixFollowsTheFoldDownGains()
{
    QFETCH(QString, loud);
    QFETCH(double, leftGain);
    QFETCH(double, rightGain);
    const QStringList stems{"Mix/Mix.L.wav",   "Mix/Mix.r.wav",  "Mix/mix.c.WAV",
                            "Mix/Mix.Lfe.Wav", "Mix/Mix.Ls.wav", "Mix/Mix.RS.wav"};
    const QString archive = stemArchive(stems, loud);
    const Preset downmix = served(QStringLiteral("downmix-stereo"));
    const Item item = convert(archive, downmix);

    QCOMPARE(item.status, QStringLiteral("✓ Done → Mix_stereo.wav"));
    const Measured output = measure(*item.output);
    const QList<double> &levels = output.peaks;
    // One peak per output channel: the result must be stereo.
    QCOMPARE(levels.size(), 2);
    const QList<double> gains{leftGain, rightGain};
    for (qsizetype side = 0; side < 2; ++side) {
        // A side that should receive nothing is accepted anywhere below -90 dBFS, which includes
        // the -inf that silence reads as.
        if (gains[side] == 0) {
            QVERIFY2(levels[side] < -90, qPrintable(QString::number(levels[side])));
            continue;
        }
        // Expected level in dBFS; for the LFE row this is -18.06 + 20·log10(0.0562) ≈ -43.07,
        // checked to within 0.05 dB.
        const double expected = tonePeakDb + 20 * std::log10(gains[side]);
        QVERIFY2(qAbs(levels[side] - expected) < 0.05,
                 qPrintable(QString::number(levels[side]) + u'/' + QString::number(expected)));
    }
    QCOMPARE(output.codec, QStringLiteral("pcm_s24le"));
    // Exactly one usage report, sent for the archive itself and not for the six stems inside it.
    QCOMPARE(m_fixture.service().usageReports(), QList<UsageReport>{reportFor(downmix, archive)});
    // Only the archive and the downmix remain, so the extracted stems and any working files were
    // removed.
    QCOMPARE(filesBelow(m_out->path()), (QStringList{"work/Mix.zip", "work/Mix_stereo.wav"}));
    // The log records that six stems were found and the codec that was written.
    QVERIFY(m_fixture.lines().contains(QStringLiteral("downmix stems=6 codec=pcm_s24le")));
}

void TestStemWorkflows::downmixHoldsPeaksAndStaysAligned()
{
    // Names here sit at the archive root, without the folder the gain test uses.
    const QStringList stems{"Mix.L.wav", "Mix.R.wav", "Mix.C.wav",
                            "Mix.LFE.wav", "Mix.Ls.wav", "Mix.Rs.wav"};
    const Preset downmix = served(QStringLiteral("downmix-stereo"));
    QList<ZipEntry> hotSet;
    for (const QString &name : stems)
        hotSet.append(fileEntry(name, readAll(media(QStringLiteral("hot.wav")))));
    const QString hotArchive = QDir(work()).filePath(QStringLiteral("Hot.zip"));
    QVERIFY(writeAll(hotArchive, zipBytes(hotSet)));

    // Converted directly from Hot.zip; stemArchive is not used for this set.
    const Item hot = convert(hotArchive, downmix);

    QVERIFY2(hot.output, qPrintable(hot.errorDetail.value_or(hot.status)));
    for (const double peak : measure(*hot.output).peaks)
        QVERIFY2(peak <= 20 * std::log10(0.9886) + 1e-4, qPrintable(QString::number(peak)));

    // Called for the path and a fresh silent archive; the click set written next replaces that
    // file's contents.
    const QString archive = stemArchive(stems, {});
    QList<ZipEntry> clickSet;
    for (const QString &name : stems)
        clickSet.append(fileEntry(name, readAll(media(name == stems.front()
                                                          ? QStringLiteral("click.wav")
                                                          : QStringLiteral("silence.wav")))));
    QVERIFY(writeAll(archive, zipBytes(clickSet)));

    const Item clicked = convert(archive, downmix);

    QVERIFY(clicked.output);
    const QList<float> samples = floatSamples(*clicked.output);
    QCOMPARE(samples.size(), 2 * 24000); // stereo frames, as long as the stems
    qsizetype loudest = 0;
    // Steps by two through interleaved frames, so only the left channel is scanned; index / 2 is
    // the frame number.
    for (qsizetype i = 0; i < samples.size(); i += 2) {
        if (std::abs(samples[i]) > std::abs(samples[loudest]))
            loudest = i;
    }
    // Frame 100 proves the downmix adds no delay or padding relative to the stems.
    QCOMPARE(loudest / 2, 100);
    QVERIFY(qAbs(samples[loudest] - 0.5f) < 1e-4f);
}

void TestStemWorkflows::downmixRefusesBadArchives_data()
{
    // Each row gives the archive's entries and the exact error detail the user should see.
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("detail");

    const QString incomplete = QStringLiteral(
        "The zip has no complete 5.1 stem set — expected WAVs named … .L .R .C .LFE .Ls .Rs");
    const QString refused = QStringLiteral("Could not unzip the archive (unzip exit 1).");
    // Rs is absent, so these five never form a complete set; their data is only a four-byte
    // placeholder, never real WAV audio.
    const QStringList five{"Mix.L.wav", "Mix.R.wav", "Mix.C.wav", "Mix.LFE.wav", "Mix.Ls.wav"};
    QList<ZipEntry> fiveStems;
    for (const QString &name : five)
        fiveStems.append(fileEntry(name, "RIFF"));
    QList<ZipEntry> underscored;
    // Turns "Mix.L.wav" into "Mix_L.wav": all six stems are present, but with underscores before
    // the channel name, which must not count as a set.
    for (const QString &name : five + QStringList{"Mix.Rs.wav"})
        underscored.append(
            fileEntry(QString(name).replace(u'.', u'_').replace("_wav", ".wav"), "RIFF"));
    ZipEntry link;
    link.name = QStringLiteral("out");
    link.kind = ZipEntry::Kind::Symlink;
    // A link entry pointing two folders up, followed in the last row by a file written through it.
    link.target = QStringLiteral("../..");

    QTest::newRow("five stems") << fiveStems << incomplete;
    QTest::newRow("underscore names") << underscored << incomplete;
    // Five valid-looking stems plus entries climbing out of the extraction folder: the whole
    // archive is refused, not just the bad entries.
    QTest::newRow("climbing out") << (fiveStems +
                                      QList<ZipEntry>{fileEntry("../escaped.txt", "x"),
                                                      fileEntry("../../escaped.txt", "x")})
                                  << refused;
    QTest::newRow("absolute path")
        << (fiveStems + QList<ZipEntry>{fileEntry("ABSOLUTE/escaped.txt", "x")}) << refused;
    QTest::newRow("symbolic link")
        << (QList<ZipEntry>{link, fileEntry("out/escaped.txt", "x")}) << refused;
}

void TestStemWorkflows::downmixRefusesBadArchives()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, detail);
    // The absolute entry aims at the test's own folder, where it must not appear.
    for (ZipEntry &entry : entries)
        entry.name.replace(QStringLiteral("ABSOLUTE"), m_out->path());
    const QString archive = QDir(work()).filePath(QStringLiteral("Mix.zip"));
    const QByteArray bytes = zipBytes(entries);
    // Guards against building an empty archive, which would test nothing.
    QVERIFY(!bytes.isEmpty());
    QVERIFY(writeAll(archive, bytes));
    ConvertRunner runner;
    runner.queue({archive}, QStringLiteral("downmix-stereo"), std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    m_fixture.runToEnd(runner, m_fixture.store().presets(), systemFFmpeg());

    const Item item = runner.items().front();
    // The item fails and the queue still finishes, counting it as failed.
    QCOMPARE(item.status, QStringLiteral("✗ Failed"));
    QCOMPARE(item.errorDetail, std::optional<QString>(detail));
    QCOMPARE(runner.statusLine(), QStringLiteral("Queue finished — 0 done, 1 failed."));
    // A refused archive sends no usage report.
    QVERIFY(m_fixture.service().usageReports().isEmpty());
    QCOMPARE(filesBelow(m_out->path()), QStringList{"work/Mix.zip"});
    // Nothing from the attempted extraction is left in the work folder.
    QVERIFY(ConvertRunnerFixture::temporaryEntries(work()).isEmpty());
    // The log names what the extraction refused; the user's text stays short.
    if (detail.startsWith(QStringLiteral("Could not unzip"))) {
        // Exactly one log line for the refused unzip, carrying the extractor's reason, while
        // errorDetail keeps only the short message.
        const QStringList refusals =
            m_fixture.lines().filter(QStringLiteral("downmix unzip failed: "));
        QCOMPARE(refusals.size(), 1);
        QVERIFY2(refusals.front().contains(QStringLiteral(" refused: ")),
                 qPrintable(refusals.front()));
    }
}

void TestStemWorkflows::stopWhileUnpackingLeavesTheItemPending_data()
{
    QTest::addColumn<bool>("readable");

    QTest::newRow("complete archive") << true;
    QTest::newRow("unreadable archive") << false;
}

void TestStemWorkflows::stopWhileUnpackingLeavesTheItemPending()
{
    QFETCH(bool, readable);
    const QStringList stems{"Mix.L.wav",   "Mix.R.wav",  "Mix.C.wav",
                            "Mix.LFE.wav", "Mix.Ls.wav", "Mix.Rs.wav"};
    const QString archive = stemArchive(stems, {});
    // The archive is replaced by bytes that cannot be read as a ZIP, so the stop happens while an
    // unzip that would fail is still in progress.
    if (!readable)
        QVERIFY(writeAll(archive, "PK\x03\x04 not a zip"));
    ConvertRunner runner;
    runner.queue({archive}, QStringLiteral("downmix-stereo"), std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    // The run goes as far as the unpacking, which works on another thread, before it returns.
    QCoro::Task<> run = runner.run(m_fixture.store().presets(), systemFFmpeg(), &m_fixture.store());
    // Cancelled right after run() returns, while the unpacking is still underway.
    runner.cancel();
    QCoro::waitFor(std::move(run));

    const Item item = runner.items().front();
    // Whether the unzip would have succeeded or failed, the stop leaves the item pending with its
    // in-progress status rather than marking it done or failed.
    QCOMPARE(item.state(), Item::State::pending);
    QCOMPARE(item.status, QStringLiteral("Converting Mix.zip…"));
    QCOMPARE(runner.statusLine(), QStringLiteral("Stopped — 1 file still queued."));
    // A stopped item sends no usage report and leaves no files behind.
    QVERIFY(m_fixture.service().usageReports().isEmpty());
    QCOMPARE(filesBelow(m_out->path()), QStringList{"work/Mix.zip"});
}

void TestStemWorkflows::splitGivesOneStemPerChannel_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("stereo") << "stereo" << QStringList{"L", "R"};
    QTest::newRow("5.1") << "5.1" << QStringList{"L", "R", "C", "LFE", "Ls", "Rs"};
    QTest::newRow("7.1") << "7.1" << QStringList{"L", "R", "C", "LFE", "Ls", "Rs", "Lss", "Rss"};
    // A four-channel layout without a named mapping gets numbered stems, CH01 to CH04.
    QTest::newRow("four channels") << "quad" << QStringList{"CH01", "CH02", "CH03", "CH04"};
}

void TestStemWorkflows::splitGivesOneStemPerChannel()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, names);
    const QString input = QDir(work()).filePath(QStringLiteral("Mix.wav"));
    QVERIFY(QFile::copy(media(layout + QStringLiteral(".wav")), input));
    const Preset split = served(QStringLiteral("split-mono"));
    const Item item = convert(input, split);

    // The status counts the stems, and the item's output is the first one.
    QCOMPARE(item.status, QStringLiteral("✓ Split → %1 mono stems").arg(names.size()));
    QCOMPARE(item.output, std::optional<QString>(QDir(work()).filePath(
                              QStringLiteral("Mix.") + names.front() + QStringLiteral(".wav"))));
    QStringList expected{"work/Mix.wav"};
    for (const QString &name : names)
        expected.append(QStringLiteral("work/Mix.") + name + QStringLiteral(".wav"));
    expected.sort();
    QCOMPARE(filesBelow(m_out->path()), expected);
    // Channel i carries the tone 6 dB below channel i-1: each stem must hold its own channel.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString stem = QDir(work()).filePath(QStringLiteral("Mix.") + names[i] + ".wav");
        const Measured measured = measure(stem);
        const QList<double> &levels = measured.peaks;
        QCOMPARE(levels.size(), 1);
        // Channel i was scaled by 2^-i, so for i = 2 the expected peak is -18.06 + 20·log10(0.25)
        // ≈ -30.10 dBFS, within 0.1 dB.
        const double expectedLevel = tonePeakDb + 20 * std::log10(std::ldexp(1.0, -int(i)));
        QVERIFY2(qAbs(levels.front() - expectedLevel) < 0.1,
                 qPrintable(names[i] + u' ' + QString::number(levels.front())));
        QCOMPARE(measured.codec, QStringLiteral("pcm_s24le"));
    }
    // One usage report for the multichannel input, not one per stem.
    QCOMPARE(m_fixture.service().usageReports(), QList<UsageReport>{reportFor(split, input)});
}

void TestStemWorkflows::splitNeverReplacesAStem()
{
    const QString input = QDir(work()).filePath(QStringLiteral("Mix.wav"));
    QVERIFY(QFile::copy(media(QStringLiteral("stereo.wav")), input));
    // An unrelated file already has the left stem's name.
    QVERIFY(writeAll(QDir(work()).filePath(QStringLiteral("Mix.L.wav")), "keep me"));
    const Item item = convert(input, served(QStringLiteral("split-mono")));

    QCOMPARE(item.status, QStringLiteral("✓ Split → 2 mono stems"));
    // The new left stem gets " (1)" added to its name; the right stem, which had no clash, keeps
    // its plain name.
    QCOMPARE(item.output, std::optional<QString>(QDir(work()).filePath("Mix.L (1).wav")));
    QCOMPARE(readAll(QDir(work()).filePath(QStringLiteral("Mix.L.wav"))), QByteArray("keep me"));
    QCOMPARE(filesBelow(work()),
             (QStringList{"Mix.L (1).wav", "Mix.L.wav", "Mix.R.wav", "Mix.wav"}));
}

void TestStemWorkflows::combineRestoresTheSplitFile()
{
    const QString original = QDir(work()).filePath(QStringLiteral("Mix.wav"));
    QVERIFY(QFile::copy(media(QStringLiteral("5.1.wav")), original));
    // Splits the 5.1 file into six mono stems; removing the original leaves only the stems as the
    // family to combine.
    QCOMPARE(convert(original, served(QStringLiteral("split-mono"))).state(), Item::State::done);
    QVERIFY(QFile::remove(original));

    // Not the family's first stem, and in the split's own mixed case.
    const QString dropped = QDir(work()).filePath(QStringLiteral("Mix.R.wav"));
    const Preset combine = served(QStringLiteral("combine-mono"));
    const Item item = convert(dropped, combine);

    // Naming the result after the family's first stem, in lower case, means dropping R still
    // yields mix.l_combined.wav.
    QCOMPARE(item.status, QStringLiteral("✓ Done → mix.l_combined.wav"));
    QCOMPARE(await(FFmpegProbes::probeChannelCount(systemFFmpeg(), *item.output)),
             std::optional<qint64>(6));
    // The combined file's 24-bit audio hashes the same as the original's, so channel order and
    // samples survive the round trip bit for bit.
    QCOMPARE(pcmHash(*item.output), pcmHash(media(QStringLiteral("5.1.wav"))));
    // Two reports: one for the split, then one for the combine, sent for the dropped stem.
    QCOMPARE(m_fixture.service().usageReports().size(), 2);
    QCOMPARE(m_fixture.service().usageReports().back(), reportFor(combine, dropped));
    QVERIFY(ConvertRunnerFixture::temporaryEntries(work()).isEmpty());
}

void TestStemWorkflows::combineFindsTheFamily_data()
{
    QTest::addColumn<QStringList>("stems");
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<int>("channels"); // 0: no family found

    const QStringList eight{"Mix.L.wav",  "Mix.R.wav",  "Mix.C.wav",   "Mix.LFE.wav",
                            "Mix.Ls.wav", "Mix.Rs.wav", "Mix.Lss.wav", "Mix.Rss.wav"};
    // L, R, C, LFE and Ls only: no complete multichannel set.
    const QStringList five = eight.mid(0, 5);
    // Dropping C with all eight present combines the full 7.1 family rather than a smaller subset.
    QTest::newRow("largest family wins") << eight << "Mix.C.wav" << 8;
    // Without a full set, an R stem still pairs with its L into stereo.
    QTest::newRow("pair inside an incomplete set") << five << "Mix.R.wav" << 2;
    // C belongs to no complete family when the set is incomplete, so nothing is combined.
    QTest::newRow("no family for the centre") << five << "Mix.C.wav" << 0;
    QTest::newRow("upper case") << QStringList{"MIX.L.WAV", "MIX.R.WAV"} << "MIX.R.WAV" << 2;
    // Underscore separators are not recognised as stem names, so no family is found.
    QTest::newRow("underscore names") << QStringList{"Mix_L.wav", "Mix_R.wav"} << "Mix_L.wav" << 0;
}

void TestStemWorkflows::combineFindsTheFamily()
{
    QFETCH(QStringList, stems);
    QFETCH(QString, dropped);
    QFETCH(int, channels);
    // Every stem holds the same mono tone; only the names decide which family is found.
    for (const QString &stem : stems)
        QVERIFY(QFile::copy(media(QStringLiteral("tone.wav")), QDir(work()).filePath(stem)));
    const QString input = QDir(work()).filePath(dropped);
    const Item item = convert(input, served(QStringLiteral("combine-mono")));

    if (channels == 0) {
        QCOMPARE(item.status, QStringLiteral("✗ Failed"));
        QCOMPARE(item.errorDetail,
                 std::optional<QString>(QStringLiteral(
                     "Drop one of the split stems (.L.wav, .R.wav, …) to combine its family.")));
        QVERIFY(m_fixture.service().usageReports().isEmpty());
        return;
    }
    // Even upper-case stems give the lower-case output name.
    QCOMPARE(item.status, QStringLiteral("✓ Done → mix.l_combined.wav"));
    QCOMPARE(await(FFmpegProbes::probeChannelCount(systemFFmpeg(), *item.output)),
             std::optional<qint64>(channels));
    QCOMPARE(m_fixture.service().usageReports().size(), 1);
}

CADDORA_TEST_MAIN(TestStemWorkflows)
#include "tst_stemworkflows.moc"
