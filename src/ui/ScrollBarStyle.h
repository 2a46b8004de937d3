#pragma once

#include <QProxyStyle>

namespace caddora::ui {

// The window style with scroll bars in the application's palette: a handle that stands out from
// its track, with no arrow buttons, so every scroll area shows how far it is scrolled. A bar
// with nothing to scroll shows its track alone.
class ScrollBarStyle : public QProxyStyle
{
public:
    explicit ScrollBarStyle(QStyle *base);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget = nullptr) const override;

    // Handle colours: at rest, and under the pointer or held.
    [[nodiscard]] static const QColor &handle();
    [[nodiscard]] static const QColor &activeHandle();
    [[nodiscard]] static const QColor &track();
};

} // namespace caddora::ui
