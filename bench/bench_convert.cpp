// Times the served true-peak script through ConvertRunner beside the same two ffmpeg command
// lines (probe, render) run bare: once on a long 48 kHz 24-bit stereo WAV (wall times and their
// ratio), once over a queue of one-second files (the runner's mean time per item beyond ffmpeg's
// own). Usage: bench_convert [minutes, default 10] [files, default 100] [rounds, default 5]

#include "BenchSupport.h"
#include "TestSupport.h"

#include "ConvertRunner.h"
#include "FFmpegProbes.h"
#include "Preferences.h"
#include "ScriptTemplate.h"

#include "NumberText.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

using namespace caddora;
using convert::ConvertRunner;
using convert::FFmpegProbes;

namespace {

// The target true peak: the runner gets it as it is, while the bare path hands the script the
// target minus the measured peak, so a peak of -9.2 gives -1 - (-9.2) = 8.2.
constexpr double targetTP = -1.0;

// Flushing after every line lets progress show between the long rounds even when standard output
// is a pipe and would otherwise be fully buffered.
void print(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Runs a program to its end with the null device as input and output; its error output.
QByteArray runBare(const QString &program, const QStringList &arguments)
{
    // A null standard input keeps ffmpeg from reading the terminal; standard error is left
    // captured because the probe's loudness summary and stream details are printed there.
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A timeout of -1 waits as long as the run takes, and the error output is read only once the
    // process has ended.
    process.waitForFinished(-1);
    return process.readAllStandardError();
}

// Writes a 997 Hz sine at 48 kHz, lowered by 9 dB and copied from its one channel to both sides as
// 24-bit PCM; true only when ffmpeg finished with exit code zero.
bool generateTone(const QString &ffmpeg, const QString &path, double seconds)
{
    const QString source =
        QStringLiteral("sine=frequency=997:sample_rate=48000:duration=") + QString::number(seconds);
    QProcess process;
    process.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", source, "-af",
                           "volume=-9dB,pan=stereo|c0=c0|c1=c0", "-c:a", "pcm_s24le", path});
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

// What both ways share: store points at the SessionStore owned by run() and must outlive every
// measurement, and truePeak is the preset found in that store.
struct Setup
{
    QString ffmpeg;
    QString folder;
    core::SessionStore *store = nullptr;
    core::Preset truePeak;
};

// The probe and the render a runner makes for each file, run one after the other.
double bareSeconds(const Setup &setup, const QStringList &files)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &input : files) {
        // The ebur128 filter with peak=true over the first audio stream, sent to the null muxer;
        // its error output serves both for the peak and for the source codec.
        const QString probe = QString::fromUtf8(
            runBare(setup.ffmpeg, {"-hide_banner", "-i", input, "-map", "0:a:0", "-af",
                                   "ebur128=peak=true", "-f", "null", "-"}));
        // When no peak can be read, value_or(0) treats it as 0, so the script receives targetTP
        // itself.
        const std::optional<double> peak = FFmpegProbes::parseTruePeak(probe);
        // The hidden prefix and the input's base name give each render its own path in the media
        // folder; the script's output extension is added to it for the removal below.
        const QString base = setup.folder + QStringLiteral("/.caddora-tmp-bare-") +
                             QFileInfo(input).completeBaseName();
        const QStringList arguments = convert::ScriptTemplate::buildArguments(
            setup.truePeak.command, input, base, targetTP - peak.value_or(0),
            FFmpegProbes::parseAudioCodec(probe).value_or(QStringLiteral("pcm_s24le")), true);
        runBare(setup.ffmpeg, arguments);
        // Removed inside the timed loop, after each render, so the folder never grows with the
        // file count.
        QFile::remove(base + setup.truePeak.outputExt);
    }
    return timer.nsecsElapsed() / 1e9;
}

// The same files through the queue; -1 when any of them failed.
double runnerSeconds(const Setup &setup, const QStringList &files)
{
    // The lambda hands the queued paths back unchanged.
    ConvertRunner runner;
    runner.queue(files, setup.truePeak.id, targetTP, std::nullopt,
                 [](const QStringList &paths) { return paths; });
    QElapsedTimer timer;
    timer.start();
    // The timer starts after queueing, so only the run itself is measured; waitFor blocks until
    // the coroutine has finished.
    QCoro::waitFor(runner.run(setup.store->presets(), setup.ffmpeg, setup.store));
    const double seconds = timer.nsecsElapsed() / 1e9;
    bool allDone = true;
    // An item whose succeeded is still unset counts as a failure, and any output is removed
    // whether or not the rest succeeded.
    for (const ConvertRunner::QueueItem &item : runner.items()) {
        allDone = allDone && item.succeeded.value_or(false);
        if (item.output)
            QFile::remove(*item.output);
    }
    if (!allDone)
        print(QStringLiteral("a conversion failed: ") + runner.items().front().status);
    return allDone ? seconds : -1;
}

struct Times
{
    std::vector<double> bare;
    std::vector<double> runner;
};

// Needs a non-empty vector; measure returns only when every round has added to both.
double best(const std::vector<double> &times)
{
    return *std::min_element(times.cbegin(), times.cend());
}

