/*
 * Gives each update channel its text name; only beta yields "Beta".
 */
#include "UpdateChannel.h"

namespace caddora::update {

QString rawValue(UpdateChannel channel)
{
    return channel == UpdateChannel::beta ? QStringLiteral("Beta") : QStringLiteral("Normal");
}

} // namespace caddora::update
