#pragma once

#include <QColor>

namespace caddora::ui {

// The application's palette: opaque sRGB colours without dark variants (the window asks for
// the light scheme). Each token is made on its first read and stays the same object.
class Caddora
{
public:
    [[nodiscard]] static const QColor &bg();
    [[nodiscard]] static const QColor &card();
    [[nodiscard]] static const QColor &ink();
    [[nodiscard]] static const QColor &muted();
    [[nodiscard]] static const QColor &accent();
    [[nodiscard]] static const QColor &accentSoft();
    [[nodiscard]] static const QColor &accentInk();
    [[nodiscard]] static const QColor &line();
    [[nodiscard]] static const QColor &disabled();
    [[nodiscard]] static const QColor &okTeal();
    [[nodiscard]] static const QColor &errRed();
    // The Export tab's marker table and its green of ready work.
    [[nodiscard]] static const QColor &bgNS();
    [[nodiscard]] static const QColor &inkNS();
    [[nodiscard]] static const QColor &mutedNS();
    [[nodiscard]] static const QColor &green();

    // "#RRGGBB", for style sheets.
    [[nodiscard]] static QString css(const QColor &color);

private:
    [[nodiscard]] static QColor make(int red, int green, int blue);
    [[nodiscard]] static QColor make(double red, double green, double blue);
};

} // namespace caddora::ui
