/*
 * Checks the export planner's pure decisions: where in a WAV a clip's audio starts and how long it
 * plays, the picture in/out window, which markers are held back with which log line, how ready
 * markers turn into runner requests, the default output folder, the finished notice, and the
 * export button and status line. Most cases are data-driven rows fed to one ExportPlan call each.
 * Two tests build real media in a temporary folder and an NuendoExportModel with markers, attached
 * WAVs, a frame rate and plop frames before calling ExportPlan::plan. The helpers build contiguous
 * video segments, a stem callback that shows whether audio was passed, and base action facts.
 */
#include "ExportPlan.h"
#include "MarkerFixtures.h"
#include "NuendoSuggest.h"
#include "TestSupport.h"
#include "WavBuilder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using caddora::exporting::NprVideoSegment;
using caddora::exporting::NuendoEngineManager;
using caddora::exporting::NuendoExportModel;
using caddora::exporting::NuendoMarker;
using caddora::exporting::NuendoRunner;
using caddora::exporting::NuendoSuggest::WavProbe;
namespace ExportPlan = caddora::export_tab::ExportPlan;
namespace WavBuilder = caddora::test::WavBuilder;
using caddora::test::rangeMarker;
using Source = NuendoExportModel::AudioSourceInfo;
using Kind = NuendoExportModel::VideoResolution::Kind;
using OptMs = std::optional<qint64>;
using caddora::test::touch;

// These metatype declarations let std::optional values, the resolution kind, markers and action
// facts be used as QTest data columns.
Q_DECLARE_METATYPE(OptMs)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<Source>)
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(NuendoMarker)
Q_DECLARE_METATYPE(ExportPlan::ActionFacts)

namespace {

// Names are laid end to end in 1000 ms pieces: {"s1.mov", "s2.mov"} gives 0–1000 and 1000–2000. An
// empty name becomes a segment whose source name is nullopt.
QList<NprVideoSegment> segments(const QStringList &names)
{
    QList<NprVideoSegment> list;
    qint64 at = 0;
    for (const QString &name : names) {
        list << NprVideoSegment{name.isEmpty() ? std::nullopt : std::make_optional(name), at,
                                at + 1000, 1000};
        at += 1000;
    }
    return list;
}

// This is the stem callback passed to ExportPlan::plan. "+wav" marks that the plan handed it
// audio, so "Single" with a WAV gives "Single+wav".
QString stem(const NuendoMarker &marker, const std::optional<QString> &audio)
{
    return marker.description + (audio ? QStringLiteral("+wav") : QString());
}

// Facts start with a project open and four visible ranges; that is why the expected status texts
// say "4 markers".
ExportPlan::ActionFacts facts(NuendoEngineManager::State engine, qsizetype checked = 0)
{
    ExportPlan::ActionFacts facts;
    facts.engine = std::move(engine);
    facts.checkedCount = checked;
    facts.hasProject = true;
    facts.visibleRangeCount = 4;
    return facts;
}

} // namespace

class TestExportPlan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void audioPlacement_data();
    void audioPlacement();
    void pictureWindow_data();
    void pictureWindow();
    void rulesHoldBackMarkersInOrder();
    void readyMarkersBecomeRequests();
    void outputFolderDefaultsBesideTheProject();
    void finishedNotice_data();
    void finishedNotice();
    void buttonAndStatus_data();
    void buttonAndStatus();
};

