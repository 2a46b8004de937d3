/*
 * Tests MarkerRows and TrackChoice, which turn a parsed Nuendo project and a NuendoExportModel
 * into the Export tab's table rows, selected-marker detail, timecode lines and master-track
 * status. Most tests parse the `scenes` JSON through NprScenario and point a model at a temporary
 * media folder holding empty or generated files. They then set model state (attachments,
 * suggestions, confirmed timing) and compare the produced texts and colours against literal
 * expectations. Rows are rebuilt from the model on every call, so each check reads the state set
 * just before it, and asynchronous model calls are awaited before rows are built.
 */
#include "Await.h"
#include "MarkerFixtures.h"
#include "NprScenario.h"
#include "TestSupport.h"
#include "WavBuilder.h"

#include "MarkerRows.h"
#include "NuendoExportModel.h"
#include "Theme.h"
#include "TrackChoice.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace caddora;
using namespace Qt::StringLiterals;
using namespace caddora::export_tab;
using exporting::AudioSuggestion;
using exporting::NprParseResult;
using exporting::NuendoExportModel;
using exporting::NuendoMarker;
using exporting::NuendoTrack;
using ui::Caddora;
using caddora::test::touch;

namespace {

// A model over the project's markers with these (empty) files in its media folder.
bool prepare(NuendoExportModel &model, const NprParseResult &result, const QTemporaryDir &dir,
             std::initializer_list<const char *> files)
{
    // Creates every listed file first and gives up on the first one that cannot be made, leaving
    // the model untouched. A false result is meant to fail the caller's QVERIFY.
    for (const char *name : files) {
        if (!touch(dir.filePath(name)))
            return false;
    }
    // Frame rate, markers and media folder are all set here so that later displayRows calls can
    // find the reel files by name in the folder.
    model.setFrameRate(25);
    model.setMarkers(*result.markers);
    model.setMediaDir(dir.path());
    return true;
}

// Returns a pointer into the given list, so it stays valid only while that list is alive and
// unchanged. Gives nullptr when no description matches, and callers dereference it directly.
const NuendoMarker *markerNamed(const QList<NuendoMarker> &markers, const QString &name)
{
    for (const NuendoMarker &marker : markers) {
        if (marker.description == name)
            return &marker;
    }
    return nullptr;
}

// One project with a marker for most of the states a row can be in.
const QByteArray scenes = R"({
    "project": {"frame_rate": 25},
    "markers": [
        {"name": "", "type": "marker", "start": 3600000},
        {"name": "Scene A", "start": 3600000, "end": 3602000},
        {"name": "Scene B", "start": 3603000, "end": 3605000},
        {"name": "Scene C", "start": 3606000, "end": 3608000, "override": {"pip_trim_ms": 0}},
        {"name": "Scene 2", "type": "marker", "start": 3609000},
        {"name": "Scene D", "start": 3610000, "end": 3612000},
        {"name": "Scene E", "start": 3613000, "end": 3615000},
        {"name": "Scene F", "start": 3616000, "end": 3618000},
        {"name": "Scene G", "start": 3619000},
        {"name": "Scene H", "start": 3620000, "end": 3620000}],
    "picture": [{"file": "reelA.mov", "start": 3600000, "end": 3602000},
                {"file": "reelB.mov", "start": 3603400, "end": 3605000},
                {"file": "reelC.mov", "start": 3606000, "end": 3608000},
                {"file": "reelE.mov", "start": 3613020, "end": 3615000},
                {"file": "reelF1.mov", "start": 3616000, "end": 3617000},
                {"file": "reelF2.mov", "start": 3617000, "end": 3618000}],
    "audio": [{"track": "MSTR", "file": "mix_b.wav", "start": 3603000, "end": 3605000}]})";

} // namespace

class TestMarkerRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { test::resetUserDefaults(); }
    void pageMarkersShownOrHidden();
    void rowsOfAFixtureProject();
    void dropFrameProjectsShowDropFrameTimecode();
    void rowsFollowTheUsersActions();
    void selectedDetailLines();
    void timecodeLines_data();
    void timecodeLines();
    void trackStatus_data();
    void trackStatus();
    void typedTrackNames();
};

