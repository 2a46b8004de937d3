#pragma once

#include <QObject>

#include <exception>

namespace caddora::convert {

// Asks running work to stop: there is no task cancellation in the coroutines, so work that can
// be stopped takes a token, aborts what it waits for when the token fires and then throws
// OperationCancelled (or, in the process layer, lets the terminated child report its status).
class StopToken : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void requestStop();
    [[nodiscard]] bool isStopRequested() const { return m_stopRequested; }
    // Throws OperationCancelled once a stop was requested.
    void throwIfStopRequested() const;

Q_SIGNALS:
    // Emitted once, by the first requestStop().
    void stopRequested();

private:
    bool m_stopRequested = false;
};

class OperationCancelled : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "cancelled"; }
};

} // namespace caddora::convert
