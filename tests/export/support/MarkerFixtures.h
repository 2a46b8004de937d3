#pragma once

#include "NuendoMarker.h"

#include <optional>

namespace caddora::test {

// A range marker at 01:00:00:00 as the parse engine gives it, with what a test sets.
[[nodiscard]] inline exporting::NuendoMarker
rangeMarker(const QString &description, std::optional<qint64> startMs,
            std::optional<qint64> endMs, std::optional<QString> video = std::nullopt)
{
    exporting::NuendoMarker marker;
    marker.tc = QStringLiteral("01:00:00:00");
    marker.description = description;
    marker.type = QStringLiteral("range");
    marker.startMs = startMs;
    marker.endMs = endMs;
    marker.video = std::move(video);
    return marker;
}

} // namespace caddora::test
