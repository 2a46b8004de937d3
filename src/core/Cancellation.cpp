/*
 * Sets the flag before signalling, so slots see isCancelled() already true.
 */
#include "Cancellation.h"

namespace caddora::core {

void Cancellation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelled();
}

} // namespace caddora::core
