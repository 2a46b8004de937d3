#pragma once

#include <QColor>
#include <QPixmap>

namespace caddora::analysis_tab {

// The tab's icons, drawn in any colour. Each stands for the platform symbol of the same name.
enum class Symbol {
    Waveform,        // "waveform"
    ChevronDown,     // "chevron.down"
    ChevronRight,    // "chevron.right"
    WarningTriangle, // "exclamationmark.triangle.fill"
    SaveDown,        // "square.and.arrow.down"
    Retry,           // "arrow.clockwise"
    PersonQuestion,  // "person.crop.circle.badge.questionmark"
};

[[nodiscard]] QPixmap symbolPixmap(Symbol symbol, const QColor &color, int size);

} // namespace caddora::analysis_tab
