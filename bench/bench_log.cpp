// Measures the diagnostics log: what one log() call costs its caller, and how fast lines reach
// the file. Usage: bench_log [lines]
#include "TestSupport.h"

#include "DiagnosticsLogger.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using caddora::core::DiagnosticsLogger;
using caddora::core::UserDefaults;
using Clock = std::chrono::steady_clock;

namespace {

// Locale-independent, unlike printf once Qt has set the C library's locale.
std::string fixed(double value, int precision)
{
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return std::string(text, result.ptr);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread: the caller's own cost, whatever else the machine is doing.
double threadCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

QString sampleMessage()
{
    QString message = QStringLiteral("GET https://api.caddora.app/v1/presets?client_id=desk-01"
                                     "&token=eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ&page=2"
                                     "&note=");
    while (message.size() < 200)
        message += QLatin1Char('x');
    return message;
}

} // namespace

int main(int argc, char *argv[])
{
    const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    if (lines <= 0) {
        std::fprintf(stderr, "usage: bench_log [lines]\n");
        return 2;
    }

    const caddora::test::IsolatedHome home;
    if (home.path().isEmpty())
        return 1;
    QCoreApplication app(argc, argv);

    // The logger echoes every line to standard output; keep the figures there and the echo out.
    std::FILE *figures = ::fdopen(::dup(STDOUT_FILENO), "w");
    if (!figures || !std::freopen("/dev/null", "w", stdout))
        return 1;

    UserDefaults::standard().setValue(QStringLiteral("caddoraDiag"), true);
    DiagnosticsLogger &logger = DiagnosticsLogger::shared();
    logger.startIfEnabled();
    logger.flush();

    const QString category = QStringLiteral("api");
    const QString message = sampleMessage();
    const auto start = Clock::now();
    const double cpuStart = threadCpuSeconds();
    for (long i = 0; i < lines; ++i)
        logger.log(category, message);
    const double cpuPerCall = (threadCpuSeconds() - cpuStart) * 1e6 / double(lines);
    const auto handedOver = Clock::now();
    logger.flush();
    const auto written = Clock::now();

    const double perCall = seconds(handedOver - start) * 1e6 / double(lines);
    std::fprintf(figures, "lines:        %ld of %d characters\n", lines, int(message.size()));
    std::fprintf(figures, "caller cost:  %s µs per call (goal: under 5), %s µs of it on the CPU\n",
                 fixed(perCall, 3).c_str(), fixed(cpuPerCall, 3).c_str());
    std::fprintf(figures, "to the file:  %s lines/s (%s s until flushed)\n",
                 fixed(double(lines) / seconds(written - start), 0).c_str(),
                 fixed(seconds(written - start), 3).c_str());
    std::fclose(figures);
    logger.stop();
    logger.flush();
    return 0;
}
