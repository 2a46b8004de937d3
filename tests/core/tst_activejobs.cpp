/*
 * Tests the shared ActiveJobs registry, where `begin` and `end` add and remove named jobs in
 * `runningKeys`, emit `changed`, and write "active job" lines to the diagnostics log. Each test's
 * `init` clears the defaults, switches diagnostics on and marks the log buffer's size, so
 * `registryLines` reads only that test's lines. `cleanup` ends any names still running, because
 * the registry is one shared instance across all test functions.
 */
#include "ActiveJobs.h"
#include "DiagnosticsLogger.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QSignalSpy>
#include <QtTest>

using namespace caddora::core;

namespace {

// Turns a name list into a set, so comparisons with `runningKeys` ignore order.
QSet<QString> set(const QStringList &names)
{
    return QSet<QString>(names.begin(), names.end());
}

// The registry's log messages written since the buffer held `since` lines.
QStringList registryLines(qsizetype since)
{
    // Flushed before reading, so the buffer holds the lines the calls just wrote.
    DiagnosticsLogger::shared().flush();
    QStringList messages;
    const QString marker = QStringLiteral(" [app] active job ");
    const QStringList lines = DiagnosticsLogger::shared().buffer().mid(since);
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(marker);
        if (at < 0)
            continue;
        // Seven is the length of " [app] ", so the message keeps its "active job" prefix for the
        // comparisons.
        QString message = line.mid(at + 7); // after " [app] "
        if (message.endsWith(QLatin1Char('\n')))
            message.chop(1);
        messages.append(message);
    }
    return messages;
}

} // namespace

class TestActiveJobs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        caddora::test::resetUserDefaults();
        // Without the diagnostics switch no registry lines are kept and the log comparisons would
        // fail.
        UserDefaults::standard().setValue(QStringLiteral("caddoraDiag"), true);
        m_linesBefore = DiagnosticsLogger::shared().buffer().size();
    }

    void cleanup()
    {
        ActiveJobs &jobs = ActiveJobs::shared();
        // The keys are copied before ending them, because `end` changes the registry's set.
        const QSet<QString> left = jobs.runningKeys();
        for (const QString &name : left)
            jobs.end(name);
    }

    void countsInLogLinesAreTakenAfterTheChange()
    {
        ActiveJobs &jobs = ActiveJobs::shared();
        jobs.begin(QStringLiteral("Analysis"));
        jobs.begin(QStringLiteral("Conversion"));
        QCOMPARE(jobs.runningKeys(), set({"Analysis", "Conversion"}));
        jobs.end(QStringLiteral("Analysis"));
        jobs.end(QStringLiteral("Conversion"));
        QVERIFY(jobs.runningKeys().isEmpty());
        // Each count is taken after the change, e.g. the second begin logs 2 and the first end
        // logs 1.
        QCOMPARE(registryLines(m_linesBefore), QStringList({
                                                   "active job started: Analysis (now 1)",
                                                   "active job started: Conversion (now 2)",
                                                   "active job ended: Analysis (now 1)",
                                                   "active job ended: Conversion (now 0)",
                                               }));
    }

    void aNameIsRegisteredOnce()
    {
        ActiveJobs &jobs = ActiveJobs::shared();
        QSignalSpy changed(&jobs, &ActiveJobs::changed);
        jobs.begin(QStringLiteral("Nuendo Export"));
        // A repeated begin leaves the set alone and emits no `changed`, yet it still logs with the
        // count 1.
        jobs.begin(QStringLiteral("Nuendo Export"));
        QCOMPARE(jobs.runningKeys(), set({"Nuendo Export"}));
        QCOMPARE(changed.count(), 1);
        jobs.end(QStringLiteral("Nuendo Export"));
        QVERIFY(jobs.runningKeys().isEmpty());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(registryLines(m_linesBefore), QStringList({
                                                   "active job started: Nuendo Export (now 1)",
                                                   "active job started: Nuendo Export (now 1)",
                                                   "active job ended: Nuendo Export (now 0)",
                                               }));
    }

    void endingANameNeverBegunChangesNothingButLogs()
    {
        ActiveJobs &jobs = ActiveJobs::shared();
        jobs.begin(QStringLiteral("Conversion"));
        // The spy is made after the begin, so it counts only what ending an unknown name does.
        QSignalSpy changed(&jobs, &ActiveJobs::changed);
        jobs.end(QStringLiteral("Analysis"));
        QCOMPARE(jobs.runningKeys(), set({"Conversion"}));
        QCOMPARE(changed.count(), 0);
        // The count 1 is the untouched "Conversion" job.
        QCOMPARE(registryLines(m_linesBefore).last(),
                 QStringLiteral("active job ended: Analysis (now 1)"));
    }

private:
    qsizetype m_linesBefore = 0;
};

CADDORA_TEST_MAIN(TestActiveJobs)
#include "tst_activejobs.moc"
