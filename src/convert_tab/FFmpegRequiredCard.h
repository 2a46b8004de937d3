#pragma once

#include <QFrame>

namespace caddora::convert_tab {

// The notice at the top of the Convert tab while no ffmpeg is found, with its install button.
class FFmpegRequiredCard : public QFrame
{
    Q_OBJECT
public:
    explicit FFmpegRequiredCard(QWidget *parent = nullptr);

Q_SIGNALS:
    void installRequested();
};

} // namespace caddora::convert_tab
