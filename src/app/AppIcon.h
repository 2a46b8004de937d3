#pragma once

#include <QIcon>

namespace caddora::app {

// The application's own icon, drawn from the scalable picture that is also installed for the
// desktop's menus (share/icons/hicolor/scalable/apps/caddora-desktop.svg).
namespace AppIcon {

// The name of the desktop entry and of the icon the desktop looks up.
inline constexpr const char *desktopName = "caddora-desktop";

// Sharp at every usual size from 16 to 256 pixels.
[[nodiscard]] QIcon icon();

} // namespace AppIcon
} // namespace caddora::app
