#pragma once

#include "TextStyle.h"

#include "ConvertSymbol.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace caddora::convert_tab {

// The text and control looks of the Convert tab. Sizes are the design's points, one pixel
// each, as everywhere in the application.
namespace ConvertStyle {

using app::TextStyle::label;
using app::TextStyle::setFont;
using app::TextStyle::setTextColor;
// Wraps onto as many lines as it needs.
[[nodiscard]] QLabel *wrappingLabel(const QString &text, int pixelSize, const QColor &color);
// Bold, spaced capitals of a footer or section ("CODEC", "QUEUE").
[[nodiscard]] QLabel *caption(const QString &text, int pixelSize, qreal letterSpacing);
[[nodiscard]] QLabel *symbolLabel(ConvertSymbol symbol, const QColor &color, int size);

enum class ButtonSize { small, mini };
// Text and hairline border in the tint.
[[nodiscard]] QPushButton *borderedButton(const QString &text, const QColor &tint,
                                          ButtonSize size = ButtonSize::small);
// Filled with the tint, white text.
[[nodiscard]] QPushButton *prominentButton(const QString &text, const QColor &tint,
                                           int pixelSize = 11,
                                           QFont::Weight weight = QFont::Normal);
// Plain text that acts as a button.
[[nodiscard]] QPushButton *borderlessButton(const QString &text, const QColor &color, int pixelSize,
                                            QFont::Weight weight = QFont::Normal);

} // namespace ConvertStyle

} // namespace caddora::convert_tab
