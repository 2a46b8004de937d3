#pragma once

#include <QString>

#include <optional>

namespace caddora::exporting {

class NprRecordReader;

// One audio event on a track of a parsed project.
struct NprAudioEvent
{
    QString trackName;          // "track_name"
    QString eventName;          // "event_name"
    QString file;               // "file"
    qint64 startMs = 0;         // "start_ms", on the project timeline
    qint64 endMs = 0;           // "end_ms"
    std::optional<qint64> inMs; // "in_ms", inside the file
    std::optional<qint64> outMs; // "out_ms"

    [[nodiscard]] static NprAudioEvent decode(const NprRecordReader &json);
    bool operator==(const NprAudioEvent &) const = default;
};

} // namespace caddora::exporting
