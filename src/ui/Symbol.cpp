/*
 * Paints the icons as vector strokes on a 16 × 16 grid into a transparent pixmap sized for the
 * screen's pixel ratio. symbolPixmap scales the painter from the grid to the requested size and
 * calls draw, which sets a round-capped pen and switches on the symbol. The three filled symbols
 * go to drawFilled, which fills the shape in the colour and strokes the inner mark in the cut
 * colour. symbolLabel wraps such a pixmap in a label with a transparent background.
 */
#include "Symbol.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace caddora::ui {

namespace {

void drawFilm(QPainter &p, const QRectF &frame)
{
    p.drawRoundedRect(frame, 1.5, 1.5);
    const qreal left = frame.left() + 3;
    const qreal right = frame.right() - 3;
    p.drawLine(QPointF(left, frame.top()), QPointF(left, frame.bottom()));
    p.drawLine(QPointF(right, frame.top()), QPointF(right, frame.bottom()));
    p.drawLine(QPointF(frame.left(), frame.center().y()), QPointF(left, frame.center().y()));
    p.drawLine(QPointF(right, frame.center().y()), QPointF(frame.right(), frame.center().y()));
}

// One speaker box 6 units wide starting at x, with a large cone circle low and a small dot high;
// Speakers places two, at x 1 and 9.
void drawSpeaker(QPainter &p, qreal x)
{
    p.drawRoundedRect(QRectF(x, 1.5, 6, 13), 1.5, 1.5);
    p.drawEllipse(QPointF(x + 3, 10.5), 1.8, 1.8);
    p.drawPoint(QPointF(x + 3, 5));
}

// Symbols whose inside is cut out of a filled shape.
void drawFilled(QPainter &p, Symbol symbol, const QColor &color, const QColor &cutColor)
{
    p.setBrush(color);
    QPen cut(cutColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // draw has already set no pen, so the triangle is filled without an outline; the cut pen then
    // draws the mark's stroke and dot.
    if (symbol == Symbol::WarningTriangle) {
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
        p.setPen(cut);
        p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12));
        return;
    }
    // The two circle symbols share this filled disc; the brush is then cleared so that later
    // polylines stay open strokes.
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(cut);
    p.setBrush(Qt::NoBrush);
    if (symbol == Symbol::ExclamationCircle) {
        p.drawLine(QPointF(8, 4.5), QPointF(8, 8.5));
        p.drawPoint(QPointF(8, 11.5));
        return;
    }
    // Reached only for DownloadCircle: a stem with an arrowhead at its foot.
    p.drawLine(QPointF(8, 4.5), QPointF(8, 11));
    p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(8, 11.5), QPointF(11, 8.5)}));
}

