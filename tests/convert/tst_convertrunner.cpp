// The conversion queue against the fake ffmpeg and the stand-in service: queue rules, the run
// loop's texts, stops, the final-name rule and the usage report of every ffmpeg run.

#include "ConvertRunnerFixture.h"
#include "ConvertTestSupport.h"

#include "ActiveJobs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace caddora::convert;
using caddora::core::ActiveJobs;
using caddora::core::Preset;
using caddora::service::UsageReport;
using caddora::test::ConvertRunnerFixture;
using caddora::test::fakeFFmpeg;
using caddora::test::FakeFFmpegSetup;
using caddora::test::readAll;
using caddora::test::writeAll;

using Item = ConvertRunner::QueueItem;
using RunState = ConvertRunner::RunState;
using OptionalDouble = std::optional<double>;
using OptionalText = std::optional<QString>;
// Registering both optional types lets the data-driven tests carry them through QTest::addColumn
// and QFETCH; otherwise those columns could not hold std::optional values.
Q_DECLARE_METATYPE(OptionalDouble)
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Given to the fake's writeOutputNamed in every test that expects output; it matches the hidden
// temporary name the runner writes to, which runReportsEachStep checks begins with the destination
// folder plus "/.caddora-tmp-".
const QByteArray tmpPrefix = ".caddora-tmp-";
// Used as the preset ID for queued items and as the preset field of every expected usage report.
const QString audioID = QStringLiteral("audio-test");
// A true-peak template whose {gain} and {acodec} are filled from a probe run; the outcomes rows
// expect gain 2.25 for target -1.0 against a measured -3.25, and the codec read from the stream
// line or the pcm_s24le fallback.
const QString truePeakCommand =
    QStringLiteral("ffmpeg -i {input} -af volume={gain}dB -c:a {acodec} {output_base}.m4a");

// Builds the plain audio preset with extension ".m4a" and suffix "_x", so "song.wav" converts to
// "song_x.m4a"; the quoted default template still yields the input path as one argument.
Preset audioScript(const QString &command = QStringLiteral("ffmpeg -y -i \"{input}\" "
                                                           "\"{output_base}.m4a\""))
{
    return ConvertRunnerFixture::script(audioID, QStringLiteral("audio"), command,
                                        QStringLiteral(".m4a"), QStringLiteral("_x"));
}

// Every distinct value a getter took while the runner changed, in order.
class History
{
public:
    // The History must be constructed before anything is queued to catch the first status text, as
    // runReportsEachStep relies on.
    explicit History(ConvertRunner &runner)
    {
        // Using the runner as the context object ties the connection to the runner's lifetime;
        // each changed emission samples the status line, the first item's status and the shared
        // active-job set.
        QObject::connect(&runner, &ConvertRunner::changed, &runner, [this, &runner] {
            note(m_lines, runner.statusLine());
            // Only the front item is tracked, and the check skips emissions while the queue is
            // empty, since front() needs at least one item.
            if (!runner.items().isEmpty())
                note(m_statuses, runner.items().front().status);
            // Latches: once any emission sees the runner's key registered, the flag stays true
            // even after the key is removed at the end of the run.
            if (ActiveJobs::shared().runningKeys().contains(ConvertRunner::activeJobsKey))
                m_sawActiveJob = true;
        });
    }
    [[nodiscard]] const QStringList &lines() const { return m_lines; }
    [[nodiscard]] const QStringList &firstItemStatuses() const { return m_statuses; }
    [[nodiscard]] bool sawActiveJob() const { return m_sawActiveJob; }

private:
    // Drops only consecutive repeats, so emissions that leave a value unchanged add nothing while
    // a value can recur later; "A", "A", "B", "A" is stored as "A", "B", "A".
    static void note(QStringList &list, const QString &value)
    {
        if (list.isEmpty() || list.last() != value)
            list.append(value);
    }
    QStringList m_lines;
    QStringList m_statuses;
    bool m_sawActiveJob = false;
};

} // namespace

class TestConvertRunner : public QObject
{
    Q_OBJECT

private:
    // Creates a file in the per-test folder; its byte count becomes the size in expected usage
    // reports, as the 1234-byte case shows.
    QString file(const QString &name, qsizetype size = 1000) const;
    // Expects one file per report and reads the client ID from the current session, so it may only
    // be called after signIn has created a session.
    [[nodiscard]] UsageReport usage(const QString &name, qint64 bytes = 1000);

    ConvertRunnerFixture m_fixture;
    std::optional<QTemporaryDir> m_dir;
    QString m_folder;

private Q_SLOTS:
    void init();

    void queueChoosesTheDestination_data();
    void queueChoosesTheDestination();
    void queueSkipsFilesWithoutAUsableFolder_data();
    void queueSkipsFilesWithoutAUsableFolder();
    void queueLeavesOutDuplicates();

    void runReportsEachStep();
    void outcomes_data();
    void outcomes();
    void scriptUnavailableAndTheQueueEdits();
    void editsAndASecondRunAreRefusedWhileRunning();
    void finalNameIsTakenWithoutReplacing();

    void usageSnapshotIsTakenWhenTheItemStarts_data();
    void usageSnapshotIsTakenWhenTheItemStarts();
    void usageNotReportedWhenTheServiceRefuses();

    void stopDuringConversion();
    void stopKillsAProcessThatIgnoresTerminate();
    void stopDuringTheProbeIsNoFailure();
    void runnerGoneDuringARun();
};

