#pragma once

#include "MarkerRows.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QSet>
#include <QStringList>
#include <QTableView>

#include <optional>

namespace caddora::export_tab {

class MarkerTableModel;

// The marker table: a fixed tick column SELECT in front, then the eight data columns in the
// owner's order with the widths the user gave them (kept under "nprMarkerColumnWidths"). It
// owns no marker data: the owner hands it rows, ticks and order and reacts to its signals.
class MarkerTableView : public QTableView
{
    Q_OBJECT
public:
    struct ColumnLayout
    {
        QString id;
        double width = 0;
        bool operator==(const ColumnLayout &) const = default;
    };

    static constexpr int rowHeight = 26;
    static constexpr int tickColumnWidth = 50;
    static constexpr int minimumColumnWidth = 40;
    static constexpr double fallbackWidth = 80;

    explicit MarkerTableView(QWidget *parent = nullptr);
    ~MarkerTableView() override;

    [[nodiscard]] static const QHash<QString, QString> &columnLabels();
    [[nodiscard]] static const QHash<QString, double> &defaultWidths();
    [[nodiscard]] static QColor stateColor(const QString &state);
    // The stored widths; empty when absent or not a dictionary of numbers.
    [[nodiscard]] static QHash<QString, double> savedWidths();
    // Every data column once: the wanted order repaired, with stored, else default widths.
    [[nodiscard]] static QList<ColumnLayout> layoutFor(const QStringList &columnOrder,
                                                       const QHash<QString, double> &saved);

    // Hands the table what to show; rebuilds the columns and reloads the rows only when the
    // rows, ticks or order differ from the last. Returns whether it did.
    bool setContent(const QList<MarkerRow> &rows, const QSet<QString> &checked,
                    const QStringList &columnOrder);

    [[nodiscard]] const QList<MarkerRow> &rows() const;
    // Back to the first column and the first row, as a newly shown project starts.
    void scrollToStart();
    // The column ids in their visual order, the tick column included.
    [[nodiscard]] QStringList visualColumnIds() const;

Q_SIGNALS:
    void toggled(const QString &id);
    void columnOrderChanged(const QStringList &dataColumnIds);
    void selected(const std::optional<QString> &id);
    void audioClicked(const QString &id);
    void videoClicked(const QString &id);
    void actionClicked(const QString &id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuildColumns();
    void fitLastColumn();
    void sectionMovedByUser();
    void sectionResizedByUser(int logical, int newSize);
    void persistWidths() const;
    void reportSelection();
    void routeClick(const QModelIndex &index, const QPoint &position);
    [[nodiscard]] bool onTickBox(const QModelIndex &index, const QPoint &position) const;
    [[nodiscard]] double nominalWidth(int logical) const;

    MarkerTableModel *m_model;
    QStringList m_columnOrder;
    // The width each data column has apart from the stretch of the last one: the user's.
    QHash<QString, double> m_widths;
    // Moves and resizes the table makes itself are not the user's.
    int m_adjusting = 0;
    QPersistentModelIndex m_pressed;
    bool m_pressOnTickBox = false;
};

} // namespace caddora::export_tab