// With page markers hidden the list starts at Scene A. With them shown, an unnamed page marker
// appears as "▸ Page 1" and the "Scene 2" page marker gets the ▸ prefix.
void TestMarkerRows::pageMarkersShownOrHidden()
{
    const NprParseResult result = test::NprScenario::answer(scenes);

    QStringList hidden;
    for (const NuendoMarker &marker : MarkerRows::visibleMarkers(&result, false))
        hidden << marker.description;
    QCOMPARE(hidden.first(), u"Scene A");
    QVERIFY(!hidden.contains(u"▸ Scene 2"));

    const QList<NuendoMarker> shown = MarkerRows::visibleMarkers(&result, true);
    QStringList names;
    for (const NuendoMarker &marker : shown)
        names << marker.description;
    QCOMPARE(names.mid(0, 5),
             (QStringList{"▸ Page 1", "Scene A", "Scene B", "Scene C", "▸ Scene 2"}));
    // A page marker loses its display timing; its id is that of its shown form.
    QVERIFY(!shown.first().displayStartMs && !shown.first().displayFrameRate);
    QVERIFY(shown.first().id().contains(u"|▸ Page 1|"));
    QCOMPARE(MarkerRows::markerLabel(shown, shown.first().id()), u"▸ Page 1");
    // An id that no marker has comes back unchanged as its own label.
    QCOMPARE(MarkerRows::markerLabel(shown, u"nope"_s), u"nope");

    // A null parse result yields no markers rather than failing.
    QVERIFY(MarkerRows::visibleMarkers(nullptr, true).isEmpty());
}

// Builds one row for each marker state in `scenes` and checks all eight cells of every row in
// column order.
void TestMarkerRows::rowsOfAFixtureProject()
{
    const NprParseResult result = test::NprScenario::answer(scenes);
    QTemporaryDir dir;
    QVERIFY(test::WavBuilder::writeBroadcastWave(dir.filePath("mix_b.wav"), 48000, 0, 96000 * 6));
    NuendoExportModel model;
    QVERIFY(
        prepare(model, result, dir,
                {"reelA.mov", "reelB.mov", "reelC.mov", "reelE.mov", "reelF1.mov", "reelF2.mov"}));
    model.setAudioEvents(*result.audioEvents);
    model.setTrackPreference(u"MSTR"_s);
    // The master search must finish first so that mix_b.wav is matched to Scene B on the MSTR
    // track before any suggestion or row is built.
    test::await(model.resolveMasterAudioAsync([](const QString &) {}));

    const QList<NuendoMarker> visible = MarkerRows::visibleMarkers(&result, true);
    QVERIFY(touch(dir.filePath("scene_a.wav")));
    // Suggestions from files stamped at their markers' starts, made after the master search.
    for (const auto &[name, marker] :
         {std::pair{"Take D.wav", "Scene D"}, {"Take E.wav", "Scene E"}}) {
        const NuendoMarker *found = markerNamed(visible, marker);
        // The stamp is the marker start in milliseconds times 48 samples per millisecond at 48
        // kHz. For example, Scene D starts at 3610000 ms, which gives 173280000 samples.
        QVERIFY(test::WavBuilder::writeBroadcastWave(dir.filePath(name), 48000,
                                                     quint64(*found->startMs) * 48, 2000 * 48 * 6));
    }
    model.attach(dir.filePath("scene_a.wav"), markerNamed(visible, "Scene A")->id());
    // Awaited so that model.suggestions() already holds the entries for Scene D and Scene E when
    // displayRows reads them.
    test::await(model.suggestionsNow(markerNamed(visible, "Scene D")->id(), [](auto) {}));
    test::await(model.suggestionsNow(markerNamed(visible, "Scene E")->id(), [](auto) {}));
    model.attachVideo(dir.filePath("g.mov"), markerNamed(visible, "Scene G")->id());

    // Produces exactly one row per visible marker, page markers included, in the same order.
    const QList<MarkerRow> rows = MarkerRows::displayRows(visible, model, &result);
    QCOMPARE(rows.size(), visible.size());
    auto conf = [&](const char *marker) {
        const auto list = model.suggestions().value(markerNamed(visible, marker)->id());
        return list.isEmpty() ? u"<none>"_s : QString::number(list.first().confidencePct) + u'%';
    };
    // number, marker, duration, audio, conf, action, video, state
    const QList<QStringList> expected = {
        {"", "01:00:00:00  ▸ Page 1", "", "", "", "", "", "Page"},
        {"1", "01:00:00:00  Scene A", "0:02.0", "scene_a.wav  (attached)", "", "Clear", "reelA.mov",
         "Ready"},
        {"2", "01:00:03:00  Scene B", "0:02.0", "mix_b.wav", "", "", "reelB.mov", "Ready ⚠ pip"},
        {"3", "01:00:06:00  Scene C", "0:02.0", "missing (click to link WAV)", "", "", "reelC.mov",
         "Review timing"},
        {"", "01:00:09:00  ▸ Scene 2", "", "", "", "", "", "Page"},
        {"4", "01:00:10:00  Scene D", "0:02.0", "suggest: Take D.wav", conf("Scene D"), "Use",
         "missing", "No video"},
        {"5", "01:00:13:00  Scene E", "0:02.0", "suggest: Take E.wav", conf("Scene E"), "Use",
         "reelE.mov", "Suggested ⚠"},
        {"6", "01:00:16:00  Scene F", "0:02.0", "missing (click to link WAV)", "", "", "reelF1.mov",
         "No audio"},
        {"7", "01:00:19:00  Scene G", "", "missing (click to link WAV)", "", "Clear",
         "g.mov  (attached)", "No audio"},
        {"8", "01:00:20:00  Scene H", "—", "missing (click to link WAV)", "", "", "missing",
         "No media"},
    };
    // Row ids must match the visible markers position by position, which is what lets the view map
    // a row back to its marker.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const MarkerRow &row = rows[i];
        QCOMPARE(row.id, visible[i].id());
        const QStringList texts = {row.number, row.marker, row.duration, row.audio,
                                   row.conf,   row.action, row.video,    row.state};
        QCOMPARE(texts, expected[i]);
    }
    QVERIFY(!conf("Scene D").startsWith(u"<"));
}

