#pragma once

#include <QString>

#include <array>

namespace caddora::update {

// Where updates come from: the published releases or the early test builds.
enum class UpdateChannel { normal, beta };

inline constexpr std::array<UpdateChannel, 2> allUpdateChannels = {UpdateChannel::normal,
                                                                   UpdateChannel::beta};

// "Normal" or "Beta".
[[nodiscard]] QString rawValue(UpdateChannel channel);

} // namespace caddora::update
