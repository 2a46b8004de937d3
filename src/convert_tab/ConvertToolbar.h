#pragma once

#include "ConvertRunner.h"

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace caddora::convert_tab {

// The run controls above the cards: Auto start, Install FFmpeg, Convert, Stop and Refresh
// scripts. It keeps no state; its buttons only ask the tab to act.
class ConvertToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit ConvertToolbar(QWidget *parent = nullptr);

    void render(bool autoStart, bool ffmpegKnown, bool hasPending,
                convert::ConvertRunner::RunState runState);

Q_SIGNALS:
    void autoStartToggled(bool on);
    void installRequested();
    void convertRequested();
    void stopRequested();
    void refreshRequested();

private:
    QCheckBox *m_autoStart = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_convert = nullptr;
    QPushButton *m_stop = nullptr;
};

} // namespace caddora::convert_tab
