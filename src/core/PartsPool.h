#pragma once

class QThreadPool;

namespace caddora::core {

// Threads for the parts of work that itself runs on the global pool and waits for its parts.
// Waiting there for more global-pool work never ends when every thread of that pool waits alike
// (a machine with one or two CPUs has one or two). Work on this pool never waits for this pool.
[[nodiscard]] QThreadPool &partsPool();

} // namespace caddora::core