void TestExportPlan::audioPlacement_data()
{
    QTest::addColumn<std::optional<Source>>("source");
    QTest::addColumn<std::optional<double>>("bwf");
    QTest::addColumn<OptMs>("wavLength");
    QTest::addColumn<qint64>("markerStart");
    QTest::addColumn<qint64>("plop");
    QTest::addColumn<OptMs>("start");
    QTest::addColumn<OptMs>("duration");
    QTest::addColumn<bool>("outside");
    QTest::addColumn<qint64>("markerLength");

    const QString wav = QStringLiteral("/media/take.wav");
    // For the event rows, the expected start follows the data comment's rule: the marker at
    // 3600000 is 1000 ms past 3599000, plus 250, giving 1250. That leaves 2750 − 1250 = 1500 ms of
    // the 2750 ms WAV.
    const Source event{wav, QStringLiteral("MSTR"), 3599000, 3601500, 250, 2750, false};
    const std::optional<double> none;
    const qint64 hour = 3600000; // markers far longer than their sound
    // From the audio search: the event's in point plus how far the clip starts into the event.
    QTest::newRow("event source") << std::make_optional(event) << none << OptMs(2750)
                                  << qint64(3600000) << qint64(0) << OptMs(1250) << OptMs(1500)
                                  << false << hour;
    // A 500 ms plop moves the start to 1250 + 500 = 1750 and shortens the audio to 1000 ms.
    QTest::newRow("event source after plop")
        << std::make_optional(event) << none << OptMs(2750) << qint64(3600000) << qint64(500)
        << OptMs(1750) << OptMs(1000) << false << hour;
    Source early = event;
    early.sourceInMs = 0;
    early.timelineStartMs = 5000;
    // The marker at 4000 falls before the event at 5000, so the offset would be negative; the
    // start is held at 0 and the whole 10000 ms file plays.
    QTest::newRow("event starts after the clip")
        << std::make_optional(early) << none << OptMs(10000) << qint64(4000) << qint64(0)
        << OptMs(0) << OptMs(10000) << false << hour;
    Source other = event;
    other.url = QStringLiteral("/media/other.wav");
    // Once the source points at a different file, or is marked as a rendered mix, the event is
    // ignored and the file's own stamp is used: 3602000 − 3600000 = 2000 ms in.
    QTest::newRow("source names another file")
        << std::make_optional(other) << std::make_optional(3600.0) << OptMs(10000)
        << qint64(3602000) << qint64(0) << OptMs(2000) << OptMs(8000) << false << hour;
    Source mix = event;
    mix.isRenderedMixFallback = true;
    QTest::newRow("rendered mix uses its stamp")
        << std::make_optional(mix) << std::make_optional(3600.0) << OptMs(10000) << qint64(3602000)
        << qint64(0) << OptMs(2000) << OptMs(8000) << false << hour;
    Source partial = event;
    partial.sourceInMs.reset();
    // With no in point and no stamp there is no start to give, so the start stays empty and the
    // whole length is used.
    QTest::newRow("source without in point, no stamp")
        << std::make_optional(partial) << none << OptMs(60000) << qint64(0) << qint64(0) << OptMs()
        << OptMs(60000) << false << hour;
    // Without a stamp the plop decides.
    QTest::newRow("no stamp, no plop")
        << std::optional<Source>() << none << OptMs(60000) << qint64(1000) << qint64(0) << OptMs()
        << OptMs(60000) << false << hour;
    QTest::newRow("no stamp, plop")
        << std::optional<Source>() << none << OptMs(60000) << qint64(1000) << qint64(2000)
        << OptMs(2000) << OptMs(58000) << false << hour;
    // A zero stamp counts as no stamp. Otherwise 1000 + 2000 would give 3000; instead only the
    // plop's 2000 decides.
    QTest::newRow("zero stamp, plop")
        << std::optional<Source>() << std::make_optional(0.0) << OptMs(60000) << qint64(1000)
        << qint64(2000) << OptMs(2000) << OptMs(58000) << false << hour;
    // Broadcast Wave stamps: whole hours between stamp and timeline do not count.
    QTest::newRow("stamp") << std::optional<Source>() << std::make_optional(3600.0) << OptMs(10000)
                           << qint64(3602000) << qint64(0) << OptMs(2000) << OptMs(8000) << false
                           << hour;
    // A marker at 7202000 against a stamp of 3600000 is 3602000 ms off. After whole hours are
    // dropped that is 2000 ms, the same as the row above.
    QTest::newRow("stamp an hour off")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(10000) << qint64(7202000)
        << qint64(0) << OptMs(2000) << OptMs(8000) << false << hour;
    QTest::newRow("stamp and plop")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(10000) << qint64(3602000)
        << qint64(1000) << OptMs(3000) << OptMs(7000) << false << hour;
    // Near the WAV's end the file is played from its start.
    QTest::newRow("50 ms before the end")
        << std::optional<Source>() << none << OptMs(10000) << qint64(0) << qint64(9950) << OptMs(0)
        << OptMs(10000) << true << hour;
    QTest::newRow("101 ms before the end")
        << std::optional<Source>() << none << OptMs(10000) << qint64(0) << qint64(9899)
        << OptMs(9899) << OptMs(101) << false << hour;
    Source atStart = event;
    atStart.sourceInMs = 0;
    atStart.timelineStartMs = 0;
    QTest::newRow("WAV shorter than 100 ms")
        << std::make_optional(atStart) << none << OptMs(80) << qint64(0) << qint64(0) << OptMs(0)
        << OptMs(80) << true << hour;
    // With an unknown length the plop still sets the start, but no duration can be given.
    QTest::newRow("length unreadable") << std::optional<Source>() << none << OptMs() << qint64(0)
                                       << qint64(2000) << OptMs(2000) << OptMs() << false << hour;
    // A marker inside a longer recording ends with the marker; a spot master plays to its end.
    QTest::newRow("marker inside a reel-long master")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(600000) << qint64(3602000)
        << qint64(0) << OptMs(2000) << OptMs(4000) << false << qint64(4000);
    QTest::newRow("marker inside a reel-long master, plop")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(600000) << qint64(3602000)
        << qint64(2000) << OptMs(4000) << OptMs(2000) << false << qint64(4000);
    // Entered part-way, a file whose sound ends soon after the marker still plays to its end.
    QTest::newRow("event inside a slightly longer file")
        << std::make_optional(event) << none << OptMs(2750) << qint64(3600000) << qint64(0)
        << OptMs(1250) << OptMs(1500) << false << qint64(1000);
    QTest::newRow("8 s spot master under a 6.48 s marker")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(8000) << qint64(3600000)
        << qint64(0) << OptMs(0) << OptMs(8000) << false << qint64(6480);
    QTest::newRow("spot master with its plop cut")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(8000) << qint64(3600000)
        << qint64(2000) << OptMs(2000) << OptMs(6000) << false << qint64(6480);
    QTest::newRow("spot master without a stamp")
        << std::optional<Source>() << none << OptMs(8000) << qint64(3600000) << qint64(0) << OptMs()
        << OptMs(8000) << false << qint64(6480);
    // Only a spot master, whose sound ends at most 10 s after the marker, plays to its end;
    // a longer recording gives the marker's length, wherever the clip enters it.
    QTest::newRow("master ending 10 s after the marker")
        << std::make_optional(atStart) << none << OptMs(14000) << qint64(0) << qint64(0) << OptMs(0)
        << OptMs(14000) << false << qint64(4000);
    QTest::newRow("master ending 10.5 s after the marker")
        << std::make_optional(atStart) << none << OptMs(14500) << qint64(0) << qint64(0) << OptMs(0)
        << OptMs(4000) << false << qint64(4000);
    QTest::newRow("0-600 s master event under a 0-4 s marker")
        << std::make_optional(atStart) << none << OptMs(600000) << qint64(0) << qint64(0)
        << OptMs(0) << OptMs(4000) << false << qint64(4000);
    QTest::newRow("reel master stamped at the marker")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(600000) << qint64(3600000)
        << qint64(0) << OptMs(0) << OptMs(4000) << false << qint64(4000);
    QTest::newRow("reel master without a stamp")
        << std::optional<Source>() << none << OptMs(600000) << qint64(0) << qint64(0) << OptMs()
        << OptMs(4000) << false << qint64(4000);
    QTest::newRow("reel master from its plop cut")
        << std::optional<Source>() << none << OptMs(600000) << qint64(0) << qint64(2000)
        << OptMs(2000) << OptMs(2000) << false << qint64(4000);
    // The marker at 4300000 is 700000 ms past the stamp, which lies beyond the 600000 ms file.
    // Audio starts at 0 with the marker's 4000 ms, and the line is logged.
    QTest::newRow("marker outside a reel master")
        << std::optional<Source>() << std::make_optional(3600.0) << OptMs(600000) << qint64(4300000)
        << qint64(0) << OptMs(0) << OptMs(4000) << true << qint64(4000);
}