QString TestConvertRunner::file(const QString &name, qsizetype size) const
{
    const QString path = QDir(m_folder).filePath(name);
    // A fixture file that cannot be written aborts the whole test binary with qFatal instead of
    // failing one check.
    if (!writeAll(path, QByteArray(size, 'a')))
        qFatal("cannot write a fixture");
    return path;
}

UsageReport TestConvertRunner::usage(const QString &name, qint64 bytes)
{
    // Dereferences session() directly, with no check for a signed-out store.
    return UsageReport{m_fixture.store().session()->clientId, audioID, 1, bytes, name};
}

void TestConvertRunner::init()
{
    // init runs before every test function and every data row, so this setup and the fixture start
    // below are repeated for each.
    caddora::test::failWhenProcessDestroyedRunning();
    // Starting the fixture can fail; QVERIFY in init marks the current test as failed, and it does
    // not run.
    QVERIFY(m_fixture.start());
    // emplace destroys the previous test's QTemporaryDir before making a new one, so every test
    // starts in an empty folder; the temporaryEntries checks depend on that.
    m_dir.emplace();
    m_folder = m_dir->path();
}

void TestConvertRunner::queueChoosesTheDestination_data()
{
    QTest::addColumn<OptionalText>("location");
    QTest::addColumn<QString>("folderSetting"); // "<out>" stands for an existing folder
    QTest::addColumn<bool>("intoFolder");

    // With no exportLocation and an empty folder path, items land in the source file's own folder.
    QTest::newRow("unset") << OptionalText() << QString() << false;
    QTest::newRow("same as source") << OptionalText("sameAsSource") << "<out>" << false;
    QTest::newRow("custom folder") << OptionalText("customFolder") << "<out>" << true;
    // Spaces and tabs around the folder path are trimmed before the path is used, so the row still
    // lands in the existing folder.
    QTest::newRow("custom folder with blanks around")
        << OptionalText("customFolder") << " \t<out>  " << true;
    // The location value is compared case-sensitively; "CustomFolder" falls back to the source
    // folder even though the path is valid.
    QTest::newRow("other letter case is no custom folder")
        << OptionalText("CustomFolder") << "<out>" << false;
}

void TestConvertRunner::queueChoosesTheDestination()
{
    QFETCH(OptionalText, location);
    QFETCH(QString, folderSetting);
    QFETCH(bool, intoFolder);
    // The "out" subfolder is created inside the temporary folder so that rows naming "<out>" point
    // at a folder that exists.
    const QString out = QDir(m_folder).filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    auto &defaults = caddora::core::UserDefaults::standard();
    // An unset row leaves exportLocation unwritten, while the folder path below is always written.
    if (location)
        defaults.setValue(QStringLiteral("exportLocation"), *location);
    // replace() changes the string it is called on, so the fetched setting is copied first.
    defaults.setValue(QStringLiteral("exportFolderPath"),
                      QString(folderSetting).replace(QStringLiteral("<out>"), out));

    ConvertRunner runner;
    const QStringList files{file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))};
    // Passing a target of -1.0 and a "_TP-1" suffix checks that both are carried onto each item
    // unchanged; identity hands the file list on as given.
    runner.queue(files, audioID, -1.0, QStringLiteral("_TP-1"), ConvertRunnerFixture::identity);

    QCOMPARE(runner.statusLine(), QStringLiteral("2 files added to the queue."));
    QCOMPARE(runner.items().size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        const Item &item = runner.items()[i];
        QCOMPARE(item.input, files[i]);
        // Only a custom-folder row uses the created folder; all other rows expect the folder that
        // holds the sources.
        QCOMPARE(item.destination, intoFolder ? out : m_folder);
        QCOMPARE(item.presetID, audioID);
        QCOMPARE(item.targetTP, OptionalDouble(-1.0));
        QCOMPARE(item.suffixOverride, OptionalText("_TP-1"));
        QCOMPARE(item.status, QStringLiteral("Queued"));
        QCOMPARE(item.state(), Item::State::pending);
        // A fresh item has neither an output path nor error detail until it runs.
        QVERIFY(!item.output && !item.errorDetail);
    }
    // Two items queued in one call still get distinct IDs, which retry and remove need to address
    // them.
    QVERIFY(runner.items()[0].id != runner.items()[1].id);
}

void TestConvertRunner::queueSkipsFilesWithoutAUsableFolder_data()
{
    QTest::addColumn<OptionalText>("folderSetting"); // "<file>" stands for an existing file
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<QString>("statusLine");

    // Each skipped row expects the exact text, including the em dash and the plural "files".
    const QString two = QStringLiteral(
        "Nothing new to add. 2 files skipped — choose a valid export folder in Preferences.");
    QTest::newRow("missing") << OptionalText() << 2 << two;
    QTest::newRow("empty") << OptionalText("") << 2 << two;
    QTest::newRow("blank") << OptionalText(" \t ") << 2 << two;
    // A path naming an ordinary file is rejected just like one that does not exist.
    QTest::newRow("a file") << OptionalText("<file>") << 2 << two;
    QTest::newRow("nothing there") << OptionalText("/no/such/folder") << 2 << two;
    // With one file the count and noun are singular.
    QTest::newRow("one file")
        << OptionalText() << 1
        << "Nothing new to add. 1 file skipped — choose a valid export folder in Preferences.";
}

