/*
 * Runs one child program to its end, reading its error output through a pipe into a decoded,
 * bounded tail and an optional observer. It also turns such text into a one-line failure reason
 * and clears a run's temporary files.
 */
#include "FFmpegProcess.h"

#include "ChildProcess.h"
#include "Graphemes.h"
#include "StderrTail.h"
#include "TemporaryRecord.h"
#include "Utf8StreamDecoder.h"

namespace caddora::convert {

namespace {
constexpr qsizetype summaryLength = 220;
}

QCoro::Task<FFmpegResult> runFFmpegWithOutput(QString program, QStringList arguments,
                                              ProcessCallback onProcess, QPointer<StopToken> stop,
                                              OutputCallback onOutput)
{
    StderrTail tail;
    Utf8StreamDecoder decoder;
    // Every decoded piece goes to both the tail and the observer; empty pieces reach neither.
    auto take = [&](const QString &text) {
        if (text.isEmpty())
            return;
        tail.append(text);
        if (onOutput)
            onOutput(text);
    };

    ChildProcess child(program, arguments);
    QProcess &process = child.process();
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    // Each read is decoded at once so onOutput sees output while the program runs; the child, as
    // context, ends the connection with it.
    QObject::connect(&process, &QProcess::readyReadStandardError, &child,
                     [&] { take(decoder.decode(process.readAllStandardError())); });
    // A token stopped before the start does not fire again: that program runs to its end.
    if (stop)
        QObject::connect(stop.data(), &StopToken::stopRequested, &child, [&process] {
            if (process.state() != QProcess::NotRunning)
                process.terminate();
        });

    if (onProcess)
        onProcess(&process);
    child.start();
    co_await child.ended();

    if (child.failedToStart())
        co_return FFmpegResult{-1, child.launchError()};
    // After exit, bytes still buffered are read first and the decoder is flushed last, so the tail
    // keeps the output's order.
    take(decoder.decode(process.readAllStandardError()));
    take(decoder.finish());
    co_return FFmpegResult{child.exitCode(), tail.text()};
}

QString summarise(const QString &stderrText)
{
    const QStringList lines = stderrText.split(u'\n', Qt::SkipEmptyParts);
    // Searched from the last line back, so the latest error line wins.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->contains(QLatin1String("Error")) || line->contains(QLatin1String("error")) ||
            line->contains(QLatin1String("Invalid")))
            return core::Graphemes::left(*line, summaryLength);
    }
    return core::Graphemes::left(stderrText, summaryLength);
}

void cleanupPartial(const QString &base)
{
    core::TemporaryRecord::removeWithPrefix(base);
}

} // namespace caddora::convert