void TestExportPlan::audioPlacement()
{
    QFETCH(std::optional<Source>, source);
    QFETCH(std::optional<double>, bwf);
    QFETCH(OptMs, wavLength);
    QFETCH(qint64, markerStart);
    QFETCH(qint64, plop);
    QFETCH(OptMs, start);
    QFETCH(OptMs, duration);
    QFETCH(bool, outside);
    QFETCH(qint64, markerLength);

    // The call's arguments are the marker start, the audio start after the plop (never below 0),
    // the marker end, and the plop itself; the probe carries the stamp in seconds and the WAV
    // length in ms.
    const ExportPlan::AudioPlacement placement = ExportPlan::placeAudio(
        QStringLiteral("/media/take.wav"), WavProbe{bwf, wavLength}, source, markerStart,
        std::max<qint64>(0, markerStart + plop), markerStart + markerLength, plop);

    QCOMPARE(placement.startMs, start);
    QCOMPARE(placement.durationMs, duration);
    // The original duration is always the probed WAV length, whatever duration was chosen.
    QCOMPARE(placement.originalDurationMs, wavLength);
    QCOMPARE(placement.logLine.has_value(), outside);
    if (outside)
        QCOMPARE(*placement.logLine,
                 QStringLiteral("Audio timecode places the marker outside the chosen WAV — "
                                "starting the file from the beginning. (take.wav)"));
}