void TestConvertRunner::queueSkipsFilesWithoutAUsableFolder()
{
    QFETCH(OptionalText, folderSetting);
    QFETCH(int, fileCount);
    QFETCH(QString, statusLine);
    auto &defaults = caddora::core::UserDefaults::standard();
    // The location is always set to customFolder here, so only the folder path decides whether
    // files are accepted.
    defaults.setValue(QStringLiteral("exportLocation"), QStringLiteral("customFolder"));
    // The "missing" row writes no exportFolderPath at all, unlike the "empty" row, which writes an
    // empty string.
    if (folderSetting)
        defaults.setValue(QStringLiteral("exportFolderPath"),
                          QString(*folderSetting)
                              .replace(QStringLiteral("<file>"), file(QStringLiteral("x.txt"))));

    ConvertRunner runner;
    QStringList files;
    for (int i = 0; i < fileCount; ++i)
        files << file(QStringLiteral("f%1.wav").arg(i));
    runner.queue(files, audioID, std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    QCOMPARE(runner.statusLine(), statusLine);
    // Every file is skipped when the folder is unusable; none is queued with a fallback
    // destination.
    QVERIFY(runner.items().isEmpty());
}

void TestConvertRunner::queueLeavesOutDuplicates()
{
    ConvertRunner runner;
    const QString a = file(QStringLiteral("a.wav"));
    const QString b = file(QStringLiteral("b.wav"));
    // Wraps queue so each step can be compared by the status line it leaves behind.
    const auto queue = [&](const QStringList &files, const QString &presetID, OptionalDouble target,
                           const OptionalText &suffix) {
        runner.queue(files, presetID, target, suffix, ConvertRunnerFixture::identity);
        return runner.statusLine();
    };
    const QString one = QStringLiteral("1 file added to the queue.");
    const QString nothing = QStringLiteral("Nothing new to add.");

    QCOMPARE(queue({a}, audioID, -1.0, QStringLiteral("_TP-1")), one);
    // The duplicate rule ignores the suffix: the same input, preset and target with another suffix
    // adds nothing.
    QCOMPARE(queue({a}, audioID, -1.0, QStringLiteral("_other")), nothing);
    // Of the two files, "a" is already queued for this preset and target, so only "b" is counted
    // as added.
    QCOMPARE(queue({a, b}, audioID, -1.0, std::nullopt), one);
    // A different preset, a different target, or no target at all each make a new item for the
    // same input.
    QCOMPARE(queue({a}, QStringLiteral("other-script"), -1.0, std::nullopt), one);
    QCOMPARE(queue({a}, audioID, -2.0, std::nullopt), one);
    QCOMPARE(queue({a}, audioID, std::nullopt, std::nullopt), one);
    QCOMPARE(queue({a}, audioID, std::nullopt, std::nullopt), nothing);
    // The five items are a at -1.0, b at -1.0, a with the other script, a at -2.0, and a with no
    // target.
    QCOMPARE(runner.items().size(), 5);

    // Queueing an empty list sets the status line to an empty string instead of keeping the
    // previous text.
    QCOMPARE(queue({}, audioID, std::nullopt, std::nullopt), QString());
    // "b" with no target is not yet queued, so "Nothing new to add." here comes from the expander
    // returning no files.
    runner.queue({b}, audioID, std::nullopt, std::nullopt,
                 [](const QStringList &) { return QStringList(); });
    QCOMPARE(runner.statusLine(), nothing);
}

void TestConvertRunner::runReportsEachStep()
{
    // Signing in first is what makes the run send a usage report.
    QVERIFY(m_fixture.signIn());
    FakeFFmpegSetup fake;
    fake.writeOutputNamed(tmpPrefix);
    ConvertRunner runner;
    History history(runner);
    const QString input = file(QStringLiteral("song.wav"));
    runner.queue({input}, audioID, std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    // runToEnd takes the preset list for the run and the ffmpeg program path.
    m_fixture.runToEnd(runner, {audioScript()}, fakeFFmpeg());

    // The final name is the input's base name, then the preset suffix, then its extension, placed
    // in the item's destination folder.
    const QString output = QDir(m_folder).filePath(QStringLiteral("song_x.m4a"));
    // The first item's status moves from queued, through converting, to done naming only the
    // output's file name.
    QCOMPARE(history.firstItemStatuses(),
             QStringList({"Queued", "Converting song.wav…", "✓ Done → song_x.m4a"}));
    // "Running…" appears before the item's own text, and the run ends with the done and failed
    // counts.
    QCOMPARE(history.lines(),
             QStringList({"1 file added to the queue.", "Running…", "Converting song.wav…",
                          "Queue finished — 1 done, 0 failed."}));
    const Item item = runner.items().front();
    QCOMPARE(item.state(), Item::State::done);
    QCOMPARE(item.output, OptionalText(output));
    QCOMPARE(readAll(output), QByteArray("fake output\n"));
    QCOMPARE(runner.runState(), RunState::idle);
    QVERIFY(!runner.isRunning());
    // sawActiveJob shows the key was registered during the run, and the next check shows it is
    // gone afterwards.
    QVERIFY(history.sawActiveJob());
    QVERIFY(!ActiveJobs::shared().runningKeys().contains(ConvertRunner::activeJobsKey));

    // One ffmpeg run, its arguments rendered from the template into a hidden temporary file.
    const QStringList runs = fake.loggedRuns();
    QCOMPARE(runs.size(), 1);
    const QStringList arguments = runs.front().split(u'\t');
    // "-map_metadata 0" follows the input even though the template does not contain it, and the
    // quoted input path arrives as a single argument.
    QCOMPARE(arguments.mid(0, 5), QStringList({"-y", "-i", input, "-map_metadata", "0"}));
    // ffmpeg writes to a hidden temporary file in the destination folder, ending in "-<input
    // base>.m4a"; the final name is given afterwards.
    QVERIFY(arguments.last().startsWith(m_folder + QStringLiteral("/.caddora-tmp-")));
    QVERIFY(arguments.last().endsWith(QStringLiteral("-song.m4a")));
    // Once the item is done, no temporary entry is left behind in the folder.
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_folder).isEmpty());

    // One report per file: the input's file name and its 1000 bytes.
    QCOMPARE(m_fixture.service().usageReports(), QList<UsageReport>{usage("song.wav")});
    // The log's start line already names the final output path, and the done line repeats it.
    QCOMPARE(m_fixture.lines(),
             QStringList({"start preset=audio-test input=" + input + " output=" + output,
                          "done output=" + output}));
}

