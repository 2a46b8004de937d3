#pragma once

#include "MarkerRows.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>

namespace caddora::export_tab {

// The marker table's rows as a Qt model: the tick column "#0" first, then the eight data
// columns in a fixed logical order; the view arranges their visual order. Holds copies only.
class MarkerTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static inline const QString tickColumnId = QStringLiteral("#0");

    explicit MarkerTableModel(QObject *parent = nullptr);

    // The data column ids in logical order (column 1 onwards).
    [[nodiscard]] static const QStringList &dataColumnIds();
    [[nodiscard]] static QString columnId(int logicalColumn);
    // -1 for an id that is no column.
    [[nodiscard]] static int logicalColumn(const QString &id);

    [[nodiscard]] const QList<MarkerRow> &rows() const { return m_rows; }
    [[nodiscard]] const QSet<QString> &checked() const { return m_checked; }
    void setContent(QList<MarkerRow> rows, QSet<QString> checked);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    [[nodiscard]] QVariant cellData(const MarkerRow &row, const QString &id, int role) const;

    QList<MarkerRow> m_rows;
    QSet<QString> m_checked;
};

} // namespace caddora::export_tab
