/*
 * Exercises the process-wide DiagnosticsLogger through its public calls: the "caddoraDiag" switch
 * in UserDefaults, startIfEnabled and stop, log and finalLog reaching the buffer, the log file and
 * standard output, redaction and escaping of messages, rotation into ".1" and ".2", and exportTXT.
 * The logger is shared by every test, so init() stops it, flushes it and deletes its directory
 * before each one. The buffer is never cleared between tests. StdoutCapture redirects descriptor 1
 * so echoed output can be compared byte for byte with the buffer and the file. Files are only read
 * after flush(), which lets pending writes finish first.
 */
#include "DiagnosticsLogger.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <thread>
#include <vector>

#include <unistd.h>

using caddora::core::DiagnosticsLogger;
using caddora::core::UserDefaults;

namespace {

// Rotation threshold; rows build files at exactly this size and one byte under it.
constexpr qint64 kCut = DiagnosticsLogger::rotationSize;

DiagnosticsLogger &logger()
{
    return DiagnosticsLogger::shared();
}

void setSwitch(bool on)
{
    UserDefaults::standard().setValue(QStringLiteral("caddoraDiag"), on);
}

QString logPath(const char *suffix = "")
{
    // Used as a plain filesystem path; the suffixes ".1" and ".2" name the rotated files.
    return logger().logFileURL() + QLatin1StringView(suffix);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as an empty array, so comparing with QByteArray() also passes when the
    // file is absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // init() deletes the log directory, so it must be recreated before planting rotated files.
    QDir().mkpath(logger().logDirectoryURL());
    QFile file(path);
    // A failing QVERIFY here returns from this helper only; the failure is recorded but the
    // calling test carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Sends standard output to a file while it lives; take() waits for the logger and returns it.
class StdoutCapture
{
public:
    // Stdout is flushed before the swap so bytes already buffered by stdio are not captured; dup
    // keeps the real descriptor for restore().
    StdoutCapture()
    {
        QVERIFY(m_file.open());
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    // Restores stdout even when take() was never called.
    ~StdoutCapture() { restore(); }

    QByteArray take()
    {
        // Flushing the logger first makes sure every pending echo has reached the captured
        // descriptor.
        logger().flush();
        restore();
        // Writes went through the descriptor and left the position at the end, so rewind before
        // reading.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        // m_saved is -1 once restored, which makes a second call (take() then the destructor) do
        // nothing.
        if (m_saved < 0)
            return;
        // Pushes stdio's pending bytes into the captured file before the real stdout comes back.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    // Anonymous file that receives standard output while the capture is active.
    QTemporaryFile m_file;
    // Saved duplicate of the real stdout, or -1 when nothing is left to restore.
    int m_saved = -1;
};

// Lines of filler ending in `lastLine`, then `body`; the 5 MiB cut falls `cutBack` bytes before
// the end of the filler (the body is sized to make it so).
QByteArray bigRotated(const QByteArray &lastLine, qint64 cutBack, const QByteArray &bodyLine)
{
    // About 3 MiB of filler plus the 5 MiB body gives the 8 MiB files named in the export rows.
    QByteArray filler;
    while (filler.size() < 3 * 1024 * 1024)
        filler += "2024-01-01 00:00:00.000 [app] older line that is cut away\n";
    filler += lastLine;
    // The result's last kCut bytes are the last cutBack bytes of the filler followed by the body;
    // with cutBack 3 and eight "€" (3 bytes each) plus '\n', the cut lands two bytes into the
    // final "€".
    const qint64 bodySize = kCut - cutBack;
    QByteArray body;
    body.reserve(bodySize);
    // Stops one byte short so the trailing newline still fits.
    while (body.size() + bodyLine.size() <= bodySize - 1)
        body += bodyLine;
    // Pads with 'x' so the body is exactly bodySize bytes and ends in '\n'.
    body += QByteArray(bodySize - body.size() - 1, 'x') + '\n';
    return filler + body;
}

} // namespace

class TestDiagnosticsLogger : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        caddora::test::resetUserDefaults();
        // Stopping and flushing before the delete leaves no open file or queued write aimed at the
        // removed directory.
        logger().stop();
        logger().flush();
        QDir(logger().logDirectoryURL()).removeRecursively();
    }

    void switchOffLeavesEverythingButFinalLog_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("absent") << QVariant();
        QTest::newRow("false") << QVariant(false);
    }

