/*
 * Wraps a base style to lay out and paint scroll bars itself, passing every other complex control
 * on to the base. subControlRect splits the whole bar into the groove, the handle and the pages on
 * either side of it, leaving no room for arrows. drawComplexControl fills the track and draws a
 * hairline along its top or left edge. It then paints a rounded handle into the slider rect from
 * subControlRect, inset from the track's sides. The three colour accessors map the handle and
 * track roles onto theme colours.
 */
#include "ScrollBarStyle.h"

#include "Theme.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace caddora::ui {

namespace {

// Room left between the handle and the track's sides, across and along the bar.
constexpr int handleInsetAcross = 3;
constexpr int handleInsetAlong = 2;

} // namespace

ScrollBarStyle::ScrollBarStyle(QStyle *base)
    : QProxyStyle(base)
{}

const QColor &ScrollBarStyle::handle()
{
    return Caddora::disabled();
}

const QColor &ScrollBarStyle::activeHandle()
{
    return Caddora::muted();
}

const QColor &ScrollBarStyle::track()
{
    return Caddora::bg();
}

QRect ScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                     SubControl part, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    // Controls that are not scroll bars, or options of another type, keep the base style's
    // geometry.
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);

    // The whole bar is the groove: without arrow buttons the handle runs its full length.
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const int length = horizontal ? whole.width() : whole.height();
    // With nothing to scroll (maximum equal to minimum) the handle fills the whole bar.
    int handleLength = length;
    if (bar->maximum != bar->minimum) {
        // Widened to 64 bits so that a range near the int limits cannot overflow.
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        const int least = std::min(pixelMetric(PM_ScrollBarSliderMin, bar, widget), length);
        // The handle's share of the bar is the page's share of everything scrollable. For example,
        // length 200, range 300 and page step 100 give 100 × 200 / 400 = 50 pixels. The result is
        // held between the style's minimum slider length (capped at the bar's length) and the
        // whole bar.
        handleLength = std::clamp(int(qint64(bar->pageStep) * length / (range + bar->pageStep)),
                                  least, length);
    }
    // Maps the slider position onto the free travel (length minus handle) and honours upsideDown.
    // At minimum the offset is 0; at maximum the handle reaches the far end.
    const int start = sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              length - handleLength, bar->upsideDown);
    // Turns an offset and a size along the bar into a rect that spans the bar's full thickness.
    const auto span = [&](int from, int size) {
        return horizontal ? QRect(whole.left() + from, whole.top(), size, whole.height())
                          : QRect(whole.left(), whole.top() + from, whole.width(), size);
    };
    QRect rect;
    switch (part) {
    case SC_ScrollBarGroove:
        rect = whole;
        break;
    case SC_ScrollBarSlider:
        rect = span(start, handleLength);
        break;
    case SC_ScrollBarSubPage:
        rect = span(0, start);
        break;
    case SC_ScrollBarAddPage:
        rect = span(start + handleLength, length - start - handleLength);
        break;
    default: // the arrow buttons, and the first and last places, take no room
        return {};
    }
    // Mirrors the rect within the bar for right-to-left layouts, so a horizontal handle's position
    // flips. The rects of a vertical bar span its full width and stay put.
    return visualRect(bar->direction, whole, rect);
}

void ScrollBarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                        QPainter *painter, const QWidget *widget) const
{
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Saved so that the pen, brush and antialiasing set below are undone for the caller by
    // restore.
    painter->save();
    const QRect whole = bar->rect;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    painter->fillRect(whole, track());
    // A hairline parts the track from what it scrolls.
    painter->setPen(Caddora::line());
    if (horizontal)
        painter->drawLine(whole.topLeft(), whole.topRight());
    else
        painter->drawLine(whole.topLeft(), whole.bottomLeft());

    // A bar with nothing to scroll gets no handle, only its track and hairline.
    if (bar->maximum != bar->minimum) {
        const QRect slot = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
        const QRect shape = horizontal ? slot.adjusted(handleInsetAlong, handleInsetAcross,
                                                       -handleInsetAlong, -handleInsetAcross)
                                       : slot.adjusted(handleInsetAcross, handleInsetAlong,
                                                       -handleInsetAcross, -handleInsetAlong);
        // Active only when the slider is the active sub-control and the bar is hovered or pressed.
        const bool active = bar->activeSubControls.testFlag(SC_ScrollBarSlider) &&
                            bar->state.testAnyFlags(State_MouseOver | State_Sunken);
        // Half the shorter side turns the handle's ends into full semicircles.
        const qreal radius = std::min(shape.width(), shape.height()) / 2.0;
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(active ? activeHandle() : handle());
        painter->drawRoundedRect(QRectF(shape), radius, radius);
    }
    painter->restore();
}

} // namespace caddora::ui
