// Times an export of markers over a 1080p 25 fps H.264 picture with a 48 kHz 24-bit WAV through
// NuendoRunner beside the same ffmpeg command lines (picture cut, mux, probe) run bare, and
// prints both wall times and their ratio. One round each, taking turns per marker: the encodes
// are long.
// Usage: bench_export [markers, default 10] [seconds per marker, default 30]

#include "BenchSupport.h"
#include "TestSupport.h"

#include "NuendoRunner.h"
#include "NuendoRunnerSteps.h"
#include "Preferences.h"

#include "NumberText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace caddora;
using exporting::NuendoRunner;

namespace {

// Flushed per line so each figure shows at once, even through a pipe.
void print(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// All three streams go to the null device; with mustSucceed false only the process finishing
// counts, since ffmpeg given an input and no output exits with an error.
bool runBare(const QString &program, const QStringList &arguments, bool mustSucceed = true)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && (!mustSucceed || process.exitCode() == 0);
}

bool generate(const QString &ffmpeg, const QStringList &arguments)
{
    // Quiet output and overwriting of existing files come before the caller's arguments.
    return runBare(ffmpeg, QStringList{"-v", "error", "-y"} + arguments);
}

QList<NuendoRunner::ExportInput> markers(const QString &picture, const QString &wav, int count,
                                         qint64 lengthMs)
{
    QList<NuendoRunner::ExportInput> inputs;
    for (int i = 0; i < count; ++i) {
        NuendoRunner::ExportInput input;
        // Labels are padded to two digits, Marker 01 and up, and double as the marker IDs.
        input.markerLabel = QStringLiteral("Marker %1").arg(i + 1, 2, 10, QChar(u'0'));
        input.markerID = input.markerLabel;
        // Each marker starts 3 s after the one before, so markers longer than 3 s overlap.
        input.startMs = i * 3000;
        input.endMs = input.startMs + lengthMs;
        input.videoURL = picture;
        input.videoInMs = input.startMs;
        input.videoOutMs = input.endMs;
        input.audioURL = wav;
        input.audioStartMs = input.startMs;
        // Matches the length of the generated media: 10 markers of 30 s give 9 × 3000 + 30000 +
        // 1000 = 58000 ms.
        input.audioOriginalDurationMs = (count - 1) * 3000 + lengthMs + 1000;
        inputs << input;
    }
    return inputs;
}

// The command lines the runner makes for one marker, run one after the other.
double bareSeconds(const QString &ffmpeg, const QList<NuendoRunner::ExportInput> &inputs,
                   const QString &folder)
{
    // The folder is made before the timer starts, so its creation is not counted.
    QDir().mkpath(folder);
    QElapsedTimer timer;
    timer.start();
    for (const NuendoRunner::ExportInput &input : inputs) {
        const QString picture = folder + u'/' + input.markerLabel + QStringLiteral("-video.mov");
        const QString muxed = folder + u'/' + input.markerLabel + QStringLiteral("-mux.mov");
        const QString clip = folder + u'/' + input.markerLabel + QStringLiteral(".mov");
        // The head's first entry is the program: takeFirst below removes it to start the process.
        QStringList cut = exporting::NuendoRunnerSteps::commonHead(ffmpeg);
        cut << "-ss" << NuendoRunner::timestamp(input.videoInMs) << "-i" << input.videoURL << "-t"
            << NuendoRunner::timestamp(input.videoOutMs - input.videoInMs) << "-map"
            << "0:v:0"
            << "-c:v"
            << "libx264"
            << "-preset"
            << "veryfast"
            << "-crf"
            << "18"
            << "-an" << exporting::NuendoRunnerSteps::clipTail(picture);
        QStringList mux = exporting::NuendoRunnerSteps::commonHead(ffmpeg);
        // The cut picture is copied, while the audio is sought to its start and cut to the
        // marker's length; audioStartMs and audioURL are always set by markers().
        mux << "-i" << picture << "-ss" << NuendoRunner::timestamp(*input.audioStartMs) << "-i"
            << *input.audioURL << "-t" << NuendoRunner::timestamp(input.endMs - input.startMs)
            << "-map"
            << "0:v:0"
            << "-map"
            << "1:a:0"
            << "-c:v"
            << "copy"
            << "-c:a"
            << "aac"
            << "-b:a"
            << "192k" << exporting::NuendoRunnerSteps::clipTail(muxed);
        // A failed cut or mux gives -1, which the caller takes as a failed bare run.
        if (!runBare(cut.takeFirst(), cut) || !runBare(mux.takeFirst(), mux))
            return -1;
        QFile::remove(picture);
        // The cut picture is dropped and the mux takes the clip's final name before the probe
        // reads it.
        QFile::rename(muxed, clip);
        runBare(ffmpeg, {"-hide_banner", "-i", clip}, false);
    }
    return timer.nsecsElapsed() / 1e9;
}

int run(const QString &home, int count, double seconds)
{
    const QString ffmpeg = convert::Preferences::effectiveFFmpeg().value_or(QString());
    if (count <= 0 || seconds <= 0 || ffmpeg.isEmpty()) {
        std::fputs("usage: bench_export [markers] [seconds per marker] (needs an ffmpeg)\n",
                   stderr);
        return 1;
    }
    // Fractional milliseconds are truncated.
    const qint64 lengthMs = qint64(seconds * 1000);
    // Long enough for the last marker plus a second: 10 markers of 30 s need 27 + 30 + 1 = 58 s.
    const double total = (count - 1) * 3.0 + seconds + 1;
    const QString media = home + QStringLiteral("/media");
    QDir().mkpath(media);
    const QString picture = media + QStringLiteral("/picture.mov");
    const QString wav = media + QStringLiteral("/master.wav");
    print(QStringLiteral("generating %1 s of 1080p picture and 48 kHz 24-bit audio…")
              .arg(total, 0, 'f', 0));
    if (!generate(ffmpeg,
                  {"-f", "lavfi", "-i",
                   "testsrc2=size=1920x1080:rate=25:duration=" + QString::number(total), "-c:v",
                   "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", picture}) ||
        !generate(ffmpeg,
                  {"-f", "lavfi", "-i",
                   "sine=frequency=997:sample_rate=48000:duration=" + QString::number(total), "-ac",
                   "2", "-c:a", "pcm_s24le", wav})) {
        std::fputs("cannot generate the media\n", stderr);
        return 1;
    }
    const QList<NuendoRunner::ExportInput> inputs = markers(picture, wav, count, lengthMs);

    // The other processes on the machine come and go: the two ways take turns marker by marker,
    // each going first every other time, so that both see the same machine.
    double bare = 0;
    double through = 0;
    // One runner serves every marker.
    NuendoRunner runner;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        // A list of one marker, so each turn times a single export.
        const QList<NuendoRunner::ExportInput> one{inputs.at(i)};
        // Adds each bare time to the total and reports whether the cut and mux both ran.
        const auto runBareOnce = [&] {
            const double seconds = bareSeconds(ffmpeg, one, home + QStringLiteral("/bare"));
            bare += seconds;
            return seconds >= 0;
        };
        if (i % 2 == 0 && !runBareOnce())
            return 1;
        QElapsedTimer timer;
        timer.start();
        const NuendoRunner::ExportOutcome outcome = QCoro::waitFor(
            runner.run(one, home + QStringLiteral("/clips"), false, false, ffmpeg, {}));
        // The time is added before the outcome is checked.
        through += timer.nsecsElapsed() / 1e9;
        // Exactly one clip must have been exported, with no QC warnings.
        if (outcome.exported != 1 || !outcome.qcWarnings.isEmpty()) {
            print(QStringLiteral("the export of ") + one[0].markerLabel +
                  QStringLiteral(" did not finish cleanly"));
            return 1;
        }
        if (i % 2 == 1 && !runBareOnce())
            return 1;
    }

    print(QString::asprintf("%s, %d markers of %.0f s, 1920x1080 25 fps H.264 + 48 kHz 24-bit WAV",
                            qPrintable(ffmpeg), count, seconds));
    print(QString::asprintf("  bare ffmpeg, cut + mux + probe: %8.2f s", bare));
    print(QString::asprintf("  NuendoRunner:                   %8.2f s", through));
    // Above 1 means the runner took longer than the same commands run bare.
    print(QString::asprintf("  ratio:                          %8.3f   (goal <= 1.05)",
                            through / bare));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const test::IsolatedHome isolated;
    if (!bench::homeReady(isolated.path()))
        return 1;
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        const auto number = [&](int index, double fallback) {
            return argc > index ? core::NumberText::readDouble(argv[index]).value_or(-1) : fallback;
        };
        // The marker count is truncated to a whole number, while seconds per marker may be
        // fractional.
        rc = run(isolated.path(), int(number(1, 10)), number(2, 30));
    }
    return rc;
}
