/*
 * Runs runFFmpegWithOutput against a fake ffmpeg set up through FakeFFmpegSetup and checks what it
 * returns: the exit code, the decoded stderr tail, the chunks handed to the output callback,
 * arguments passed unchanged, and -1 with QProcess's own error text when the program cannot start.
 * The stop tests end a 30 s run in three ways: through the ProcessBox that the start callback
 * fills, through a StopToken, and with a kill after a terminate the fake ignores. They share
 * runUntilStopped's order of start, wait for ready, stop, await. summarise and cleanupPartial are
 * checked directly on text and on a folder of partial files.
 */
#include "ConvertTestSupport.h"
#include "TestSupport.h"

#include "FFmpegProcess.h"
#include "ProcessBox.h"
#include "StopToken.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <csignal>

using namespace caddora::convert;
using caddora::test::fakeFFmpeg;
using caddora::test::FakeFFmpegSetup;

class TestFFmpegProcess : public QObject
{
    Q_OBJECT

private:
    struct StoppedRun
    {
        // Read right after runFFmpegWithOutput returns its task, before any waiting, so the start
        // callback must already have filled the box by then.
        bool wasBoxed = false;
        // True only if the fake's ready file appeared within 10 s, so the stop hit a program that
        // was running.
        bool ready = false;
        FFmpegResult result;
    };
    // Starts a fake that would run for 30 s, boxing its process; calls stop once it is ready.
    StoppedRun runUntilStopped(FakeFFmpegSetup &fake, ProcessBox &box,
                               const std::function<void()> &stop);

private Q_SLOTS:
    void init();
    void returnsStatusAndKeptTail_data();
    void returnsStatusAndKeptTail();
    void decodesCharacterSplitAcrossChunks();
    void passesArgumentsVerbatim();
    void launchFailureGivesMinusOneAndTheReason_data();
    void launchFailureGivesMinusOneAndTheReason();
    void boxedProcessIsTerminatedByStop();
    void stopTokenTerminatesTheProgram();
    void processIgnoringTerminateIsEndedByKill();
    void summarise_data();
    void summarise();
    void cleanupPartialRemovesOnlyTheRunsEntries();
};

void TestFFmpegProcess::init()
{
    // init runs before every test row, so each row fails if any QProcess is destroyed while still
    // running.
    caddora::test::failWhenProcessDestroyedRunning();
}

void TestFFmpegProcess::returnsStatusAndKeptTail_data()
{
    QTest::addColumn<QByteArray>("stderrBytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expectedTail");

    QTest::newRow("nothing written") << QByteArray() << 0 << QString();
    QTest::newRow("exit status and last line")
        << QByteArray("frame=1\nError: boom\n") << 3 << QStringLiteral("frame=1\nError: boom\n");

    // Numbered ASCII lines are added until there are at least 20000 bytes, and bytes equal
    // characters here, so the expected tail is simply the last 8192 bytes.
    QByteArray longOutput;
    for (int i = 0; longOutput.size() < 20000; ++i)
        longOutput += "line " + QByteArray::number(i) + '\n';
    QTest::newRow("more than 8192 characters")
        << longOutput << 1 << QString::fromLatin1(longOutput.right(8192));

    // Each "é" here is two code units, one character: the tail counts characters.
    const QString cluster = QStringLiteral("e\u0301");
    QString clusters;
    for (int i = 0; i < 9000; ++i)
        clusters += cluster;
    // right(2 * 8192) is 16384 code units, which is 8192 clusters, so "head " and the first 808 of
    // the 9000 clusters fall outside the tail.
    QTest::newRow("characters, not code units")
        << (QByteArray("head ") + clusters.toUtf8()) << 0 << clusters.right(2 * 8192);

    // 0xFF is never valid UTF-8. The literal is split so that the "b" is not read as another hex
    // digit of the \xff escape.
    QTest::newRow("invalid bytes become U+FFFD") << QByteArray("a\xff"
                                                               "b\n")
                                                 << 0 << QStringLiteral("a\uFFFDb\n");
}

void TestFFmpegProcess::returnsStatusAndKeptTail()
{
    QFETCH(QByteArray, stderrBytes);
    QFETCH(int, status);
    QFETCH(QString, expectedTail);
    FakeFFmpegSetup fake;
    fake.stderrBytes(stderrBytes).exitStatus(status);

    const FFmpegResult result = QCoro::waitFor(runFFmpegWithOutput(fakeFFmpeg(), {}));

    QCOMPARE(result.exitCode, status);
    // The sizes are compared first, so a tail cut at the wrong place gives a short failure message
    // before the full-text comparison.
    QCOMPARE(result.stderrTail.size(), expectedTail.size());
    QCOMPARE(result.stderrTail, expectedTail);
}

