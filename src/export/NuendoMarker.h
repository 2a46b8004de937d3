#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace caddora::exporting {

class NprRecordReader;

// One piece of picture under a marker.
struct NprVideoSegment
{
    std::optional<QString> video; // "video"
    qint64 inMs = 0;              // "in_ms"
    qint64 outMs = 0;             // "out_ms"
    qint64 durationMs = 0;        // "duration_ms"

    [[nodiscard]] static NprVideoSegment decode(const NprRecordReader &json);
    bool operator==(const NprVideoSegment &) const = default;
};

// One marker of a parsed project.
struct NuendoMarker
{
    std::optional<qint64> index;            // "index"
    QString tc;                             // "tc"
    std::optional<qint64> startMs;          // "start_ms"
    std::optional<qint64> endMs;            // "end_ms"
    std::optional<qint64> displayStartMs;   // "display_start_ms"
    std::optional<qint64> displayEndMs;     // "display_end_ms"
    std::optional<double> displayFrameRate; // "display_frame_rate"
    QString description;                    // "description"
    QString type;                           // "type"; "range" for a range marker
    std::optional<QString> trackName;       // "track_name"
    std::optional<QString> video;           // "video"
    std::optional<QString> videoStatus;     // "video_status"
    std::optional<bool> snapped;            // "snapped"
    std::optional<qint64> pipTrimMs;        // "pip_trim_ms"
    std::optional<qint64> pipSourceOffsetMs; // "pip_source_offset_ms"
    std::optional<qint64> videoInMs;        // "video_in_ms"
    std::optional<qint64> videoOutMs;       // "video_out_ms"
    std::optional<qint64> segmentCount;     // "segment_count"
    std::optional<QList<NprVideoSegment>> segments; // "segments"

    // The marker's key in every per-marker map: tc, "|", description, "|", start in decimal
    // (0 when absent). Markers equal in these three share it.
    [[nodiscard]] QString id() const;
    // Its type is exactly "range"; any other marker is a page marker.
    [[nodiscard]] bool isRange() const { return type == u"range"; }

    [[nodiscard]] static NuendoMarker decode(const NprRecordReader &json);
    bool operator==(const NuendoMarker &) const = default;
};

} // namespace caddora::exporting
