/*
 * Latches a stop request once and lets work either listen for the signal or poll and throw.
 */
#include "StopToken.h"

namespace caddora::convert {

void StopToken::requestStop()
{
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    Q_EMIT stopRequested();
}

void StopToken::throwIfStopRequested() const
{
    if (m_stopRequested)
        throw OperationCancelled();
}

} // namespace caddora::convert
