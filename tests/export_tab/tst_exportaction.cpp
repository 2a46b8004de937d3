// The export action end to end: a scenario project opened through the tab, exported with the
// real ffmpeg into "EXPORTS", the clips measured again, and one usage report per clip at the
// stand-in.

#include "ExportActionFixture.h"

#include "ExportAction.h"
#include "ExportButton.h"
#include "ExportStatusRow.h"
#include "PreflightCard.h"
#include "RecordingFFmpeg.h"
#include "RunnerMedia.h"

#include "ActiveJobs.h"
#include "NprFixtureMedia.h"
#include "NuendoExportModel.h"
#include "NuendoRunner.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

using namespace caddora;
using export_tab::ExportAction;
using exporting::NuendoMarker;

Q_DECLARE_METATYPE(caddora::test::WavHeader)

namespace {

// Four range markers at 25 fps: one ready, one whose picture timing needs confirming, one
// joined from two pictures, and one whose WAV is missing. Scene 1's audio is an event of the
// master track that starts before the marker inside its file.
const QByteArray scenario = R"({
    "project": {"sample_rate": 48000, "frame_rate": 25},
    "markers": [
        {"name": "Scene 1", "start": 3600000, "end": 3602000},
        {"name": "Scene 2", "start": 3602500, "end": 3603500, "override": {"pip_trim_ms": 0}},
        {"name": "Scene 3", "start": 3605000, "end": 3607000},
        {"name": "Outro", "start": 3609000, "end": 3610000}],
    "picture": [
        {"file": "reel1.mov", "start": 3599000, "end": 3604000},
        {"file": "reel2a.mov", "start": 3604500, "end": 3606000},
        {"file": "reel2b.mov", "start": 3606000, "end": 3608000},
        {"file": "reel3.mov", "start": 3608500, "end": 3611000}],
    "audio": [{"track": "MSTR", "file": "scene_1.wav", "start": 3599500, "end": 3602000,
               "in": 250}]})";

// scene_1.wav holds 2.75 s from 00:59:59.250 on the timeline: silent up to 1.15 s into the file
// (01:00:00.400, 0.4 s into Scene 1), then a tone.
bool writeToneWav(const QString &path)
{
    return test::generateMedia(
        {"-f", "lavfi", "-i",
         "sine=frequency=1000:sample_rate=48000:duration=2.75,volume=enable='lt(t,1.15)':volume=0",
         "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata",
         QStringLiteral("time_reference=%1").arg(qint64(3599250) * 48), path});
}