    void switchOffLeavesEverythingButFinalLog()
    {
        QFETCH(QVariant, value);
        // The "absent" row leaves the key unset, so the default is what gets tested.
        if (value.isValid())
            UserDefaults::standard().setValue(QStringLiteral("caddoraDiag"), value);
        // The buffer keeps lines from earlier tests, so it is compared against a snapshot rather
        // than against empty.
        const QStringList before = logger().buffer();

        StdoutCapture silent;
        logger().startIfEnabled();
        logger().log(QStringLiteral("app"), QStringLiteral("not written"));
        QCOMPARE(silent.take(), QByteArray());
        // With the switch off, log() does not even add to the in-memory buffer.
        QCOMPARE(logger().buffer(), before);
        QVERIFY(!QFile::exists(logPath()));

        // With no open file the final line reaches standard output only.
        StdoutCapture finalOnly;
        logger().finalLog(QStringLiteral("diagnostics"),
                          QStringLiteral("disabled from Preferences"));
        QVERIFY(finalOnly.take().endsWith(" [diagnostics] disabled from Preferences\n"));
        QVERIFY(!QFile::exists(logPath()));

        // Switched on and started, then off: log() goes quiet at once, finalLog() still writes.
        setSwitch(true);
        StdoutCapture afterOff;
        logger().startIfEnabled();
        logger().flush();
        const QByteArray started = readAll(logPath());
        QVERIFY(started.contains("session started"));
        // Turning the switch off after the file is open must silence log() at once, without
        // another start call.
        setSwitch(false);
        logger().log(QStringLiteral("app"), QStringLiteral("quiet"));
        logger().finalLog(QStringLiteral("diagnostics"),
                          QStringLiteral("disabled from Preferences"));
        const QByteArray echoed = afterOff.take();
        QVERIFY(!echoed.contains("quiet"));
        QVERIFY(echoed.endsWith(" [diagnostics] disabled from Preferences\n"));
        // The file holds exactly the start line and the final line, the same bytes that were
        // echoed.
        QCOMPARE(readAll(logPath()), echoed);
        // finalLog() does not append to the buffer: its last line is still the start line.
        QVERIFY(logger().buffer().constLast().contains(QStringLiteral("session started")));
    }