void TestExportPlan::pictureWindow_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<NuendoMarker>("marker");
    QTest::addColumn<qint64>("in");
    QTest::addColumn<qint64>("out");

    NuendoMarker exact = rangeMarker("A", 0, 4000);
    exact.videoInMs = 500;
    // A parser-exact in point with no out point gives a window of the marker's length: 500 + 4000
    // = 4500.
    QTest::newRow("parser in, no out") << Kind::parserExact << exact << qint64(500) << qint64(4500);
    exact.videoOutMs = 400;
    // An out point before the in point collapses to a 1 ms window, 500–501. A negative in point is
    // raised to 0.
    QTest::newRow("out before in") << Kind::parserExact << exact << qint64(500) << qint64(501);
    exact.videoInMs = -20;
    exact.videoOutMs = 3000;
    QTest::newRow("negative in") << Kind::parserExact << exact << qint64(0) << qint64(3000);
    // Manual resolution ignores the parsed in and out points and uses the marker's own 0–4000.
    QTest::newRow("manual") << Kind::manual << exact << qint64(0) << qint64(4000);
    // A local match whose end (3000) is before its start (5000) still gets a 1 ms window, 0–1.
    QTest::newRow("local match, end before start")
        << Kind::localFallback << rangeMarker("B", 5000, 3000) << qint64(0) << qint64(1);
}

void TestExportPlan::pictureWindow()
{
    QFETCH(Kind, kind);
    QFETCH(NuendoMarker, marker);
    QFETCH(qint64, in);
    QFETCH(qint64, out);

    // A marker with no end passes its start as the end, so the window depends only on the kind and
    // the parsed points.
    const qint64 start = marker.startMs.value_or(0);
    const ExportPlan::PictureWindow window =
        ExportPlan::pictureWindow(kind, marker, start, marker.endMs.value_or(start));
    QCOMPARE(window.inMs, in);
    QCOMPARE(window.outMs, out);
}

