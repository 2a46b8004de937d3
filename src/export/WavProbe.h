#pragma once

#include <QtGlobal>

#include <optional>

namespace caddora::exporting::NuendoSuggest {

// The two facts of a WAV file that matching needs, read from its header.
struct WavProbe
{
    std::optional<double> bwfStart;   // Broadcast Wave time stamp, seconds since midnight
    std::optional<qint64> durationMs; // audio length the file holds

    bool operator==(const WavProbe &) const = default;
};

// What a WAV's header declares and what the file holds of it; they differ for a file that was
// cut short (a half-finished copy). A header that leaves the size open (a WAV written to a pipe,
// a recording never closed) declares what the file holds.
struct WavLengths
{
    std::optional<qint64> declaredMs;
    std::optional<qint64> heldMs;
};

} // namespace caddora::exporting::NuendoSuggest
