#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace caddora::app {

// The text looks every tab uses. Sizes are the design's points, one pixel each.
namespace TextStyle {

void setFont(QWidget *widget, int pixelSize, QFont::Weight weight = QFont::Normal);
[[nodiscard]] QLabel *label(const QString &text, int pixelSize, const QColor &color,
                            QFont::Weight weight = QFont::Normal);
void setTextColor(QLabel *label, const QColor &color);

} // namespace TextStyle
} // namespace caddora::app