void TestExportPlan::rulesHoldBackMarkersInOrder()
{
    QTemporaryDir media;
    const QDir dir(media.path());
    for (const char *name : {"a.mov", "c.mov", "s1.mov", "s2.mov"})
        QVERIFY(touch(dir.filePath(name)));
    const QString wav = dir.filePath("a.wav");
    // Per the note in the next test, this builds a WAV stamped at 00:00:00 and 10 s long, attached
    // below to most markers.
    QVERIFY(WavBuilder::writeBroadcastWave(wav, 48000, 0, 48000 * 6 * 10));

    // Each marker below trips a different hold-back rule. The expected log keeps the order of the
    // marker list, one line per skipped marker.
    NuendoMarker review = rangeMarker("Review", 1000, 3000, "a.mov");
    // A pip trim of 0 with no confirmed timing is what holds Review back for Preflight.
    review.pipTrimMs = 0;
    const NuendoMarker noVideo = rangeMarker("NoVideo", 2000, 4000, "gone.mov");
    const NuendoMarker noMatch = rangeMarker("NoMatch", 3000, 5000);
    const NuendoMarker noAudio = rangeMarker("NoAudio", 4000, 6000, "c.mov");
    NuendoMarker segmentedNoAudio = rangeMarker("SegNoAudio", 5000, 7000, "s1.mov");
    segmentedNoAudio.segments = segments({"s1.mov", "s2.mov"});
    NuendoMarker clip = rangeMarker("Clip", 6000, 8000, "s1.mov");
    clip.segments = segments({"clip", "s2.mov"});
    NuendoMarker unnamed = rangeMarker("Unnamed", 7000, 9000, "s1.mov");
    // The second segment has no name, so its missing source is logged as "?".
    unnamed.segments = segments({"s1.mov", ""});
    const QList<NuendoMarker> markers{review, noVideo, noMatch, noAudio, segmentedNoAudio, clip,
                                      unnamed};

    NuendoExportModel model;
    model.setMarkers(markers);
    model.setMediaDir(media.path());
    // NoAudio and SegNoAudio are left without an attached WAV, so only those two fail for missing
    // audio.
    for (const NuendoMarker &marker : {review, noVideo, noMatch, clip, unnamed})
        model.attach(wav, marker.id());

    // Every marker is held back, so no inputs remain and all seven count as skipped before start.
    ExportPlan::Plan plan = ExportPlan::plan(markers, model, stem);
    QVERIFY(plan.inputs.isEmpty());
    QCOMPARE(plan.skippedBeforeStart, qint64(7));
    QCOMPARE(plan.logLines,
             (QStringList{
                 "Picture timing needs review for Review — confirm it in Preflight.",
                 "No local video file for NoVideo (gone.mov) — skipped.",
                 "No local video file for NoMatch (no match) — skipped.",
                 "No audio for NoAudio — skipped. Attach a WAV or run Find Missing Audio.",
                 "Segmented export for SegNoAudio needs attached audio — skipped.",
                 "Segment source missing: clip — skipped.",
                 "Segment source missing: ? — skipped.",
             }));

    // Confirmed timing lets the marker through; a positive pip never held it.
    model.setConfirmedTiming({review.id()});
    plan = ExportPlan::plan({review}, model, stem);
    QCOMPARE(plan.inputs.size(), 1);
    review.pipTrimMs = 400;
    model.setConfirmedTiming({});
    // Even with confirmation cleared, a positive pip trim lets Review through.
    QCOMPARE(ExportPlan::plan({review}, model, stem).inputs.size(), 1);
}

