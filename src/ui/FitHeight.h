#pragma once

class QWidget;

namespace caddora::ui {

// Makes a window of fixed width exactly as tall as its content laid out at that width, texts
// wrapped: a long message shows whole and no gaps open between the items. Call it before the
// window is first shown: from then on its layout imposes no size of its own on the window.
void fitHeightToWidth(QWidget *window);

} // namespace caddora::ui
