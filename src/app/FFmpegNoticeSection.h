#pragma once

#include "PreferencesSection.h"

namespace caddora::app {

// The settings form's first section, shown while no ffmpeg is found: says that conversions
// need one and offers the install sheet.
class FFmpegNoticeSection : public PreferencesSection
{
    Q_OBJECT
public:
    explicit FFmpegNoticeSection(QWidget *parent = nullptr);

Q_SIGNALS:
    // "Install FFmpeg".
    void installRequested();
};

} // namespace caddora::app