void TestFFmpegProcess::decodesCharacterSplitAcrossChunks()
{
    // The euro sign's three bytes arrive in two writes, the final summary after a pause.
    const QByteArray bytes =
        QStringLiteral("price 5\u20AC\n  True peak:\n    Peak: -1.0 dBFS\n").toUtf8();
    FakeFFmpegSetup fake;
    // The split index falls just after 0xE2, the euro sign's lead byte, so both continuation bytes
    // arrive only in the second write.
    fake.stderrBytes(bytes, bytes.indexOf("\xE2") + 1);
    QStringList chunks;

    // The empty third and fourth arguments are the start callback and the stop token. The fifth
    // receives each decoded chunk.
    const FFmpegResult result = QCoro::waitFor(runFFmpegWithOutput(
        fakeFFmpeg(), {}, {}, {}, [&chunks](const QString &chunk) { chunks.append(chunk); }));

    QCOMPARE(result.stderrTail, QString::fromUtf8(bytes));
    // Joined, the chunks equal the whole text: nothing is lost and no U+FFFD appears where the
    // write was split.
    QCOMPARE(chunks.join(QString()), QString::fromUtf8(bytes));
    QVERIFY2(chunks.size() >= 2, "the output should have come in more than one chunk");
}

void TestFFmpegProcess::passesArgumentsVerbatim()
{
    FakeFFmpegSetup fake;
    // Blanks, shell metacharacters, a variable and an empty string must all reach the program as
    // written, unsplit and unexpanded.
    const QStringList arguments{QStringLiteral("-i"), QStringLiteral("/tmp/a b; rm -rf x.wav"),
                                QStringLiteral("$HOME"), QStringLiteral("")};

    const FFmpegResult result = QCoro::waitFor(runFFmpegWithOutput(fakeFFmpeg(), arguments));

    QCOMPARE(result.exitCode, 0);
    // The fake logs each run's arguments joined by tabs. One run is expected, and the empty last
    // argument shows only as a trailing tab.
    QCOMPARE(fake.loggedRuns(), QStringList{arguments.join(u'\t')});
}

void TestFFmpegProcess::launchFailureGivesMinusOneAndTheReason_data()
{
    QTest::addColumn<bool>("existsWithoutExecuteBit");
    QTest::newRow("no such program") << false;
    QTest::newRow("not executable") << true;
}

void TestFFmpegProcess::launchFailureGivesMinusOneAndTheReason()
{
    QFETCH(bool, existsWithoutExecuteBit);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("ffmpeg"));
    // The path either does not exist or exists holding only a script header without the execute
    // bit.
    if (existsWithoutExecuteBit)
        QVERIFY(caddora::test::writeAll(program, "#!/bin/sh\n"));
    // A plain QProcess start on the same path supplies the error text Qt reports on this system,
    // so the expected reason is not hard-coded.
    QProcess probe;
    probe.start(program);
    probe.waitForStarted();
    const QString expected = probe.errorString();

    const FFmpegResult result = QCoro::waitFor(runFFmpegWithOutput(program, {}));

    // A launch failure is reported as exit code -1, with the reason in stderrTail instead of any
    // program output.
    QCOMPARE(result.exitCode, -1);
    QVERIFY(!result.stderrTail.isEmpty());
    QCOMPARE(result.stderrTail, expected);
}

TestFFmpegProcess::StoppedRun TestFFmpegProcess::runUntilStopped(FakeFFmpegSetup &fake,
                                                                 ProcessBox &box,
                                                                 const std::function<void()> &stop)
{
    // The 30 s sleep means only the stop can end the run within the test's waits.
    fake.stderrBytes("Stream #0:0: Audio: pcm_s16le\n").sleepMs(30000);
    auto task = runFFmpegWithOutput(fakeFFmpeg(), {}, [&box](QProcess *p) { box.put(p); });
    StoppedRun run;
    run.wasBoxed = !box.process().isNull();
    // Waits up to 10 s for the fake's ready file, so stop is never called before the program is
    // running.
    run.ready = QTest::qWaitFor([&] { return QFile::exists(fake.readyPath()); }, 10000);
    stop();
    // waitFor runs the event loop until the task completes, which lets the process's finish be
    // seen.
    run.result = QCoro::waitFor(std::move(task));
    return run;
}

void TestFFmpegProcess::boxedProcessIsTerminatedByStop()
{
    FakeFFmpegSetup fake;
    ProcessBox box;
    QVERIFY(!box.process());

    const StoppedRun run = runUntilStopped(fake, box, [&box] { box.terminate(); });

    QVERIFY(run.wasBoxed);
    QVERIFY(run.ready);
    // The test expects a run ended by a signal to report that signal's number as its exit code.
    // The line written before the stop is still in the tail.
    QCOMPARE(run.result.exitCode, SIGTERM);
    QCOMPARE(run.result.stderrTail, QStringLiteral("Stream #0:0: Audio: pcm_s16le\n"));
    QVERIFY2(!box.process(), "the box must not keep a process that is gone");
    // Called again on an empty box, it must return without touching any process.
    box.terminate(); // nothing held: nothing happens
}

