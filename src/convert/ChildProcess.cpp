/*
 * Wraps a QProcess whose end is reported exactly once, whether it finished or failed to start. end
 * records the exit code, -1 for a failed start, and emits endedNow; ended lets a coroutine wait
 * for that moment. The destructor kills a process that is still running and waits up to
 * reapTimeoutMs for it.
 */
#include "ChildProcess.h"

#include "ChildLifetime.h"

#include <QCoro/QCoroSignal>

namespace caddora::convert {

namespace {
constexpr int reapTimeoutMs = 5000;
}

ChildProcess::ChildProcess(const QString &program, const QStringList &arguments, QObject *parent)
    : QObject(parent)
    , m_process(new QProcess(this))
{
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    // Ties the child's lifetime to this process through the platform helper before it is started.
    platform::ChildLifetime::tieToParent(*m_process);
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus) { end(exitCode); });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failed start ends the process here, because Qt emits no finished signal after it.
        if (error != QProcess::FailedToStart)
            return;
        m_failedToStart = true;
        m_launchError = m_process->errorString();
        end(-1);
    });
}

ChildProcess::~ChildProcess()
{
    if (m_process->state() == QProcess::NotRunning)
        return;
    // Disconnected first, so signals raised while killing never reach this object as it is
    // destroyed.
    m_process->disconnect();
    m_process->kill();
    m_process->waitForFinished(reapTimeoutMs);
}

void ChildProcess::start()
{
    m_process->start();
}

QCoro::Task<> ChildProcess::ended()
{
    // If the process has already ended, this returns at once; otherwise it waits for endedNow.
    if (!m_ended)
        co_await qCoro(this, &ChildProcess::endedNow);
}

void ChildProcess::end(int exitCode)
{
    // The guard keeps the first exit code and makes sure endedNow is emitted only once.
    if (m_ended)
        return;
    m_ended = true;
    m_exitCode = exitCode;
    Q_EMIT endedNow();
}

} // namespace caddora::convert
