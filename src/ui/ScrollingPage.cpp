/*
 * Builds a tab page. A canvas painted in the background colour holds the column in a margin-free
 * row. A frameless scroll area shows that canvas, resizing it to the viewport.
 */
#include "ScrollingPage.h"

#include "Theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QWidget>

namespace caddora::ui {

QScrollArea *scrollingPage(QWidget *column, Qt::ScrollBarPolicy horizontal,
                           ColumnPlacement placement)
{
    auto *canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setStyleSheet(
        QStringLiteral("#canvas { background: %1; }").arg(Caddora::css(Caddora::bg())));
    auto *row = new QHBoxLayout(canvas);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The column takes the width first; what it leaves goes to the stretches.
    if (placement == ColumnPlacement::centred)
        row->addStretch(0);
    row->addWidget(column, 1);
    // In leading placement this trailing stretch is the only one, so all spare width falls after
    // the column.
    row->addStretch(0);

    auto *scroll = new QScrollArea;
    // Resizable, so the canvas follows the viewport's width and the row can share that width out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(horizontal);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(canvas);
    return scroll;
}

} // namespace caddora::ui
