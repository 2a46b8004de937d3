#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

namespace caddora::analysis_tab {

// The dashed area of the drop card that takes dragged files and folders while its tab is shown.
class AnalysisDropZone : public QWidget
{
    Q_OBJECT
public:
    explicit AnalysisDropZone(QWidget *parent = nullptr);

    // While inactive the zone is no drop target and shows no highlight.
    void setActive(bool active);
    // A drag carrying URLs is over the zone.
    [[nodiscard]] bool isDropping() const { return m_dropping; }

Q_SIGNALS:
    void dropped(const QList<QUrl> &urls);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setDropping(bool dropping);

    bool m_dropping = false;
};

} // namespace caddora::analysis_tab
