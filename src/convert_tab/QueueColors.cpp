/*
 * Maps an item's optional success flag to a colour: unset is muted, true teal, false red.
 */
#include "QueueColors.h"

#include "Theme.h"

namespace caddora::convert_tab {

using ui::Caddora;

const QColor &statusColor(const convert::ConvertRunner::QueueItem &item)
{
    if (!item.succeeded)
        return Caddora::muted();
    return *item.succeeded ? Caddora::okTeal() : Caddora::errRed();
}

} // namespace caddora::convert_tab