// Takes a copy to sort; for an even count it picks the upper middle, so of four times it returns
// the third smallest.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Alternates the two ways, each going first every other round, so that both see the same
// machine; empty when a conversion failed.
std::optional<Times> measure(const Setup &setup, const QStringList &files, int rounds)
{
    // Round 0 runs bare then runner, round 1 runner then bare, and so on, so each vector ends with
    // exactly rounds entries.
    Times times;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0)
            times.bare.push_back(bareSeconds(setup, files));
        const double runner = runnerSeconds(setup, files);
        // A failed runner round drops every time gathered so far.
        if (runner < 0)
            return std::nullopt;
        times.runner.push_back(runner);
        if (round % 2 == 1)
            times.bare.push_back(bareSeconds(setup, files));
    }
    return times;
}

void printTimes(const QString &bareLabel, const Times &times)
{
    // The header's spacing lines up with the 28-character labels below it.
    print(QStringLiteral("                               best      median"));
    print(QString::asprintf("  %-28s %6.2f s  %6.2f s", qPrintable(bareLabel), best(times.bare),
                            median(times.bare)));
    print(QString::asprintf("  %-28s %6.2f s  %6.2f s", "ConvertRunner:", best(times.runner),
                            median(times.runner)));
}

int run(const QByteArray &home, double minutes, int fileCount, int rounds)
{
    service::StandInService stand;
    if (minutes <= 0 || fileCount <= 0 || rounds <= 0 || !stand.listen(0)) {
        std::fputs("usage: bench_convert [minutes] [files] [rounds]\n", stderr);
        return 1;
    }
    auto &defaults = core::UserDefaults::standard();
    defaults.setStoragePath(QString::fromLocal8Bit(home + "/.config/defaults.conf"));
    defaults.setLaunchArguments(
        {QStringLiteral("bench_convert"), QStringLiteral("-baseURL"), stand.baseUrl().toString()});
    core::SessionStore store;
    QCoro::waitFor(store.connect(service::StandInService::developmentKey()));
    Setup setup{convert::Preferences::effectiveFFmpeg().value_or(QString()),
                QString::fromLocal8Bit(home + "/media"),
                &store,
                {}};
    // The first preset whose kind is truepeak is used.
    const auto served = std::find_if(store.presets().cbegin(), store.presets().cend(),
                                     [](const core::Preset &p) { return p.kind == "truepeak"; });
    if (setup.ffmpeg.isEmpty() || served == store.presets().cend()) {
        std::fputs("needs an ffmpeg and the stand-in's true-peak script\n", stderr);
        return 1;
    }
    setup.truePeak = *served;
    QDir().mkpath(setup.folder);
    // Asked once per ffmpeg for the life of the application, not per conversion.
    QCoro::waitFor(FFmpegProbes::supportsWriteBext(setup.ffmpeg));

    const QString longFile = setup.folder + QStringLiteral("/long.wav");
    const QString shortFile = setup.folder + QStringLiteral("/short.wav");
    if (!generateTone(setup.ffmpeg, longFile, minutes * 60) ||
        !generateTone(setup.ffmpeg, shortFile, 1)) {
        std::fputs("cannot generate the media\n", stderr);
        return 1;
    }
    QStringList shortFiles;
    for (int i = 0; i < fileCount; ++i) {
        // Names are padded to three digits, so 7 becomes short-007.wav.
        shortFiles << setup.folder + QStringLiteral("/short-%1.wav").arg(i, 3, 10, QChar(u'0'));
        QFile::copy(shortFile, shortFiles.last());
    }

    print(QString::asprintf("%s, script '%s', %d rounds", qPrintable(setup.ffmpeg),
                            qPrintable(setup.truePeak.id), rounds));
    const std::optional<Times> single = measure(setup, {longFile}, rounds);
    if (!single)
        return 1;
    print(QString::asprintf("%.1f-minute 48 kHz 24-bit stereo WAV (%.0f MB):", minutes,
                            QFileInfo(longFile).size() / 1e6));
    printTimes(QStringLiteral("bare ffmpeg, probe + render:"), *single);
    // Best is divided by best and median by median, so the two ratios may come from different
    // rounds.
    print(QString::asprintf("  ratio:                       %6.3f    %6.3f    (goal <= 1.05)",
                            best(single->runner) / best(single->bare),
                            median(single->runner) / median(single->bare)));

    const std::optional<Times> queue = measure(setup, shortFiles, rounds);
    if (!queue)
        return 1;
    print(QString::asprintf("queue of %d one-second files:", fileCount));
    // Two runs per file: one probe and one render.
    printTimes(QString::asprintf("bare ffmpeg, %d runs:", 2 * fileCount), *queue);
    // The difference in seconds per file, in milliseconds: a runner at 12.5 s against a bare 11.0
    // s over 100 files gives 15 ms.
    print(QString::asprintf("  per item beyond ffmpeg:      %6.1f ms %6.1f ms (goal < 20 ms)",
                            (best(queue->runner) - best(queue->bare)) * 1000 / fileCount,
                            (median(queue->runner) - median(queue->bare)) * 1000 / fileCount));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Declared before the application so it outlives it; it is removed only after the application
    // has been destroyed at the end of the inner block.
    const test::IsolatedHome isolated;
    if (!bench::homeReady(isolated.path()))
        return 1;
    const QByteArray home = isolated.path().toLocal8Bit();
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        // A missing argument takes the default, while one that cannot be read becomes -1, which
        // run() rejects; the int casts truncate, so 2.7 files becomes 2.
        const auto number = [&](int index, double fallback) {
            return argc > index ? core::NumberText::readDouble(argv[index]).value_or(-1) : fallback;
        };
        rc = run(home, number(1, 10), int(number(2, 100)), int(number(3, 5)));
    }
    return rc;
}