void TestExportPlan::readyMarkersBecomeRequests()
{
    QTemporaryDir media;
    const QDir dir(media.path());
    for (const char *name : {"reel.MXF", "s1.mp4", "s2.mov"})
        QVERIFY(touch(dir.filePath(name)));
    // Stamped at 00:00:00 and 10 s long.
    const QString wav = dir.filePath("master.wav");
    QVERIFY(WavBuilder::writeBroadcastWave(wav, 48000, 0, 48000 * 6 * 10));

    NuendoMarker single = rangeMarker("Single", 1000, 5000, "reel.MXF");
    single.videoInMs = 300;
    single.snapped = true;
    NuendoMarker joined = rangeMarker("Joined", 6000, std::nullopt, "s1.mp4");
    joined.segments = segments({"s1.mp4", "s2.mov"});

    NuendoExportModel model;
    model.setMarkers({single, joined});
    model.setMediaDir(media.path());
    model.setFrameRate(24);
    // 48 frames at 24 fps is the 2000 ms plop that shifts every start below.
    model.setHeadPlopFrames(48); // 2000 ms
    model.attach(wav, single.id());
    model.attach(wav, joined.id());

    const ExportPlan::Plan plan = ExportPlan::plan({single, joined}, model, stem);
    QCOMPARE(plan.skippedBeforeStart, qint64(0));
    QCOMPARE(plan.inputs.size(), 2);

    const NuendoRunner::ExportInput &a = plan.inputs.at(0);
    QCOMPARE(a.markerID, single.id());
    QCOMPARE(a.markerLabel, QStringLiteral("Single"));
    QCOMPARE(a.outputStem, QStringLiteral("Single+wav"));
    // The start moves from 1000 to 1000 + 2000 = 3000, while the end stays at the marker's 5000.
    QCOMPARE(a.startMs, qint64(3000));
    QCOMPARE(a.endMs, qint64(5000));
    QCOMPARE(a.videoURL, dir.filePath("reel.MXF"));
    QCOMPARE(a.videoInMs, qint64(300));
    // The picture keeps its in point of 300; the out point adds the 2000 ms left after the plop,
    // giving 2300.
    QCOMPARE(a.videoOutMs, qint64(2300));
    QCOMPARE(a.audioURL, std::make_optional(wav));
    // This is the zero-stamp case from audioPlacement: the plop alone sets the audio start, 2000,
    // leaving 8000 of the 10000 ms.
    QCOMPARE(a.audioStartMs, OptMs(2000)); // a zero stamp: the plop is cut
    QCOMPARE(a.audioDurationMs, OptMs(8000));
    QCOMPARE(a.audioOriginalDurationMs, OptMs(10000));
    QVERIFY(a.snapped);
    QVERIFY(a.segments.isEmpty());

    const NuendoRunner::ExportInput &b = plan.inputs.at(1);
    // Joined has no end, so its start moves to 6000 + 2000 = 8000 and its end stays at 6000.
    QCOMPARE(b.startMs, qint64(8000));
    QCOMPARE(b.endMs, qint64(6000));
    QCOMPARE(b.videoURL, dir.filePath("s1.mp4"));
    QCOMPARE(b.videoInMs, qint64(0));
    // The picture window comes from the first segment's 0–1000, and the second segment starts in
    // s2.mov at 1000.
    QCOMPARE(b.videoOutMs, qint64(1000));
    QCOMPARE(b.segments.size(), 2);
    QCOMPARE(b.segments.at(1).videoURL, dir.filePath("s2.mov"));
    QCOMPARE(b.segments.at(1).inMs, qint64(1000));
    QVERIFY(!b.snapped);

    // The name preview and the export agree on the picture's extension.
    for (const auto &[marker, input] : {std::pair{single, a}, std::pair{joined, b}})
        QCOMPARE(NuendoRunner::sanitizedOutputName(input.outputStem,
                                                   ExportPlan::pictureExtension(model, marker)),
                 NuendoRunner::sanitizedOutputName(input.outputStem,
                                                   QFileInfo(input.videoURL).suffix()));
    QCOMPARE(ExportPlan::pictureExtension(model, joined), QStringLiteral("mp4"));
    // A marker with no video falls back to "mov".
    QCOMPARE(ExportPlan::pictureExtension(model, rangeMarker("None", 0, 1)), QStringLiteral("mov"));

    // Ticks that name no visible marker give nothing.
    QVERIFY(ExportPlan::tickedMarkers({single, joined}, {"gone|x|0"}).isEmpty());
    // The result follows the marker list's order, not the order of the ticks.
    QCOMPARE(ExportPlan::tickedMarkers({single, joined}, {joined.id(), single.id()}),
             (QList<NuendoMarker>{single, joined}));
    QCOMPARE(ExportPlan::nothingToExportNotice(0),
             QStringLiteral("Nothing to export — 0 marker(s) skipped. See log for why."));
}

void TestExportPlan::outputFolderDefaultsBesideTheProject()
{
    QCOMPARE(ExportPlan::outputFolder(QStringLiteral("/out"), QStringLiteral("/p/a.npr")),
             std::make_optional(QStringLiteral("/out")));
    // With no chosen folder, the default is an EXPORTS folder beside the project file. With no
    // project either, there is none.
    QCOMPARE(ExportPlan::outputFolder(std::nullopt, QStringLiteral("/p/a.npr")),
             std::make_optional(QStringLiteral("/p/EXPORTS")));
    QCOMPARE(ExportPlan::outputFolder(std::nullopt, std::nullopt), std::optional<QString>());
}

void TestExportPlan::finishedNotice_data()
{
    QTest::addColumn<qint64>("exported");
    QTest::addColumn<int>("qc");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("notice");

    // The done count always appears; every other part appears only when nonzero, in the order QC
    // warnings, skipped, missing before start, failed.
    QTest::newRow("clean") << qint64(2) << 0 << 0 << qint64(0) << 0
                           << QStringLiteral("Export finished — 2 done.");
    QTest::newRow("warnings and held back")
        << qint64(3) << 1 << 0 << qint64(2) << 0
        << QStringLiteral("Export finished — 3 done, 1 QC warning(s) — see log, 2 missing before "
                          "start.");
    QTest::newRow("everything") << qint64(0) << 2 << 1 << qint64(3) << 4
                                << QStringLiteral("Export finished — 0 done, 2 QC warning(s) — "
                                                  "see log, 1 skipped, 3 missing before start, 4 "
                                                  "failed.");
}

