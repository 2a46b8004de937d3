#pragma once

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

void setFont(QWidget *widget, int pixelSize, QFont::Weight weight = QFont::Normal);
[[nodiscard]] QLabel *label(const QString &text, int pixelSize, const QColor &color,
                            QFont::Weight weight = QFont::Normal);
void setTextColor(QLabel *label, const QColor &color);
// A small button with a hairline border, its text and border in the tint.
[[nodiscard]] QPushButton *borderedButton(const QString &text, const QColor &tint,
                                          int pixelSize = 11, QFont::Weight weight = QFont::Normal);
// Plain text that acts as a button.
[[nodiscard]] QPushButton *borderlessButton(const QString &text, const QColor &color, int pixelSize,
                                            QFont::Weight weight = QFont::Normal);

} // namespace TabStyle

} // namespace caddora::analysis_tab
