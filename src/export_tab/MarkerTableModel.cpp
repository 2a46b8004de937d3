/*
 * Serves MarkerRow copies to Qt views: column 0 is the tick box, read from a set of checked ids,
 * and columns 1 onward map through columnId to the data column ids. cellData derives each cell's
 * text, tooltip, colour, font and alignment from the row's text for that id. setContent is the
 * only way to change the rows and chooses between an in-place refresh and a full reset.
 */
#include "MarkerTableModel.h"

#include "ExportSettings.h"
#include "MarkerTableView.h"
#include "Theme.h"

#include <QFont>

namespace caddora::export_tab {

using ui::Caddora;

MarkerTableModel::MarkerTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

const QStringList &MarkerTableModel::dataColumnIds()
{
    return knownColumnIDs();
}

// Column 0 is the tick column; column n reads data id n-1, and value() gives an empty string past
// the end.
QString MarkerTableModel::columnId(int logicalColumn)
{
    if (logicalColumn == 0)
        return tickColumnId;
    return dataColumnIds().value(logicalColumn - 1);
}

// The inverse of columnId, with the same one-column offset.
int MarkerTableModel::logicalColumn(const QString &id)
{
    if (id == tickColumnId)
        return 0;
    const qsizetype at = dataColumnIds().indexOf(id);
    return at < 0 ? -1 : int(at) + 1;
}

// A differing row count needs a reset, which drops the view's selection.
void MarkerTableModel::setContent(QList<MarkerRow> rows, QSet<QString> checked)
{
    // Same number of rows: refresh in place so the view keeps its selection and scroll place.
    if (rows.size() == m_rows.size()) {
        m_rows = std::move(rows);
        m_checked = std::move(checked);
        // An empty list to an empty list emits nothing.
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_checked = std::move(checked);
    endResetModel();
}

int MarkerTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MarkerTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(dataColumnIds().size()) + 1;
}

QVariant MarkerTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const MarkerRow &row = m_rows.at(index.row());
    if (index.column() == 0) {
        // Ticks are held by marker id, so a tick follows its marker when rows reorder.
        if (role == Qt::CheckStateRole)
            return m_checked.contains(row.id) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    return cellData(row, columnId(index.column()), role);
}

QVariant MarkerTableModel::cellData(const MarkerRow &row, const QString &id, int role) const
{
    const QString text = row.text(id);
    switch (role) {
    case Qt::DisplayRole:
        return text;
    case Qt::ToolTipRole:
        // Empty cells get no tooltip.
        return text.isEmpty() ? QVariant() : QVariant(text);
    case Qt::ForegroundRole:
        // The state colour is chosen from the state text itself.
        if (id == u"state")
            return MarkerTableView::stateColor(text);
        return id == u"marker" ? Caddora::inkNS() : Caddora::mutedNS();
    case Qt::FontRole: {
        QFont font;
        font.setPixelSize(12);
        // A missing file reads like a link to the audio sheet.
        font.setUnderline(id == u"audio" && text.contains(u"missing"));
        return font;
    }
    // Numbers and durations align right so their digits line up.
    case Qt::TextAlignmentRole:
        if (id == u"num" || id == u"dur")
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant MarkerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("SELECT");
    // Labels come from the view's table, keyed by the column's id.
    return MarkerTableView::columnLabels().value(columnId(section));
}

Qt::ItemFlags MarkerTableModel::flags(const QModelIndex &index) const
{
    // The tick box is toggled by the view's click routing, never by the delegate.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace caddora::export_tab