// Where the first stretch of silence of the file's audio ends, in seconds.
std::optional<double> toneOnset(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(test::systemFFmpeg(), {"-hide_banner", "-i", path, "-af",
                                        "silencedetect=noise=-40dB:duration=0.1", "-f", "null",
                                        "-"});
    if (!ffmpeg.waitForFinished(30000))
        return std::nullopt;
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("silence_end: ([0-9.]+)"))
            .match(QString::fromUtf8(ffmpeg.readAllStandardError()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

// The output of one ffmpeg run over the clip, none when it failed.
std::optional<QByteArray> decoded(const QString &clip, const QStringList &output)
{
    QProcess ffmpeg;
    ffmpeg.start(test::systemFFmpeg(), QStringList{"-v", "error", "-i", clip} + output);
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0)
        return std::nullopt;
    return ffmpeg.readAllStandardOutput();
}

// When the clip's picture first shows a white frame, in seconds (the demo runs at 24 fps).
std::optional<double> flashAt(const QString &clip)
{
    constexpr qsizetype frameBytes = 16 * 9;
    const std::optional<QByteArray> frames =
        decoded(clip, {"-map", "0:v:0", "-vf", "scale=16:9,format=gray", "-f", "rawvideo", "-"});
    for (qsizetype at = 0; frames && at + frameBytes <= frames->size(); at += frameBytes) {
        qint64 sum = 0;
        for (qsizetype i = at; i < at + frameBytes; ++i)
            sum += uchar(frames->at(i));
        if (sum / frameBytes > 200)
            return double(at / frameBytes) / 24.0;
    }
    return std::nullopt;
}

// When the clip's sound first rises from its quiet bed to a beep, in seconds.
std::optional<double> beepAt(const QString &clip)
{
    const std::optional<QByteArray> samples =
        decoded(clip, {"-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
    for (qsizetype at = 0; samples && at + 2 <= samples->size(); at += 2) {
        const qint16 sample = qint16(uchar(samples->at(at)) | uchar(samples->at(at + 1)) << 8);
        if (std::abs(int(sample)) > 11000)
            return double(at / 2) / 48000.0;
    }
    return std::nullopt;
}

} // namespace

class TestExportAction : public QObject
{
    Q_OBJECT

    test::ExportActionFixture m_fixture;

    ExportAction &action() { return ExportAction::of(m_fixture.context()); }
    // Opens the scenario with the tone WAV and without Outro's WAV; false when that failed.
    static bool prepareMedia(const QDir &dir)
    {
        return QFile::remove(dir.filePath("Outro.wav")) &&
               writeToneWav(dir.filePath("scene_1.wav"));
    }
    bool openScenario() { return !m_fixture.openScenario(scenario, prepareMedia).isEmpty(); }
    // Signed in, the scenario open, every marker ticked and Scene 2's timing confirmed.
    bool readyToExport()
    {
        if (!m_fixture.signIn() || !openScenario())
            return false;
        m_fixture.tickAll();
        m_fixture.context().model().setConfirmedTiming({m_fixture.visibleMarkers().at(1).id()});
        return true;
    }

    // Exports the ticked markers, which make one clip: its container, picture and sound each
    // last that many seconds.
    void exportOneClipOf(double seconds)
    {
        QSignalSpy finished(&action(), &ExportAction::finished);
        action().startExport();
        QVERIFY(finished.wait(60000));
        QCOMPARE(m_fixture.context().state().exportNotice,
                 std::make_optional(QStringLiteral("Export finished — 1 done.")));
        const QDir exports(QDir(m_fixture.projectFolder()).filePath("EXPORTS"));
        const QStringList clips =
            exports.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(clips.size(), 1);
        const test::MediaFacts facts = test::probeMedia(exports.filePath(clips[0]));
        for (const double length : {facts.durationS, facts.videoDurationS, facts.audioDurationS})
            QVERIFY2(qAbs(length - seconds) < 0.1,
                     qPrintable(clips[0] + ": " + QString::number(length)));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fixture.start());
        action().setFFmpegLookup([] { return std::make_optional(test::systemFFmpeg()); });
    }
    void cleanup() { m_fixture.stop(); }

    void refusesWithANotice();
    void exportsTheScenarioEndToEnd();
    void quitDuringTheReportsLosesNothing();
    void stopKeepsTheWrittenClips();
    void theDemoExportsInSync();
    void aBrokenClipIsNeitherPublishedNorReported();
    void aPictureFoundOnlyByNameIsExportedAtOnce_data();
    void aPictureFoundOnlyByNameIsExportedAtOnce();
    void aMarkerAtTheStartOfAReelMasterEndsWithTheMarker();
    void aMasterWhoseHeaderLeavesItsSizeOpenPlaysWhole_data();
    void aMasterWhoseHeaderLeavesItsSizeOpenPlaysWhole();
};

void TestExportAction::refusesWithANotice()
{
    export_tab::ExportStatusRow row(m_fixture.context());
    action().startExport();
    QCOMPARE(row.noticeText(),
             QStringLiteral("Sign in first — exports must be logged against an account."));
    QVERIFY(m_fixture.log().contains("Export blocked — not signed in.\n"));

    QVERIFY(m_fixture.signIn());
    action().setFFmpegLookup([] { return std::optional<QString>(); });
    action().startExport();
    QCOMPARE(row.noticeText(),
             QStringLiteral("ffmpeg not found — install it in Preferences (Convert page)."));
    QVERIFY(m_fixture.log().contains("Export needs ffmpeg — install it in Preferences.\n"));

    // Ticks that no shown marker carries export nothing.
    action().setFFmpegLookup([] { return std::make_optional(QStringLiteral("/usr/bin/ffmpeg")); });
    m_fixture.context().state().checkedKeys = {QStringLiteral("gone|x|0")};
    action().startExport();
    QCOMPARE(row.noticeText(),
             QStringLiteral("Nothing to export — 0 marker(s) skipped. See log for why."));
    const QString log = m_fixture.log();
    QVERIFY(log.contains("Export start — ffmpeg: /usr/bin/ffmpeg\n"));
    QVERIFY(log.contains("Nothing to export — 0 marker(s) skipped.\n"));
    QVERIFY(!action().isBusy());
    QVERIFY(!core::ActiveJobs::shared().runningKeys().contains("Nuendo Export"));

    // While an update installs, no export starts.
    QVERIFY(openScenario());
    m_fixture.tickAll();
    core::ActiveJobs::shared().setRefusingNewWork(true);
    action().startExport();
    core::ActiveJobs::shared().setRefusingNewWork(false);
    QCOMPARE(row.noticeText(), core::ActiveJobs::refusalText());
    QVERIFY(!action().isBusy());
    QVERIFY(!m_fixture.context().runner().isRunning());
}

void TestExportAction::exportsTheScenarioEndToEnd()
{
    QVERIFY(m_fixture.signIn());
    const QString token = m_fixture.store().session()->accessToken;
    QWidget &view = m_fixture.view();
    auto *preflight = view.findChild<export_tab::PreflightCard *>();
    auto *status = view.findChild<export_tab::ExportStatusRow *>();
    auto *button = view.findChild<export_tab::ExportButton *>();
    QVERIFY(preflight && status && button);
    QCOMPARE(button->text(), QStringLiteral("Export Ticked Markers"));
    QVERIFY(!button->isEnabled());

    QVERIFY(!m_fixture.chooseScenario(scenario, prepareMedia).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.context().parseResult(), 20000);
    QCOMPARE(button->text(), QStringLiteral("Tick markers above to export"));
    m_fixture.tickAll();
    // Scene 2's timing and Outro's audio need attention once the matching is through.
    QTRY_COMPARE_WITH_TIMEOUT(preflight->plannedNamePreview(),
                              (QStringList{"scene_1.mov", "Scene 2.mov", "Scene 3.mov",
                                           "Outro.mov"}),
                              20000);
    QTRY_COMPARE_WITH_TIMEOUT(preflight->problems().size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.context().model().isScanning(), 20000);
    QCOMPARE(button->text(), QStringLiteral("Export Ticked Markers (4)"));
    QCOMPARE(status->statusText(), QStringLiteral("Ready — 4 markers, 4 ticked."));
    auto *confirmAll = preflight->findChild<QPushButton *>("confirmAllTiming");
    QVERIFY(confirmAll);
    confirmAll->click();
    QCOMPARE(preflight->problems().size(), 1);

    QSignalSpy finished(&action(), &ExportAction::finished);
    button->click();
    // Busy before the click returns; the button now stops the run.
    QVERIFY(action().isBusy());
    QVERIFY(core::ActiveJobs::shared().runningKeys().contains("Nuendo Export"));
    QCOMPARE(button->text(), QStringLiteral("Stop"));
    QVERIFY(status->showsProgress());
    QVERIFY(status->statusText().startsWith("Exporting 1 of 3: "));
    // A sign-out meanwhile does not change the account the clips are reported for.
    m_fixture.store().disconnect();
    QVERIFY(finished.wait(120000));

    QVERIFY(!core::ActiveJobs::shared().runningKeys().contains("Nuendo Export"));
    QCOMPARE(status->noticeText(),
             QStringLiteral("Export finished — 3 done, 1 missing before start."));
    const QString log = m_fixture.log();
    QVERIFY(log.contains("No audio for Outro — skipped. Attach a WAV or run Find Missing Audio.\n"));
    QVERIFY(log.contains("Export finished — 3 done.\n"));
    QVERIFY2(!log.contains("Export failed"), qPrintable(log));

    // The clips, measured again.
    const QDir exports(QDir(m_fixture.projectFolder()).filePath("EXPORTS"));
    QCOMPARE(exports.entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{"Scene 2.mov", "Scene 3.mov", "scene_1.mov"}));
    const QList<std::pair<QString, double>> lengths{
        {"scene_1.mov", 2.0}, {"Scene 2.mov", 1.0}, {"Scene 3.mov", 2.0}};
    for (const auto &[name, seconds] : lengths) {
        const test::MediaFacts facts = test::probeMedia(exports.filePath(name));
        QCOMPARE(facts.videoCodec, QStringLiteral("h264"));
        QCOMPARE(facts.audioCodec, QStringLiteral("aac"));
        QVERIFY2(qAbs(facts.durationS - seconds) < 0.15,
                 qPrintable(name + QStringLiteral(": %1 s").arg(facts.durationS)));
    }
    // Scene 1's sound starts where the marker sits inside the event's file.
    const std::optional<double> onset = toneOnset(exports.filePath("scene_1.mov"));
    QVERIFY(onset);
    QVERIFY2(qAbs(*onset - 0.4) < 0.05, qPrintable(QString::number(*onset)));

    // One report per clip, with the token held when the export started.
    const QList<service::UsageReport> reports = m_fixture.service().usageReports();
    QCOMPARE(reports.size(), 3);
    QStringList reported;
    for (const service::UsageReport &report : reports) {
        QCOMPARE(report.processKey, QStringLiteral("nuendo:export"));
        QCOMPARE(report.fileCount, qint64(1));
        QCOMPARE(report.inputBytes, QFileInfo(exports.filePath(report.filename)).size());
        reported << report.filename;
    }
    QCOMPARE(reported, (QStringList{"scene_1.mov", "Scene 2.mov", "Scene 3.mov"}));
    for (const service::RecordedRequest &request : m_fixture.service().requests()) {
        if (request.path == "/v1/usage/convert")
            QCOMPARE(request.header("Authorization"), "Bearer " + token.toUtf8());
    }
    // The ticks stay, so the same markers can go again.
    QCOMPARE(button->text(), QStringLiteral("Export Ticked Markers (4)"));
    QVERIFY(!status->showsProgress());
}

