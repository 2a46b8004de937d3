#pragma once

#include <QObject>

class QSocketNotifier;

namespace caddora::platform {

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl-C) as a Qt signal on the thread that
// made this object, so the application can stop its work in order instead of dying mid-write.
// One instance at a time; the default handling is restored when it goes.
class ShutdownSignals : public QObject
{
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace caddora::platform
