/*
 * Paints the tab's icons with QPainter: symbolPixmap prepares a transparent pixmap at the screen's
 * pixel ratio and scales the painter so draw can use fixed 16 × 16 coordinates, and draw picks
 * each symbol's strokes, handing the two filled symbols to drawFilled.
 */
#include "ConvertSymbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace caddora::convert_tab {

namespace {

// A film frame: a rounded outline with a sprocket strip 3 units in from each side, each strip
// split by a short line at mid-height.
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

// One speaker box, 6 units wide from x, with a larger circle low and a dot high.
void drawSpeaker(QPainter &p, qreal x)
{
    p.drawRoundedRect(QRectF(x, 1.5, 6, 13), 1.5, 1.5);
    p.drawEllipse(QPointF(x + 3, 10.5), 1.8, 1.8);
    p.drawPoint(QPointF(x + 3, 5));
}

// Symbols whose inside is cut out of a filled shape.
void drawFilled(QPainter &p, ConvertSymbol symbol, const QColor &color, const QColor &cutColor)
{
    p.setBrush(color);
    QPen cut(cutColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (symbol == ConvertSymbol::WarningTriangle) {
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
        p.setPen(cut);
        p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12));
        return;
    }
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(cut);
    // Clearing the brush keeps the arrow's polyline from being filled as a polygon.
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 4.5), QPointF(8, 11));
    p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(8, 11.5), QPointF(11, 8.5)}));
}

// Each symbol is drawn on a 16 × 16 grid, then scaled.
void draw(QPainter &p, ConvertSymbol symbol, const QColor &color, const QColor &cutColor)
{
    // Outline symbols share a 1.4-unit round-capped pen and no fill; cases that fill set the brush
    // themselves.
    p.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case ConvertSymbol::Film:
        drawFilm(p, QRectF(1.5, 2.5, 13, 11));
        break;
    case ConvertSymbol::FilmStack:
        drawFilm(p, QRectF(1.5, 4.5, 13, 10));
        p.drawLine(QPointF(3, 2.5), QPointF(13, 2.5));
        break;
    case ConvertSymbol::Headphones: {
        QPainterPath band;
        band.moveTo(2.5, 10);
        // Path arcs take degrees: from the left side, -180 sweeps clockwise over the top to the
        // right side, and the move to y 10 first adds the left straight part.
        band.arcTo(QRectF(2.5, 2, 11, 11), 180, -180);
        band.lineTo(13.5, 10);
        p.drawPath(band);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(1.5, 9, 3, 5.5), 1, 1);
        p.drawRoundedRect(QRectF(11.5, 9, 3, 5.5), 1, 1);
        break;
    }
    case ConvertSymbol::Waveform: {
        const qreal heights[] = {4, 8, 12, 6, 10, 4};
        for (int i = 0; i < 6; ++i) {
            // Six bars 2.2 units apart, from x 2.5 to 13.5, each centred on y 8.
            const qreal x = 2.5 + i * 2.2;
            p.drawLine(QPointF(x, 8 - heights[i] / 2), QPointF(x, 8 + heights[i] / 2));
        }
        break;
    }
    case ConvertSymbol::Speedometer:
        // drawArc takes sixteenths of a degree: 0 to 180 * 16 is the upper half of the dial.
        p.drawArc(QRectF(1.5, 3, 13, 13), 0, 180 * 16);
        p.drawLine(QPointF(1.5, 9.5), QPointF(14.5, 9.5));
        p.drawLine(QPointF(8, 9.5), QPointF(11, 5.5));
        break;
    case ConvertSymbol::Speakers:
        drawSpeaker(p, 1);
        drawSpeaker(p, 9);
        break;
    case ConvertSymbol::SplitTwo:
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        break;
    case ConvertSymbol::Stack:
        p.drawPolygon(
            QPolygonF({QPointF(8, 1.5), QPointF(14.5, 4.5), QPointF(8, 7.5), QPointF(1.5, 4.5)}));
        p.drawPolyline(QPolygonF({QPointF(1.5, 8), QPointF(8, 11), QPointF(14.5, 8)}));
        p.drawPolyline(QPolygonF({QPointF(1.5, 11.5), QPointF(8, 14.5), QPointF(14.5, 11.5)}));
        break;
    case ConvertSymbol::PersonQuestion:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(6, 4.5, 4, 4));
        p.drawArc(QRectF(4, 9.5, 8, 6), 20 * 16, 140 * 16);
        break;
    case ConvertSymbol::ListRectangle:
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
        // Each of the three rows is a bullet dot at x 4.5 and a line from 6.5 to 11.5.
        for (const qreal y : {5.5, 8.0, 10.5}) {
            p.drawPoint(QPointF(4.5, y));
            p.drawLine(QPointF(6.5, y), QPointF(11.5, y));
        }
        break;
    case ConvertSymbol::WarningTriangle:
    case ConvertSymbol::DownloadCircle:
        // Removing the pen first leaves the filled shapes without an outline in the stroke colour.
        p.setPen(Qt::NoPen);
        drawFilled(p, symbol, color, cutColor);
        break;
    }
}

} // namespace

QPixmap symbolPixmap(ConvertSymbol symbol, const QColor &color, int size, const QColor &cutColor)
{
    // Without an application object the pixmap falls back to ratio 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // E.g. size 24 scales by 1.5, so the grid's 16 units fill 24 logical pixels; at ratio 2 that
    // is 48 device pixels.
    painter.scale(size / 16.0, size / 16.0);
    draw(painter, symbol, color, cutColor);
    return pixmap;
}

} // namespace caddora::convert_tab
