/*
 * Shows the marker rows in a QTableView, keeping the tick column first and the data columns in a
 * stored order with stored widths, and turns clicks into signals by column. rebuildColumns applies
 * layoutFor (a repaired order plus saved or default widths) to the header while m_adjusting is
 * raised, so header signals the code causes are not taken for user moves or resizes. User moves
 * emit columnOrderChanged; user resizes are written to UserDefaults. fitLastColumn keeps the last
 * visual column filling the viewport after each rebuild, resize and user change. A press on a tick
 * box skips selection, and a left press and release on the same cell is routed by column id.
 */
#include "MarkerTableView.h"

#include "ExportSettings.h"
#include "MarkerTableModel.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace caddora::export_tab {

namespace {

// Every known id once, alphabetically: where a repaired order puts the ids it misses.
QStringList alphabeticalIds()
{
    QStringList ids = MarkerTableModel::dataColumnIds();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Only numeric variant types count; a string holding digits, NaN and infinity all read as no
// number.
std::optional<double> numberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Cells without the focus frame: the selected row is highlight enough.
class CellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // Clears the focus flag on a copy so the caller's option is untouched.
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }
};

} // namespace

MarkerTableView::MarkerTableView(QWidget *parent)
    : QTableView(parent)
    , m_model(new MarkerTableModel(this))
{
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));
    // Single row selection matches reportSelection, which reports one marker id.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    using ui::Caddora;
    setStyleSheet(
        QStringLiteral("QTableView { background: %1; border: none; selection-background-color: %2;"
                       " selection-color: %3; }"
                       "QHeaderView::section { background: %4; color: %5; font-size: 10px;"
                       " font-weight: bold; border: none; border-bottom: 1px solid %6;"
                       " border-right: 1px solid %6; padding: 4px 3px; }")
            .arg(Caddora::css(Caddora::bgNS()), Caddora::css(Caddora::accentSoft()),
                 Caddora::css(Caddora::ink()), Caddora::css(Caddora::card()),
                 Caddora::css(Caddora::muted()), Caddora::css(Caddora::line())));

    QHeaderView *rowsHeader = verticalHeader();
    rowsHeader->hide();
    // Rows have one fixed height that the user cannot change.
    rowsHeader->setMinimumSectionSize(rowHeight);
    rowsHeader->setDefaultSectionSize(rowHeight);
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(minimumColumnWidth);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The tick column keeps a fixed width; data columns are resizable by the user.
    header->setSectionResizeMode(0, QHeaderView::Fixed);

    // A zero counter means the move came from the user, not from rebuildColumns or fitLastColumn.
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (m_adjusting == 0)
            sectionMovedByUser();
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        if (m_adjusting == 0)
            sectionResizedByUser(logical, newSize);
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MarkerTableView::reportSelection);

    rebuildColumns();
}

MarkerTableView::~MarkerTableView() = default;

const QHash<QString, QString> &MarkerTableView::columnLabels()
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("num"), QStringLiteral("N")},
        {QStringLiteral("marker"), QStringLiteral("MARKER")},
        {QStringLiteral("dur"), QStringLiteral("DURATION")},
        {QStringLiteral("audio"), QStringLiteral("AUDIO")},
        {QStringLiteral("conf"), QStringLiteral("CONF")},
        {QStringLiteral("action"), QStringLiteral("ACTION")},
        {QStringLiteral("video"), QStringLiteral("VIDEO")},
        {QStringLiteral("state"), QStringLiteral("STATE")}};
    return labels;
}

const QHash<QString, double> &MarkerTableView::defaultWidths()
{
    static const QHash<QString, double> widths = {
        {QStringLiteral("num"), 44},    {QStringLiteral("marker"), 380},
        {QStringLiteral("dur"), 64},    {QStringLiteral("audio"), 260},
        {QStringLiteral("conf"), 58},   {QStringLiteral("action"), 72},
        {QStringLiteral("video"), 340}, {QStringLiteral("state"), 110}};
    return widths;
}

QColor MarkerTableView::stateColor(const QString &state)
{
    static const QColor teal = QColor::fromRgbF(0.06f, 0.46f, 0.43f);
    static const QColor amber = QColor::fromRgbF(0.71f, 0.37f, 0.0f);
    // The order matters: only an exact "Ready" is teal, so "Ready ⚠ pip" falls through to amber;
    // any state starting "No" is amber too.
    if (state == u"Ready")
        return teal;
    if (state.startsWith(u"Page"))
        return ui::Caddora::mutedNS();
    if (state.contains(u"⚠") || state.startsWith(u"Suggested") || state.startsWith(u"No"))
        return amber;
    return ui::Caddora::mutedNS();
}

QHash<QString, double> MarkerTableView::savedWidths()
{
    // The stored value must be a map and every entry a finite number; one bad entry discards all
    // saved widths, and defaults apply.
    const QVariant stored = core::UserDefaults::standard().value(ExportKeys::markerColumnWidths);
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    QHash<QString, double> widths;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const std::optional<double> width = numberOf(it.value());
        if (!width)
            return {};
        widths.insert(it.key(), *width);
    }
    return widths;
}

