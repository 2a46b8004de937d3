#pragma once

#include "StopToken.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class QProcess;

namespace caddora::convert {

// The end of one child program run: its exit status (the signal number when a signal ended it,
// -1 when it could not be started) and the last 8192 characters of its error output (the
// launch error's description when it could not be started).
struct FFmpegResult
{
    int exitCode = 0;
    QString stderrTail;
};

using ProcessCallback = std::function<void(QProcess *)>;
using OutputCallback = std::function<void(const QString &)>;

// Runs a program with the null device as standard input and output and its error output read
// through a pipe, to the end, after it has exited. onProcess gets the process just before it
// starts (so a stop can end it); onOutput gets the error output as it streams by, decoded. A
// stop requested on `stop` while the program runs sends it the terminate request; the caller
// still receives its status and output. Never fails; there is no time-out.
[[nodiscard]] QCoro::Task<FFmpegResult> runFFmpegWithOutput(QString program, QStringList arguments,
                                                            ProcessCallback onProcess = {},
                                                            QPointer<StopToken> stop = {},
                                                            OutputCallback onOutput = {});

// The one-line reason of a failed run: the first 220 characters of the last error-output line
// that mentions "Error", "error" or "Invalid", else of the whole text.
[[nodiscard]] QString summarise(const QString &stderrText);

// Removes every entry beside `base` whose name begins with base's name (the temporary files of
// one run). Never reports anything.
void cleanupPartial(const QString &base);

} // namespace caddora::convert
