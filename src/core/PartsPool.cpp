#include "PartsPool.h"

#include <QThreadPool>

namespace caddora::core {

QThreadPool &partsPool()
{
    static QThreadPool pool; // as many threads as the process may use CPUs
    return pool;
}

} // namespace caddora::core
