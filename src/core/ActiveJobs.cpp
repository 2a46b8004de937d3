/*
 * Keeps the set of running job names and reports every start, end and refusal to the diagnostics
 * log under the "app" category; changed() fires only when the set actually gains or loses a name.
 */
#include "ActiveJobs.h"

#include "DiagnosticsLogger.h"

namespace caddora::core {

namespace {

// Builds one log line, such as "active job started: Analysis (now 2)", from the event prefix, the
// name and the set's size after the step.
void logLine(const QString &event, const QString &name, qsizetype count)
{
    DiagnosticsLogger::shared().log(QStringLiteral("app"), event + name + QStringLiteral(" (now ") +
                                                               QString::number(count) +
                                                               QLatin1Char(')'));
}

} // namespace

ActiveJobs &ActiveJobs::shared()
{
    // Never destroyed: guards and views may still read it while the application shuts down.
    static ActiveJobs *instance = new ActiveJobs;
    return *instance;
}

bool ActiveJobs::begin(const QString &name)
{
    if (m_refusingNewWork) {
        logLine(QStringLiteral("active job refused while an update installs: "), name,
                m_runningKeys.size());
        return false;
    }
    const qsizetype before = m_runningKeys.size();
    m_runningKeys.insert(name);
    logLine(QStringLiteral("active job started: "), name, m_runningKeys.size());
    // Comparing the sizes catches a duplicate begin, which is logged but emits nothing.
    if (m_runningKeys.size() != before)
        Q_EMIT changed();
    return true;
}

QString ActiveJobs::refusalText()
{
    return QStringLiteral("⚠ An update is being installed — new work starts after Caddora "
                          "restarts.");
}

void ActiveJobs::setRefusingNewWork(bool refusing)
{
    // Only the flag changes: names already running stay registered and no signal is sent.
    m_refusingNewWork = refusing;
}

void ActiveJobs::end(const QString &name)
{
    const bool removed = m_runningKeys.remove(name);
    logLine(QStringLiteral("active job ended: "), name, m_runningKeys.size());
    if (removed)
        Q_EMIT changed();
}

} // namespace caddora::core