void TestConvertRunner::outcomes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<OptionalDouble>("target");
    // False runs a program path that does not exist, so no fake run is logged.
    QTest::addColumn<bool>("startable");
    QTest::addColumn<QByteArray>("stderrText");
    QTest::addColumn<int>("exitStatus");
    // When false the fake exits without writing the output file.
    QTest::addColumn<bool>("writesOutput");
    QTest::addColumn<QString>("status");
    QTest::addColumn<OptionalText>("detail"); // none: not checked
    QTest::addColumn<QString>("statusLine");  // the line before the summary; "…*": a prefix
    // How many times the fake was invoked; true-peak rows count the probe as one run.
    QTest::addColumn<int>("ffmpegRuns");
    QTest::addColumn<QString>("argument"); // appears in the last run's arguments
    QTest::addColumn<QString>("logLine");  // logged in "convert"
    // Whether a usage report is expected for the item.
    QTest::addColumn<bool>("reported");

    const QString audio = QStringLiteral("audio");
    const QString tp = QStringLiteral("truepeak");
    // The default template from audioScript.
    const QString plain = audioScript().command;
    // The failed row expects only this line as detail and in the log; the "frame=1" progress line
    // before it is left out.
    const QByteArray invalid = "[wav @ 0x1] Invalid data found when processing input";
    // The stream line supplies the source codec pcm_s16le that the true-peak row expects in its
    // log.
    const QByteArray streamLine =
        "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, stereo, s16\n";
    // An ebur128-style summary giving a peak of -3.25 dBFS, which the true-peak row reads.
    const QByteArray peak =
        "[Parsed_ebur128_0 @ 0x1] Summary:\n  True peak:\n    Peak: -3.25 dBFS\n";
    const OptionalDouble none;
    const OptionalDouble minusOne(-1.0);

    QTest::newRow("done") << audio << plain << none << true << QByteArray() << 0 << true
                          << "✓ Done → song_x.m4a" << OptionalText() << "Converting song.wav…" << 1
                          << QString() << QString() << true;
    // Exit status 1 fails the item, and the exit code appears in its status.
    QTest::newRow("failed") << audio << plain << none << true << ("frame=1\n" + invalid + "\n") << 1
                            << false << "✗ Failed (exit 1)"
                            << OptionalText(QString::fromUtf8(invalid))
                            << "Failed song.wav: " + QString::fromUtf8(invalid) << 1 << QString()
                            << "failed exit=1 stderr=" + QString::fromUtf8(invalid) << true;
    // Exit status 0 without an output file still fails the item.
    QTest::newRow("no output") << audio << plain << none << true << QByteArray() << 0 << false
                               << "✗ No output produced"
                               << OptionalText("The script finished but did not create the "
                                               "expected output file.")
                               << "Failed song.wav: the script produced no output." << 1
                               << QString() << QString() << true;
    // A program that cannot start is reported as exit -1; the error text is not fixed, so only
    // prefixes are matched.
    QTest::newRow("ffmpeg cannot start")
        << audio << plain << none << false << QByteArray() << 0 << false << "✗ Failed (exit -1)"
        << OptionalText() << "Failed song.wav: *" << 0 << QString() << "failed exit=-1 stderr=*"
        << true;
    // An unknown placeholder rejects the script before ffmpeg starts, with no run and no report.
    QTest::newRow("script rejected")
        << audio << "ffmpeg -i {input} -b:a {bitrate} {output_base}.m4a" << none << true
        << QByteArray() << 0 << true << "✗ Script rejected"
        << OptionalText("The script uses an unsupported placeholder in '{bitrate}'.")
        << "Skipped song.wav: The script uses an unsupported placeholder in '{bitrate}'." << 0
        << QString() << QString() << false;
    // A true-peak script with no target is skipped before any probe.
    QTest::newRow("no target") << tp << truePeakCommand << none << true << QByteArray() << 0 << true
                               << "✗ No target selected"
                               << OptionalText("Choose a target dBTP from the card dropdown and "
                                               "re-queue.")
                               << "Skipped song.wav: no target selected." << 0 << QString()
                               << QString() << false;
    // The probe runs once, but without a peak summary the item is skipped with no conversion and
    // no report.
    QTest::newRow("no true peak")
        << tp << truePeakCommand << minusOne << true << QByteArray("silence\n") << 0 << true
        << "✗ Could not measure true peak"
        << OptionalText("ffmpeg could not read the file's true peak — the audio may be silent "
                        "or unsupported.")
        << "Skipped song.wav: could not measure true peak." << 1 << QString() << QString() << false;
    // Probe plus conversion make two runs; the gain is the target minus the measured peak: -1.0 -
    // (-3.25) = 2.25, passed as "volume=2.25dB".
    QTest::newRow("true peak") << tp << truePeakCommand << minusOne << true << (streamLine + peak)
                               << 0 << true << "✓ Done → song_x.m4a" << OptionalText()
                               << "Converting song.wav…" << 2 << "volume=2.25dB"
                               << "truepeak target=-1.0 measured=-3.25 gain=2.25 codec=pcm_s16le"
                               << true;
    // Without a stream line the codec cannot be read, and pcm_s24le is passed to the conversion in
    // its place.
    QTest::newRow("true peak, codec unreadable")
        << tp << truePeakCommand << minusOne << true << peak << 0 << true << "✓ Done → song_x.m4a"
        << OptionalText() << "Converting song.wav…" << 2 << "pcm_s24le"
        << "truepeak: source codec unreadable — falling back to pcm_s24le" << true;
}

