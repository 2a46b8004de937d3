#pragma once

#include "ConvertRunner.h"

#include <QUuid>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace caddora::ui {
class ElidedLabel;
} // namespace caddora::ui

namespace caddora::convert_tab {

// One entry of the queue list: the file, its script, its status and the buttons its outcome
// allows, with the error line of a failed item below and a divider after it.
class QueueRow : public QWidget
{
    Q_OBJECT
public:
    explicit QueueRow(QWidget *parent = nullptr);

    void render(const convert::ConvertRunner::QueueItem &item, const QString &presetName,
                bool running, bool last);
    [[nodiscard]] const QUuid &itemID() const { return m_itemID; }

Q_SIGNALS:
    void revealRequested(const QUuid &itemID);
    void retryRequested(const QUuid &itemID);
    void removeRequested(const QUuid &itemID);

private:
    QUuid m_itemID;
    ui::ElidedLabel *m_name = nullptr;
    QLabel *m_preset = nullptr;
    ui::ElidedLabel *m_status = nullptr;
    QPushButton *m_reveal = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_error = nullptr;
    QFrame *m_divider = nullptr;
};

} // namespace caddora::convert_tab
