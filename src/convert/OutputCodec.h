#pragma once

#include <QString>

#include <optional>

namespace caddora::convert {

// The audio codec a conversion writes when it keeps the source's.
namespace OutputCodec {

inline constexpr const char *fallback = "pcm_s24le";

// The source's codec; pcm_s24le when it is unknown, or when the output is a WAV file and the
// source's codec is not PCM (a FLAC or MP3 inside a ".wav" is something most audio tools
// cannot open).
[[nodiscard]] QString forOutput(const std::optional<QString> &sourceCodec,
                                const QString &outputExt);

} // namespace OutputCodec

} // namespace caddora::convert