void TestExportAction::quitDuringTheReportsLosesNothing()
{
    QVERIFY(readyToExport());
    // The first report is refused after a while; the others go through.
    service::ScriptedAnswer refused;
    refused.status = 500;
    refused.delayMs = 300;
    refused.times = 1;
    m_fixture.service().script("POST", "/v1/usage/convert", refused);
    QSignalSpy finished(&action(), &ExportAction::finished);

    action().startExport();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture.context().runner().isRunning(), 120000);
    // The clips are written and the reports under way: a quit is refused meanwhile.
    QVERIFY(finished.isEmpty());
    QVERIFY(core::ActiveJobs::shared().runningKeys().contains("Nuendo Export"));
    QVERIFY(action().isBusy());
    QVERIFY(!export_tab::ExportPlan::canExport(action().facts()));
    QCOMPARE(export_tab::ExportPlan::exportLabel(action().facts()), QStringLiteral("Exporting…"));

    QVERIFY(finished.wait(30000));
    QVERIFY(core::ActiveJobs::shared().runningKeys().isEmpty());
    // Two sent, one queued for a retry: nothing lost.
    QCOMPARE(m_fixture.service().usageReports().size(), 2);
    QCOMPARE(m_fixture.store().pendingUsageCount(), qint64(1));
    test::await(m_fixture.store().retryPendingUsage());
    QCOMPARE(m_fixture.service().usageReports().size(), 3);
    QCOMPARE(m_fixture.store().pendingUsageCount(), qint64(0));
}

