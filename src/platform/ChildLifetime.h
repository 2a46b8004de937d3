#pragma once

#include <chrono>

class QProcess;

namespace caddora::platform {

// Ties child programs to the application's life: a tied child gets SIGKILL from the kernel as
// soon as the application ends, however it ends (even killed), so no conversion runs on
// unowned; and an orderly shutdown can end every tied child still running.
namespace ChildLifetime {

// Call before the process starts. Children must be started on the main thread: the kernel ties
// them to the thread that started them.
void tieToParent(QProcess &process);

// Terminates every tied child still running, waits up to the grace period for each to exit and
// kills those that did not. Main thread only.
void terminateAll(std::chrono::milliseconds grace);

} // namespace ChildLifetime

} // namespace caddora::platform
