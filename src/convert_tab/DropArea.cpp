/*
 * Shows a stacked layout inside the dashed frame: page 0 holds the drop title and hint centred
 * between stretches, page 1 a scroll area of item rows. render chooses the page by whether the
 * item list is empty and fills rows from a pool that only grows, hiding the rows it does not need.
 * heightForWidth sizes the area so that switching from the prompt to the first row does not shrink
 * it, and it grows only when the rows need more height than the prompt.
 */
#include "DropArea.h"

#include "ButtonStyle.h"
#include "ElidedLabel.h"
#include "QueueColors.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

#include <algorithm>

namespace caddora::convert_tab {

using convert::ConvertRunner;
using ui::Caddora;

namespace {

// How many characters of a file name and of a status stay in view when a row is short of space.
constexpr int nameReadable = 14;
constexpr int statusReadable = 12;

// Asks for the whole height of its rows, so that the card grows with them until its limit.
class RowScroll : public QScrollArea
{
public:
    QSize sizeHint() const override
    {
        // The row widget's own height hint plus the frame above and below; with no widget set,
        // only the frame is counted.
        const int rows = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), rows + 2 * frameWidth()};
    }
    // A zero minimum lets the layout give the scroll area less than its rows need, so it scrolls
    // rather than forcing the card taller.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

} // namespace

DropArea::DropArea(QWidget *parent)
    : DashedDropArea(parent)
{
    setObjectName(QStringLiteral("dropArea"));
    setMinimumHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_prompt = new QWidget;
    m_prompt->setObjectName(QStringLiteral("dropPrompt"));
    auto *prompt = new QVBoxLayout(m_prompt);
    prompt->setContentsMargins(0, 0, 0, 0);
    prompt->setSpacing(4);
    m_title = ui::TextStyle::wrappingLabel({}, 12, Caddora::ink());
    m_title->setObjectName(QStringLiteral("dropTitle"));
    m_hint = ui::TextStyle::wrappingLabel({}, 10, Caddora::muted());
    m_hint->setObjectName(QStringLiteral("dropHint"));
    for (QLabel *label : {m_title, m_hint})
        label->setAlignment(Qt::AlignHCenter);
    prompt->addStretch();
    prompt->addWidget(m_title);
    prompt->addWidget(m_hint);
    prompt->addStretch();

    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("itemRows"));
    rows->setStyleSheet(QStringLiteral("#itemRows { background: transparent; }"));
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    // This trailing stretch keeps the rows packed at the top; rowAt inserts each new row just
    // before it.
    m_rows->addStretch();
    m_scroll = new RowScroll;
    // The rows widget follows the viewport width and horizontal scrolling is off, so the labels
    // shorten instead of scrolling sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(rows);

    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(8, 8, 8, 8);
    // Placed before it takes its pages, so that they never show as windows of their own.
    m_stack = new QStackedLayout;
    frame->addLayout(m_stack);
    m_stack->addWidget(m_prompt);
    m_stack->addWidget(m_scroll);
}

int DropArea::heightForWidth(int width) const
{
    const QMargins frame = layout()->contentsMargins();
    const int inner = width - frame.left() - frame.right();
    // The rows count only while some are shown. With prompt needing 40 and rows 100 at the inner
    // width, the result is 100 + 8 + 8 = 116 with the 8-pixel frame margins.
    const int rows = m_shownRows > 0 ? m_scroll->sizeHint().height() : 0;
    return std::max({m_prompt->heightForWidth(inner), rows, 0}) + frame.top() + frame.bottom();
}

DropArea::Row &DropArea::rowAt(qsizetype index)
{
    // Builds rows lazily until the index exists; rows are never deleted, so later renders reuse
    // them. The index must not be negative.
    while (m_rowPool.size() <= index) {
        Row row;
        row.widget = new QWidget;
        row.widget->setObjectName(QStringLiteral("itemRow"));
        row.widget->setAttribute(Qt::WA_StyledBackground);
        row.widget->setStyleSheet(QStringLiteral("#itemRow { background: %1; border-radius: 5px; }")
                                      .arg(Caddora::css(Caddora::bg())));
        auto *layout = new QHBoxLayout(row.widget);
        layout->setContentsMargins(8, 4, 8, 4);
        layout->setSpacing(8);
        // Both texts shorten as the row narrows, each keeping a readable part.
        row.name = new ui::ElidedLabel(Qt::ElideMiddle);
        row.name->setObjectName(QStringLiteral("itemName"));
        ui::TextStyle::setFont(row.name, 11);
        ui::TextStyle::setTextColor(row.name, Caddora::ink());
        row.name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        row.name->setReadableMinimum(nameReadable);
        row.status = new ui::ElidedLabel(Qt::ElideRight);
        row.status->setObjectName(QStringLiteral("itemStatus"));
        ui::TextStyle::setFont(row.status, 10);
        row.status->setReadableMinimum(statusReadable);
        layout->addWidget(row.name, 1);
        layout->addWidget(row.status);
        // Inserting at the current pool size places the row after all earlier rows and before the
        // stretch.
        m_rows->insertWidget(m_rowPool.size(), row.widget);
        m_rowPool.append(row);
    }
    return m_rowPool[index];
}

void DropArea::render(const QString &dropTitle, const QString &hint,
                      const QList<ConvertRunner::QueueItem> &items, bool dropping)
{
    setDropping(dropping);
    m_title->setText(dropTitle);
    m_hint->setText(hint);
    // 0 and 1 follow the order in which the prompt and the scroll area were added to the stack.
    m_stack->setCurrentIndex(items.isEmpty() ? 0 : 1);
    for (qsizetype i = 0; i < items.size(); ++i) {
        Row &row = rowAt(i);
        row.name->setFullText(items[i].fileName());
        row.status->setFullText(items[i].status);
        ui::TextStyle::setTextColor(row.status, statusColor(items[i]));
        row.widget->show();
    }
    // Surplus rows are hidden, not removed, so the pool keeps them for a longer list later.
    for (qsizetype i = items.size(); i < m_rowPool.size(); ++i)
        m_rowPool[i].widget->hide();
    // Geometry is invalidated only when the row count changes, so the card re-queries RowScroll's
    // hint and resizes just then.
    if (m_shownRows != items.size()) {
        m_shownRows = items.size();
        m_scroll->updateGeometry();
    }
}

} // namespace caddora::convert_tab
