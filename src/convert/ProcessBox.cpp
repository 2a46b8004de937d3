/*
 * Guards the current run's child process with a mutex, so a stop coming from another thread can
 * reach it.
 */
#include "ProcessBox.h"

namespace caddora::convert {

void ProcessBox::put(QProcess *process)
{
    QMutexLocker locker(&m_lock);
    m_process = process;
}

void ProcessBox::forget()
{
    QMutexLocker locker(&m_lock);
    m_process.clear();
}

QPointer<QProcess> ProcessBox::process() const
{
    QMutexLocker locker(&m_lock);
    return m_process;
}

void ProcessBox::terminate() const
{
    const QPointer<QProcess> held = process();
    // The QPointer turns null once the QProcess is destroyed, so a deleted process is skipped as
    // well as a finished one.
    if (held && held->state() != QProcess::NotRunning)
        held->terminate();
}

} // namespace caddora::convert
