#pragma once

namespace caddora::app::Appearance {

// The light look whatever the desktop's theme: the Fusion style, with the palette's scroll bars,
// and a light palette made from the application's colours. The views give their sizes, fonts
// included, in pixels: the design's points, one pixel each.
void applyLight();

} // namespace caddora::app::Appearance