void TestExportAction::stopKeepsTheWrittenClips()
{
    QVERIFY(readyToExport());
    // ffmpeg at the pace of the media, so the run lasts long enough to be stopped.
    test::RecordingFFmpeg ffmpeg;
    ffmpeg.setRealTime(true);
    action().setFFmpegLookup([&] { return std::make_optional(ffmpeg.path()); });
    export_tab::ExportButton button(m_fixture.context());
    QSignalSpy finished(&action(), &ExportAction::finished);

    button.click();
    QTRY_VERIFY_WITH_TIMEOUT(m_fixture.context().runner().progressText().startsWith("Exporting 2"),
                             60000);
    QCOMPARE(button.text(), QStringLiteral("Stop"));
    QVERIFY(button.isEnabled());
    button.click();
    QVERIFY(finished.wait(60000));

    QCOMPARE(m_fixture.context().state().exportNotice,
             std::make_optional(
                 QStringLiteral("Export finished — 1 done, 2 skipped, 1 missing before start.")));
    const QDir exports(QDir(m_fixture.projectFolder()).filePath("EXPORTS"));
    QCOMPARE(exports.entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).join('|'),
             QStringLiteral("scene_1.mov"));
    QCOMPARE(m_fixture.service().usageReports().size(), 1);
    QCOMPARE(m_fixture.service().usageReports().constFirst().filename,
             QStringLiteral("scene_1.mov"));
}

