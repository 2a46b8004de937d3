#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace caddora::convert {

// One child program owned by the coroutine that runs it: started with an explicit program and
// argument list, awaited until it has exited or failed to start. A child still running when
// its owner goes is killed and reaped first, so a QProcess is never destroyed while running.
class ChildProcess : public QObject
{
    Q_OBJECT
public:
    ChildProcess(const QString &program, const QStringList &arguments, QObject *parent = nullptr);
    ~ChildProcess() override;

    [[nodiscard]] QProcess &process() { return *m_process; }
    void start();
    // Suspends until the program has exited or could not be started.
    [[nodiscard]] QCoro::Task<> ended();

    [[nodiscard]] bool hasEnded() const { return m_ended; }
    [[nodiscard]] bool failedToStart() const { return m_failedToStart; }
    // The exit status, or the signal number for a program ended by a signal; -1 when the
    // program could not be started.
    [[nodiscard]] int exitCode() const { return m_exitCode; }
    [[nodiscard]] QString launchError() const { return m_launchError; }

Q_SIGNALS:
    void endedNow();

private:
    void end(int exitCode);

    QProcess *m_process = nullptr;
    bool m_ended = false;
    bool m_failedToStart = false;
    int m_exitCode = -1;
    QString m_launchError;
};

} // namespace caddora::convert
