#include "PreferencesView.h"

#include "Theme.h"

#include <QFormLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace caddora::app {

PreferencesView::PreferencesView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PreferencesView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#PreferencesView { background: %1; }").arg(Caddora::css(Caddora::bg())));

    auto *page = new QWidget;
    page->setLayout(new QFormLayout);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

} // namespace caddora::app
