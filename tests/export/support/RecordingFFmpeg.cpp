/*
 * Writes a shell script into a temporary directory that appends each run's arguments to runs.log
 * and then execs the system ffmpeg, and reads that log back as argument lists. Empty marker files
 * dropped into the same directory change what later runs do: "realtime" adds -re, and
 * "break-ending", "break-bytes" and "break-stderr" make a matching writing run skip ffmpeg. The
 * constructor must run before anything else, because it writes the script that every other method
 * relies on.
 */
#include "RecordingFFmpeg.h"

#include "ConvertTestSupport.h"

#include <QFile>
#include <QTest>

namespace caddora::test {

namespace {

// One argument per line, each run closed by a line holding only the record separator.
const char script[] = R"sh(#!/bin/sh
dir=$(dirname "$0")
{ for argument in "$@"; do printf '%s\n' "$argument"; done; printf '\036\n'; } >> "$dir/runs.log"
# A probe ("-i" before the file) only reads; a run that writes is broken.
for argument in "$@"; do before=$out; out=$argument; done
if [ -e "$dir/break-ending" ] && [ "$before" != "-i" ]; then
    case "$out" in
    *"$(cat "$dir/break-ending")")
        if [ -e "$dir/break-bytes" ]; then cat "$dir/break-bytes" > "$out"; fi
        cat "$dir/break-stderr" >&2
        exit 0;;
    esac
fi
if [ -e "$dir/realtime" ]; then exec %1 -re "$@"; fi
exec %1 "$@"
)sh";

} // namespace

RecordingFFmpeg::RecordingFFmpeg()
{
    // QString::arg replaces only the %1 placeholders with the system ffmpeg, so the script's own
    // '%s' reaches the shell unchanged. If the script cannot be written, qFatal ends the process,
    // since no test can run without it.
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(script).arg(systemFFmpeg()).toUtf8()) < 0)
        qFatal("cannot write the recording ffmpeg");
    file.close();
    // The executable bit is set after closing the file; without it the code under test could not
    // start the script.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString RecordingFFmpeg::path() const
{
    return m_dir.filePath(QStringLiteral("ffmpeg"));
}

QList<QStringList> RecordingFFmpeg::runs() const
{
    QList<QStringList> runs;
    const QString log = QString::fromUtf8(readAll(m_dir.filePath(QStringLiteral("runs.log"))));
    // For a log holding "a\nb\n\x1e\n", the split gives "a\nb\n" and "". Dropping the last piece
    // and chopping the newline gives ["a", "b"]. A run with no arguments leaves an empty record,
    // which becomes an empty list.
    QStringList records = log.split(QStringLiteral("\x1e\n"));
    records.removeLast(); // what follows the last separator: nothing, or a run still writing
    for (QString &record : records) {
        record.chop(1);
        runs << (record.isEmpty() ? QStringList() : record.split(u'\n'));
    }
    return runs;
}

QList<QStringList> RecordingFFmpeg::runsWriting(const QString &ending) const
{
    QList<QStringList> matching;
    for (const QStringList &run : runs()) {
        // A probe ("-i" then the file) reads its last argument; it writes nothing.
        const bool reads = run.size() >= 2 && run.at(run.size() - 2) == u"-i";
        if (!run.isEmpty() && !reads && run.last().endsWith(ending))
            matching << run;
    }
    return matching;
}

void RecordingFFmpeg::clear()
{
    // The "realtime" mark is not in this list, so real-time mode survives a clear.
    for (const char *name : {"runs.log", "break-ending", "break-bytes", "break-stderr"})
        QFile::remove(m_dir.filePath(QLatin1String(name)));
}

void RecordingFFmpeg::setRealTime(bool realTime)
{
    // Only the existence of the file matters to the script; it is written empty.
    const QString mark = m_dir.filePath(QStringLiteral("realtime"));
    if (realTime)
        QVERIFY2(writeAll(mark, {}), "cannot switch the recording ffmpeg to real time");
    else
        QFile::remove(mark);
}

void RecordingFFmpeg::breakRunsWriting(const QString &ending,
                                       const std::optional<QByteArray> &bytes,
                                       const QByteArray &errorOutput)
{
    const QString contents = m_dir.filePath(QStringLiteral("break-bytes"));
    // The old bytes file is removed first, so that when bytes is empty an earlier call's bytes
    // cannot linger and the broken run writes no file. The writes short-circuit, and
    // "break-ending", which the script tests first, is written last.
    QFile::remove(contents);
    QVERIFY2((!bytes || writeAll(contents, *bytes)) &&
                 writeAll(m_dir.filePath(QStringLiteral("break-stderr")), errorOutput) &&
                 writeAll(m_dir.filePath(QStringLiteral("break-ending")), ending.toUtf8()),
             "cannot break the recording ffmpeg");
}

} // namespace caddora::test
