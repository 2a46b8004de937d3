#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace caddora::core {

// The process-wide registry of running work ("Conversion", "Analysis", "Nuendo Export"). The
// quit guard and the software update refuse to go on while any name is registered.
// Main thread only: its callers and observers all live there, so it is not locked.
class ActiveJobs : public QObject
{
    Q_OBJECT
public:
    static ActiveJobs &shared();

    // Registers the name (a name already present stays once) and logs the new count.
    void begin(const QString &name);
    // Unregisters the name (nothing happens to the set when it is absent) and logs the new count.
    void end(const QString &name);

    [[nodiscard]] QSet<QString> runningKeys() const { return m_runningKeys; }

Q_SIGNALS:
    // Emitted whenever the set of running names changes.
    void changed();

private:
    ActiveJobs() = default;

    QSet<QString> m_runningKeys;
};

} // namespace caddora::core
