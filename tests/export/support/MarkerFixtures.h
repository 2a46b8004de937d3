#pragma once

#include "NuendoMarker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Creates an empty file, and the folders above it when missing; false when that failed.
[[nodiscard]] inline bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

} // namespace caddora::test