// A drop-frame project writes its timecode with a semicolon before the frames field.
void TestMarkerRows::dropFrameProjectsShowDropFrameTimecode()
{
    const NprParseResult result = test::NprScenario::answer(R"({
        "project": {"frame_rate": 29.97, "drop_frame": true},
        "markers": [{"name": "Open", "start": 3600000, "end": 3601000}]})");
    NuendoExportModel model;
    const QList<MarkerRow> rows =
        MarkerRows::displayRows(MarkerRows::visibleMarkers(&result, false), model, &result);
    QCOMPARE(rows.first().marker, u"01:00:00;00  Open");
    // Without the project's flag the same marker counts every frame.
    QCOMPARE(MarkerRows::markerStartTimecode(result.markers->first(), 25, nullptr), u"01:00:00:00");
    // A rate no timecode can be counted at shows the engine's own text.
    NuendoMarker odd = result.markers->first();
    // A display rate of 0.5 fps cannot be counted as timecode, so the stored tc text is used
    // instead.
    odd.displayFrameRate = 0.5;
    odd.tc = u"engine tc"_s;
    QCOMPARE(MarkerRows::markerStartTimecode(odd, 25, &result), u"engine tc");
}

// rowOf rebuilds all rows on each call so it reflects the latest model change. It returns an empty
// MarkerRow if the id is absent.
void TestMarkerRows::rowsFollowTheUsersActions()
{
    const NprParseResult result = test::NprScenario::answer(scenes);
    QTemporaryDir dir;
    NuendoExportModel model;
    QVERIFY(prepare(model, result, dir, {"reelC.mov", "reelA.mov"}));
    const QList<NuendoMarker> visible = MarkerRows::visibleMarkers(&result, false);
    const QString a = markerNamed(visible, "Scene A")->id();
    const QString c = markerNamed(visible, "Scene C")->id();
    auto rowOf = [&](const QString &id) {
        for (const MarkerRow &row : MarkerRows::displayRows(visible, model, &result)) {
            if (row.id == id)
                return row;
        }
        return MarkerRow{};
    };

    // Confirmed timing: the normal state with the pip suffix.
    model.setConfirmedTiming({c});
    QCOMPARE(rowOf(c).state, u"No audio ⚠ pip");

    // An attached file that is gone is offline while the cell still names it.
    model.attach(dir.filePath("gone.wav"), a);
    // gone.wav was never created, so the cell names the attachment while the state reports it
    // offline.
    QCOMPARE(rowOf(a).audio, u"gone.wav  (attached)");
    QCOMPARE(rowOf(a).state, u"Audio offline");
    // Clearing the attachment restores the missing-audio text and also removes the Clear action.
    model.clearAttachment(a);
    QCOMPARE(rowOf(a).audio, MarkerRows::missingAudioText);
    QCOMPARE(rowOf(a).action, u"");
    QCOMPARE(rowOf(a).state, u"No audio");
}

