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
// A name that comes from outside (a marker's, a track's, a file's) as every view shows it: on
// one line and in the order it is written, its line breaks and bidirectional controls escaped
// as the logs escape them ("\n", "\u202e").
[[nodiscard]] QString shownName(const QString &name);

} // namespace TextStyle
} // namespace caddora::ui
