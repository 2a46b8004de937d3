#pragma once

#include <QString>

#include <optional>

namespace caddora::exporting::MediaDuration {

// The container's length of a media file in milliseconds (halves away from zero), read with
// libavformat; none when the file cannot be opened or declares no positive finite length, or
// when libavformat cannot be loaded.
// Blocks on the file: call it off the main thread.
[[nodiscard]] std::optional<qint64> readMs(const QString &path);

} // namespace caddora::exporting::MediaDuration
