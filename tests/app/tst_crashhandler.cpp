/*
 * Tests how an uncaught exception is turned into a crash message and written to the diagnostics
 * log. crashMessage is checked directly for its format. The log path is checked by starting this
 * same executable again with CADDORA_CRASH_CHILD set, so that main sends the child to crashChild
 * before any test runs. The child installs the handler and throws, and the parent then reads the
 * log file for the crash line and its frames.
 */
#include "CrashHandler.h"
#include "DiagnosticsLogger.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <stdexcept>
#include <sys/resource.h>

using namespace caddora;
using namespace caddora::app;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Set only in the child's environment. main checks it first, so the child never runs the test
// case.
const char *const childVariable = "CADDORA_CRASH_CHILD";

// The child run: diagnostics on, the handler installed, and an exception nobody catches.
[[noreturn]] void crashChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    core::UserDefaults::standard().setLaunchArguments({"child", "-caddoraDiag", "YES"});
    core::DiagnosticsLogger::shared().startIfEnabled();
    CrashHandler::install();
    // Nothing catches this exception, so the child ends abnormally; the parent expects a
    // CrashExit.
    throw std::runtime_error("disk on fire");
}

} // namespace

class TestCrashHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The message is the name, a colon and space, the reason or nothing, then a space and a line
    // break before at most ten frames, one per line. With no reason, E is followed by the colon
    // and two spaces. 14 frames are cut to f0 through f9, and 0 frames leave the message ending at
    // the line break.
    void messageHoldsNameReasonAndTheFirstTenFrames_data()
    {
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no reason") << std::optional<QString>() << 2
                                   << "uncaught exception E: "
                                      " \nf0\nf1";
        QTest::newRow("reason") << std::optional<QString>("bad") << 3
                                << "uncaught exception E: bad \nf0\nf1\nf2";
        QTest::newRow("no frames")
            << std::optional<QString>("bad") << 0 << "uncaught exception E: bad \n";
        QTest::newRow("more than ten") << std::optional<QString>("bad") << 14
                                       << "uncaught exception E: bad \nf0\nf1\nf2\nf3\nf4\nf5\nf6"
                                          "\nf7\nf8\nf9";
    }

    void messageHoldsNameReasonAndTheFirstTenFrames()
    {
        QFETCH(std::optional<QString>, reason);
        QFETCH(int, frames);
        QFETCH(QString, expected);
        QStringList stack;
        for (int i = 0; i < frames; ++i)
            stack.append(QStringLiteral("f%1").arg(i));
        QCOMPARE(CrashHandler::crashMessage(QStringLiteral("E"), reason, stack), expected);
    }

    void anUncaughtExceptionIsInTheLogFileBeforeTheProcessEnds()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // A core size limit of zero keeps the child's crash from leaving a core dump behind.
        child.setChildProcessModifier([] {
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        child.start(QCoreApplication::applicationFilePath(), {});
        // Allows 30 seconds for the child to start, log and end.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        // The path comes from the parent's own logger, and the test relies on the child resolving
        // the same path.
        QFile log(core::DiagnosticsLogger::shared().logFileURL());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // The call stack stays on the crash's own line, its line breaks escaped.
        const QString line =
            QStringLiteral("[crash] uncaught exception std::runtime_error: disk on fire \\n");
        const qsizetype at = text.indexOf(line);
        QVERIFY2(at >= 0, qPrintable(text));
        const QString rest = text.mid(at + line.size());
        // The frames are the text up to the next real line break, split on the escaped \n. There
        // must be at least one and no more than stackLimit.
        const QStringList frames =
            rest.left(rest.indexOf(u'\n')).split(QStringLiteral("\\n"), Qt::SkipEmptyParts);
        QVERIFY(!frames.isEmpty());
        QVERIFY(frames.size() <= CrashHandler::stackLimit);
    }
};

int main(int argc, char *argv[])
{
    // The child check comes first, so the child skips the isolated home and the reset defaults
    // that the parent sets up next.
    if (qEnvironmentVariableIsSet(childVariable))
        crashChild(argc, argv);
    caddora::test::IsolatedHome home;
    QCoreApplication app(argc, argv);
    caddora::test::resetUserDefaults();
    TestCrashHandler tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_crashhandler.moc"
