#pragma once

#include <QObject>

namespace caddora::core {

// Stops calls in flight. Coroutines have no cancellation of their own, so a call that can be
// stopped takes one of these and aborts what it waits for when it fires; the call then fails
// with its transport error (Qt's "Operation canceled").
class Cancellation : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    // Emitted once, by the first cancel().
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace caddora::core