// Each symbol is drawn on a 16 × 16 grid, then scaled.
void draw(QPainter &p, Symbol symbol, const QColor &color, qreal line, const QColor &cutColor)
{
    p.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::Film:
        drawFilm(p, QRectF(1.5, 2.5, 13, 11));
        break;
    case Symbol::FilmStack:
        drawFilm(p, QRectF(1.5, 4.5, 13, 10));
        p.drawLine(QPointF(3, 2.5), QPointF(13, 2.5));
        break;
    case Symbol::Headphones: {
        QPainterPath band;
        band.moveTo(2.5, 10);
        // The arc starts at 180° (left) and sweeps −180° clockwise over the top to 0°, so the band
        // is the upper half, joined to straight sides down to y 10.
        band.arcTo(QRectF(2.5, 2, 11, 11), 180, -180);
        band.lineTo(13.5, 10);
        p.drawPath(band);
        // The ear cups are filled in the line colour, so the brush is set only after the open band
        // is drawn.
        p.setBrush(color);
        p.drawRoundedRect(QRectF(1.5, 9, 3, 5.5), 1, 1);
        p.drawRoundedRect(QRectF(11.5, 9, 3, 5.5), 1, 1);
        break;
    }
    case Symbol::Waveform: {
        // Bars are centred on y 8 and spaced 2.2 apart from x 2.5, so the last sits at 2.5 + 5 ×
        // 2.2 = 13.5.
        const qreal heights[] = {4, 8, 12, 6, 10, 4};
        for (int i = 0; i < 6; ++i) {
            const qreal x = 2.5 + i * 2.2;
            p.drawLine(QPointF(x, 8 - heights[i] / 2), QPointF(x, 8 + heights[i] / 2));
        }
        break;
    }
    case Symbol::Speedometer:
        // Qt arc angles are in sixteenths of a degree, so 0 to 180 × 16 is the upper half of the
        // dial.
        p.drawArc(QRectF(1.5, 3, 13, 13), 0, 180 * 16);
        p.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
        p.drawLine(QPointF(8, 9.5), QPointF(11, 5.5));
        break;
    case Symbol::Speakers:
        drawSpeaker(p, 1);
        drawSpeaker(p, 9);
        break;
    case Symbol::SplitTwo:
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        break;
    case Symbol::Stack:
        p.drawPolygon(
            QPolygonF({QPointF(8, 1.5), QPointF(14.5, 4.5), QPointF(8, 7.5), QPointF(1.5, 4.5)}));
        p.drawPolyline(QPolygonF({QPointF(1.5, 8), QPointF(8, 11), QPointF(14.5, 8)}));
        p.drawPolyline(QPolygonF({QPointF(1.5, 11.5), QPointF(8, 14.5), QPointF(14.5, 11.5)}));
        break;
    case Symbol::PersonQuestion:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(6, 4.5, 4, 4));
        // A 140° arc starting at 20° draws the shoulders beneath the head.
        p.drawArc(QRectF(4, 9.5, 8, 6), 20 * 16, 140 * 16);
        break;
    case Symbol::PersonExclamation:
        p.drawEllipse(QRectF(1.5, 1.5, 11, 11));
        p.drawEllipse(QRectF(5, 3.5, 4, 4));
        p.drawArc(QRectF(3, 8, 8, 5), 20 * 16, 140 * 16);
        p.drawLine(QPointF(14.5, 8.5), QPointF(14.5, 12));
        p.drawPoint(QPointF(14.5, 14.5));
        break;
    case Symbol::ListRectangle:
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        for (const qreal y : {5.5, 8.0, 10.5}) {
            p.drawPoint(QPointF(4.5, y));
            p.drawLine(QPointF(6.5, y), QPointF(11.5, y));
        }
        break;
    case Symbol::ChevronDown:
        p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(8, 10), QPointF(12, 6)}));
        break;
    case Symbol::ChevronRight:
        p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(10, 8), QPointF(6, 12)}));
        break;
    case Symbol::SaveDown:
        // An open tray: the polyline leaves its top open between x 5 and 11, where the arrow comes
        // down.
        p.drawPolyline(QPolygonF({QPointF(5, 7), QPointF(2.5, 7), QPointF(2.5, 14.5),
                                  QPointF(13.5, 14.5), QPointF(13.5, 7), QPointF(11, 7)}));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 10.5));
        p.drawPolyline(QPolygonF({QPointF(5, 7.5), QPointF(8, 10.5), QPointF(11, 7.5)}));
        break;
    case Symbol::Retry: {
        QPainterPath arc;
        // A 300° sweep from 60° leaves a gap between 0° and 60° on the upper right; the arrowhead
        // sits near the arc's start.
        arc.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 60);
        arc.arcTo(QRectF(2.5, 2.5, 11, 11), 60, 300);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(11.5, 3.5), QPointF(9.5, 6)}));
        break;
    }
    case Symbol::WarningTriangle:
    case Symbol::DownloadCircle:
    case Symbol::ExclamationCircle:
        // The filled symbols take no outline; drawFilled sets its own pen for the cut.
        p.setPen(Qt::NoPen);
        drawFilled(p, symbol, color, cutColor);
        break;
    }
}

} // namespace

QPixmap symbolPixmap(Symbol symbol, const QColor &color, int size, SymbolWeight weight,
                     const QColor &cutColor)
{
    // Without an application object the ratio falls back to 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap holds size × ratio device pixels but reports size logical pixels; size 16 at
    // ratio 2 gives 32 × 32 device pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the logical size; for example, size 24 scales by 1.5.
    painter.scale(size / 16.0, size / 16.0);
    // Heavy widens the stroke from 1.4 to 1.6 grid units, before scaling.
    draw(painter, symbol, color, weight == SymbolWeight::heavy ? 1.6 : 1.4, cutColor);
    return pixmap;
}

QLabel *symbolLabel(Symbol symbol, const QColor &color, int size, SymbolWeight weight)
{
    auto *label = new QLabel;
    // The cut colour is left at its default, white.
    label->setPixmap(symbolPixmap(symbol, color, size, weight));
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

} // namespace caddora::ui
