/*
 * Tests how a parse-result JSON document decodes into NprParseResult: which documents decode and
 * which make decode throw APIError, that every field lands where expected, how rangeMarkers
 * filters markers, and how marker equality differs from marker ids. decoded() turns the exception
 * into an empty optional, so each data-driven row only compares a bool.
 */
#include "APIError.h"
#include "NprParseResult.h"
#include "TestSupport.h"

#include <QTest>

using caddora::core::APIError;
using caddora::exporting::NprParseResult;
using caddora::exporting::NprVideoSegment;
using caddora::exporting::NuendoMarker;

namespace {

// The object is left open, so each row appends its own keys and closes it.
const QByteArray marker = R"({"tc": "01:00:00:00", "description": "Scene 1", "type": "range")";

// Only APIError is caught; any other exception still escapes and fails the test.
std::optional<NprParseResult> decoded(const QByteArray &json)
{
    try {
        return NprParseResult::decode(json);
    } catch (const APIError &) {
        return std::nullopt;
    }
}

} // namespace

class TestNprParseResult : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decodesOrFailsAsAWhole_data();
    void decodesOrFailsAsAWhole();
    void readsEveryField();
    void rangeMarkersAreExactlyTypeRange();
    void markersCompareByValueAndShareIdsByKey();
};

void TestNprParseResult::decodesOrFailsAsAWhole_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");

    QTest::newRow("minimal") << QByteArray(R"({"ok": true})") << true;
    QTest::newRow("ok false still decodes") << QByteArray(R"({"ok": false})") << true;
    // Without "ok" the document fails even though its other keys are acceptable.
    QTest::newRow("missing ok") << QByteArray(R"({"markers": [], "counts": null})") << false;
    QTest::newRow("ok as text") << QByteArray(R"({"ok": "true"})") << false;
    QTest::newRow("marker without description")
        << QByteArray(R"({"ok": true, "markers": [{"tc": "x", "type": "range"}]})") << false;
    QTest::newRow("marker without tc")
        << QByteArray(R"({"ok": true, "markers": [{"description": "x", "type": "range"}]})")
        << false;
    QTest::newRow("marker without type")
        << QByteArray(R"({"ok": true, "markers": [{"tc": "x", "description": "x"}]})") << false;
    // A null optional field decodes as if it were absent, while a null entry in a list fails.
    QTest::newRow("null start") << QByteArray(R"({"ok": true, "markers": [)" + marker +
                                              R"(, "start_ms": null}]})")
                                << true;
    // A single wrong type deep in a segment rejects the whole document, not just that segment.
    QTest::newRow("wrong type deep in a list")
        << QByteArray(R"({"ok": true, "markers": [)" + marker +
                      R"(, "segments": [{"in_ms": 1, "out_ms": 2, "duration_ms": "1"}]}]})")
        << false;
    QTest::newRow("null marker in the list")
        << QByteArray(R"({"ok": true, "markers": [)" + marker + R"(}, null]})") << false;
    QTest::newRow("null warning in the list")
        << QByteArray(R"({"ok": true, "warnings": ["a", null]})") << false;
    // 1e3 and 1000.0 hold integral values and are accepted as integers, but 1000.5 is not. 1e19 is
    // above the qint64 maximum of about 9.22e18.
    QTest::newRow("integers written as 1000.0 and 1e3")
        << QByteArray(R"({"ok": true, "snap_count": 1e3, "markers": [)" + marker +
                      R"(, "start_ms": 1000.0}]})")
        << true;
    QTest::newRow("integer with a fraction")
        << QByteArray(R"({"ok": true, "markers": [)" + marker + R"(, "start_ms": 1000.5}]})")
        << false;
    QTest::newRow("integer beyond 64 bits") << QByteArray(R"({"ok": true, "snap_count": 1e19})")
                                            << false;
    QTest::newRow("double beyond range") << QByteArray(R"({"ok": true, "elapsed_s": 1e999})")
                                         << false;
    // Unknown keys are ignored at every level, even the text "fps" inside a segment, because their
    // values are never checked.
    QTest::newRow("unknown keys everywhere")
        << QByteArray(R"({"ok": true, "engine_build": {"x": [1]}, "markers": [)" + marker +
                      R"(, "colour": 3, "segments": [{"in_ms": 0, "out_ms": 1, "duration_ms": 1,
                      "fps": "x"}]}], "project": {"sample_rate": 48000, "length_ms": 1,
                      "frame_rate": 25, "tempo": 120}})")
        << true;
    // In a segment, "video" may be missing but "duration_ms" may not.
    QTest::newRow("segment without video")
        << QByteArray(R"({"ok": true, "markers": [)" + marker +
                      R"(, "segments": [{"in_ms": 0, "out_ms": 1, "duration_ms": 1}]}]})")
        << true;
    QTest::newRow("segment without duration")
        << QByteArray(R"({"ok": true, "markers": [)" + marker +
                      R"(, "segments": [{"in_ms": 0, "out_ms": 1}]}]})")
        << false;
    // Counts holding only two of their three keys fail.
    QTest::newRow("counts missing a total")
        << QByteArray(R"({"ok": true, "counts": {"markers": 1, "video_events": 0}})") << false;
    QTest::newRow("project frame rate as text")
        << QByteArray(R"({"ok": true, "project": {"sample_rate": 48000, "length_ms": 1,
                      "frame_rate": "25"}})")
        << false;
    QTest::newRow("audio event without file")
        << QByteArray(R"({"ok": true, "audio_events": [{"track_name": "A", "event_name": "e",
                      "start_ms": 0, "end_ms": 1}]})")
        << false;
    // A body that is not JSON, and a top-level array, both fail.
    QTest::newRow("not JSON") << QByteArray("<html>502</html>") << false;
    QTest::newRow("a list, not an object") << QByteArray(R"([{"ok": true}])") << false;
}

