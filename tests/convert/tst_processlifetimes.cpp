// Children die with the application however it ends; a signal stops the work in order; what a
// killed run left behind is swept at the next start. A helper mode of this very executable
// plays the application: it records a temporary entry, starts a tied child and waits.

#include "ChildProcess.h"
#include "TestSupport.h"

#include "OrderlyShutdown.h"
#include "TemporaryRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>

using caddora::convert::ChildProcess;
using caddora::core::TemporaryRecord;

namespace {

// main enters helper mode only with exactly this flag and one more argument, the folder.
const QByteArray helperFlag = "--play-application";

// Helper mode: the folder for the temporary entry comes as the next argument.
int playApplication(int argc, char *argv[])
{
    // The helper needs its own event loop: exec keeps it alive until a signal or kill ends it.
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString temporary = folder + QStringLiteral("/.caddora-tmp-1234-Song");
    // The empty .wav is the temporary entry. The record holds the base path without ".wav", which
    // is what sweepLeftovers later returns.
    QFile(temporary + QStringLiteral(".wav")).open(QIODevice::WriteOnly);
    TemporaryRecord::add(temporary);
    // With this in place, the signal tests expect SIGTERM, SIGINT and SIGHUP to end the helper
    // normally with 128 plus the signal number, and to remove the recorded entry.
    caddora::core::OrderlyShutdown shutdown;
    ChildProcess child(QStringLiteral("sleep"), {QStringLiteral("60")});
    child.start();
    if (!child.process().waitForStarted())
        return 2;
    // "ready <pid>" is the line startHelper waits for. stdout to a pipe is fully buffered, so
    // without the flush the line would not arrive while the helper waits.
    std::printf("ready %lld\n", child.process().processId());
    std::fflush(stdout);
    return app.exec();
}

// Gone, or a zombie nobody reaps (a container's first process may not).
bool hasEnded(qint64 pid)
{
    // Reading /proc: if the stat file cannot be opened, the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the ')' that closes the command name, plus one space. lastIndexOf
    // copes with a ')' inside the name, e.g. "9 (sleep) Z ..." gives 'Z'.
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class TestProcessLifetimes : public QObject
{
    Q_OBJECT

    // Starts the helper; the pid of its child once it is ready.
    qint64 startHelper(QProcess &helper, const QString &folder)
    {
        // Runs this same executable in helper mode, with the folder as the second argument.
        helper.start(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(helperFlag), folder});
        if (!helper.waitForStarted())
            return -1;
        QByteArray output;
        QDeadlineTimer deadline(10000);
        // Reads until a whole line has arrived or 10 s have passed in total. Each wait uses only
        // the time that remains.
        while (!output.contains('\n') && !deadline.hasExpired()) {
            helper.waitForReadyRead(int(deadline.remainingTime()));
            output += helper.readAllStandardOutput();
        }
        // Any output other than "ready <pid>" gives -1, which the tests reject through child > 0.
        return output.startsWith("ready ") ? output.mid(6).trimmed().toLongLong() : -1;
    }

    static QStringList entries(const QString &folder)
    {
        // Hidden is needed because the temporary names start with a dot.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void signalStopsTheWorkInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalStopsTheWorkInOrder()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir folder;
        QProcess helper;
        const qint64 child = startHelper(helper, folder.path());
        QVERIFY(child > 0);
        QCOMPARE(entries(folder.path()), QStringList{".caddora-tmp-1234-Song.wav"});

        ::kill(pid_t(helper.processId()), signalNumber);

        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        // A normal exit with 128 plus the signal number, e.g. 143 for SIGTERM, shows the helper
        // shut down by itself rather than being killed.
        QCOMPARE(helper.exitCode(), 128 + signalNumber);
        QVERIFY(hasEnded(child));
        QCOMPARE(entries(folder.path()), QStringList());
        // The helper's record file in the shared folder is gone too, not just the entry it named.
        QCOMPARE(entries(TemporaryRecord::folder()), QStringList());
    }

    void killedRunLeavesNoChildAndItsLeftoversAreSwept()
    {
        QTemporaryDir folder;
        QProcess helper;
        const qint64 child = startHelper(helper, folder.path());
        QVERIFY(child > 0);
        // Something the record must never make the sweep remove.
        QVERIFY(QFile(folder.filePath(QStringLiteral("Song.wav"))).open(QIODevice::WriteOnly));

        // SIGKILL gives the helper no chance to clean up. The tied child must still end, and the
        // entry and record must stay.
        helper.kill();
        QVERIFY(helper.waitForFinished(10000));

        // The child ends some time after its parent dies, so this polls instead of checking once.
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(child), 5000);
        QCOMPARE(entries(folder.path()),
                 (QStringList{".caddora-tmp-1234-Song.wav", "Song.wav"}));
        // The sweep returns each base path it removed. Song.wav is not in the record and stays.
        QCOMPARE(TemporaryRecord::sweepLeftovers(),
                 QStringList{folder.filePath(QStringLiteral(".caddora-tmp-1234-Song"))});
        QCOMPARE(entries(folder.path()), QStringList{"Song.wav"});
        QCOMPARE(entries(TemporaryRecord::folder()), QStringList());
    }

    void sweepLeavesLiveRunsAndForeignNamesAlone()
    {
        QTemporaryDir folder;
        const QString live = folder.filePath(QStringLiteral("caddora-upload-live.multipart"));
        const QString foreign = folder.filePath(QStringLiteral("Mix.wav"));
        for (const QString &path : {live, foreign})
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        // This records live under the running test process, so the sweep must leave it alone.
        const TemporaryRecord::Entry ours(live);
        // A dead run's record that names a file of the user's.
        QProcess finished;
        // sh prints its own pid and exits, giving the pid of a run that has certainly ended.
        finished.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        QVERIFY(finished.waitForFinished());
        // A run's record is "<pid>.list" in the record folder, holding one path per line.
        const QString record = TemporaryRecord::folder() + u'/' +
                               QString::fromLatin1(finished.readAllStandardOutput().trimmed()) +
                               QStringLiteral(".list");
        QVERIFY(QDir().mkpath(TemporaryRecord::folder()));
        QFile file(record);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign.toUtf8() + "\n");
        file.close();

        // Nothing is removed: live belongs to a living run, and Mix.wav does not have a
        // temporary's name even though a dead run's record lists it.
        QCOMPARE(TemporaryRecord::sweepLeftovers(), QStringList());

        QVERIFY(QFileInfo::exists(live) && QFileInfo::exists(foreign));
        QVERIFY(!QFileInfo::exists(record));
    }
};

int main(int argc, char *argv[])
{
    // QByteArray's == with a char pointer compares contents, not addresses.
    if (argc == 3 && argv[1] == helperFlag)
        return playApplication(argc, argv);
    // Helper mode has already returned above, so only the test run sets up IsolatedHome.
    caddora::test::IsolatedHome home;
    QCoreApplication app(argc, argv);
    TestProcessLifetimes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processlifetimes.moc"
