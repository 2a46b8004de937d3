#pragma once

#include <QColor>
#include <QPixmap>

class QLabel;

namespace caddora::ui {

// The application's icons, drawn in any colour in one line style. Each stands for the platform
// symbol of the same name.
enum class Symbol {
    Film,            // "film"
    FilmStack,       // "film.stack"
    Headphones,      // "headphones"
    Waveform,        // "waveform"
    Speedometer,     // "speedometer"
    Speakers,        // "hifispeaker.2"
    SplitTwo,        // "square.split.2x1"
    Stack,           // "square.stack.3d.up"
    ListRectangle,   // "list.bullet.rectangle"
    PersonQuestion,  // "person.crop.circle.badge.questionmark"
    PersonExclamation, // "person.crop.circle.badge.exclamationmark"
    ChevronDown,     // "chevron.down"
    ChevronRight,    // "chevron.right"
    SaveDown,        // "square.and.arrow.down"
    Retry,           // "arrow.clockwise"
    WarningTriangle, // "exclamationmark.triangle.fill"
    DownloadCircle,  // "arrow.down.circle.fill"
    ExclamationCircle, // "exclamationmark.circle.fill"
};

// The stroke of the outlined symbols: the Analysis tab draws its symbols a little heavier.
enum class SymbolWeight { regular, heavy };

// The filled symbols have their inner mark cut out in `cutColor`, the surface they sit on.
[[nodiscard]] QPixmap symbolPixmap(Symbol symbol, const QColor &color, int size,
                                   SymbolWeight weight = SymbolWeight::regular,
                                   const QColor &cutColor = Qt::white);
[[nodiscard]] QLabel *symbolLabel(Symbol symbol, const QColor &color, int size,
                                  SymbolWeight weight = SymbolWeight::regular);

} // namespace caddora::ui