void TestExportPlan::finishedNotice()
{
    QFETCH(qint64, exported);
    QFETCH(int, qc);
    QFETCH(int, skipped);
    QFETCH(qint64, before);
    QFETCH(int, failed);
    QFETCH(QString, notice);

    NuendoRunner::ExportOutcome outcome;
    outcome.exported = exported;
    // Only the lengths of these lists matter to the notice; their texts are placeholders.
    for (int i = 0; i < qc; ++i)
        outcome.qcWarnings << QStringLiteral("w");
    for (int i = 0; i < skipped; ++i)
        outcome.skipped << QStringLiteral("s");
    for (int i = 0; i < failed; ++i)
        outcome.failed << QStringLiteral("f");
    QCOMPARE(ExportPlan::finishedNotice(outcome, before), notice);
}

void TestExportPlan::buttonAndStatus_data()
{
    QTest::addColumn<ExportPlan::ActionFacts>("facts");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("status");

    // The engine has finished, with an empty result, for most rows.
    const auto done = NuendoEngineManager::State::done({});
    // Lambdas that run at once adjust the base facts for a single row.
    QTest::newRow("no project") << [] {
        auto f = facts(NuendoEngineManager::State::idle());
        f.hasProject = false;
        return f;
    }() << false << false << false << QStringLiteral("Export Ticked Markers")
                                << QStringLiteral("Ready.");
    QTest::newRow("nothing ticked") << facts(done) << false << false << false
                                    << QStringLiteral("Tick markers above to export")
                                    << QStringLiteral("Ready — 4 markers, 0 ticked.");
    QTest::newRow("ticked") << facts(done, 3) << true << false << false
                            << QStringLiteral("Export Ticked Markers (3)")
                            << QStringLiteral("Ready — 4 markers, 3 ticked.");
    QTest::newRow("parsing") << facts(NuendoEngineManager::State::parsing(), 3) << false << false
                             << true << QStringLiteral("Opening project…")
                             << QStringLiteral("Uploading to the VPS engine…");
    QTest::newRow("failed") << facts(NuendoEngineManager::State::failed("Parse failed: x"), 3)
                            << false << false << false
                            << QStringLiteral("Export Ticked Markers (3)")
                            << QStringLiteral("Parse failed: x");
    // Scanning shows progress but leaves the export button enabled.
    QTest::newRow("scanning") << [&] {
        auto f = facts(done, 1);
        f.scanning = true;
        return f;
    }() << true << false << true << QStringLiteral("Export Ticked Markers (1)")
                              << QStringLiteral("Matching WAVs against markers…");
    // While running, the button becomes Stop and the status shows the runner's progress text.
    QTest::newRow("running") << [&] {
        auto f = facts(done, 2);
        f.running = f.busy = true;
        f.progressText = QStringLiteral("Exporting 1 of 2: A");
        return f;
    }() << false << true << true << QStringLiteral("Stop")
                             << QStringLiteral("Exporting 1 of 2: A");
    // Busy but not running disables the button under "Exporting…", while the status falls back to
    // the ready text.
    QTest::newRow("reporting") << [&] {
        auto f = facts(done, 2);
        f.busy = true;
        return f;
    }() << false << false << true << QStringLiteral("Exporting…")
                               << QStringLiteral("Ready — 4 markers, 2 ticked.");
}

void TestExportPlan::buttonAndStatus()
{
    QFETCH(ExportPlan::ActionFacts, facts);
    QFETCH(bool, enabled);
    QFETCH(bool, stop);
    QFETCH(bool, progress);
    QFETCH(QString, label);
    QFETCH(QString, status);

    QCOMPARE(ExportPlan::canExport(facts), enabled);
    QCOMPARE(ExportPlan::canStop(facts), stop);
    QCOMPARE(ExportPlan::exportLabel(facts), label);
    QCOMPARE(ExportPlan::statusText(facts), status);
    QCOMPARE(ExportPlan::showsProgress(facts), progress);
}

// CADDORA_TEST_MAIN supplies main() for this suite.
CADDORA_TEST_MAIN(TestExportPlan)
#include "tst_exportplan.moc"
