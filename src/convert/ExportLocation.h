#pragma once

#include <QString>

#include <array>
#include <optional>

namespace caddora::convert {

// Where converted files go: beside each source, or into the folder of "exportFolderPath".
enum class ExportLocation { sameAsSource, customFolder };

inline constexpr std::array<ExportLocation, 2> allExportLocations{ExportLocation::sameAsSource,
                                                                  ExportLocation::customFolder};

// "sameAsSource" or "customFolder": the value stored in the user defaults.
[[nodiscard]] QString rawValue(ExportLocation location);
// Exact match only; any other text (other letter case included) is absent.
[[nodiscard]] std::optional<ExportLocation> exportLocationFromRawValue(const QString &raw);

} // namespace caddora::convert