    void linesReachBufferFileAndStdout()
    {
        setSwitch(true);
        StdoutCapture out;
        logger().startIfEnabled();
        logger().startIfEnabled(); // already open: no second start line
        // Taken before logging so the line's timestamp can be bounded from both sides.
        const QDateTime before = QDateTime::currentDateTime();
        // The token value runs to the next '&' or the end, so " 200 12 ms" is swallowed by
        // "[redacted]" too.
        logger().log(QStringLiteral("api"), QStringLiteral("GET /v1/presets?Token=abc 200 12 ms"));
        const QByteArray echoed = out.take();

        // The last two buffer lines are the start line and the api line; the second startIfEnabled
        // added nothing.
        const QStringList lines = logger().buffer().mid(logger().buffer().size() - 2);
        // init() removed the old file, so the new one holds exactly these two lines.
        QCOMPARE(readAll(logPath()), lines.join(QString()).toUtf8());
        QCOMPARE(echoed, lines.join(QString()).toUtf8());

        // A 23-character local timestamp with milliseconds, a lower-case category in brackets,
        // then the message and a single newline.
        static const QRegularExpression format(
            QStringLiteral(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) \[([a-z]+)\] (.*)\n$)"));
        const auto start = format.match(lines.at(0));
        QVERIFY2(start.hasMatch(), qPrintable(lines.at(0)));
        QCOMPARE(start.captured(2), QStringLiteral("diagnostics"));
        // The start line carries the application name and build, two spaces, then the OS
        // description.
        QCOMPARE(start.captured(3), QStringLiteral("session started — app=Caddora Desktop 1.2.74 "
                                                   "(82)  os=") +
                                        QSysInfo::prettyProductName());
        const auto line = format.match(lines.at(1));
        QVERIFY2(line.hasMatch(), qPrintable(lines.at(1)));
        QCOMPARE(line.captured(2), QStringLiteral("api"));
        QCOMPARE(line.captured(3), QStringLiteral("GET /v1/presets?token=[redacted]"));
        const QDateTime stamp =
            QDateTime::fromString(line.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        // Taken while the line was logged, however long that took on a loaded machine.
        QVERIFY2(stamp >= before && stamp <= QDateTime::currentDateTime(),
                 qPrintable(line.captured(1)));

        // Stopped: lines still reach the buffer, the file stays as it was.
        StdoutCapture afterStop;
        logger().stop();
        logger().log(QStringLiteral("app"), QStringLiteral("after stop"));
        QVERIFY(afterStop.take().endsWith("[app] after stop\n"));
        QVERIFY(logger().buffer().constLast().endsWith(QStringLiteral("[app] after stop\n")));
        // After stop() the file keeps only the two earlier lines.
        QCOMPARE(readAll(logPath()), lines.join(QString()).toUtf8());
    }

    void redact_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");

        // Only text after the first '?' is parsed; pieces split on '&', empty ones vanish, listed
        // names are lower-cased and their values replaced.
        QTest::newRow("listed names lower-cased, empty piece dropped, others kept")
            << "GET https://x/v1/a?Token=abc&mode=fast&&api_key=zz"
            << "GET https://x/v1/a?token=[redacted]&mode=fast&api_key=[redacted]";
        QTest::newRow("text before the question mark untouched")
            << "Token=1 /path?x=1&sig=2"
            << "Token=1 /path?x=1&sig=[redacted]";
        QTest::newRow("no question mark") << "token=abc&key=1"
                                          << "token=abc&key=1";
        QTest::newRow("ends in question mark") << "what?"
                                               << "what?";
        QTest::newRow("name without =") << "q?password"
                                        << "q?password=[redacted]";
        // The value extends from '=' to the next '&', taking in spaces and a second '?'.
        QTest::newRow("value runs to the next &") << "a?key=1 more text?x&y=2"
                                                  << "a?key=[redacted]&y=2";
        QTest::newRow("trailing & and only empty pieces") << "a?x=1&"
                                                          << "a?x=1";
        // All pieces empty, so only the '?' survives.
        QTest::newRow("only empty pieces") << "a?&&"
                                           << "a?";
        // Matching is on the whole name: "tokens", "my_key" and "KEY2" are left, case included.
        QTest::newRow("names that only contain a listed name") << "a?tokens=1&my_key=2&KEY2=3"
                                                               << "a?tokens=1&my_key=2&KEY2=3";
        QTest::newRow("all twelve names")
            << "?TOKEN=1&Key=2&APIKEY=3&Api_Key=4&ACCESS_TOKEN=5&refresh_token=6&Session_Id=7"
               "&client_key=8&Signature=9&SIG=10&PassWord=11&Authorization=Bearer x"
            << "?token=[redacted]&key=[redacted]&apikey=[redacted]&api_key=[redacted]"
               "&access_token=[redacted]&refresh_token=[redacted]&session_id=[redacted]"
               "&client_key=[redacted]&signature=[redacted]&sig=[redacted]"
               "&password=[redacted]&authorization=[redacted]";
        // Unicode lower-casing, not case folding: KELVIN SIGN lower-cases to "k", LONG S stays.
        QTest::newRow("kelvin sign lower-cases to k") << u"a?\u212Aey=1"_qs << "a?key=[redacted]";
        QTest::newRow("long s is not s") << u"a?\u017Fig=1"_qs << u"a?\u017Fig=1"_qs;

        // Length is counted in user-perceived characters; 4096 is the largest message kept whole.
        const QString a4096(4096, u'a');
        QTest::newRow("4096 kept") << a4096 << a4096;
        QTest::newRow("5000 cut to 4096 and …") << QString(5000, u'a') << a4096 + u'…';
        // 4095 'a' plus the emoji plus 'b' is 4097 characters; the emoji's two UTF-16 units stay
        // together and 'b' becomes '…'.
        QTest::newRow("a surrogate pair is one character")
            << QString(4095, u'a') + u"😀b"_qs << QString(4095, u'a') + u"😀…"_qs;
        // Each "e" with a combining accent is two code units but one character, so 8192 units
        // still count as 4096.
        QString accented4096;
        for (int i = 0; i < 4096; ++i)
            accented4096 += u"e\u0301"_qs;
        QTest::newRow("4096 accented characters kept") << accented4096 << accented4096;
        QTest::newRow("4097 accented characters cut to 4096")
            << accented4096 + u"\u00e9x"_qs << accented4096 + u'…';
        // The cut happens before redaction, so a '?' past character 4096 never becomes a query.
        QTest::newRow("question mark after the cut is not a query")
            << QString(4100, u'a') + "?token=1" << a4096 + u'…';
        // After the cut the '…' sits inside the token value and is replaced with it, so no
        // ellipsis remains.
        QTest::newRow("cut inside a secret value")
            << "a?token=" + QString(5000, u'v') << "a?token=[redacted]";
    }

