#pragma once

#include "ExportLocation.h"

#include <QString>

#include <optional>

namespace caddora::convert {

// The conversion engine's settings, read from the user defaults on every call.
namespace Preferences {

inline constexpr const char *ffmpegPathOverrideKey = "ffmpegPathOverride";
inline constexpr const char *exportLocationKey = "exportLocation";
inline constexpr const char *exportFolderPathKey = "exportFolderPath";

// The ffmpeg to run: the user's override (blanks and tabs trimmed) when it names an executable
// file, else the located one; absent when there is none.
[[nodiscard]] std::optional<QString> effectiveFFmpeg();

// customFolder only for exactly "customFolder"; sameAsSource for anything else or nothing.
[[nodiscard]] ExportLocation exportLocation();

} // namespace Preferences
} // namespace caddora::convert
