#pragma once

#include <QTimer>
#include <QWidget>

namespace caddora::export_tab {

// The status row's strip: a rounded track, 8 high, with a sliding bar while work of unknown
// length runs.
class ProgressStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressStrip(QWidget *parent = nullptr);

    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    QTimer m_timer;
    bool m_active = false;
    int m_phase = 0; // 0…999, where the bar is along its way
};

} // namespace caddora::export_tab