// The shipped demo, with the default head plop: each clip lasts its marker less the leader,
// and the white frame and the beep placed at one instant stay within a frame of each other.
void TestExportAction::theDemoExportsInSync()
{
    QVERIFY(m_fixture.signIn());
    const QString project = service::NprFixtureMedia::makeDemo(m_fixture.projectFolder());
    QVERIFY(!project.isEmpty());
    test::await(export_tab::openProject(m_fixture.context(), project));
    QVERIFY(m_fixture.context().parseResult());
    m_fixture.tickAll();
    QSignalSpy finished(&action(), &ExportAction::finished);
    action().startExport();
    QVERIFY(finished.wait(120000));
    QCOMPARE(m_fixture.context().state().exportNotice,
             std::make_optional(QStringLiteral("Export finished — 3 done.")));

    const QDir exports(QFileInfo(project).dir().filePath("EXPORTS"));
    const QStringList clips = exports.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QCOMPARE(clips.size(), 3);
    const double frame = 1.0 / 24.0;
    // Seconds: the marker less the two-second leader, and where the sync mark lies in it.
    const QList<std::pair<double, double>> planned{{4.0, 1.0}, {4.5, 1.5}, {3.0, 1.0}};
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const QString clip = exports.filePath(clips[i]);
        QVERIFY2(clips[i].startsWith(QStringLiteral("Scene %1").arg(i + 1)), qPrintable(clips[i]));
        const test::MediaFacts facts = test::probeMedia(clip);
        QVERIFY2(qAbs(facts.durationS - planned[i].first) <= frame,
                 qPrintable(clips[i] + QStringLiteral(": %1 s").arg(facts.durationS)));
        const std::optional<double> flash = flashAt(clip);
        const std::optional<double> beep = beepAt(clip);
        QVERIFY2(flash && beep, qPrintable(clips[i]));
        QVERIFY2(qAbs(*flash - planned[i].second) <= frame,
                 qPrintable(clips[i] + QStringLiteral(": flash at %1 s").arg(*flash)));
        QVERIFY2(
            qAbs(*flash - *beep) <= frame,
            qPrintable(clips[i] +
                       QStringLiteral(": flash at %1 s, beep at %2 s").arg(*flash).arg(*beep)));
    }
}

// ffmpeg ends well but leaves a broken clip: no clip for the marker and no usage report.
void TestExportAction::aBrokenClipIsNeitherPublishedNorReported()
{
    QVERIFY(readyToExport());
    test::RecordingFFmpeg ffmpeg;
    ffmpeg.breakRunsWriting("-mux.mov", QByteArray("ftyp"),
                            "Error writing trailer: No space left on device\n");
    action().setFFmpegLookup([&] { return std::make_optional(ffmpeg.path()); });
    QSignalSpy finished(&action(), &ExportAction::finished);
    action().startExport();
    QVERIFY(finished.wait(120000));

    // Scene 1 and Scene 2 are muxed and broken; Scene 3 is joined from two pictures.
    QCOMPARE(m_fixture.context().state().exportNotice,
             std::make_optional(
                 QStringLiteral("Export finished — 1 done, 1 missing before start, 2 failed.")));
    QVERIFY(m_fixture.log().contains(
        "Export failed for Scene 1: Error writing trailer: No space left on device\n"));
    const QDir exports(QDir(m_fixture.projectFolder()).filePath("EXPORTS"));
    QCOMPARE(exports.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"Scene 3.mov"}));
    QCOMPARE(m_fixture.service().usageReports().size(), 1);
    QCOMPARE(m_fixture.service().usageReports().constFirst().filename,
             QStringLiteral("Scene 3.mov"));
}

void TestExportAction::aPictureFoundOnlyByNameIsExportedAtOnce_data()
{
    QTest::addColumn<QString>("mediaFolder");
    // The index of the folder goes stale with the attach and answers until it is rebuilt.
    QTest::newRow("after an attach") << QString();
    // A folder chosen after the opening has no index yet: the plan waits for one.
    QTest::newRow("in a media folder chosen since") << QStringLiteral("media");
}

