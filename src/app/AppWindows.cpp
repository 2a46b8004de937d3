#include "AppWindows.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace caddora::app::AppWindows {

QWidget *firstVisible()
{
    // QGuiApplication keeps its windows in creation order; topLevelWidgets() has no order.
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        for (QWidget *widget : widgets) {
            if (widget->windowHandle() == window && widget->isVisible())
                return widget;
        }
    }
    return nullptr;
}

} // namespace caddora::app::AppWindows
