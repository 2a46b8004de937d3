#pragma once

#include "DashedDropArea.h"

#include <QList>
#include <QUrl>

namespace caddora::analysis_tab {

// The dashed area of the drop card that takes dragged files and folders while its tab is shown.
class AnalysisDropZone : public ui::DashedDropArea
{
    Q_OBJECT
public:
    explicit AnalysisDropZone(QWidget *parent = nullptr);

    // While inactive the zone is no drop target and shows no highlight.
    void setActive(bool active);

Q_SIGNALS:
    void dropped(const QList<QUrl> &urls);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

} // namespace caddora::analysis_tab
