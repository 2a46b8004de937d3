/*
 * Decodes a project-parse answer from JSON into NprParseResult and its nested records, then
 * rejects answers whose numbers no real project has. decode(body) parses the JSON and decodes each
 * field through NprRecordReader. Only then does it run checkPlausible, which walks the project,
 * every marker with its segments and every audio event. It throws a decoding APIError that names
 * the first offending field.
 */
#include "NprParseResult.h"

#include "APIError.h"
#include "JsonValue.h"
#include "NprRecordReader.h"

namespace caddora::exporting {

namespace {

// No timeline runs for 1000 hours; a time beyond that comes from no real project and would
// only reach arithmetic that overflows.
constexpr qint64 timelineLimitMs = qint64(1000) * 3600 * 1000;
// Frame rates of real projects lie well inside this range; the plop cut divides by the rate.
constexpr double lowestFrameRate = 1;
constexpr double highestFrameRate = 1000;

// Bounds are inclusive and the check is symmetric: the limit is 3,600,000,000 ms, so 3,600,000,001
// or -3,600,000,001 throws; an absent time passes.
void checkTime(const QString &path, std::optional<qint64> ms)
{
    if (ms && (*ms > timelineLimitMs || *ms < -timelineLimitMs))
        throw core::APIError::decoding(QStringLiteral("%1 is %2 ms, beyond any timeline.")
                                           .arg(path, QString::number(*ms)));
}

// Builds the field path for messages: at("audio_events", 2, "end_ms") gives
// "audio_events[2].end_ms".
QString at(const char *list, qsizetype index, const char *key)
{
    return QStringLiteral("%1[%2].%3")
        .arg(QLatin1StringView(list), QString::number(index), QLatin1StringView(key));
}

void checkMarker(const NuendoMarker &marker, qsizetype i)
{
    // Every optional time of a marker is paired with its JSON key, so one loop checks them all.
    const std::pair<const char *, std::optional<qint64>> times[] = {
        {"start_ms", marker.startMs},
        {"end_ms", marker.endMs},
        {"display_start_ms", marker.displayStartMs},
        {"display_end_ms", marker.displayEndMs},
        {"pip_trim_ms", marker.pipTrimMs},
        {"pip_source_offset_ms", marker.pipSourceOffsetMs},
        {"video_in_ms", marker.videoInMs},
        {"video_out_ms", marker.videoOutMs}};
    for (const auto &[key, ms] : times)
        checkTime(at("markers", i, key), ms);
    const QList<NprVideoSegment> segments = marker.segments.value_or(QList<NprVideoSegment>());
    for (qsizetype s = 0; s < segments.size(); ++s) {
        // For marker 1, segment 0 this gives "markers[1].segments[0].", to which each key is
        // appended.
        const QString segment =
            at("markers", i, "segments") + u'[' + QString::number(s) + QStringLiteral("].");
        checkTime(segment + QStringLiteral("in_ms"), segments[s].inMs);
        checkTime(segment + QStringLiteral("out_ms"), segments[s].outMs);
        checkTime(segment + QStringLiteral("duration_ms"), segments[s].durationMs);
    }
}

void checkEvent(const NprAudioEvent &event, qsizetype i)
{
    checkTime(at("audio_events", i, "start_ms"), event.startMs);
    checkTime(at("audio_events", i, "end_ms"), event.endMs);
    checkTime(at("audio_events", i, "in_ms"), event.inMs);
    checkTime(at("audio_events", i, "out_ms"), event.outMs);
}

// Refuses an answer that decodes but describes no real project.
void checkPlausible(const NprParseResult &result)
{
    if (result.project) {
        const double rate = result.project->frameRate;
        // Written as a negation so a NaN rate, which fails every comparison, is refused too; 0.5
        // or 1200 throws, while 24 or 29.97 passes.
        if (!(rate >= lowestFrameRate && rate <= highestFrameRate))
            throw core::APIError::decoding(
                QStringLiteral("project.frame_rate is %1, which no project has.")
                    .arg(QString::number(rate)));
        checkTime(QStringLiteral("project.length_ms"), result.project->lengthMs);
    }
    // Absent lists are checked as empty.
    const QList<NuendoMarker> markers = result.markers.value_or(QList<NuendoMarker>());
    for (qsizetype i = 0; i < markers.size(); ++i)
        checkMarker(markers[i], i);
    const QList<NprAudioEvent> events = result.audioEvents.value_or(QList<NprAudioEvent>());
    for (qsizetype i = 0; i < events.size(); ++i)
        checkEvent(events[i], i);
}

} // namespace

NprParseCounts NprParseCounts::decode(const NprRecordReader &json)
{
    return NprParseCounts{json.requiredInteger(QStringLiteral("markers")),
                          json.requiredInteger(QStringLiteral("video_events")),
                          json.requiredInteger(QStringLiteral("audio_events"))};
}

NprProjectInfo NprProjectInfo::decode(const NprRecordReader &json)
{
    NprProjectInfo info;
    info.sampleRate = json.requiredInteger(QStringLiteral("sample_rate"));
    info.lengthMs = json.requiredInteger(QStringLiteral("length_ms"));
    info.frameRate = json.requiredDouble(QStringLiteral("frame_rate"));
    // Read with the non-required reader, unlike the other three fields.
    info.frameRateDrop = json.boolean(QStringLiteral("frame_rate_drop"));
    return info;
}

// Keeps the markers whose isRange() holds, in their original order; no markers gives an empty
// list.
QList<NuendoMarker> NprParseResult::rangeMarkers() const
{
    QList<NuendoMarker> range;
    for (const NuendoMarker &marker : markers.value_or(QList<NuendoMarker>())) {
        if (marker.isRange())
            range.append(marker);
    }
    return range;
}

// The byte overload is the entry point for a whole answer; the reader overload decodes a record
// already parsed and does no plausibility check.
NprParseResult NprParseResult::decode(QByteArrayView body)
{
    const core::JsonValue json = core::JsonValue::parse(body);
    NprParseResult result = decode(NprRecordReader(json, QString()));
    // Runs after decoding, so a missing or mistyped field is reported by the reader before any
    // range is checked.
    checkPlausible(result);
    return result;
}

NprParseResult NprParseResult::decode(const NprRecordReader &json)
{
    NprParseResult result;
    // Only ok is required at the top level; every other field stays absent when missing.
    result.ok = json.requiredBool(QStringLiteral("ok"));
    result.elapsedS = json.number(QStringLiteral("elapsed_s"));
    result.totalS = json.number(QStringLiteral("total_s"));
    result.counts = json.record<NprParseCounts>(QStringLiteral("counts"));
    result.sampleRate = json.integer(QStringLiteral("sample_rate"));
    result.warnings = json.textList(QStringLiteral("warnings"));
    result.markers = json.list<NuendoMarker>(QStringLiteral("markers"));
    result.tracks = json.list<NuendoTrack>(QStringLiteral("tracks"));
    result.project = json.record<NprProjectInfo>(QStringLiteral("project"));
    result.audioEvents = json.list<NprAudioEvent>(QStringLiteral("audio_events"));
    result.nuendoVersion = json.text(QStringLiteral("nuendo_version"));
    result.snapCount = json.integer(QStringLiteral("snap_count"));
    return result;
}

} // namespace caddora::exporting
