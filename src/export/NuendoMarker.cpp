/*
 * Turns parse-answer records, read through NprRecordReader, into markers and their video segments,
 * and builds the text key that identifies a marker. The marker's tc, description and type and each
 * segment's in, out and duration are read as required values; the rest go into optional fields.
 */
#include "NuendoMarker.h"

#include "NprRecordReader.h"

namespace caddora::exporting {

NprVideoSegment NprVideoSegment::decode(const NprRecordReader &json)
{
    NprVideoSegment segment;
    segment.video = json.text(QStringLiteral("video"));
    segment.inMs = json.requiredInteger(QStringLiteral("in_ms"));
    segment.outMs = json.requiredInteger(QStringLiteral("out_ms"));
    segment.durationMs = json.requiredInteger(QStringLiteral("duration_ms"));
    return segment;
}

QString NuendoMarker::id() const
{
    // tc "00:01:00:00", description "Hit" and no start give "00:01:00:00|Hit|0", the same key as a
    // start of 0.
    return tc + u'|' + description + u'|' + QString::number(startMs.value_or(0));
}

NuendoMarker NuendoMarker::decode(const NprRecordReader &json)
{
    NuendoMarker marker;
    marker.index = json.integer(QStringLiteral("index"));
    marker.tc = json.requiredText(QStringLiteral("tc"));
    // May be absent; id() and the model then count the start as 0.
    marker.startMs = json.integer(QStringLiteral("start_ms"));
    marker.endMs = json.integer(QStringLiteral("end_ms"));
    marker.displayStartMs = json.integer(QStringLiteral("display_start_ms"));
    marker.displayEndMs = json.integer(QStringLiteral("display_end_ms"));
    marker.displayFrameRate = json.number(QStringLiteral("display_frame_rate"));
    marker.description = json.requiredText(QStringLiteral("description"));
    marker.type = json.requiredText(QStringLiteral("type"));
    marker.trackName = json.text(QStringLiteral("track_name"));
    marker.video = json.text(QStringLiteral("video"));
    marker.videoStatus = json.text(QStringLiteral("video_status"));
    marker.snapped = json.boolean(QStringLiteral("snapped"));
    marker.pipTrimMs = json.integer(QStringLiteral("pip_trim_ms"));
    marker.pipSourceOffsetMs = json.integer(QStringLiteral("pip_source_offset_ms"));
    marker.videoInMs = json.integer(QStringLiteral("video_in_ms"));
    marker.videoOutMs = json.integer(QStringLiteral("video_out_ms"));
    marker.segmentCount = json.integer(QStringLiteral("segment_count"));
    marker.segments = json.list<NprVideoSegment>(QStringLiteral("segments"));
    return marker;
}

} // namespace caddora::exporting
