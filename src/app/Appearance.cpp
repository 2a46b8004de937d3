/*
 * Sets the application-wide look once: the Fusion style wrapped in the scroll-bar style, then one
 * palette whose roles all take the theme's colours.
 */
#include "Appearance.h"

#include "ScrollBarStyle.h"
#include "Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace caddora::app::Appearance {

using ui::Caddora;

void applyLight()
{
    // QApplication takes ownership of the style, so the wrapper and the Fusion style it wraps live
    // as long as the application.
    QApplication::setStyle(new ui::ScrollBarStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    // Roles not set below keep this default palette's colours.
    QPalette palette;
    palette.setColor(QPalette::Window, Caddora::bg());
    palette.setColor(QPalette::WindowText, Caddora::ink());
    palette.setColor(QPalette::Base, Caddora::card());
    palette.setColor(QPalette::AlternateBase, Caddora::bg());
    palette.setColor(QPalette::Text, Caddora::ink());
    palette.setColor(QPalette::Button, Caddora::card());
    palette.setColor(QPalette::ButtonText, Caddora::ink());
    palette.setColor(QPalette::ToolTipBase, Caddora::card());
    palette.setColor(QPalette::ToolTipText, Caddora::ink());
    palette.setColor(QPalette::PlaceholderText, Caddora::muted());
    palette.setColor(QPalette::Highlight, Caddora::accent());
    palette.setColor(QPalette::HighlightedText, Caddora::card());
    palette.setColor(QPalette::Link, Caddora::accentInk());
    palette.setColor(QPalette::Mid, Caddora::line());
    // The two-argument setColor calls above set every colour group, so the disabled text colours
    // must come after them or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, Caddora::disabled());
    QApplication::setPalette(palette);
}

} // namespace caddora::app::Appearance
