#pragma once

#include "ExportWidgets.h"

#include <QString>

class QLabel;
class QPushButton;

namespace caddora::export_tab {

class ExportTabContext;
class MarkerTableView;

// The markers card: the marker table over the open project, the buttons that tick, search and
// order, and the two detail lines of the selected marker. Everything it shows is computed
// afresh from the context whenever the state, the engine or the model change.
class MarkersCard : public ExportCard
{
    Q_OBJECT
public:
    explicit MarkersCard(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] MarkerTableView *table() const { return m_table; }

    // A click in a range marker's AUDIO or CONF cell opens its audio pick sheet.
    void audioCellClicked(const QString &id);
    // A click in a range marker's VIDEO cell attaches a picture file chosen in a panel.
    void videoCellClicked(const QString &id);
    // A click in an ACTION cell does what it says: "Use" the first suggestion, "Clear" the
    // marker's hand-made choices.
    void actionCellClicked(const QString &id);

private:
    void refresh();
    void toggle(const QString &id);
    void select(const std::optional<QString> &id);
    void storeColumnOrder(const QStringList &ids);
    void setChecked(QSet<QString> ids);

    ExportTabContext &m_context;
    MarkerTableView *m_table;
    QPushButton *m_clear;
    QLabel *m_detailVideo;
    QLabel *m_detailAudio;
    // The project whose rows the table last showed: another one starts at the table's start.
    qint64 m_shownGeneration = -1;
};

} // namespace caddora::export_tab