void TestNprParseResult::decodesOrFailsAsAWhole()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QCOMPARE(decoded(json).has_value(), decodes);
}

void TestNprParseResult::readsEveryField()
{
    // The audio_events count 9007199254740993 is 2^53 + 1, which a double cannot hold. The exact
    // match below shows integers are not read through a double.
    const QByteArray json = R"({
        "ok": true, "elapsed_s": 1.25, "total_s": 2, "sample_rate": 48000,
        "counts": {"markers": 2, "video_events": 1, "audio_events": 9007199254740993},
        "warnings": ["w1", "w2"], "nuendo_version": "13.0.41", "snap_count": 1,
        "project": {"sample_rate": 96000, "length_ms": 600000, "frame_rate": 29.97,
                    "frame_rate_drop": true},
        "tracks": [{"name": "MSTR", "count": 4}],
        "audio_events": [{"track_name": "MSTR", "event_name": "mix", "file": "mix.wav",
                          "start_ms": 10, "end_ms": 20, "in_ms": 5, "out_ms": 15}],
        "markers": [{"index": 3, "tc": "00:00:01:00", "start_ms": 1000, "end_ms": 5000,
                     "display_start_ms": 1001, "display_end_ms": 5001,
                     "display_frame_rate": 25.0, "description": "Scene 1", "type": "range",
                     "track_name": "Markers", "video": "a.mov", "video_status": "matched",
                     "snapped": true, "pip_trim_ms": 400, "pip_source_offset_ms": 7,
                     "video_in_ms": 100, "video_out_ms": 4100, "segment_count": 1,
                     "segments": [{"video": "a.mov", "in_ms": 100, "out_ms": 4100,
                                   "duration_ms": 4000}]}]
    })";
    // Called directly, so any throw fails the test.
    const NprParseResult result = NprParseResult::decode(json);

    NuendoMarker expected;
    expected.index = 3;
    expected.tc = QStringLiteral("00:00:01:00");
    expected.startMs = 1000;
    expected.endMs = 5000;
    expected.displayStartMs = 1001;
    expected.displayEndMs = 5001;
    expected.displayFrameRate = 25;
    expected.description = QStringLiteral("Scene 1");
    expected.type = QStringLiteral("range");
    expected.trackName = QStringLiteral("Markers");
    expected.video = QStringLiteral("a.mov");
    expected.videoStatus = QStringLiteral("matched");
    expected.snapped = true;
    expected.pipTrimMs = 400;
    expected.pipSourceOffsetMs = 7;
    expected.videoInMs = 100;
    expected.videoOutMs = 4100;
    expected.segmentCount = 1;
    // The segment's fields are given in the order video, in_ms, out_ms, duration_ms.
    expected.segments = QList<NprVideoSegment>{{QStringLiteral("a.mov"), 100, 4100, 4000}};
    QVERIFY(result.markers);
    QCOMPARE(result.markers->size(), qsizetype(1));
    QVERIFY(result.markers->front() == expected);

    QVERIFY(result.ok);
    QCOMPARE(result.elapsedS.value(), 1.25);
    QCOMPARE(result.totalS.value(), 2.0);
    QCOMPARE(result.sampleRate.value(), qint64(48000));
    QVERIFY(result.counts);
    QCOMPARE(result.counts->markers, qint64(2));
    QCOMPARE(result.counts->videoEvents, qint64(1));
    QCOMPARE(result.counts->audioEvents, Q_INT64_C(9007199254740993));
    QCOMPARE(result.warnings.value(), QStringList({"w1", "w2"}));
    QCOMPARE(result.nuendoVersion.value(), QStringLiteral("13.0.41"));
    QCOMPARE(result.snapCount.value(), qint64(1));
    QVERIFY(result.project);
    QCOMPARE(result.project->sampleRate, qint64(96000));
    QCOMPARE(result.project->lengthMs, qint64(600000));
    QCOMPARE(result.project->frameRate, 29.97);
    QCOMPARE(result.project->frameRateDrop.value(), true);
    QVERIFY(result.tracks);
    // A track's id() is its name.
    QCOMPARE(result.tracks->front().id(), QStringLiteral("MSTR"));
    QCOMPARE(result.tracks->front().count, qint64(4));
    QVERIFY(result.audioEvents);
    const auto &event = result.audioEvents->front();
    QCOMPARE(event.trackName, QStringLiteral("MSTR"));
    QCOMPARE(event.eventName, QStringLiteral("mix"));
    QCOMPARE(event.file, QStringLiteral("mix.wav"));
    QCOMPARE(event.startMs, qint64(10));
    QCOMPARE(event.endMs, qint64(20));
    QCOMPARE(event.inMs.value(), qint64(5));
    QCOMPARE(event.outMs.value(), qint64(15));

    const NprParseResult minimal = NprParseResult::decode(R"({"ok": true})");
    NprParseResult onlyOk;
    onlyOk.ok = true;
    // A document holding only "ok" equals a default result with ok set, so absent fields stay
    // empty optionals and do not become empty lists.
    QVERIFY(minimal == onlyOk);
    // rangeMarkers gives an empty list when markers are absent.
    QVERIFY(minimal.rangeMarkers().isEmpty());
}