QList<MarkerTableView::ColumnLayout> MarkerTableView::layoutFor(const QStringList &columnOrder,
                                                                const QHash<QString, double> &saved)
{
    const QStringList &known = MarkerTableModel::dataColumnIds();
    QStringList ids;
    // Unknown ids and repeats are dropped, keeping each id's first place.
    for (const QString &id : columnOrder) {
        if (known.contains(id) && !ids.contains(id))
            ids.append(id);
    }
    // A missing "dur" goes right after "num", else at position 1, or 0 in an empty list. Example:
    // ["marker","num","bogus","marker"] becomes marker, num, dur, then action, audio, conf, state,
    // video from the alphabetical pass.
    if (!ids.contains(QStringLiteral("dur"))) {
        const qsizetype num = ids.indexOf(QStringLiteral("num"));
        ids.insert(num >= 0 ? num + 1 : std::min<qsizetype>(1, ids.size()), QStringLiteral("dur"));
    }
    for (const QString &id : alphabeticalIds()) {
        if (!ids.contains(id))
            ids.append(id);
    }
    QList<ColumnLayout> layout;
    for (const QString &id : ids) {
        // A column is never narrower than its minimum, whatever was stored.
        const double width = saved.value(id, defaultWidths().value(id, fallbackWidth));
        layout.append({id, std::max<double>(width, minimumColumnWidth)});
    }
    return layout;
}

bool MarkerTableView::setContent(const QList<MarkerRow> &rows, const QSet<QString> &checked,
                                 const QStringList &columnOrder)
{
    // Unchanged content returns false without touching the header or model, so repeated refreshes
    // keep the view as it is.
    if (rows == m_model->rows() && checked == m_model->checked() && columnOrder == m_columnOrder)
        return false;
    m_columnOrder = columnOrder;
    // Columns are rebuilt before the model takes the rows.
    rebuildColumns();
    m_model->setContent(rows, checked);
    return true;
}

const QList<MarkerRow> &MarkerTableView::rows() const
{
    return m_model->rows();
}

QStringList MarkerTableView::visualColumnIds() const
{
    const QHeaderView *header = horizontalHeader();
    QStringList ids;
    // Includes the tick column's id at its visual place.
    for (int visual = 0; visual < header->count(); ++visual)
        ids.append(MarkerTableModel::columnId(header->logicalIndex(visual)));
    return ids;
}

void MarkerTableView::rebuildColumns()
{
    ++m_adjusting;
    // The guard lowers the counter on every way out of this function.
    const auto done = qScopeGuard([this] { --m_adjusting; });
    QHeaderView *header = horizontalHeader();
    const QList<ColumnLayout> layout = layoutFor(m_columnOrder, savedWidths());
    m_widths.clear();
    for (int place = 0; place < layout.size(); ++place) {
        const ColumnLayout &column = layout.at(place);
        const int logical = MarkerTableModel::logicalColumn(column.id);
        m_widths.insert(column.id, column.width);
        const int visual = header->visualIndex(logical);
        // Data columns take visual places from 1, leaving place 0 to the tick column.
        if (visual != place + 1)
            header->moveSection(visual, place + 1);
        header->resizeSection(logical, qRound(column.width));
    }
    // Puts the tick column back first if the moves above pushed it along.
    if (header->visualIndex(0) != 0)
        header->moveSection(header->visualIndex(0), 0);
    header->resizeSection(0, tickColumnWidth);
    fitLastColumn();
}

double MarkerTableView::nominalWidth(int logical) const
{
    // The tick column's width is fixed and never comes from m_widths.
    if (logical == 0)
        return tickColumnWidth;
    return m_widths.value(MarkerTableModel::columnId(logical), fallbackWidth);
}

// The last column fills what the others leave of the table's width, never narrower than its
// own width; every other column shows its own width.
void MarkerTableView::fitLastColumn()
{
    QHeaderView *header = horizontalHeader();
    const int count = header->count();
    if (count == 0)
        return;
    ++m_adjusting;
    const auto done = qScopeGuard([this] { --m_adjusting; });
    int others = 0;
    // Sizes are compared before resizing so unchanged sections raise no resize signal.
    for (int visual = 0; visual + 1 < count; ++visual) {
        const int logical = header->logicalIndex(visual);
        const int width = qRound(nominalWidth(logical));
        if (header->sectionSize(logical) != width)
            header->resizeSection(logical, width);
        others += width;
    }
    const int last = header->logicalIndex(count - 1);
    // Example: other columns total 900 in a 1200-wide viewport and the last nominal width is 110,
    // so the last column gets 300; in an 800-wide viewport it keeps 110.
    const int width = std::max(qRound(nominalWidth(last)), viewport()->width() - others);
    if (header->sectionSize(last) != width)
        header->resizeSection(last, width);
}

