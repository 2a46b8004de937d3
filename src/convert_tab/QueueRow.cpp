/*
 * Builds one queue entry: a row with the file name, script name, status and three mini buttons, an
 * error line below it and a 1 px divider. The widgets are created once. render refills them from a
 * QueueItem and stores its id, which each button sends with its request signal, so a row can be
 * reused for another item.
 */
#include "QueueRow.h"

#include "ButtonStyle.h"
#include "ElidedLabel.h"
#include "QueueColors.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::convert_tab {

using convert::ConvertRunner;
using ui::Caddora;
using ButtonSize = ui::ButtonStyle::Size;

QueueRow::QueueRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("queueRow"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Middle elision keeps both the start and the end of a long file name, such as its extension.
    m_name = new ui::ElidedLabel(Qt::ElideMiddle);
    m_name->setObjectName(QStringLiteral("fileName"));
    ui::TextStyle::setFont(m_name, 11);
    ui::TextStyle::setTextColor(m_name, Caddora::ink());
    m_preset = ui::TextStyle::label({}, 10, Caddora::muted());
    m_preset->setObjectName(QStringLiteral("presetName"));
    m_name->setReadableMinimum(14);
    m_status = new ui::ElidedLabel(Qt::ElideRight);
    m_status->setObjectName(QStringLiteral("status"));
    ui::TextStyle::setFont(m_status, 10);
    m_status->setReadableMinimum(12);
    m_reveal =
        ui::ButtonStyle::bordered(QStringLiteral("Reveal"), Caddora::accent(), ButtonSize::mini);
    m_reveal->setObjectName(QStringLiteral("reveal"));
    m_retry =
        ui::ButtonStyle::bordered(QStringLiteral("Retry"), Caddora::accent(), ButtonSize::mini);
    m_retry->setObjectName(QStringLiteral("retry"));
    m_remove =
        ui::ButtonStyle::bordered(QStringLiteral("Remove"), Caddora::muted(), ButtonSize::mini);
    m_remove->setObjectName(QStringLiteral("remove"));
    // Each lambda reads m_itemID at click time, so it reports whichever item the row last
    // rendered.
    connect(m_reveal, &QPushButton::clicked, this, [this] { Q_EMIT revealRequested(m_itemID); });
    connect(m_retry, &QPushButton::clicked, this, [this] { Q_EMIT retryRequested(m_itemID); });
    connect(m_remove, &QPushButton::clicked, this, [this] { Q_EMIT removeRequested(m_itemID); });
    row->addWidget(m_name, 0);
    row->addWidget(m_preset);
    row->addStretch(1);
    row->addWidget(m_status);
    row->addWidget(m_reveal);
    row->addWidget(m_retry);
    row->addWidget(m_remove);

    // At most two lines, cut at the end; the whole text stays selectable for copying.
    m_error = ui::TextStyle::wrappingLabel({}, 10, Caddora::errRed());
    m_error->setObjectName(QStringLiteral("errorDetail"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The height is capped at two line spacings, so a long error takes at most two lines of the
    // list.
    m_error->setMaximumHeight(2 * m_error->fontMetrics().lineSpacing());
    m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_divider = new QFrame;
    m_divider->setFixedHeight(1);
    m_divider->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(Caddora::css(Caddora::line())));

    auto *entry = new QVBoxLayout;
    entry->setContentsMargins(0, 6, 0, 6);
    entry->setSpacing(2);
    entry->addLayout(row);
    entry->addWidget(m_error);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(entry);
    column->addWidget(m_divider);
}

void QueueRow::render(const ConvertRunner::QueueItem &item, const QString &presetName, bool running,
                      bool last)
{
    m_itemID = item.id;
    m_name->setFullText(item.fileName());
    m_preset->setText(presetName);
    m_status->setFullText(item.status);
    ui::TextStyle::setTextColor(m_status, statusColor(item));
    const auto state = item.state();
    // Any state other than pending counts as finished and offers Remove.
    const bool finished = state != ConvertRunner::QueueItem::State::pending;
    const bool failed = state == ConvertRunner::QueueItem::State::failed;
    // Reveal appears only for a done item that has an output.
    m_reveal->setVisible(state == ConvertRunner::QueueItem::State::done && item.output);
    m_retry->setVisible(failed);
    // Retry and Remove show according to the outcome but are disabled while a run is going on.
    m_retry->setEnabled(!running);
    m_remove->setVisible(finished);
    m_remove->setEnabled(!running);
    // The error line shows only for a failed item whose detail is non-empty. Otherwise the text is
    // cleared.
    const bool detail = failed && item.errorDetail && !item.errorDetail->isEmpty();
    m_error->setVisible(detail);
    m_error->setText(detail ? *item.errorDetail : QString());
    // The last row of the list gets no divider.
    m_divider->setVisible(!last);
}

} // namespace caddora::convert_tab
