#include "NprParseResult.h"

#include "JsonValue.h"
#include "NprRecordReader.h"

namespace caddora::exporting {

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
    info.frameRateDrop = json.boolean(QStringLiteral("frame_rate_drop"));
    return info;
}

QList<NuendoMarker> NprParseResult::rangeMarkers() const
{
    QList<NuendoMarker> range;
    for (const NuendoMarker &marker : markers.value_or(QList<NuendoMarker>())) {
        if (marker.isRange())
            range.append(marker);
    }
    return range;
}

NprParseResult NprParseResult::decode(QByteArrayView body)
{
    const core::JsonValue json = core::JsonValue::parse(body);
    return decode(NprRecordReader(json, QString()));
}

NprParseResult NprParseResult::decode(const NprRecordReader &json)
{
    NprParseResult result;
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
