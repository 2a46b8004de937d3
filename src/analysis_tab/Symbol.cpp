/*
 * Renders the tab's icons as transparent square pixmaps in a caller-chosen colour. symbolPixmap
 * builds a pixmap for the application's device pixel ratio and scales its painter so a 16-unit
 * grid fills the requested size. It then hands the painter to draw, which strokes the chosen shape
 * with round caps and joins.
 */
#include "Symbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace caddora::analysis_tab {

namespace {

// Each symbol is drawn on a 16 × 16 grid, then scaled.
void draw(QPainter &p, Symbol symbol, const QColor &color)
{
    // The 1.6 stroke width is in grid units, so it grows with the size: at size 32 it is 3.2
    // logical pixels wide.
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (symbol) {
    case Symbol::Waveform: {
        const qreal heights[] = {4, 8, 12, 6, 10, 4};
        for (int i = 0; i < 6; ++i) {
            // Six bars are centred on y = 8 and spaced 2.2 apart from x = 2.5, so the last sits at
            // 2.5 + 5 × 2.2 = 13.5, leaving equal 2.5 margins.
            const qreal x = 2.5 + i * 2.2;
            p.drawLine(QPointF(x, 8 - heights[i] / 2), QPointF(x, 8 + heights[i] / 2));
        }
        break;
    }
    case Symbol::ChevronDown:
        p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(8, 10), QPointF(12, 6)}));
        break;
    case Symbol::ChevronRight:
        p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(10, 8), QPointF(6, 12)}));
        break;
    case Symbol::WarningTriangle: {
        // Fills the triangle in the requested colour, then strokes the mark over it in white,
        // whatever colour was asked for.
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(8, 1.5), QPointF(15, 14.5), QPointF(1, 14.5)}));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(8, 9.5));
        p.drawPoint(QPointF(8, 12));
        break;
    }
    case Symbol::SaveDown:
        p.drawPolyline(QPolygonF({QPointF(5, 7), QPointF(2.5, 7), QPointF(2.5, 14.5),
                                  QPointF(13.5, 14.5), QPointF(13.5, 7), QPointF(11, 7)}));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 10.5));
        p.drawPolyline(QPolygonF({QPointF(5, 7.5), QPointF(8, 10.5), QPointF(11, 7.5)}));
        break;
    case Symbol::Retry: {
        QPainterPath arc;
        // Starts at 60° and sweeps 300° counter-clockwise, Qt's positive direction. This leaves a
        // 60° gap at the upper right, where the arrowhead below sits.
        arc.arcMoveTo(QRectF(2.5, 2.5, 11, 11), 60);
        arc.arcTo(QRectF(2.5, 2.5, 11, 11), 60, 300);
        p.drawPath(arc);
        p.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(11.5, 3.5), QPointF(9.5, 6)}));
        break;
    }
    case Symbol::PersonQuestion:
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawEllipse(QRectF(6, 4.5, 4, 4));
        // QPainter arc angles are in sixteenths of a degree, hence the factor 16: a 140° arc
        // starting at 20° forms the shoulders under the head.
        p.drawArc(QRectF(4, 9.5, 8, 6), 20 * 16, 140 * 16);
        break;
    }
}

} // namespace

QPixmap symbolPixmap(Symbol symbol, const QColor &color, int size)
{
    // Falls back to a ratio of 1 when no application object exists yet.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Holds size × ratio device pixels; with the ratio set, it reports size logical pixels. For
    // example, size 16 at ratio 2 gives 32 × 32 pixels shown as 16 × 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // Starts fully transparent, so only the strokes show.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit grid onto the logical size; the device ratio is handled by the pixmap
    // itself.
    painter.scale(size / 16.0, size / 16.0);
    draw(painter, symbol, color);
    return pixmap;
}

} // namespace caddora::analysis_tab