void MarkerTableView::sectionMovedByUser()
{
    QStringList ids = visualColumnIds();
    // The emitted order holds data ids only; m_columnOrder changes when the new order comes back
    // through setContent.
    ids.removeAll(MarkerTableModel::tickColumnId);
    fitLastColumn();
    Q_EMIT columnOrderChanged(ids);
}

void MarkerTableView::sectionResizedByUser(int logical, int newSize)
{
    // Resizes of the tick column, or of an invalid section, are ignored.
    if (logical <= 0)
        return;
    m_widths.insert(MarkerTableModel::columnId(logical), newSize);
    persistWidths();
    fitLastColumn();
}

void MarkerTableView::persistWidths() const
{
    QVariantMap widths;
    for (const QString &id : MarkerTableModel::dataColumnIds())
        widths.insert(id, m_widths.value(id, defaultWidths().value(id, fallbackWidth)));
    core::UserDefaults::standard().setValue(ExportKeys::markerColumnWidths, widths);
}

void MarkerTableView::reportSelection()
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    // No selected row reports no marker.
    const int row = selected.isEmpty() ? -1 : selected.first().row();
    if (row >= 0 && row < m_model->rows().size())
        Q_EMIT this->selected(m_model->rows().at(row).id);
    else
        Q_EMIT this->selected(std::nullopt);
}

void MarkerTableView::mousePressEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    // The pressed index is kept so the release can tell whether press and release hit the same
    // cell.
    m_pressed = indexAt(position);
    // A click on a tick box ticks; it does not select the row.
    m_pressOnTickBox =
        m_pressed.isValid() && m_pressed.column() == 0 && onTickBox(m_pressed, position);
    // Not passing the press on keeps QTableView from selecting the row.
    if (m_pressOnTickBox) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void MarkerTableView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    // A click needs the left button and a release on the cell that was pressed; dragging off the
    // cell is no click.
    const bool click = event->button() == Qt::LeftButton && index == QModelIndex(m_pressed);
    if (m_pressOnTickBox)
        event->accept();
    else
        QTableView::mouseReleaseEvent(event);
    // Cleared before routing so a later press starts fresh.
    m_pressOnTickBox = false;
    if (click)
        routeClick(index, position);
}

void MarkerTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // A new viewport width changes what the last column must fill.
    fitLastColumn();
}

// The wheel moves the rows, and once they all show it leaves the page to scroll. A sideways
// turn, or Shift with the wheel, moves the columns and ends here even at an edge: passed on, it
// would throw the page by a whole page step. So does Ctrl, which also turns the wheel into page
// steps.
void MarkerTableView::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    // A mostly vertical turn without Shift scrolls the rows as usual; Ctrl is accepted so the page
    // does not also get it.
    if (!shift && std::abs(angle.x()) <= std::abs(angle.y())) {
        QTableView::wheelEvent(event);
        if (event->modifiers().testFlag(Qt::ControlModifier))
            event->accept();
        return;
    }
    // Shift with a purely vertical wheel swaps the axes, so a delta of (0,120) becomes (120,0) and
    // moves the columns.
    const bool turn = shift && angle.x() == 0;
    // Shift is removed from the copy so the scroll bar takes it as a plain sideways turn.
    QWheelEvent sideways(event->position(), event->globalPosition(),
                         turn ? event->pixelDelta().transposed() : event->pixelDelta(),
                         turn ? angle.transposed() : angle, event->buttons(),
                         event->modifiers() & ~Qt::ShiftModifier, event->phase(), event->inverted(),
                         event->source());
    // Sent straight to the horizontal scroll bar, then accepted even at an edge.
    QCoreApplication::sendEvent(horizontalScrollBar(), &sideways);
    event->accept();
}

void MarkerTableView::scrollToStart()
{
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
}

void MarkerTableView::routeClick(const QModelIndex &index, const QPoint &position)
{
    const QList<MarkerRow> &rows = m_model->rows();
    // A click on no row clears the reported selection.
    if (!index.isValid() || index.row() >= rows.size()) {
        Q_EMIT selected(std::nullopt);
        return;
    }
    const QString id = rows.at(index.row()).id;
    const QString column = MarkerTableModel::columnId(index.column());
    // The audio and confidence cells both open the audio choice for that marker.
    if (column == u"audio" || column == u"conf")
        Q_EMIT audioClicked(id);
    else if (column == u"video")
        Q_EMIT videoClicked(id);
    else if (column == u"action")
        Q_EMIT actionClicked(id);
    else if (column == MarkerTableModel::tickColumnId && onTickBox(index, position))
        Q_EMIT toggled(id);
    else
        Q_EMIT selected(id);
}

bool MarkerTableView::onTickBox(const QModelIndex &index, const QPoint &position) const
{
    QStyleOptionViewItem option;
    // Builds the option as an item view would for this cell, check indicator included, so the
    // style returns the same box rectangle that is painted.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = index.data(Qt::CheckStateRole).value<Qt::CheckState>();
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return box.contains(position);
}

} // namespace caddora::export_tab
