#pragma once

#include <QString>

namespace caddora::exporting {

class NprRecordReader;

// One track of a parsed project with the number of its audio events.
struct NuendoTrack
{
    QString name; // "name"
    qint64 count = 0; // "count"

    // The track's name is its identity.
    [[nodiscard]] const QString &id() const { return name; }

    [[nodiscard]] static NuendoTrack decode(const NprRecordReader &json);
    bool operator==(const NuendoTrack &) const = default;
};

} // namespace caddora::exporting
