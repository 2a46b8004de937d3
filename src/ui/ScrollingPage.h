#pragma once

#include <Qt>

class QScrollArea;
class QWidget;

namespace caddora::ui {

// Where a column narrower than its page sits.
enum class ColumnPlacement { centred, leading };

// A tab's page: the column on the window's background, in a frameless area that scrolls
// vertically with its bar always shown and horizontally as `horizontal` says. The column grows
// with the page up to its maximum width.
[[nodiscard]] QScrollArea *scrollingPage(QWidget *column, Qt::ScrollBarPolicy horizontal,
                                         ColumnPlacement placement = ColumnPlacement::centred);

} // namespace caddora::ui
