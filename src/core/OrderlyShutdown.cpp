/*
 * Handles a shutdown signal by logging it, giving child processes a grace period and removing
 * in-flight temporary records. It then flushes the log and stdout and exits at once with 128 plus
 * the signal number.
 */
#include "OrderlyShutdown.h"

#include "DiagnosticsLogger.h"
#include "TemporaryRecord.h"

#include "ChildLifetime.h"
#include "ShutdownSignals.h"

#include <cstdio>
#include <unistd.h>

namespace caddora::core {

namespace {
// The grace period terminateAll allows child processes before shutdown continues.
constexpr std::chrono::milliseconds childGrace{3000};
}

OrderlyShutdown::OrderlyShutdown(QObject *parent)
    : QObject(parent)
{
    auto *watcher = new platform::ShutdownSignals(this);
    connect(watcher, &platform::ShutdownSignals::received, this, &OrderlyShutdown::stop);
}

void OrderlyShutdown::stop(int signalNumber)
{
    DiagnosticsLogger::shared().log(QStringLiteral("app"),
                                    QStringLiteral("signal ") + QString::number(signalNumber) +
                                        QStringLiteral(" — stopping"));
    platform::ChildLifetime::terminateAll(childGrace);
    TemporaryRecord::removeAllInFlight();
    DiagnosticsLogger::shared().flush();
    // _exit skips stdio flushing, so stdout is flushed here.
    std::fflush(stdout);
    // Work stopped mid-way must not resume during an ordinary teardown.
    ::_exit(128 + signalNumber);
}

} // namespace caddora::core
