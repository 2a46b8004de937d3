#pragma once

#include "ConvertRunner.h"
#include "Preset.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace caddora::convert_tab {

class QueueRow;

// The content of the queue card: the header with the counts and "Clear finished", then the
// empty text or one row per queued file of every script, in queue order.
class QueueSection : public QWidget
{
    Q_OBJECT
public:
    explicit QueueSection(QWidget *parent = nullptr);

    void render(const QList<convert::ConvertRunner::QueueItem> &items,
                const QList<core::Preset> &presets, bool running);
    [[nodiscard]] QList<QueueRow *> rows() const;

    // "<done> done · <failed> failed · <pending> pending".
    [[nodiscard]] static QString queueCounts(const QList<convert::ConvertRunner::QueueItem> &items);
    // The name of the script with that id; the id itself once the script has left the list.
    [[nodiscard]] static QString presetName(const QList<core::Preset> &presets, const QString &id);

Q_SIGNALS:
    void clearFinishedRequested();
    void revealRequested(const QUuid &itemID);
    void retryRequested(const QUuid &itemID);
    void removeRequested(const QUuid &itemID);

private:
    QueueRow *rowAt(qsizetype index);

    QLabel *m_counts = nullptr;
    QPushButton *m_clearFinished = nullptr;
    QLabel *m_empty = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QueueRow *> m_rowPool;
    qsizetype m_shown = 0;
};

} // namespace caddora::convert_tab