void TestConvertRunner::outcomes()
{
    QFETCH(QString, kind);
    QFETCH(QString, command);
    QFETCH(OptionalDouble, target);
    QFETCH(bool, startable);
    QFETCH(QByteArray, stderrText);
    QFETCH(int, exitStatus);
    QFETCH(bool, writesOutput);
    QFETCH(QString, status);
    QFETCH(OptionalText, detail);
    QFETCH(QString, statusLine);
    QFETCH(int, ffmpegRuns);
    QFETCH(QString, argument);
    QFETCH(QString, logLine);
    QFETCH(bool, reported);

    QVERIFY(m_fixture.signIn());
    FakeFFmpegSetup fake;
    // stderrText and exitStatus are set once for the whole run, so a true-peak row's probe and
    // conversion are both configured by the same call.
    fake.stderrBytes(stderrText).exitStatus(exitStatus);
    if (writesOutput)
        fake.writeOutputNamed(tmpPrefix);
    ConvertRunner runner;
    History history(runner);
    runner.queue({file(QStringLiteral("song.wav"))}, audioID, target, std::nullopt,
                 ConvertRunnerFixture::identity);
    const Preset preset = ConvertRunnerFixture::script(
        audioID, kind, command, QStringLiteral(".m4a"), QStringLiteral("_x"));
    // The missing program lies in the per-test folder, so it cannot exist.
    const QString program = startable ? fakeFFmpeg() : m_folder + QStringLiteral("/no-ffmpeg");
    m_fixture.runToEnd(runner, {preset}, program);

    const Item item = runner.items().front();
    QCOMPARE(item.status, status);
    // succeeded is set after the run and is true exactly when the status begins with a check mark.
    QCOMPARE(item.succeeded, std::optional<bool>(status.startsWith(u'✓')));
    if (detail)
        QCOMPARE(item.errorDetail, detail);
    // A pattern ending in '*' matches by prefix; any other pattern must match exactly.
    const auto matches = [](const QString &text, const QString &pattern) {
        return pattern.endsWith(u'*') ? text.startsWith(pattern.chopped(1)) : text == pattern;
    };
    const QStringList lines = history.lines();
    // The last recorded line is the queue summary, so the second-to-last is the item's own line;
    // on failure every line is printed, joined by '|'.
    QVERIFY2(matches(lines[lines.size() - 2], statusLine), qPrintable(lines.join(u'|')));
    const QStringList runs = fake.loggedRuns();
    QCOMPARE(runs.size(), ffmpegRuns);
    // Only the last run is checked, which in true-peak rows is the conversion rather than the
    // probe.
    if (!argument.isEmpty())
        QVERIFY2(runs.last().split(u'\t').contains(argument), qPrintable(runs.last()));
    if (!logLine.isEmpty()) {
        const QStringList logged = m_fixture.lines();
        QVERIFY2(std::any_of(logged.cbegin(), logged.cend(),
                             [&](const QString &line) { return matches(line, logLine); }),
                 qPrintable(logged.join(u'\n')));
    }
    // Rows that reach conversion report usage whatever the result, including failures and a
    // program that cannot start; rows skipped before that report nothing.
    QCOMPARE(m_fixture.service().usageReports(),
             reported ? QList<UsageReport>{usage("song.wav")} : QList<UsageReport>());
    // No outcome, failed or done, leaves a temporary entry behind.
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_folder).isEmpty());
}