    void redact()
    {
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QCOMPARE(DiagnosticsLogger::redact(message), expected);
    }

    void noValueForgesALine_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");

        // An embedded newline would otherwise start a second line that looks like a real log
        // entry.
        QTest::newRow("line feed") << "api"
                                   << "GET /a 200\n2024-01-01 00:00:00.000 [session] signed in"
                                   << "GET /a 200\\n2024-01-01 00:00:00.000 [session] signed in";
        QTest::newRow("carriage return, tab, NUL")
            << "convert" << QString::fromUtf16(u"a\rb\tc\0d", 7) << "a\\rb\\tc\\0d";
        QTest::newRow("escape sequence and DEL") << "export"
                                                 << "\x1b[2Kname\x7f"
                                                 << "\\u001b[2Kname\\u007f";
        QTest::newRow("next line and line separator")
            << "drop" << u"a\u0085b\u2028c\u2029d"_qs << "a\\u0085b\\u2028c\\u2029d";
        // Embedding and isolate controls are escaped; the right-to-left mark U+200F at the end
        // passes through unchanged.
        QTest::newRow("bidirectional controls")
            << "export"
            << u"Scene \u202Eevil\u202A\u202B\u202C\u202D \u2066a\u2067\u2068\u2069 \u200F"_qs
            << u"Scene \\u202eevil\\u202a\\u202b\\u202c\\u202d \\u2066a\\u2067\\u2068\\u2069 \u200F"_qs;
        // The category is escaped with the same rules as the message.
        QTest::newRow("in the category") << "web\n[app]"
                                         << "x"
                                         << "x";
        // A literal backslash followed by 'n' is not doubled.
        QTest::newRow("printable text unchanged") << "ui"
                                                  << u"Mix — ✓ é 😀 \\n"_qs << u"Mix — ✓ é 😀 \\n"_qs;
        // Redaction runs first, so the newline inside the token value disappears with the value
        // and is never escaped.
        QTest::newRow("redacted before escaping")
            << "api" << "GET /a?token=x\ny&mode=1" << "GET /a?token=[redacted]&mode=1";
    }

    void noValueForgesALine()
    {
        QFETCH(QString, category);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        setSwitch(true);
        logger().startIfEnabled();
        logger().flush(); // the start line is out before the capture begins
        StdoutCapture out;
        logger().log(category, message);
        const QByteArray echoed = out.take();

        // One line on standard output, in the buffer and in the file.
        QCOMPARE(echoed.count('\n'), 1);
        QVERIFY(echoed.endsWith(QString(u' ' + shown + u'\n').toUtf8()));
        const QString last = logger().buffer().constLast();
        QCOMPARE(last.toUtf8(), echoed);
        QVERIFY(readAll(logPath()).endsWith(echoed));
        // Only '\n' needs escaping in the one category here that contains a control character.
        const QString escapedCategory =
            QString(category).replace(u'\n', QStringLiteral("\\n"));
        QVERIFY2(last.contains(QStringLiteral(" [") + escapedCategory + QStringLiteral("] ")),
                 qPrintable(last));
    }

    void bufferKeepsLastLines()
    {
        setSwitch(true);
        StdoutCapture out;
        // The buffer outlives tests, so writing one line more than the limit also evicts
        // everything from earlier tests.
        const qsizetype total = DiagnosticsLogger::bufferLimit + 1;
        // No startIfEnabled: the buffer fills while the switch is on even without starting the
        // file.
        for (qsizetype i = 1; i <= total; ++i)
            logger().log(QStringLiteral("app"), QStringLiteral("line %1").arg(i));
        (void)out.take();
        const QStringList lines = logger().buffer();
        QCOMPARE(lines.size(), DiagnosticsLogger::bufferLimit);
        QVERIFY(lines.constFirst().endsWith(QStringLiteral("[app] line 2\n")));
        QVERIFY(lines.constLast().endsWith(QStringLiteral("[app] line 20001\n")));
    }

    void linesOfEachThreadStayInOrder()
    {
        setSwitch(true);
        logger().startIfEnabled();
        StdoutCapture out;
        constexpr int threads = 4;
        constexpr int perThread = 500;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // Each worker logs under its own category "t0" to "t3", with messages counting up from
            // 0.
            workers.emplace_back([t] {
                for (int i = 0; i < perThread; ++i)
                    logger().log(QStringLiteral("t%1").arg(t), QString::number(i));
            });
        }
        for (auto &worker : workers)
            worker.join();
        (void)out.take();

        // Next number expected from each thread; lines of different threads may interleave freely.
        std::vector<int> next(threads, 0);
        const QList<QByteArray> lines = readAll(logPath()).split('\n');
        for (const QByteArray &line : lines) {
            const qsizetype open = line.indexOf(" [t");
            // Skips the start line and the empty piece after the final '\n'.
            if (open < 0)
                continue;
            // A single digit suffices because there are fewer than ten threads.
            const int t = line.at(open + 3) - '0';
            QCOMPARE(line.mid(line.indexOf("] ") + 2).toInt(), next[t]);
            ++next[t];
        }
        // Every thread's 500 lines arrived, none lost and none repeated.
        QCOMPARE(next, std::vector<int>(threads, perThread));
    }

    void rotation_data()
    {
        QTest::addColumn<bool>("fileOpen");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("rotates");
        // Rotation triggers at a size of kCut or more, not only above it.
        QTest::newRow("exactly 5 MiB, file open") << true << kCut << true;
        // The size on disk is checked whether or not the logger holds the file open.
        QTest::newRow("exactly 5 MiB, file closed") << false << kCut << true;
        QTest::newRow("one byte less") << true << kCut - 1 << false;
    }

    void rotation()
    {
        QFETCH(bool, fileOpen);
        QFETCH(qint64, size);
        QFETCH(bool, rotates);
        setSwitch(true);
        // Pre-existing rotated files show the shift: ".1" moves to ".2" and the old ".2" is
        // discarded.
        writeFile(logPath(".1"), "old first\n");
        writeFile(logPath(".2"), "old second\n");
        StdoutCapture out;
        if (fileOpen) {
            logger().startIfEnabled();
            logger().flush();
        }
        QFile grow(logPath());
        QVERIFY(grow.open(QIODevice::ReadWrite));
        // resize() sets the file to exactly the wanted size, including over the start line written
        // just before.
        QVERIFY(grow.resize(size));
        grow.close();

        logger().log(QStringLiteral("app"), QStringLiteral("next line"));
        (void)out.take();
        const QByteArray line = logger().buffer().constLast().toUtf8();
        QVERIFY(line.endsWith(" [app] next line\n"));

        if (rotates) {
            QCOMPARE(readAll(logPath(".2")), QByteArray("old first\n"));
            // The grown file became ".1" unchanged, and the new line starts a fresh current file.
            QCOMPARE(QFileInfo(logPath(".1")).size(), size);
            QCOMPARE(readAll(logPath()), line);
        } else {
            QCOMPARE(readAll(logPath(".1")), QByteArray("old first\n"));
            QCOMPARE(readAll(logPath(".2")), QByteArray("old second\n"));
            // Below the threshold the line is simply appended.
            QCOMPARE(QFileInfo(logPath()).size(), size + line.size());
            QVERIFY(readAll(logPath()).endsWith(line));
        }
    }

    void rotationCountsLinesNotYetOnDisk()
    {
        // Lines handed over together must each see the size their predecessors reached.
        setSwitch(true);
        StdoutCapture out;
        logger().startIfEnabled();
        logger().flush();
        QFile grow(logPath());
        QVERIFY(grow.open(QIODevice::ReadWrite));
        QVERIFY(grow.resize(kCut - 100));
        grow.close();

        // 29 'm' plus the 31 bytes of timestamp, " [app] " and '\n' give 60 bytes per line.
        const QString message(60 - 31, u'm'); // 23 + " [app] " + message + "\n" = 60 bytes
        for (int i = 0; i < 4; ++i)
            logger().log(QStringLiteral("app"), message);
        (void)out.take();
        const QStringList lines = logger().buffer().mid(logger().buffer().size() - 4);
        // All ASCII, so 60 characters are 60 bytes.
        QCOMPARE(lines.at(0).size(), 60);
        // kCut-100 grows to kCut-40 after line one and kCut+20 after line two, so line three
        // rotates and ".1" holds the first two.
        QCOMPARE(QFileInfo(logPath(".1")).size(), kCut - 100 + 2 * 60);
        QCOMPARE(readAll(logPath()), (lines.at(2) + lines.at(3)).toUtf8());
    }

    void exportSections_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("tail");

        const QByteArray small = "2024-01-01 10:00:00.000 [app] earlier — ü\n";
        const QByteArray body = "2024-01-01 10:00:01.000 [convert] kept line €\n";
        QTest::newRow("no rotated files") << QByteArray() << QByteArray() << QByteArray();
        // A valid ".1" no larger than kCut is exported whole and ".2" is never read.
        QTest::newRow("small .1 whole") << small << QByteArray("ignored\n") << small;
        const QByteArray multiByteCut = bigRotated("€€€€€€€€\n", 3, body);
        QTest::newRow(".1 of 8 MiB, cut inside a multi-byte character")
            << multiByteCut << QByteArray() << multiByteCut.right(kCut - 3);
        const QByteArray lineStartCut = bigRotated("€€€€€€€€\n", 0, body);
        // A cut exactly at a line start keeps the full kCut bytes.
        QTest::newRow(".1 of 8 MiB, cut at a line start")
            << lineStartCut << QByteArray() << lineStartCut.right(kCut);
        const QByteArray midLineCut = bigRotated("plain ascii text\n", 10, body);
        // The same skip to the next line applies when the cut falls inside plain ASCII.
        QTest::newRow(".1 of 8 MiB, cut inside a line")
            << midLineCut << QByteArray() << midLineCut.right(kCut - 10);
        // A ".1" that is not valid UTF-8 falls back to ".2".
        QTest::newRow("invalid .1 gives .2") << QByteArray("bad \xff\xfe\n") << small << small;
        QTest::newRow("empty .1 gives .2") << QByteArray("") << small << small;
        QByteArray invalidBig = bigRotated("x\n", 0, body);
        // The bad byte lies inside the last kCut bytes, so the tail itself is invalid.
        invalidBig[invalidBig.size() - 100] = '\xff';
        const QByteArray validBig = bigRotated("xxxxxxxxxx\n", 5, small);
        QTest::newRow("invalid tail of a big .1 gives the tail of a big .2")
            << invalidBig << validBig << validBig.right(kCut - 5);
        // Neither file yields valid text, so no earlier-session section appears at all.
        QTest::newRow("nothing valid in either")
            << QByteArray("\xc3") << QByteArray("") << QByteArray();
    }

    void exportSections()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, tail);
        // A null array means "no file"; QByteArray("") is non-null, so the empty-file row still
        // writes an empty ".1".
        if (!first.isNull())
            writeFile(logPath(".1"), first);
        if (!second.isNull())
            writeFile(logPath(".2"), second);
        setSwitch(true);
        StdoutCapture out;
        logger().log(QStringLiteral("export"), QStringLiteral("current line"));
        (void)out.take();

        const QString destination = QDir::tempPath() + QStringLiteral("/export.txt");
        QDateTime before = QDateTime::currentDateTimeUtc();
        // Dropping milliseconds keeps the lower bound comparable with a header that shows whole
        // seconds.
        before = before.addMSecs(-before.time().msec()); // the header has whole seconds
        QVERIFY(logger().exportTXT(destination));
        const QString text = QString::fromUtf8(readAll(destination));

        static const QRegularExpression header(
            QStringLiteral(R"(^Caddora Log — (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) \+0000\n)"));
        const auto match = header.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text.left(80)));
        QDateTime stamp =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The header states +0000, so the parsed time is marked UTC before comparing with UTC now.
        stamp.setTimeSpec(Qt::UTC);
        QVERIFY2(stamp >= before && stamp <= QDateTime::currentDateTimeUtc(),
                 qPrintable(match.captured(1)));

        QString expected =
            DiagnosticsLogger::environmentLine() + u'\n' + QString(60, u'=') + u"\n\n"_qs;
        // The earlier-session section is present only when a rotated file gave a non-empty tail.
        if (!tail.isEmpty())
            expected += u"--- Earlier session (last 5120 KB of previous logs, may be truncated) "
                        "---\n\n"_qs +
                        QString::fromUtf8(tail) + u'\n';
        // The current section is the whole in-memory buffer, earlier tests' lines included.
        expected += u"--- Current session (last 20000 lines, may be truncated) ---\n\n"_qs +
                    logger().buffer().join(QString());
        QCOMPARE(text.mid(match.capturedLength()), expected);
        QVERIFY(text.endsWith(u"[export] current line\n"_qs));
    }

    void logAndExportAreReadableByTheirOwnerOnly()
    {
        setSwitch(true);
        StdoutCapture out;
        logger().startIfEnabled();
        logger().log(QStringLiteral("export"), QStringLiteral("a line"));
        logger().flush();
        (void)out.take();
        const QString destination = QDir::tempPath() + QStringLiteral("/private-export.txt");
        QVERIFY(logger().exportTXT(destination));
        for (const QString &path : {logPath(""), destination}) {
            QVERIFY(QFileInfo::exists(path));
            // Any group or other permission bit left after masking out the owner's read and write
            // fails the comparison.
            QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadUser | QFile::WriteUser),
                     QFile::Permissions());
        }
    }

    void exportToUnwritablePlaceFails()
    {
        // A regular file cannot serve as a directory, so a path beneath it can never be created.
        const QString blocker = QDir::tempPath() + QStringLiteral("/plain-file");
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Paths whose folder cannot be written even by root: one under a file, one missing.
        QVERIFY(!logger().exportTXT(blocker + QStringLiteral("/export.txt")));
        QVERIFY(!logger().exportTXT(QDir::tempPath() + QStringLiteral("/missing/export.txt")));
        // A failed export leaves no missing parent directory behind.
        QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/missing")));
    }
};

CADDORA_TEST_MAIN(TestDiagnosticsLogger)
#include "tst_diagnosticslogger.moc"
