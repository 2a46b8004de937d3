#pragma once

#include <QObject>

namespace caddora::core {

// Stops the application in order on SIGTERM, SIGINT or SIGHUP (a logout, a shutdown, Ctrl-C):
// tied children terminated, the temporary entries in flight removed, the log flushed, then the
// process ends with 128 + the signal's number. Nothing else is run on the way out: the work
// that was stopped is not resumed. One instance, on the main thread.
class OrderlyShutdown : public QObject
{
    Q_OBJECT
public:
    explicit OrderlyShutdown(QObject *parent = nullptr);

private:
    void stop(int signalNumber);
};

} // namespace caddora::core
