#pragma once

#include "TextStyle.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace caddora::analysis_tab {

// The few text and button looks of the Analysis tab. Sizes are the design's points, one pixel
// each, as everywhere in the application.
namespace TabStyle {

using app::TextStyle::label;
using app::TextStyle::setFont;
using app::TextStyle::setTextColor;
// A small button with a hairline border, its text and border in the tint.
[[nodiscard]] QPushButton *borderedButton(const QString &text, const QColor &tint,
                                          int pixelSize = 11, QFont::Weight weight = QFont::Normal);
// Plain text that acts as a button.
[[nodiscard]] QPushButton *borderlessButton(const QString &text, const QColor &color, int pixelSize,
                                            QFont::Weight weight = QFont::Normal);

} // namespace TabStyle

} // namespace caddora::analysis_tab