void TestFFmpegProcess::stopTokenTerminatesTheProgram()
{
    StopToken stop;
    {
        FakeFFmpegSetup fake;
        fake.stderrBytes("Stream #0:0: Audio: pcm_s16le\n").sleepMs(30000);
        auto task = runFFmpegWithOutput(fakeFFmpeg(), {}, {}, &stop);
        const bool ready = QTest::qWaitFor([&] { return QFile::exists(fake.readyPath()); }, 10000);
        // The request comes after the ready file appears, so it reaches a running program and
        // terminates it.
        stop.requestStop();
        const FFmpegResult result = QCoro::waitFor(std::move(task));

        QVERIFY(ready);
        QCOMPARE(result.exitCode, SIGTERM);
        QCOMPARE(result.stderrTail, QStringLiteral("Stream #0:0: Audio: pcm_s16le\n"));
    }
    // A token stopped before the start does not reach the program: it runs to its end.
    FakeFFmpegSetup fake;
    // Exit status 4 tells a run that reached its end apart from one ended by SIGTERM.
    fake.sleepMs(100).exitStatus(4);
    QCOMPARE(QCoro::waitFor(runFFmpegWithOutput(fakeFFmpeg(), {}, {}, &stop)).exitCode, 4);
}

void TestFFmpegProcess::processIgnoringTerminateIsEndedByKill()
{
    FakeFFmpegSetup fake;
    // The fake writes its term mark when SIGTERM reaches it, and then keeps running.
    fake.ignoreTerminate();
    ProcessBox box;
    bool terminateArrived = false;
    bool stillRunning = false;

    const StoppedRun run = runUntilStopped(fake, box, [&] {
        box.terminate();
        // Waiting for the mark shows that the terminate was delivered, not merely requested.
        terminateArrived =
            QTest::qWaitFor([&] { return QFile::exists(fake.termMarkPath()); }, 10000);
        // The box still holds the process here because it has not ended, so dereferencing it is
        // valid. Running at this point shows the terminate was ignored.
        stillRunning = box.process()->state() == QProcess::Running;
        box.process()->kill();
    });

    QVERIFY(run.ready);
    QVERIFY(terminateArrived);
    QVERIFY(stillRunning);
    // Only the kill could end it, so the exit code is SIGKILL.
    QCOMPARE(run.result.exitCode, SIGKILL);
}

void TestFFmpegProcess::summarise_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Of the lines that match, the last one is returned. "frame=2" and "bye" match nothing.
    QTest::newRow("last matching line wins")
        << QStringLiteral("Error opening a\nframe=2\nConversion failed: error 5\nbye\n")
        << QStringLiteral("Conversion failed: error 5");
    // The match is case-sensitive: "Invalid" counts, "invalid" does not.
    QTest::newRow("Invalid counts, invalid does not")
        << QStringLiteral("Invalid data found\ninvalid thing\n")
        << QStringLiteral("Invalid data found");
    const QString longLine = QStringLiteral("Error ") + QString(294, u'x');
    // "Error " is 6 characters plus 294 x's, 300 in all. Only the first 220 are kept.
    QTest::newRow("300-character line cut to 220")
        << (QStringLiteral("ok\n") + longLine + u'\n') << longLine.left(220);
    const QString plain = QStringLiteral("line one\n") + QString(300, u'y');
    // With no matching line, the first 220 characters of the whole text are returned, line break
    // included.
    QTest::newRow("no match: start of the whole text") << plain << plain.left(220);
    QTest::newRow("empty") << QString() << QString();
}

void TestFFmpegProcess::summarise()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(caddora::convert::summarise(text), expected);
}

void TestFFmpegProcess::cleanupPartialRemovesOnlyTheRunsEntries()
{
    // This target is reachable only through the link made inside the folder, so it shows whether
    // removal follows links.
    QTemporaryDir outside;
    const QString keptTarget = outside.filePath(QStringLiteral("target.wav"));
    QVERIFY(caddora::test::writeAll(keptTarget, "keep"));
    QTemporaryDir dir;
    QDir folder(dir.path());
    // Only entries named ".t-1-song." plus a suffix belong to the run. "song.wav" lacks the prefix
    // and ".t-2-song.wav" belongs to another run.
    for (const char *name : {".t-1-song.wav", ".t-1-song.log", "song.wav", ".t-2-song.wav"})
        QVERIFY(caddora::test::writeAll(folder.filePath(QLatin1String(name)), "x"));
    // A nested folder checks that a run's directory is removed with its contents.
    QVERIFY(folder.mkpath(QStringLiteral(".t-1-song.parts/inner")));
    QVERIFY(QFile::link(outside.path(), folder.filePath(QStringLiteral(".t-1-song.link"))));

    // The argument is the run's base path without any suffix: folder plus ".t-1-song".
    cleanupPartial(folder.filePath(QStringLiteral(".t-1-song")));

    const QStringList left =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(left, (QStringList{QStringLiteral(".t-2-song.wav"), QStringLiteral("song.wav")}));
    QVERIFY2(QFile::exists(keptTarget), "a link's target is never followed");
    // The parent folder does not exist, so it cannot be listed. The call must return quietly.
    cleanupPartial(dir.filePath(QStringLiteral("missing/.t-1-song"))); // unlistable: silent
}

CADDORA_TEST_MAIN(TestFFmpegProcess)
#include "tst_ffmpegprocess.moc"