// Checks the selected-marker detail, a heading plus status lines, for no selection, an unknown id
// and several marker states.
void TestMarkerRows::selectedDetailLines()
{
    const NprParseResult result = test::NprScenario::answer(scenes);
    QTemporaryDir dir;
    NuendoExportModel model;
    QVERIFY(prepare(model, result, dir, {"reelB.mov", "reelF1.mov", "b.wav"}));
    const QList<NuendoMarker> visible = MarkerRows::visibleMarkers(&result, false);
    auto detail = [&](const char *name) {
        const std::optional<QString> id =
            name ? std::optional(markerNamed(visible, name)->id()) : std::nullopt;
        return MarkerRows::selectedDetail(visible, id, model, &result);
    };

    // No id and an id that no visible marker has both fall back to the prompt text, with an empty
    // second part.
    QCOMPARE(detail(nullptr), (SelectedDetail{u"Select a marker to see its files…"_s, QString()}));
    QCOMPARE(MarkerRows::selectedDetail(visible, u"gone"_s, model, &result).video,
             u"Select a marker to see its files…");

    // Scene B's picture starts at 3603400 ms against a marker at 3603000 ms. That 400 ms gap is
    // the 0.40 s head pip the detail reports.
    model.attach(dir.filePath("b.wav"), markerNamed(visible, "Scene B")->id());
    QCOMPARE(
        detail("Scene B"),
        (SelectedDetail{u"01:00:03:00  Scene B"_s,
                        u"✓ Video: reelB.mov\n⚠ Picture starts 0.40 s after the marker (head "
                        u"pip) — the video window begins at the first event\n✓ Audio: b.wav"_s}));
    QCOMPARE(detail("Scene C").audio,
             u"✗ Video: none at this marker — click the VIDEO cell to attach a file\n⚠ Picture "
             u"timing needs review: a 0.00 s head gap with no pip evidence in the picture source. "
             u"Confirm it in Preflight, or attach the video manually.\n✗ Audio: none at this "
             u"marker — click the Audio cell to attach a WAV");
    // Segments win over a hand-attached picture.
    model.attachVideo(dir.filePath("hand.mov"), markerNamed(visible, "Scene F")->id());
    // Scene F is covered by two picture segments, reelF1 and reelF2, so the first is named with "+
    // 1 more" and the hand-attached file is ignored.
    QVERIFY(detail("Scene F").audio.startsWith(u"✓ Video: reelF1.mov  (+ 1 more)\n✗ Audio"));
    model.attachVideo(dir.filePath("hand.mov"), markerNamed(visible, "Scene G")->id());
    // Scene G has no picture segment, so the hand-attached file is used.
    QVERIFY(detail("Scene G").audio.startsWith(u"✓ Video: hand.mov (attached)\n✗ Audio"));
}

// Each row gives a BWF start in seconds, whether a marker is passed, and the expected text and
// colour. Scene D starts at 3610 s.
void TestMarkerRows::timecodeLines_data()
{
    QTest::addColumn<std::optional<double>>("bwf");
    QTest::addColumn<bool>("withMarker");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    // The marker starts at 01:00:10:00 (25 fps).
    QTest::newRow("no stamp") << std::optional<double>() << true << u"⏱ no embedded timecode"_s
                              << Caddora::muted();
    // 3610.4 s at 25 fps is 01:00:10 plus 0.4 × 25 = 10 frames, only 0.4 s from the marker.
    QTest::newRow("lines up") << std::optional<double>(3610.4) << true
                              << u"⏱ 01:00:10:10 — lines up with the marker"_s << Caddora::okTeal();
    // 3535 − 3610 = −75 s, shown in the error colour. The +3 s offset in the next row uses the
    // accent colour instead.
    QTest::newRow("far before") << std::optional<double>(3535.0) << true
                                << u"⏱ file 00:58:55:00 · marker 01:00:10:00 · -75s"_s
                                << Caddora::errRed();
    QTest::newRow("near after") << std::optional<double>(3613.0) << true
                                << u"⏱ file 01:00:13:00 · marker 01:00:10:00 · +3s"_s
                                << Caddora::accentInk();
    // Without a marker, the offset is given from zero and no marker timecode is shown.
    QTest::newRow("no marker") << std::optional<double>(5.0) << false
                               << u"⏱ file 00:00:05:00 · +5s from marker"_s << Caddora::accentInk();
}

