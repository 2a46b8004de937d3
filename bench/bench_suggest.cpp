// Times the suggestion engine over a generated media tree of 50,000 files in 2,000 folders:
// the folder scan and the file-name index beside a bare recursive listing of the same tree,
// the header probes, and the audio suggestions for 200 markers. Prints the figures.

#include "BenchSupport.h"
#include "NuendoSuggest.h"
#include "SuggestionIndex.h"
#include "WavBuilder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <sys/stat.h>

using caddora::bench::bareWalk;
using caddora::bench::figures;
using caddora::bench::writeBytes;
using caddora::exporting::AudioSuggestion;
using caddora::exporting::FileNameInfo;
using caddora::exporting::SuggestionIndex;
namespace Suggest = caddora::exporting::NuendoSuggest;
namespace Wav = caddora::test::WavBuilder;

namespace {

constexpr int reels = 20;
constexpr int scenesPerReel = 100; // 2,000 scene folders of 25 files
constexpr int takesPerScene = 20;
constexpr int markers = 200;
constexpr int rounds = 7;
constexpr quint32 sampleRate = 48000;

// A scene's start on the timeline, in seconds from one hour.
double sceneStart(int reel, int scene)
{
    return 3600.0 + (reel * scenesPerReel + scene) * 40.0;
}

constexpr quint32 audioBytes = 30 * sampleRate * 6;

// A real Broadcast Wave header, with the file extended to the 30 s of audio it declares. The
// audio is a hole: the file takes no room on disk and reads as silence.
bool writeWav(const QByteArray &path, const QByteArray &header)
{
    return Wav::write(QFile::decodeName(path), header, audioBytes);
}

// Per scene folder: 20 takes, 3 mixes, a print master and a text note.
int fillScene(const QByteArray &folder, int reel, int scene)
{
    const QByteArray stem = "scene_" + QByteArray::number(scene);
    const double start = sceneStart(reel, scene);
    const QByteArray wav = Wav::broadcastWave(sampleRate, quint64(start * sampleRate), audioBytes);
    int files = 0;
    for (int take = 1; take <= takesPerScene; ++take)
        files += writeWav(folder + '/' + stem + "_take_" + QByteArray::number(take) + ".wav", wav);
    for (int version = 1; version <= 3; ++version)
        files +=
            writeWav(folder + '/' + stem + "_mix_v" + QByteArray::number(version) + ".wav", wav);
    files += writeWav(folder + "/R" + QByteArray::number(reel) + " " + stem + " PRINT.wav", wav);
    files += writeBytes(folder + "/notes.txt", "notes");
    return files;
}

// Reel folders of scene folders; every fourth scene folder is named like a final mix.
int generate(const QString &root)
{
    int files = 0;
    for (int folder = 0; folder < reels * scenesPerReel; ++folder) {
        const int reel = folder / scenesPerReel + 1;
        const int scene = folder % scenesPerReel + 1;
        const QByteArray reelPath = QFile::encodeName(root) + "/Reel " + QByteArray::number(reel);
        if (scene == 1)
            ::mkdir(reelPath.constData(), 0755);
        const QByteArray scenePath =
            reelPath + (scene % 4 == 0 ? "/Final Mix " : "/Scene ") + QByteArray::number(scene);
        ::mkdir(scenePath.constData(), 0755);
        files += fillScene(scenePath, reel, scene);
    }
    return files;
}

struct Marker
{
    QString description;
    qint64 startMs;
    qint64 endMs;
};

std::vector<Marker> makeMarkers()
{
    QRandomGenerator random(15);
    std::vector<Marker> list;
    for (int i = 0; i < markers; ++i) {
        const int reel = int(random.bounded(1, reels + 1));
        const int scene = int(random.bounded(1, scenesPerReel + 1));
        const qint64 start = qint64(sceneStart(reel, scene) * 1000) + random.bounded(0, 3000);
        list.push_back({QStringLiteral("Scene %1 mix").arg(scene), start, start + 30000});
    }
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!caddora::bench::generateTree(dir, reels * scenesPerReel, generate))
        return 1;
    QElapsedTimer timer;

    QStringList warm;
    bareWalk(dir.path(), warm); // fill the directory cache before anything is timed

    std::vector<double> bare, scan, index;
    QStringList audio;
    QHash<QString, FileNameInfo> names;
    for (int round = 0; round < rounds; ++round) {
        QStringList paths;
        timer.restart();
        bareWalk(dir.path(), paths);
        bare.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        audio = Suggest::scanAudioFiles(dir.path());
        scan.push_back(timer.nsecsElapsed() / 1e6);

        names = {}; // last round's index is let go untimed, as the walk's paths are
        timer.restart();
        names = FileNameInfo::index(audio);
        index.push_back(timer.nsecsElapsed() / 1e6);
    }

    timer.restart();
    QHash<QString, Suggest::WavProbe> probes;
    probes.reserve(audio.size());
    for (const QString &file : audio)
        probes.insert(file, Suggest::probeWav(file));
    const double probeMs = timer.nsecsElapsed() / 1e6;

    const std::vector<Marker> list = makeMarkers();
    // As a search of the Export tab does it: the files prepared once for all its markers, and
    // the preparing timed with them.
    timer.restart();
    const SuggestionIndex candidates(audio, &probes, &names);
    qsizetype suggested = 0;
    for (const Marker &marker : list) {
        const QList<AudioSuggestion> top =
            candidates.suggest(marker.description, marker.startMs, marker.endMs, 5);
        suggested += top.size();
    }
    const double suggestMs = timer.nsecsElapsed() / 1e6;

    const auto bareMs = figures(bare);
    const auto scanMs = figures(scan);
    const auto indexMs = figures(index);
    std::printf("                              best      median\n");
    std::printf("bare walk:                   %6.1f ms  %6.1f ms  (%lld paths)\n", bareMs.best,
                bareMs.median, qint64(warm.size()));
    std::printf("scanAudioFiles:              %6.1f ms  %6.1f ms  (%lld files, sorted)\n",
                scanMs.best, scanMs.median, qint64(audio.size()));
    std::printf("FileNameInfo::index:         %6.1f ms  %6.1f ms\n", indexMs.best, indexMs.median);
    std::printf("index / bare walk:           %6.2f     %6.2f     (goal <= 1.50)\n",
                indexMs.best / bareMs.best, indexMs.median / bareMs.median);
    std::printf("scan + index / bare walk:    %6.2f     %6.2f\n",
                (scanMs.best + indexMs.best) / bareMs.best,
                (scanMs.median + indexMs.median) / bareMs.median);
    std::printf("probeWav of every file:      %6.1f ms\n", probeMs);
    std::printf("suggestForMarker x %d:      %6.1f ms  (%lld suggestions; goal < 1000 ms)\n",
                markers, suggestMs, qint64(suggested));
    return 0;
}
