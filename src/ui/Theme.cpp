/*
 * Builds the palette's colours from 0–255 byte or 0–1 fraction channel values. Each token is
 * handed out as a function-local static, so the first call constructs it and every later call
 * returns the same object. css renders any colour as upper-case hex for style sheets.
 */
#include "Theme.h"

namespace caddora::ui {

// Each byte is divided by 255.0, so 155 becomes about 0.608, then narrowed to float. Alpha is
// fixed at 1, so every token built here is opaque.
QColor Caddora::make(int red, int green, int blue)
{
    return QColor::fromRgbF(float(red / 255.0), float(green / 255.0), float(blue / 255.0), 1.0f);
}

// Channels are taken as fractions already in 0..1, so 0.55 stays 0.55; only the NS tokens use this
// form.
QColor Caddora::make(double red, double green, double blue)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

// clang-format off
const QColor &Caddora::bg()         { static const QColor c = make(250, 250, 247); return c; }
const QColor &Caddora::card()       { static const QColor c = make(255, 255, 255); return c; }
const QColor &Caddora::ink()        { static const QColor c = make(26, 26, 26);    return c; }
const QColor &Caddora::muted()      { static const QColor c = make(140, 134, 120); return c; }
const QColor &Caddora::accent()     { static const QColor c = make(155, 123, 35);  return c; }
const QColor &Caddora::accentSoft() { static const QColor c = make(245, 236, 208); return c; }
const QColor &Caddora::accentInk()  { static const QColor c = make(111, 85, 18);   return c; }
const QColor &Caddora::line()       { static const QColor c = make(232, 226, 210); return c; }
const QColor &Caddora::disabled()   { static const QColor c = make(191, 179, 148); return c; }
const QColor &Caddora::okTeal()     { static const QColor c = make(15, 118, 110);  return c; }
const QColor &Caddora::errRed()     { static const QColor c = make(180, 35, 24);   return c; }
const QColor &Caddora::bgNS()       { static const QColor c = make(0.98, 0.98, 0.97); return c; }
const QColor &Caddora::inkNS()      { static const QColor c = make(0.1, 0.1, 0.1);    return c; }
const QColor &Caddora::mutedNS()    { static const QColor c = make(0.55, 0.53, 0.47); return c; }
const QColor &Caddora::green()      { static const QColor c = make(23, 138, 76);   return c; }
// clang-format on

QString Caddora::css(const QColor &color)
{
    // HexRgb drops alpha and gives lower-case "#rrggbb"; upper-casing turns make(155, 123, 35)
    // into "#9B7B23".
    return color.name(QColor::HexRgb).toUpper();
}

} // namespace caddora::ui