void TestMarkerRows::timecodeLines()
{
    QFETCH(std::optional<double>, bwf);
    QFETCH(bool, withMarker);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    const NprParseResult result = test::NprScenario::answer(scenes);
    const NuendoMarker marker =
        *markerNamed(MarkerRows::visibleMarkers(&result, false), u"Scene D"_s);
    AudioSuggestion suggestion;
    suggestion.bwfStartSeconds = bwf;

    const ColoredText line =
        MarkerRows::timecodeLine(suggestion, withMarker ? &marker : nullptr, 25, &result);

    QCOMPARE(line.text, text);
    QCOMPARE(line.color, color);
    // Without frames to count, a plain clock time.
    QCOMPARE(MarkerRows::timecodeText(3725.9, 0, false), u"01:02:05");
}

// A preference of only whitespace means automatic matching. Otherwise the trimmed text is matched
// against track names, first as a whole name ignoring case, then as a part of names.
void TestMarkerRows::trackStatus_data()
{
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");

    const QStringList five = {"Print A", "Dialog", "Print B", "Print C", "Print D", "Print E"};
    QTest::newRow("auto") << u" \t"_s << five << u"No master track — matching by file name."_s
                          << Caddora::muted();
    QTest::newRow("whole name") << u"dialog"_s << five << u"Active: Dialog (2 events)"_s
                                << Caddora::green();
    QTest::newRow("partial") << u" print "_s << QStringList{"Printmaster", "Dialog"}
                             << u"Active: \"print\" → Printmaster"_s << Caddora::green();
    // At most three partial matches are listed. The rest are counted, so five "Print" tracks show
    // three names and "+2 more".
    QTest::newRow("more than three")
        << u"print"_s << five << u"Active: \"print\" → Print A, Print B, Print C +2 more"_s
        << Caddora::green();
    QTest::newRow("no match")
        << u"stems"_s << five
        << u"Active: \"stems\" — no track matches in this project; matching by file name."_s
        << Caddora::muted();
}

void TestMarkerRows::trackStatus()
{
    QFETCH(QString, preference);
    QFETCH(QStringList, tracks);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    QList<NuendoTrack> list;
    for (qsizetype i = 0; i < tracks.size(); ++i)
        list.append({tracks[i], i + 1});

    const ColoredText status = TrackChoice::masterTrackStatus(preference, list);

    QCOMPARE(status.text, text);
    QCOMPARE(status.color, color);
}

// typedChoice trims the input. An input that is empty after trimming yields an empty choice.
void TestMarkerRows::typedTrackNames()
{
    const QList<NuendoTrack> tracks = {{u"Printmaster"_s, 3}, {u"PRINT"_s, 1}};
    // A whole name in any case is stored in the project's spelling, anything else as typed.
    QCOMPARE(TrackChoice::typedChoice(u" print\t"_s, tracks),
             (TrackChoice::TypedChoice{u"PRINT"_s, u"PRINT"_s}));
    // A partial name matches no track and is kept only as the trimmed typed text.
    QCOMPARE(TrackChoice::typedChoice(u" prin "_s, tracks),
             (TrackChoice::TypedChoice{std::nullopt, u"prin"_s}));
    QCOMPARE(TrackChoice::typedChoice(u"  "_s, tracks), (TrackChoice::TypedChoice{}));
    // An empty preference is logged as automatic name matching. Any other preference is logged as
    // given.
    QCOMPARE(TrackChoice::preferenceLogLine(QString()), u"master audio track → auto (name match)");
    QCOMPARE(TrackChoice::preferenceLogLine(u"PRINT"_s), u"master audio track → PRINT");
}

CADDORA_TEST_MAIN(TestMarkerRows)
#include "tst_markerrows.moc"
