/*
 * Builds the dialog where the user orders the marker table's columns by dragging rows of a list.
 * The list mirrors state().columnOrder: refresh rebuilds it when the context reports a state
 * change, and each drag writes the new order back into the state and notifies, so the table
 * follows while the dialog is open. m_filling keeps the list's own rebuild from being read as a
 * move by the user. Done saves the current order to the user defaults and clears showColumns;
 * "Reset order" changes only the state until Done.
 */
#include "ColumnsSheet.h"

#include "ButtonStyle.h"
#include "ExportSettings.h"
#include "ExportTabContext.h"
#include "MarkerTableView.h"
#include "TextStyle.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

namespace {

// Each list item carries its column id under this role, apart from the label it shows.
constexpr int idRole = Qt::UserRole;

} // namespace

// Built once on first call; it holds no select column, which the dialog's text says stays first.
const QStringList &ColumnsSheet::resetOrder()
{
    static const QStringList order = {QStringLiteral("num"),   QStringLiteral("marker"),
                                      QStringLiteral("dur"),   QStringLiteral("state"),
                                      QStringLiteral("video"), QStringLiteral("audio"),
                                      QStringLiteral("conf"),  QStringLiteral("action")};
    return order;
}

ColumnsSheet::ColumnsSheet(ExportTabContext &context, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_list(new QListWidget)
{
    setObjectName(QStringLiteral("columnsSheet"));
    setWindowTitle(QStringLiteral("Columns"));
    setFixedWidth(360);
    setStyleSheet(
        QStringLiteral("QDialog { background: %1; } QListWidget::item { padding: 4px 6px; }")
            .arg(Caddora::css(Caddora::bg())));

    m_list->setObjectName(QStringLiteral("columnList"));
    m_list->setMinimumHeight(200);
    // Drags only reorder items within the list, and the list's model reports each one as a row
    // move.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    QPushButton *reset = ui::ButtonStyle::bordered(QStringLiteral("Reset order"), Caddora::ink());
    reset->setObjectName(QStringLiteral("resetOrder"));
    QPushButton *doneButton = ui::ButtonStyle::prominent(QStringLiteral("Done"), Caddora::accent());
    doneButton->setObjectName(QStringLiteral("done"));
    doneButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(doneButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);
    layout->addWidget(ui::TextStyle::label(QStringLiteral("Order the marker table columns"), 13,
                                           Caddora::ink(), QFont::Bold));
    layout->addWidget(ui::TextStyle::wrappingLabel(
        QStringLiteral("SELECT stays first. Drag headers in the table to resize."), 11,
        Caddora::muted()));
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(reset, &QPushButton::clicked, this, [this] { setOrder(resetOrder()); });
    connect(doneButton, &QPushButton::clicked, this, &ColumnsSheet::done);
    // A drag ends in a row move of the list's model.
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this, &ColumnsSheet::rowsMoved);
    connect(&m_context, &ExportTabContext::stateChanged, this, &ColumnsSheet::refresh);
    refresh();
}

// When the ids already shown equal the state's order, the list is left alone; a drag notifies
// through setOrder and comes back here with a list that already matches, so it is not rebuilt and
// the selection is not lost.
void ColumnsSheet::refresh()
{
    QStringList shown;
    for (int i = 0; i < m_list->count(); ++i)
        shown << m_list->item(i)->data(idRole).toString();
    const QStringList &order = m_context.state().columnOrder;
    if (shown == order)
        return;
    // Filling the list is no move of the user's.
    m_filling = true;
    m_list->clear();
    for (const QString &id : order) {
        // The label falls back to the column id when columnLabels has no entry for it.
        auto *item = new QListWidgetItem(MarkerTableView::columnLabels().value(id, id));
        QFont font;
        font.setPixelSize(12);
        item->setFont(font);
        item->setData(idRole, id);
        m_list->addItem(item);
    }
    m_filling = false;
}

void ColumnsSheet::rowsMoved()
{
    if (m_filling)
        return;
    // The new order is read from the item ids in their current rows.
    QStringList order;
    for (int i = 0; i < m_list->count(); ++i)
        order << m_list->item(i)->data(idRole).toString();
    setOrder(order);
}

void ColumnsSheet::setOrder(const QStringList &order)
{
    // An unchanged order causes no notification and so no round of refreshes.
    if (m_context.state().columnOrder == order)
        return;
    m_context.state().columnOrder = order;
    m_context.notifyStateChanged();
}

void ColumnsSheet::done()
{
    // Saves the state's order, not the list's, so a reset without any drag is saved too.
    m_context.defaults().setValue(ExportKeys::markerColumnOrder, m_context.state().columnOrder);
    m_context.state().showColumns = false;
    m_context.notifyStateChanged();
    accept();
}

} // namespace caddora::export_tab
