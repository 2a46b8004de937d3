#pragma once

#include <QWidget>

namespace caddora::export_tab {

class ExportTabContext;
class MarkersCard;
class TracksCard;

// The tracks card at a fixed width beside the markers card, which takes the rest of the row.
class SplitRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int tracksWidth = 240;
    static constexpr int minimumRowHeight = 520;

    explicit SplitRow(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] TracksCard *tracksCard() const { return m_tracks; }
    [[nodiscard]] MarkersCard *markersCard() const { return m_markers; }

private:
    TracksCard *m_tracks;
    MarkersCard *m_markers;
};

} // namespace caddora::export_tab