void TestNprParseResult::rangeMarkersAreExactlyTypeRange()
{
    // The type match is exact and case-sensitive: "Range" and "cycle" are left out, and the kept
    // markers stay in input order.
    const NprParseResult result = NprParseResult::decode(R"({"ok": true, "markers": [
        {"tc": "a", "description": "1", "type": "range"},
        {"tc": "b", "description": "2", "type": "Range"},
        {"tc": "c", "description": "3", "type": "cycle"},
        {"tc": "d", "description": "4", "type": "range"}]})");
    QStringList descriptions;
    for (const NuendoMarker &marker : result.rangeMarkers())
        descriptions << marker.description;
    QCOMPARE(descriptions, QStringList({"1", "4"}));
}

void TestNprParseResult::markersCompareByValueAndShareIdsByKey()
{
    const NprParseResult result = NprParseResult::decode(R"({"ok": true, "markers": [
        {"tc": "01:00:00:00", "description": "A|B", "type": "range", "start_ms": null},
        {"tc": "01:00:00:00", "description": "A|B", "type": "range"},
        {"tc": "01:00:00:00", "description": "A|B", "type": "range", "snapped": true},
        {"tc": "01:00:00:00", "description": "A|B", "type": "range", "start_ms": -40}]})");
    // The markers are dereferenced without a check, so the decode must produce them.
    const QList<NuendoMarker> &markers = *result.markers;
    // The id joins tc, description and start with '|'. A null start becomes 0, which gives
    // "01:00:00:00|A|B|0".
    QCOMPARE(markers[0].id(), QStringLiteral("01:00:00:00|A|B|0"));
    // A null start and an absent start compare equal.
    QVERIFY(markers[0] == markers[1]);
    QVERIFY(!(markers[1] == markers[2]));
    // The third marker differs only in snapped, so it is unequal to the second but has the same
    // id, because the id ignores snapped.
    QCOMPARE(markers[2].id(), markers[1].id());
    // A negative start keeps its sign in the id.
    QCOMPARE(markers[3].id(), QStringLiteral("01:00:00:00|A|B|-40"));
}

CADDORA_TEST_MAIN(TestNprParseResult)
#include "tst_nprparseresult.moc"