void TestConvertRunner::scriptUnavailableAndTheQueueEdits()
{
    FakeFFmpegSetup fake;
    fake.writeOutputNamed(tmpPrefix);
    ConvertRunner runner;
    History history(runner);
    const QString a = file(QStringLiteral("a.wav"));
    const QString b = file(QStringLiteral("b.wav"));
    // "withdrawn" is not among the presets given to the run, so this item fails while the run goes
    // on to "b".
    runner.queue({a}, QStringLiteral("withdrawn"), std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    runner.queue({b}, audioID, std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    m_fixture.runToEnd(runner, {audioScript()}, fakeFFmpeg());

    const Item failed = runner.items()[0];
    QCOMPARE(failed.status, QStringLiteral("✗ Script unavailable"));
    QCOMPARE(failed.state(), Item::State::failed);
    QCOMPARE(failed.errorDetail, OptionalText("The script 'withdrawn' is not in the current "
                                              "preset list. Refresh scripts and retry."));
    QVERIFY(history.lines().contains(QStringLiteral("a.wav: script 'withdrawn' is unavailable.")));
    QCOMPARE(runner.items()[1].state(), Item::State::done);
    // items(presetID) lists only the items queued for that preset.
    QCOMPARE(runner.items(QStringLiteral("withdrawn")), QList<Item>{failed});
    QCOMPARE(runner.items(audioID), QList<Item>{runner.items()[1]});
    QCOMPARE(runner.statusLine(), QStringLiteral("Queue finished — 1 done, 1 failed."));

    // A done file is still a duplicate until cleared; the summary counts every item listed.
    runner.queue({b}, audioID, std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    QCOMPARE(runner.statusLine(), QStringLiteral("Nothing new to add."));
    // The second run converts only "c"; the summary counts "b", done earlier, as well.
    runner.queue({file(QStringLiteral("c.wav"))}, audioID, std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    m_fixture.runToEnd(runner, {audioScript()}, fakeFFmpeg());
    QCOMPARE(runner.statusLine(), QStringLiteral("Queue finished — 2 done, 1 failed."));

    const QList<Item> items = runner.items();
    // Retrying a done item puts it back to queued and pending and clears its output and error
    // detail.
    runner.retry(items[1].id);
    QCOMPARE(runner.items()[1].status, QStringLiteral("Queued"));
    QCOMPARE(runner.items()[1].state(), Item::State::pending);
    QVERIFY(!runner.items()[1].output && !runner.items()[1].errorDetail);
    runner.remove(items[2].id);
    QCOMPARE(runner.items().size(), 2);
    // clearFinished removes done and failed items, keeping only the retried pending one; neither
    // remove nor clearFinished changes the status line.
    runner.clearFinished();
    QCOMPARE(runner.items().size(), 1);
    QCOMPARE(runner.items()[0].id, items[1].id);
    QCOMPARE(runner.statusLine(), QStringLiteral("Queue finished — 2 done, 1 failed."));
    // clear(presetID) removes that preset's remaining items and sets "Cleared.".
    runner.clear(audioID);
    QVERIFY(runner.items().isEmpty());
    QCOMPARE(runner.statusLine(), QStringLiteral("Cleared."));
}

void TestConvertRunner::editsAndASecondRunAreRefusedWhileRunning()
{
    FakeFFmpegSetup fake;
    // The 300 ms sleep keeps the first conversion running while the test edits the queue.
    fake.writeOutputNamed(tmpPrefix).sleepMs(300);
    ConvertRunner runner;
    runner.queue({file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))}, audioID,
                 std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    // run proceeds until its first suspension, so the state is already running when these calls
    // return.
    QCoro::Task<> first = runner.run({audioScript()}, fakeFFmpeg(), &m_fixture.store());
    // The second call starts no conversions of its own: three files make exactly three ffmpeg
    // runs.
    QCoro::Task<> second = runner.run({audioScript()}, fakeFFmpeg(), &m_fixture.store());
    QCOMPARE(runner.runState(), RunState::running);
    QVERIFY(runner.isRunning());

    const QList<Item> before = runner.items();
    const QString line = runner.statusLine();
    runner.clearFinished();
    runner.clear(audioID);
    runner.remove(before[0].id);
    runner.retry(before[0].id);
    // Every edit made during the run is ignored, leaving both the items and the status line as
    // they were.
    QCOMPARE(runner.items(), before);
    QCOMPARE(runner.statusLine(), line);

    // Queued during the run, converted by the same run after the earlier items.
    runner.queue({file(QStringLiteral("c.wav"))}, audioID, std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCOMPARE(runner.statusLine(), QStringLiteral("Queue finished — 3 done, 0 failed."));
    const QStringList runs = fake.loggedRuns();
    QCOMPARE(runs.size(), 3);
    QVERIFY(runs[2].contains(QStringLiteral("c.wav")));
}

void TestConvertRunner::finalNameIsTakenWithoutReplacing()
{
    FakeFFmpegSetup fake;
    // Long enough for the test to take the name while the fake still runs.
    fake.writeOutputNamed(tmpPrefix).sleepMs(1500);
    // The plain name exists before the run; the "(1)" name is created only while ffmpeg is
    // running.
    const QString taken = QDir(m_folder).filePath(QStringLiteral("song_x.m4a"));
    const QString takenMeanwhile = QDir(m_folder).filePath(QStringLiteral("song_x (1).m4a"));
    QVERIFY(writeAll(taken, "mine"));
    ConvertRunner runner;
    runner.queue({file(QStringLiteral("song.wav"))}, audioID, std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    QCoro::Task<> run = runner.run({audioScript()}, fakeFFmpeg(), &m_fixture.store());
    // QTRY_VERIFY polls while spinning the event loop; the ready file shows the fake has started.
    QTRY_VERIFY(QFile::exists(fake.readyPath()));
    QVERIFY(writeAll(takenMeanwhile, "mine too"));
    QCoro::waitFor(std::move(run));

    // The name is chosen again when the output is moved into place: "(1)" was free at the start,
    // but by then "(2)" is the first name not taken.
    QCOMPARE(runner.items().front().status, QStringLiteral("✓ Done → song_x (2).m4a"));
    QCOMPARE(readAll(QDir(m_folder).filePath(QStringLiteral("song_x (2).m4a"))),
             QByteArray("fake output\n"));
    QCOMPARE(readAll(taken), QByteArray("mine"));
    QCOMPARE(readAll(takenMeanwhile), QByteArray("mine too"));
    // The start log line named "(1)", the first free name when the item started.
    QVERIFY(m_fixture.lines().front().endsWith(QStringLiteral(" output=") + takenMeanwhile));
}

void TestConvertRunner::usageSnapshotIsTakenWhenTheItemStarts_data()
{
    QTest::addColumn<bool>("signedInAtStart");
    QTest::newRow("signing out meanwhile keeps the report") << true;
    QTest::newRow("signing in meanwhile makes no report") << false;
}

// Sign-in state is captured when an item starts: signed in at the start keeps the report after
// signing out; signed out at the start makes none even after signing in.
void TestConvertRunner::usageSnapshotIsTakenWhenTheItemStarts()
{
    QFETCH(bool, signedInAtStart);
    if (signedInAtStart)
        QVERIFY(m_fixture.signIn());
    FakeFFmpegSetup fake;
    fake.writeOutputNamed(tmpPrefix).sleepMs(300);
    ConvertRunner runner;
    runner.queue({file(QStringLiteral("song.wav"), 1234)}, audioID, std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    QCoro::Task<> run = runner.run({audioScript()}, fakeFFmpeg(), &m_fixture.store());
    QTRY_VERIFY(QFile::exists(fake.readyPath()));
    // The client ID must be read before disconnect ends the session.
    const QString clientId = signedInAtStart ? m_fixture.store().session()->clientId : QString();
    if (signedInAtStart)
        m_fixture.store().disconnect();
    else
        QVERIFY(m_fixture.signIn());
    QCoro::waitFor(std::move(run));

    QCOMPARE(runner.items().front().status, QStringLiteral("✓ Done → song_x.m4a"));
    // The byte count is the 1234-byte input, and the client ID is the one captured at the start.
    const QList<UsageReport> expected{UsageReport{clientId, audioID, 1, 1234, "song.wav"}};
    QCOMPARE(m_fixture.service().usageReports(), signedInAtStart ? expected : QList<UsageReport>());
}

void TestConvertRunner::usageNotReportedWhenTheServiceRefuses()
{
    QVERIFY(m_fixture.signIn());
    // A 500 answer to the usage endpoint makes the service refuse the report.
    caddora::service::ScriptedAnswer refusal;
    refusal.status = 500;
    refusal.body = "{}";
    m_fixture.service().script("POST", "/v1/usage/convert", refusal);
    FakeFFmpegSetup fake;
    fake.writeOutputNamed(tmpPrefix);
    ConvertRunner runner;
    History history(runner);
    runner.queue({file(QStringLiteral("song.wav"))}, audioID, std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    m_fixture.runToEnd(runner, {audioScript()}, fakeFFmpeg());

    // Refusal does not fail the conversion; it only adds a note to the status and to the status
    // line.
    QCOMPARE(runner.items().front().status,
             QStringLiteral("✓ Done → song_x.m4a (usage not reported)"));
    QCOMPARE(runner.items().front().state(), Item::State::done);
    QVERIFY(history.lines().contains(QStringLiteral("Converting song.wav… (usage not reported)")));
    // The refused report is kept in the store as pending.
    QCOMPARE(m_fixture.store().pendingUsageCount(), 1);
}

void TestConvertRunner::stopDuringConversion()
{
    QVERIFY(m_fixture.signIn());
    ConvertRunner runner;
    runner.queue({file(QStringLiteral("a.wav")), file(QStringLiteral("b.wav"))}, audioID,
                 std::nullopt, std::nullopt, ConvertRunnerFixture::identity);
    {
        FakeFFmpegSetup fake;
        fake.writeOutputNamed(tmpPrefix).sleepMs(30000);
        QCoro::Task<> run = runner.run({audioScript()}, fakeFFmpeg(), &m_fixture.store());
        QTRY_VERIFY(QFile::exists(fake.readyPath()));
        // While ffmpeg runs, exactly one temporary entry exists in the destination.
        QCOMPARE(ConvertRunnerFixture::temporaryEntries(m_folder).size(), 1);
        QElapsedTimer stopping;
        stopping.start();
        // cancel switches to stopping and changes the status line before the run has unwound.
        runner.cancel();
        QCOMPARE(runner.runState(), RunState::stopping);
        QCOMPARE(runner.statusLine(), QStringLiteral("Stopping…"));
        QCoro::waitFor(std::move(run));
        // Finishing in well under the fake's 30 s sleep shows the process was ended rather than
        // waited for; the missing force-kill log line shows terminate alone was enough.
        QVERIFY(stopping.elapsed() < 5000);
    }
    QCOMPARE(runner.runState(), RunState::idle);
    // A stopped item returns to pending with "Stopped" rather than failing, so it stays in the
    // queue.
    QCOMPARE(runner.items()[0].status, QStringLiteral("Stopped"));
    QCOMPARE(runner.items()[0].state(), Item::State::pending);
    QCOMPARE(runner.items()[1].status, QStringLiteral("Queued"));
    // The count includes the stopped item as well as the one never started.
    QCOMPARE(runner.statusLine(), QStringLiteral("Stopped — 2 files still queued."));
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_folder).isEmpty());
    // A stopped conversion sends no usage report.
    QVERIFY(m_fixture.service().usageReports().isEmpty());
    QVERIFY(!m_fixture.lines().join(u'\n').contains(QStringLiteral("force-killing")));
    QVERIFY(!ActiveJobs::shared().runningKeys().contains(ConvertRunner::activeJobsKey));
    // cancel while idle leaves the status line unchanged.
    runner.cancel();
    QCOMPARE(runner.statusLine(), QStringLiteral("Stopped — 2 files still queued."));

    // The next run converts the stopped item again.
    FakeFFmpegSetup fake;
    fake.writeOutputNamed(tmpPrefix);
    // Both the stopped item and the untouched one are converted, giving two reports.
    m_fixture.runToEnd(runner, {audioScript()}, fakeFFmpeg());
    QCOMPARE(runner.statusLine(), QStringLiteral("Queue finished — 2 done, 0 failed."));
    QCOMPARE(m_fixture.service().usageReports().size(), 2);
}

void TestConvertRunner::stopKillsAProcessThatIgnoresTerminate()
{
    FakeFFmpegSetup fake;
    // This fake ignores terminate and would otherwise sleep 30 s.
    fake.writeOutputNamed(tmpPrefix).ignoreTerminate().sleepMs(30000);
    ConvertRunner runner;
    // Shortens the wait between terminate and kill to 300 ms.
    runner.setKillDelay(std::chrono::milliseconds(300));
    runner.queue({file(QStringLiteral("song.wav"))}, audioID, std::nullopt, std::nullopt,
                 ConvertRunnerFixture::identity);
    QCoro::Task<> run = runner.run({audioScript()}, fakeFFmpeg(), &m_fixture.store());
    QTRY_VERIFY(QFile::exists(fake.readyPath()));
    QElapsedTimer stopping;
    stopping.start();
    runner.cancel();
    QCoro::waitFor(std::move(run));

    // At least the kill delay passes, the term mark shows terminate reached the process first, and
    // the last log line records the kill.
    QVERIFY(stopping.elapsed() >= 300);
    QVERIFY(stopping.elapsed() < 5000);
    QVERIFY(QFile::exists(fake.termMarkPath()));
    const QStringList lines = m_fixture.lines();
    QVERIFY2(lines.last().startsWith(QStringLiteral("force-killing ffmpeg pid=")),
             qPrintable(lines.join(u'\n')));
    QCOMPARE(runner.items().front().status, QStringLiteral("Stopped"));
    QCOMPARE(runner.statusLine(), QStringLiteral("Stopped — 1 file still queued."));
    // Temporary output is removed even after a force kill.
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_folder).isEmpty());
}

void TestConvertRunner::stopDuringTheProbeIsNoFailure()
{
    QVERIFY(m_fixture.signIn());
    FakeFFmpegSetup fake;
    // With no output configured and a long sleep, the probe is still running when cancel arrives.
    fake.sleepMs(30000);
    ConvertRunner runner;
    runner.queue({file(QStringLiteral("song.wav"))}, audioID, -1.0, std::nullopt,
                 ConvertRunnerFixture::identity);
    // Built without a suffix argument, unlike audioScript.
    const Preset truePeak = ConvertRunnerFixture::script(audioID, QStringLiteral("truepeak"),
                                                         truePeakCommand, QStringLiteral(".m4a"));
    QCoro::Task<> run = runner.run({truePeak}, fakeFFmpeg(), &m_fixture.store());
    QTRY_VERIFY(QFile::exists(fake.readyPath()));
    runner.cancel();
    QCoro::waitFor(std::move(run));

    // A stop during the probe leaves the converting text and a pending state: it is not marked
    // failed or stopped.
    QCOMPARE(runner.items().front().status, QStringLiteral("Converting song.wav…"));
    QCOMPARE(runner.items().front().state(), Item::State::pending);
    QCOMPARE(runner.statusLine(), QStringLiteral("Stopped — 1 file still queued."));
    // Only the probe ran; no conversion was started.
    QCOMPARE(fake.loggedRuns().size(), 1);
    QVERIFY(m_fixture.service().usageReports().isEmpty());
}

void TestConvertRunner::runnerGoneDuringARun()
{
    FakeFFmpegSetup fake;
    fake.writeOutputNamed(tmpPrefix).sleepMs(30000);
    // Held in a unique_ptr so it can be destroyed while its run is still in progress.
    auto runner = std::make_unique<ConvertRunner>();
    runner->queue({file(QStringLiteral("song.wav"))}, audioID, std::nullopt, std::nullopt,
                  ConvertRunnerFixture::identity);
    QCoro::Task<> run = runner->run({audioScript()}, fakeFFmpeg(), &m_fixture.store());
    QTRY_VERIFY(QFile::exists(fake.readyPath()));
    // Destroying the runner removes its active-job key at once, before the run task has finished.
    runner.reset();
    QVERIFY(!ActiveJobs::shared().runningKeys().contains(ConvertRunner::activeJobsKey));
    // Its ffmpeg is ended and the loop unwinds without it; nothing is left behind.
    QCoro::waitFor(std::move(run));
    // Even with the runner gone, the temporary output is cleaned up.
    QVERIFY(ConvertRunnerFixture::temporaryEntries(m_folder).isEmpty());
}

CADDORA_TEST_MAIN(TestConvertRunner)
#include "tst_convertrunner.moc"
