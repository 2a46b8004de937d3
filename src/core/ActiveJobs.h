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

    // Registers the name (a name already present stays once) and logs the new count; false, with
    // nothing registered, while new work is refused.
    bool begin(const QString &name);
    // Unregisters the name (nothing happens to the set when it is absent) and logs the new count.
    void end(const QString &name);

    [[nodiscard]] QSet<QString> runningKeys() const { return m_runningKeys; }

    // While an update is being installed, no new work may start.
    void setRefusingNewWork(bool refusing);
    [[nodiscard]] bool isRefusingNewWork() const { return m_refusingNewWork; }
    // The status line of work that was refused.
    [[nodiscard]] static QString refusalText();

Q_SIGNALS:
    // Emitted whenever the set of running names changes.
    void changed();

private:
    ActiveJobs() = default;

    QSet<QString> m_runningKeys;
    bool m_refusingNewWork = false;
};

} // namespace caddora::core
