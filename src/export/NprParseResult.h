#pragma once

#include "NprAudioEvent.h"
#include "NuendoMarker.h"
#include "NuendoTrack.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::exporting {

class NprRecordReader;

// Totals of a parsed project.
struct NprParseCounts
{
    qint64 markers = 0;     // "markers"
    qint64 videoEvents = 0; // "video_events"
    qint64 audioEvents = 0; // "audio_events"

    [[nodiscard]] static NprParseCounts decode(const NprRecordReader &json);
    bool operator==(const NprParseCounts &) const = default;
};

// Settings of a parsed project.
struct NprProjectInfo
{
    qint64 sampleRate = 0;               // "sample_rate"
    qint64 lengthMs = 0;                 // "length_ms"
    double frameRate = 0;                // "frame_rate"
    std::optional<bool> frameRateDrop;   // "frame_rate_drop"

    [[nodiscard]] static NprProjectInfo decode(const NprRecordReader &json);
    bool operator==(const NprProjectInfo &) const = default;
};

// The parse engine's whole answer for one project. Decoding is strict: a missing required field
// or a value of the wrong type anywhere fails the whole answer; unknown keys are ignored.
struct NprParseResult
{
    bool ok = false;                                 // "ok"
    std::optional<double> elapsedS;                  // "elapsed_s"
    std::optional<double> totalS;                    // "total_s"
    std::optional<NprParseCounts> counts;            // "counts"
    std::optional<qint64> sampleRate;                // "sample_rate"
    std::optional<QStringList> warnings;             // "warnings"
    std::optional<QList<NuendoMarker>> markers;      // "markers"
    std::optional<QList<NuendoTrack>> tracks;        // "tracks"
    std::optional<NprProjectInfo> project;           // "project"
    std::optional<QList<NprAudioEvent>> audioEvents; // "audio_events"
    std::optional<QString> nuendoVersion;            // "nuendo_version"
    std::optional<qint64> snapCount;                 // "snap_count"

    // The markers whose type is exactly "range", in answer order.
    [[nodiscard]] QList<NuendoMarker> rangeMarkers() const;

    // Throws APIError::decoding when the body is not JSON or does not fit, or when it describes
    // no real project (a frame rate or times out of all reason).
    [[nodiscard]] static NprParseResult decode(QByteArrayView body);
    [[nodiscard]] static NprParseResult decode(const NprRecordReader &json);
    bool operator==(const NprParseResult &) const = default;
};

} // namespace caddora::exporting
