// Times launch to the first mapped window: the application beside a bare Qt Widgets window
// holding two web views (bench_launch_bare, the floor for an application on Qt WebEngine), started
// alternately on the current X display. Both load their pages from the stand-in on loopback; the
// application is signed out and finds no client key. Run it in a D-Bus session with a keyring
// (scripts/lib/with-keyring) for the figures users see.
// Usage: bench_launch [runs of each, default 10]

#include "BenchSupport.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "WindowMapWatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace caddora;

namespace {

constexpr int launchTimeoutMs = 60000;
constexpr int exitTimeoutMs = 15000;

struct Program
{
    QString path;
    QStringList arguments;
};

// Milliseconds from starting the program to its first mapped window, or nothing when it
// mapped none in time. The program is ended either way, and has exited on return.
std::optional<double> launch(test::WindowMapWatch &watch, const Program &program)
{
    QProcess process;
    process.setProgram(program.path);
    process.setArguments(program.arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    (void)watch.mappedBy(-1); // forgets windows of earlier runs

    QEventLoop loop;
    bool mapped = false;
    QSocketNotifier readable(watch.fd(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        if (watch.mappedBy(process.processId())) {
            mapped = true;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(launchTimeoutMs, &loop, &QEventLoop::quit);

    QElapsedTimer timer;
    timer.start();
    process.start();
    loop.exec();
    const double ms = double(timer.nsecsElapsed()) / 1e6;

    if (process.state() != QProcess::NotRunning) {
        QEventLoop ending;
        QObject::connect(&process, &QProcess::finished, &ending, &QEventLoop::quit);
        QTimer::singleShot(exitTimeoutMs, &ending, &QEventLoop::quit);
        process.terminate();
        ending.exec();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(exitTimeoutMs);
        }
    }
    if (!mapped)
        return std::nullopt;
    return ms;
}

void printRuns(const char *label, const std::vector<double> &runs, double median)
{
    std::printf("%s: median %.0f ms (runs:", label, median);
    for (const double ms : runs)
        std::printf(" %.0f", ms);
    std::printf(")\n");
}

int run(const QString &home, int runs)
{
    test::WindowMapWatch watch;
    if (!watch.isValid()) {
        std::fputs("bench_launch needs an X display (DISPLAY)\n", stderr);
        return 1;
    }
    service::StandInService::Options options;
    options.dataDirectory = home + QStringLiteral("/service");
    service::StandInService stand(options);
    if (!stand.listen(0)) {
        std::fputs("the stand-in cannot listen\n", stderr);
        return 1;
    }
    const QString base = stand.baseUrl().toString();
    const QString correction = base + QStringLiteral("/correction");
    const QString cinema = base + QStringLiteral("/cinema");
    const QString bin = QCoreApplication::applicationDirPath();
    const Program bare{bin + QStringLiteral("/bench_launch_bare"), {correction, cinema}};
    const Program application{bin + QStringLiteral("/caddora-desktop"),
                              {QStringLiteral("-baseURL"), base, QStringLiteral("-engineBaseURL"),
                               base + QStringLiteral("/private/npr-engine"),
                               QStringLiteral("-cinemaURL"), cinema}};

    std::printf("D-Bus session bus: %s\n",
                qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ? "none" : "yes");
    // One launch of each first, so that both start from warm files and a made web profile.
    std::vector<double> bareRuns;
    std::vector<double> appRuns;
    for (int i = -1; i < runs; ++i) {
        const std::optional<double> b = launch(watch, bare);
        const std::optional<double> a = launch(watch, application);
        if (!b || !a) {
            std::fprintf(stderr, "%s mapped no window within %d s\n",
                         b ? "caddora-desktop" : "bench_launch_bare", launchTimeoutMs / 1000);
            return 1;
        }
        if (i < 0)
            continue;
        bareRuns.push_back(*b);
        appRuns.push_back(*a);
    }
    const double bareMedian = bench::figures(bareRuns).median;
    const double appMedian = bench::figures(appRuns).median;
    printRuns("bare window with two web views", bareRuns, bareMedian);
    printRuns("caddora-desktop", appRuns, appMedian);
    std::printf("launch ratio %.2f (goal: at most 1.25)\n", appMedian / bareMedian);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const test::IsolatedHome isolated;
    if (!bench::homeReady(isolated.path()))
        return 1;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 10;
    if (runs < 1) {
        std::fputs("usage: bench_launch [runs of each, at least 1]\n", stderr);
        return 1;
    }
    QCoreApplication app(argc, argv);
    return run(isolated.path(), runs);
}
