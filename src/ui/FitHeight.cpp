#include "FitHeight.h"

#include <QLayout>
#include <QWidget>

namespace caddora::ui {

void fitHeightToWidth(QWidget *window)
{
    QLayout *layout = window->layout();
    if (!layout)
        return;
    // A layout's own constraint would hold the window at its wrapped texts' minimum height.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->activate();
    // Without a wrapping text in view the plain size hint holds.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                                   : layout->totalSizeHint().height();
    window->setFixedHeight(height);
}

} // namespace caddora::ui
