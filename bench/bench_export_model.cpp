// Times the export model's master-audio search for a 300-marker project over a generated media
// tree of 2,000 Broadcast Wave headers among 50,000 other files, beside a bare walk of the same
// tree and the header reads alone, and measures the longest stall of the main thread while the
// search runs. Prints the figures.

#include "BenchSupport.h"
#include "NprFixture.h"
#include "NprParseResult.h"
#include "NprScenario.h"
#include "NuendoExportModel.h"
#include "NuendoSuggest.h"
#include "WavBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

using caddora::bench::bareWalk;
using caddora::bench::figures;
using caddora::bench::writeBytes;
using caddora::exporting::NuendoExportModel;
namespace Suggest = caddora::exporting::NuendoSuggest;
namespace Wav = caddora::test::WavBuilder;

namespace {

constexpr int markers = 300;
constexpr int wavs = 2000;
constexpr int others = 50000;
constexpr int folders = 500;
constexpr int rounds = 5;
constexpr quint32 sampleRate = 48000;

qint64 markerStartMs(int marker)
{
    return 3600000 + qint64(marker) * 20000;
}

// 500 folders; per folder 4 WAVs (takes of the markers, stamped at their starts, declaring
// 10 s of audio) and 100 other files (picture frames and notes).
int generate(const QString &root)
{
    int files = 0;
    for (int folder = 0; folder < folders; ++folder) {
        const QByteArray dir = QFile::encodeName(root) + "/reel_" +
                               QByteArray::number(folder / 50) + "/roll_" +
                               QByteArray::number(folder);
        QDir().mkpath(QFile::decodeName(dir));
        for (int i = 0; i < wavs / folders; ++i) {
            const int n = folder * (wavs / folders) + i;
            const int marker = n % markers;
            // 10 s of audio, held as a hole: no room on disk, read as silence.
            files += Wav::writeBroadcastWave(
                         QFile::decodeName(dir + "/scene_" + QByteArray::number(marker) + "_take_" +
                                           QByteArray::number(n / markers + 1) + ".wav"),
                         sampleRate, quint64(markerStartMs(marker)) * sampleRate / 1000,
                         10 * sampleRate * 6)
                         ? 1
                         : 0;
        }
        for (int i = 0; i < others / folders; ++i)
            files += writeBytes(dir + "/frame_" + QByteArray::number(i) + ".dpx", "x");
    }
    return files;
}

// The markers and audio events of a fixture project; a tenth of the markers lie under an event
// of the master track.
caddora::exporting::NprParseResult project()
{
    QJsonArray list;
    QJsonArray audio;
    for (int i = 0; i < markers; ++i) {
        list.append(QJsonObject{{"name", QStringLiteral("Scene %1").arg(i)},
                                {"start", markerStartMs(i)},
                                {"end", markerStartMs(i) + 8000}});
        if (i % 10 == 0)
            audio.append(QJsonObject{{"track", "MSTR"},
                                     {"file", QStringLiteral("scene_%1_take_1.wav").arg(i)},
                                     {"start", markerStartMs(i)},
                                     {"end", markerStartMs(i) + 10000}});
    }
    const QJsonObject json{{"project", QJsonObject{{"sample_rate", 48000}, {"frame_rate", 25}}},
                           {"markers", list},
                           {"audio", audio}};
    const QByteArray fixture = caddora::test::NprScenario::fixtureBytes(
        QJsonDocument(json).toJson(QJsonDocument::Compact));
    return caddora::exporting::NprParseResult::decode(
        caddora::service::NprFixture::answer(fixture).body);
}

struct SearchRound
{
    double ms = 0;
    double longestStallMs = 0;
    QStringList lines;
};

// One search through the model on the main thread, with a timer that notes the longest gap
// between its ticks.
SearchRound search(const caddora::exporting::NprParseResult &answer, const QString &media)
{
    NuendoExportModel model;
    model.setMarkers(*answer.markers);
    model.setAudioEvents(*answer.audioEvents);
    model.setMediaDir(media);
    SearchRound round;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        round.longestStallMs = std::max(round.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    ticker.start();
    auto task = [&]() -> QCoro::Task<> {
        co_await model.resolveMasterAudioAsync(
            [&round](const QString &line) { round.lines.append(line); });
        loop.quit();
    }();
    loop.exec();
    round.ms = timer.nsecsElapsed() / 1e6;
    // The stall that ends the search (applying its result) counts too.
    round.longestStallMs = std::max(round.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!caddora::bench::generateTree(dir, folders, generate))
        return 1;
    const auto answer = project();
    std::printf("project: %lld markers, %lld audio events\n", qint64(answer.markers->size()),
                qint64(answer.audioEvents->size()));

    std::vector<double> walks, scans, indexes, reads, searches, stalls;
    QStringList lines;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QStringList paths;
        bareWalk(dir.path(), paths);
        walks.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        const QStringList audio = Suggest::scanAudioFiles(dir.path());
        scans.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const auto names = caddora::exporting::FileNameInfo::index(audio);
        indexes.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        for (const QString &file : audio)
            (void)Suggest::probeWav(file);
        reads.push_back(timer.nsecsElapsed() / 1e6);

        SearchRound searched = search(answer, dir.path());
        searches.push_back(searched.ms);
        stalls.push_back(searched.longestStallMs);
        lines = searched.lines;
    }
    for (const QString &line : lines)
        std::printf("  %s\n", qPrintable(line));
    const auto walk = figures(walks);
    const auto read = figures(reads);
    const auto scan = figures(scans);
    const auto index = figures(indexes);
    std::printf("audio file scan:      best %8.1f ms  median %8.1f ms\n", scan.best, scan.median);
    std::printf("file-name facts:      best %8.1f ms  median %8.1f ms\n", index.best, index.median);
    const auto whole = figures(searches);
    const auto stall = figures(stalls);
    std::printf("bare walk:            best %8.1f ms  median %8.1f ms\n", walk.best, walk.median);
    std::printf("header reads:         best %8.1f ms  median %8.1f ms\n", read.best, read.median);
    std::printf("master-audio search:  best %8.1f ms  median %8.1f ms\n", whole.best, whole.median);
    const double budget = 2 * walk.best + read.best;
    std::printf("goal: search <= 2 x walk + header reads = %.1f ms: %s (%.2f of it)\n", budget,
                whole.best <= budget ? "met" : "missed", whole.best / budget);
    std::printf("longest main-thread stall: best %.1f ms  worst %.1f ms (goal <= 50 ms: %s)\n",
                stall.best, *std::max_element(stalls.begin(), stalls.end()),
                *std::max_element(stalls.begin(), stalls.end()) <= 50 ? "met" : "missed");
    return 0;
}
