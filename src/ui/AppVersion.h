#pragma once

#include <QString>

namespace caddora::ui::AppVersion {

// The marketing version, "1.2.74".
[[nodiscard]] QString version();
// The build number, 82.
[[nodiscard]] int build();
// Both together as every place that shows them writes them: "1.2.74 (82)".
[[nodiscard]] QString versionWithBuild();

} // namespace caddora::ui::AppVersion
