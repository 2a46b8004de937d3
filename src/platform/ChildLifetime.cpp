#include "ChildLifetime.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace caddora::platform::ChildLifetime {

namespace {

// The tied children that have not been destroyed yet; main thread only.
QList<QPointer<QProcess>> &tied()
{
    static QList<QPointer<QProcess>> children;
    return children;
}

} // namespace

void tieToParent(QProcess &process)
{
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have ended before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
    });
    QList<QPointer<QProcess>> &children = tied();
    children.removeAll(nullptr);
    children.append(&process);
}

void terminateAll(std::chrono::milliseconds grace)
{
    QList<QPointer<QProcess>> running;
    for (const QPointer<QProcess> &child : tied()) {
        if (child && child->state() != QProcess::NotRunning) {
            child->terminate();
            running.append(child);
        }
    }
    const QDeadlineTimer deadline(grace);
    for (const QPointer<QProcess> &child : running) {
        if (!child || child->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0))))
            continue;
        child->kill();
        child->waitForFinished(1000);
    }
}

} // namespace caddora::platform::ChildLifetime
