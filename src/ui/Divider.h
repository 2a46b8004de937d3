#pragma once

class QFrame;

namespace caddora::ui {

// A hairline across the full width, in the palette's line colour.
[[nodiscard]] QFrame *divider();

} // namespace caddora::ui
