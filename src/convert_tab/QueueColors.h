#pragma once

#include "ConvertRunner.h"

#include <QColor>

namespace caddora::convert_tab {

// An item's status colour: muted while pending, teal when done, red when failed.
[[nodiscard]] const QColor &statusColor(const convert::ConvertRunner::QueueItem &item);

} // namespace caddora::convert_tab
