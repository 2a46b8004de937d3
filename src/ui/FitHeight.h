#pragma once

class QWidget;

namespace caddora::ui {

// Makes a window of fixed width exactly as tall as its content laid out at that width, texts
// wrapped: a long message shows whole and no gaps open between the items. Its layout must not
// impose its own size constraint (QLayout::SetNoConstraint).
void fitHeightToWidth(QWidget *window);

} // namespace caddora::ui
