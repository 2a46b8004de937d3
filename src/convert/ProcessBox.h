#pragma once

#include <QMutex>
#include <QPointer>
#include <QProcess>

namespace caddora::convert {

// Holds the child process of the current conversion run so that a stop can reach it. Every
// access to the held process happens under the box's lock; signals are sent after the lock
// is released.
class ProcessBox
{
public:
    void put(QProcess *process);
    void forget();
    // The held process, if any and still alive.
    [[nodiscard]] QPointer<QProcess> process() const;
    // Sends the held process the terminate request; does nothing when none is held.
    void terminate() const;

private:
    mutable QMutex m_lock;
    QPointer<QProcess> m_process;
};

} // namespace caddora::convert
