/*
 * Helpers for the conversion tests. FakeFFmpegSetup writes the fake's input files into its own
 * temporary directory and passes their paths, and any other choices, through FAKE_FFMPEG_*
 * environment variables, which the fake started next inherits. The other helpers run the system
 * ffmpeg to make media, read, write and hash files, and turn Qt's warning about a destroyed
 * running process into a test failure. FileSystemWithoutLinks swaps OutputNaming's move calls for
 * failing ones while it lives and then restores them.
 */
#include "ConvertTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <memory>

namespace caddora::test {

namespace {

// These are all the variables this support can set; the destructor unsets each one, whether or not
// this instance set it.
constexpr const char *variables[] = {
    "FAKE_FFMPEG_ARGS_LOG",      "FAKE_FFMPEG_STDOUT",      "FAKE_FFMPEG_STDERR",
    "FAKE_FFMPEG_STDERR_SPLIT",  "FAKE_FFMPEG_IGNORE_TERM", "FAKE_FFMPEG_TERM_MARK",
    "FAKE_FFMPEG_READY",         "FAKE_FFMPEG_SLEEP_MS",    "FAKE_FFMPEG_EXIT",
    "FAKE_FFMPEG_OUTPUT_PREFIX",
};

} // namespace

QString fakeFFmpeg()
{
    // The fake's path is fixed when the test is built, through CADDORA_FAKE_FFMPEG.
    return QStringLiteral(CADDORA_FAKE_FFMPEG);
}

QString systemFFmpeg()
{
    return QStringLiteral("/usr/bin/ffmpeg");
}

// The argument log and ready mark are always set, so every run is logged and announces itself
// inside this object's directory.
FakeFFmpegSetup::FakeFFmpegSetup()
{
    set("FAKE_FFMPEG_ARGS_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("args.log"))));
    set("FAKE_FFMPEG_READY", QFile::encodeName(readyPath()));
}

FakeFFmpegSetup::~FakeFFmpegSetup()
{
    // Unsetting every variable means the next test's fake starts with the defaults: no output, no
    // sleep, exit 0.
    for (const char *name : variables)
        qunsetenv(name);
}

void FakeFFmpegSetup::set(const char *name, const QByteArray &value)
{
    qputenv(name, value);
}

FakeFFmpegSetup &FakeFFmpegSetup::stdoutText(const QByteArray &text)
{
    const QString path = m_dir.filePath(QStringLiteral("stdout.bin"));
    // A failed write stops the test binary at once instead of letting the fake run without its
    // bytes.
    if (!writeAll(path, text))
        qFatal("cannot write the fake's output");
    set("FAKE_FFMPEG_STDOUT", QFile::encodeName(path));
    return *this;
}

FakeFFmpegSetup &FakeFFmpegSetup::stderrBytes(const QByteArray &bytes, qsizetype splitAt)
{
    const QString path = m_dir.filePath(QStringLiteral("stderr.bin"));
    if (!writeAll(path, bytes))
        qFatal("cannot write the fake's error output");
    set("FAKE_FFMPEG_STDERR", QFile::encodeName(path));
    // The default -1 leaves the split unset, so the fake writes all bytes at once.
    if (splitAt >= 0)
        set("FAKE_FFMPEG_STDERR_SPLIT", QByteArray::number(splitAt));
    return *this;
}

FakeFFmpegSetup &FakeFFmpegSetup::exitStatus(int status)
{
    set("FAKE_FFMPEG_EXIT", QByteArray::number(status));
    return *this;
}

FakeFFmpegSetup &FakeFFmpegSetup::sleepMs(int ms)
{
    set("FAKE_FFMPEG_SLEEP_MS", QByteArray::number(ms));
    return *this;
}

FakeFFmpegSetup &FakeFFmpegSetup::ignoreTerminate()
{
    set("FAKE_FFMPEG_IGNORE_TERM", "1");
    set("FAKE_FFMPEG_TERM_MARK", QFile::encodeName(termMarkPath()));
    return *this;
}

FakeFFmpegSetup &FakeFFmpegSetup::writeOutputNamed(const QByteArray &prefix)
{
    set("FAKE_FFMPEG_OUTPUT_PREFIX", prefix);
    return *this;
}

QString FakeFFmpegSetup::readyPath() const
{
    return m_dir.filePath(QStringLiteral("ready"));
}

QString FakeFFmpegSetup::termMarkPath() const
{
    return m_dir.filePath(QStringLiteral("term"));
}

QStringList FakeFFmpegSetup::loggedRuns() const
{
    // SkipEmptyParts drops the empty part after the final newline; a missing log gives an empty
    // list.
    return QString::fromUtf8(readAll(m_dir.filePath(QStringLiteral("args.log"))))
        .split(u'\n', Qt::SkipEmptyParts);
}

bool generateMedia(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(systemFFmpeg(),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    // False when the process runs past 60 seconds, crashes, or exits with a non-zero code.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unopenable file reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    // Lowercase hex, 64 characters.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

void failWhenProcessDestroyedRunning()
{
    // Matches the text of Qt's warning when a QProcess is destroyed while its program still runs.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Destroyed while process")));
}

FileSystemWithoutLinks::FileSystemWithoutLinks()
    : m_saved(convert::OutputNaming::moveCalls())
{
    // The first call fails with EINVAL and the second with EPERM, in the order given in the
    // header's description.
    convert::OutputNaming::moveCalls() = {[](const char *, const char *) {
                                              errno = EINVAL;
                                              return -1;
                                          },
                                          [](const char *, const char *) {
                                              errno = EPERM;
                                              return -1;
                                          }};
}

FileSystemWithoutLinks::~FileSystemWithoutLinks()
{
    // Restores the saved calls so later tests move files normally.
    convert::OutputNaming::moveCalls() = m_saved;
}

} // namespace caddora::test
