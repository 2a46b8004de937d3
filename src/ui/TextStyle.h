#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace caddora::ui {

// The text looks every tab uses. Sizes are the design's points, one pixel each.
namespace TextStyle {

void setFont(QWidget *widget, int pixelSize, QFont::Weight weight = QFont::Normal);
// The system's fixed-width font, for timecodes, paths and status lines.
void setMonospaceFont(QWidget *widget, int pixelSize, QFont::Weight weight = QFont::Normal);
[[nodiscard]] QLabel *label(const QString &text, int pixelSize, const QColor &color,
                            QFont::Weight weight = QFont::Normal);
void setTextColor(QLabel *label, const QColor &color);
// Wraps onto as many lines as it needs.
[[nodiscard]] QLabel *wrappingLabel(const QString &text, int pixelSize, const QColor &color);
// Bold, spaced capitals of a footer or section ("CODEC", "QUEUE").
[[nodiscard]] QLabel *caption(const QString &text, int pixelSize, qreal letterSpacing);

} // namespace TextStyle
} // namespace caddora::ui
