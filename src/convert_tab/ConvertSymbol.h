#pragma once

#include <QColor>
#include <QPixmap>

namespace caddora::convert_tab {

// The Convert tab's icons, drawn in any colour in the same line style as the Analysis tab's.
// Each stands for the platform symbol of the same name.
enum class ConvertSymbol {
    Film,            // "film"
    Headphones,      // "headphones"
    Waveform,        // "waveform"
    Speedometer,     // "speedometer"
    Speakers,        // "hifispeaker.2"
    SplitTwo,        // "square.split.2x1"
    Stack,           // "square.stack.3d.up"
    FilmStack,       // "film.stack"
    WarningTriangle, // "exclamationmark.triangle.fill"
    DownloadCircle,  // "arrow.down.circle.fill"
    PersonQuestion,  // "person.crop.circle.badge.questionmark"
    ListRectangle,   // "list.bullet.rectangle"
};

// The filled symbols have their inner mark cut out in `cutColor`, the surface they sit on.
[[nodiscard]] QPixmap symbolPixmap(ConvertSymbol symbol, const QColor &color, int size,
                                   const QColor &cutColor = Qt::white);

} // namespace caddora::convert_tab
