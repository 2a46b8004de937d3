/*
 * Writes each line to standard output and then hands it to a single process-wide observer that
 * setObserver replaces.
 */
#include "StandardOutput.h"

#include <cstdio>

namespace caddora::core::StandardOutput {

namespace {

std::function<void(const QString &)> &observer()
{
    static std::function<void(const QString &)> current;
    return current;
}

} // namespace

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed so a reader on the pipe sees each line at once.
    std::fflush(stdout);
    if (observer())
        observer()(line);
}

void setObserver(std::function<void(const QString &line)> next)
{
    observer() = std::move(next);
}

} // namespace caddora::core::StandardOutput
