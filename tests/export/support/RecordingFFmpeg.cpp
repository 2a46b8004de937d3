#include "RecordingFFmpeg.h"

#include "ConvertTestSupport.h"

#include <QFile>
#include <QTest>

namespace caddora::test {

namespace {

// One argument per line, each run closed by a line holding only the record separator.
const char script[] = R"(#!/bin/sh
dir=$(dirname "$0")
{ for argument in "$@"; do printf '%s\n' "$argument"; done; printf '\036\n'; } >> "$dir/runs.log"
if [ -e "$dir/realtime" ]; then exec %1 -re "$@"; fi
exec %1 "$@"
)";

} // namespace

RecordingFFmpeg::RecordingFFmpeg()
{
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString::fromLatin1(script).arg(systemFFmpeg()).toUtf8()) < 0)
        qFatal("cannot write the recording ffmpeg");
    file.close();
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
        if (!run.isEmpty() && run.last().endsWith(ending))
            matching << run;
    }
    return matching;
}

void RecordingFFmpeg::clear()
{
    QFile::remove(m_dir.filePath(QStringLiteral("runs.log")));
}

void RecordingFFmpeg::setRealTime(bool realTime)
{
    const QString mark = m_dir.filePath(QStringLiteral("realtime"));
    if (realTime)
        QVERIFY2(writeAll(mark, {}), "cannot switch the recording ffmpeg to real time");
    else
        QFile::remove(mark);
}

} // namespace caddora::test
