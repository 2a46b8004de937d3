#pragma once

class QWidget;

namespace caddora::app::AppWindows {

// The first visible top-level window in the order the windows were created; null when none is
// shown.
[[nodiscard]] QWidget *firstVisible();

} // namespace caddora::app::AppWindows
