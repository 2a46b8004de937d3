#include "SplitRow.h"

#include "MarkersCard.h"
#include "TracksCard.h"

#include <QHBoxLayout>

namespace caddora::export_tab {

SplitRow::SplitRow(ExportTabContext &context, QWidget *parent)
    : QWidget(parent)
    , m_tracks(new TracksCard(context))
    , m_markers(new MarkersCard(context))
{
    setObjectName(QStringLiteral("splitRow"));
    setMinimumHeight(minimumRowHeight);
    m_tracks->setFixedWidth(tracksWidth);
    // Both cards take the row's whole height, so their tops and bottoms line up.
    m_tracks->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_markers->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_tracks, 0);
    layout->addWidget(m_markers, 1);
}

} // namespace caddora::export_tab
