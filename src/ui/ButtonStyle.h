#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPushButton;

namespace caddora::ui {

// The button looks every tab uses. Sizes are the design's points, one pixel each.
namespace ButtonStyle {

enum class Size { small, mini };
// Text and hairline border in the tint.
[[nodiscard]] QPushButton *bordered(const QString &text, const QColor &tint,
                                    Size size = Size::small, QFont::Weight weight = QFont::Normal);
// Filled with the tint, white text.
[[nodiscard]] QPushButton *prominent(const QString &text, const QColor &tint, int pixelSize = 11,
                                     QFont::Weight weight = QFont::Normal);
// Plain text that acts as a button.
[[nodiscard]] QPushButton *borderless(const QString &text, const QColor &color, int pixelSize,
                                      QFont::Weight weight = QFont::Normal);

} // namespace ButtonStyle
} // namespace caddora::ui
