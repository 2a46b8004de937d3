/*
 * Gives clearQuarantine a body that ignores its path and does nothing.
 */
#include "Quarantine.h"

namespace caddora::platform {

void clearQuarantine(const QString &)
{}

} // namespace caddora::platform
