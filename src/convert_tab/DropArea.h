#pragma once

#include "ConvertRunner.h"
#include "DashedDropArea.h"

#include <QList>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace caddora::ui {
class ElidedLabel;
} // namespace caddora::ui

namespace caddora::convert_tab {

// The dashed area of a preset card: its drop title and hint while the card has no items,
// otherwise one row per item of the card with its status, scrolling when there are many.
class DropArea : public ui::DashedDropArea
{
    Q_OBJECT
public:
    explicit DropArea(QWidget *parent = nullptr);

    void render(const QString &dropTitle, const QString &hint,
                const QList<convert::ConvertRunner::QueueItem> &items, bool dropping);

    // The rows shown: the file name and status of each.
    [[nodiscard]] int rowCount() const { return int(m_shownRows); }

    // As high as the drop title and hint need, whichever page shows, and higher only when the
    // rows need more: the first file that lands moves neither the card nor the grid.
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

private:
    struct Row
    {
        QWidget *widget = nullptr;
        ui::ElidedLabel *name = nullptr;
        ui::ElidedLabel *status = nullptr;
    };
    Row &rowAt(qsizetype index);

    QStackedLayout *m_stack = nullptr;
    QWidget *m_prompt = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<Row> m_rowPool;
    qsizetype m_shownRows = 0;
};

} // namespace caddora::convert_tab
