#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace caddora::convert {

class ChildProcess;

// One run of "<binary> -version", owned by the object that asked: the answer arrives as a
// signal, and a probe destroyed before it answers ends its child at once, so a window that
// closes leaves no waiting work behind.
class VersionProbe : public QObject
{
    Q_OBJECT
public:
    VersionProbe(const QString &binary, std::chrono::milliseconds timeout,
                 QObject *parent = nullptr);
    ~VersionProbe() override;

    void start();
    [[nodiscard]] bool hasAnswered() const { return m_answered; }
    // The first line of the output when the binary exited 0; absent when it could not be run,
    // failed, printed nothing decodable or was still running after the time-out (then killed).
    [[nodiscard]] const std::optional<QString> &answer() const { return m_answer; }

Q_SIGNALS:
    void answered();

private:
    void finish();

    ChildProcess *m_child;
    QTimer m_watchdog;
    bool m_timedOut = false;
    bool m_answered = false;
    std::optional<QString> m_answer;
};

} // namespace caddora::convert
