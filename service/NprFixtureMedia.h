#pragma once

#include "NprFixture.h"

#include <QString>
#include <QStringList>

namespace caddora::service {

// The media folder that goes with a fixture project, made with ffmpeg: every picture file, every
// audio event's file (a Broadcast Wave stamped where the event's file starts on the timeline)
// and, for a range marker that no audio event covers, "<marker name>.wav" stamped at the
// marker's start and as long as it. Pictures are tiny test patterns, audio a tone; at the
// fixture's sync instants every picture shows a white frame and every WAV a beep.
namespace NprFixtureMedia {

// Returns the file names made, empty when the folder cannot be made or ffmpeg failed.
[[nodiscard]] QStringList create(const NprFixture &fixture, const QString &folder);

// The demo project shipped with the stand-in ("Demo Reel.npr") and its media, written into the
// folder. Returns the project's path, empty on failure (the reason on standard error).
[[nodiscard]] QString makeDemo(const QString &folder);

} // namespace NprFixtureMedia
} // namespace caddora::service
