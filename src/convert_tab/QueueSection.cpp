/*
 * Shows the queue header with its counts and Clear finished button, an empty-state line, and a
 * list of QueueRow widgets. render receives the whole item list each time. Rows come from a pool
 * that only grows, each row's signals are forwarded as the section's own, and rows past the item
 * count are hidden rather than deleted. m_shown records how many pool rows are in use, and rows()
 * returns exactly those.
 */
#include "QueueSection.h"

#include "ButtonStyle.h"
#include "QueueRow.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace caddora::convert_tab {

using convert::ConvertRunner;
using ui::Caddora;
using State = ConvertRunner::QueueItem::State;

QueueSection::QueueSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("queueSection"));
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(ui::symbolLabel(ui::Symbol::ListRectangle, Caddora::ink(), 13));
    header->addWidget(ui::TextStyle::caption(QStringLiteral("QUEUE"), 12, 2));
    header->addStretch(1);
    m_counts = ui::TextStyle::label({}, 10, Caddora::muted());
    m_counts->setObjectName(QStringLiteral("queueCounts"));
    header->addWidget(m_counts);
    m_clearFinished = ui::ButtonStyle::borderless(QStringLiteral("Clear finished"),
                                                  Caddora::muted(), 10, QFont::Bold);
    m_clearFinished->setObjectName(QStringLiteral("clearFinished"));
    connect(m_clearFinished, &QPushButton::clicked, this, &QueueSection::clearFinishedRequested);
    header->addWidget(m_clearFinished);

    m_empty = ui::TextStyle::label(
        QStringLiteral("Nothing queued yet — drop files on a card above."), 12, Caddora::muted());
    m_empty->setObjectName(QStringLiteral("queueEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(40);

    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addLayout(header);
    column->addWidget(m_empty);
    column->addLayout(m_list);
}

// Counts each state separately. For example, items done, done and failed give "2 done · 1 failed ·
// 0 pending". Items in any other state appear in none of the three counts.
QString QueueSection::queueCounts(const QList<ConvertRunner::QueueItem> &items)
{
    const auto count = [&](State state) {
        return QString::number(std::count_if(
            items.cbegin(), items.cend(), [&](const auto &item) { return item.state() == state; }));
    };
    return count(State::done) + QStringLiteral(" done · ") + count(State::failed) +
           QStringLiteral(" failed · ") + count(State::pending) + QStringLiteral(" pending");
}

QString QueueSection::presetName(const QList<core::Preset> &presets, const QString &id)
{
    const auto found = std::find_if(presets.cbegin(), presets.cend(),
                                    [&](const core::Preset &preset) { return preset.id == id; });
    // An id that matches no preset is shown as it is.
    return found == presets.cend() ? id : found->name;
}

QueueRow *QueueSection::rowAt(qsizetype index)
{
    // New rows are appended to the layout as the pool grows, so a row's pool index is also its
    // position in the list.
    while (m_rowPool.size() <= index) {
        auto *row = new QueueRow;
        connect(row, &QueueRow::revealRequested, this, &QueueSection::revealRequested);
        connect(row, &QueueRow::retryRequested, this, &QueueSection::retryRequested);
        connect(row, &QueueRow::removeRequested, this, &QueueSection::removeRequested);
        m_list->addWidget(row);
        m_rowPool.append(row);
    }
    return m_rowPool.at(index);
}

QList<QueueRow *> QueueSection::rows() const
{
    return m_rowPool.mid(0, m_shown);
}

void QueueSection::render(const QList<ConvertRunner::QueueItem> &items,
                          const QList<core::Preset> &presets, bool running)
{
    m_counts->setText(queueCounts(items));
    // Clear finished appears only when at least one item is no longer pending, and is disabled
    // while running.
    m_clearFinished->setVisible(std::any_of(items.cbegin(), items.cend(),
                                            [](const auto &item) { return !item.isPending(); }));
    m_clearFinished->setEnabled(!running);
    m_empty->setVisible(items.isEmpty());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QueueRow *row = rowAt(i);
        // Only the final item's row is told it is last, so it drops its divider.
        row->render(items[i], presetName(presets, items[i].presetID), running,
                    i == items.size() - 1);
        row->show();
    }
    // Surplus pool rows are hidden, so they can be reused when the queue grows again.
    for (qsizetype i = items.size(); i < m_rowPool.size(); ++i)
        m_rowPool[i]->hide();
    m_shown = items.size();
}

} // namespace caddora::convert_tab