void TestExportAction::aPictureFoundOnlyByNameIsExportedAtOnce()
{
    QFETCH(QString, mediaFolder);
    const QByteArray oneScene = R"({
        "project": {"sample_rate": 48000, "frame_rate": 25},
        "markers": [{"name": "Scene 1", "start": 3600000, "end": 3602000}],
        "picture": [{"file": "reel1.mov", "start": 3600000, "end": 3602000}]})";
    const QString media = mediaFolder.isEmpty() ? QString() : mediaFolder + u'/';
    // The picture lies two folders deep, where only the name index finds it.
    const auto prepare = [&](const QDir &dir) {
        return dir.mkpath(media + "pictures/day1") &&
               QFile::rename(dir.filePath("reel1.mov"),
                             dir.filePath(media + "pictures/day1/reel1.mov")) &&
               (media.isEmpty() ||
                QFile::rename(dir.filePath("Scene 1.wav"), dir.filePath(media + "Scene 1.wav")));
    };
    QVERIFY(m_fixture.signIn());
    QVERIFY(!m_fixture.openScenario(oneScene, prepare).isEmpty());
    m_fixture.tickAll();
    exporting::NuendoExportModel &model = m_fixture.context().model();
    const QDir project(m_fixture.projectFolder());
    if (!mediaFolder.isEmpty()) {
        model.setMediaDir(project.filePath(mediaFolder));
        QVERIFY(!model.hasNameIndex());
    }
    const QString id = m_fixture.visibleMarkers().constFirst().id();
    model.attach(project.filePath(media + "Scene 1.wav"), id);

    QSignalSpy finished(&action(), &ExportAction::finished);
    action().startExport();
    QVERIFY(action().isBusy());
    QVERIFY(finished.wait(60000));
    const QString log = m_fixture.log();
    QVERIFY2(!log.contains("No local video file"), qPrintable(log));
    QCOMPARE(m_fixture.context().state().exportNotice,
             std::make_optional(QStringLiteral("Export finished — 1 done.")));
    const test::MediaFacts facts =
        test::probeMedia(project.filePath(QStringLiteral("EXPORTS/Scene 1.mov")));
    QCOMPARE(facts.videoCodec, QStringLiteral("h264"));
    QVERIFY2(qAbs(facts.durationS - 2.0) < 0.15, qPrintable(QString::number(facts.durationS)));
}

// A reel print master that starts with the first scene: the clip takes the marker's 4 s of it,
// not the ten minutes that follow.
void TestExportAction::aMarkerAtTheStartOfAReelMasterEndsWithTheMarker()
{
    const QByteArray reel = R"({
        "project": {"sample_rate": 48000, "frame_rate": 25},
        "markers": [{"name": "Scene 1", "start": 0, "end": 4000}],
        "picture": [{"file": "reel1.mov", "start": 0, "end": 5000}],
        "audio": [{"track": "PRINT MSTR", "file": "print_master.wav", "start": 0, "end": 600000,
                   "in": 0}]})";
    QVERIFY(m_fixture.signIn());
    QVERIFY(!m_fixture.openScenario(reel).isEmpty());
    m_fixture.tickAll();
    exportOneClipOf(4.0);
}

void TestExportAction::aMasterWhoseHeaderLeavesItsSizeOpenPlaysWhole_data()
{
    QTest::addColumn<test::WavHeader>("header");
    QTest::newRow("written to a pipe") << test::WavHeader::piped;
    QTest::newRow("data size 0") << test::WavHeader::sizeZero;
}

// An 8 s spot master under a 6 s marker whose WAV header leaves its size open: the clip plays
// the whole 8 s over the held last frame, as it does for a closed WAV, and warns of nothing.
void TestExportAction::aMasterWhoseHeaderLeavesItsSizeOpenPlaysWhole()
{
    QFETCH(test::WavHeader, header);
    const QByteArray spot = R"({
        "project": {"sample_rate": 48000, "frame_rate": 25},
        "markers": [{"name": "Scene 1", "start": 0, "end": 6000}],
        "picture": [{"file": "scene1.mov", "start": 0, "end": 6000}],
        "audio": [{"track": "MSTR", "file": "scene1.wav", "start": 0, "end": 8000, "in": 0}]})";
    QVERIFY(m_fixture.signIn());
    QVERIFY(!m_fixture
                 .openScenario(spot,
                               [header](const QDir &dir) {
                                   return test::makeMasterWav(dir.filePath("scene1.wav"), 8,
                                                              header);
                               })
                 .isEmpty());
    m_fixture.tickAll();
    exportOneClipOf(8.0);
    QVERIFY2(!m_fixture.log().contains(QStringLiteral("QC ⚠")), qPrintable(m_fixture.log()));
}

CADDORA_TEST_GUI_MAIN(TestExportAction)
#include "tst_exportaction.moc"
