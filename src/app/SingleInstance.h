#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace caddora::app {

// One running application per user and data folder: a second launch asks the running one to
// come forward and then exits, so two instances never write into each other's log files.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);

    // True when this process is now the one instance; false when another one runs and has been
    // asked to come forward (this process should then exit).
    [[nodiscard]] bool claim();

Q_SIGNALS:
    // A later launch asked this instance to come forward.
    void activationRequested();

private:
    [[nodiscard]] bool handOver();
    void listen();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace caddora::app
