// Times MediaScanner::collect over a generated tree of 50,000 files in 2,000 folders beside a
// bare recursive listing of the same tree with the same primitive, and prints both and the ratio.

#include "BenchSupport.h"
#include "MediaScanner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using caddora::bench::bareWalk;
using caddora::bench::Figures;
using caddora::bench::figures;
using caddora::core::MediaScanner::collect;

namespace {

// Builds a tree of empty files in a temporary directory, lists it once untimed to warm the
// directory cache, then times a bare recursive listing and MediaScanner::collect back to back in
// each of nine rounds. The figures helper reduces each series of milliseconds to a best and a
// median. The printed counts come from the last round. The ratio of collect to the bare walk is
// printed beside its goal.
constexpr int reels = 20;
constexpr int scenesPerReel = 99; // 20 reels of 99 scenes: 2,000 folders of 25 files
constexpr int rounds = 9;

bool touch(const QByteArray &path)
{
    // No O_TRUNC is given, so an existing file is opened and left as it is rather than emptied.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Per folder: 20 WAV takes, 2 AIFF takes, a text note, a ".DS_Store" and a "._" resource fork.
int fillFolder(const QByteArray &folder, const QByteArray &stem)
{
    std::vector<QByteArray> names;
    for (int take = 1; take <= 20; ++take)
        names.push_back(stem + "_Take " + QByteArray::number(take) + ".wav");
    names.push_back(stem + "_Room.aif");
    names.push_back(stem + "_Wild.AIFF");
    names.push_back(stem + "_notes.txt");
    names.push_back(".DS_Store");
    names.push_back("._" + stem + "_Take 1.wav");
    // Only names that touch could open are counted, so a failure lowers a folder's total below 25.
    int files = 0;
    for (const QByteArray &name : names)
        files += touch(folder + '/' + name) ? 1 : 0;
    return files;
}

int generate(const QString &root)
{
    int files = 0;
    for (int reel = 1; reel <= reels; ++reel) {
        // Each reel folder gets its own 25 files as well, so 20 reel folders and 1,980 scene
        // folders make the 2,000 folders, and 2,000 × 25 gives 50,000 files.
        const QByteArray reelPath = QFile::encodeName(root) + "/Reel " + QByteArray::number(reel);
        ::mkdir(reelPath.constData(), 0755);
        files += fillFolder(reelPath, "R" + QByteArray::number(reel));
        for (int scene = 1; scene <= scenesPerReel; ++scene) {
            const QByteArray scenePath = reelPath + "/Scene " + QByteArray::number(scene);
            ::mkdir(scenePath.constData(), 0755);
            files += fillFolder(scenePath,
                                "R" + QByteArray::number(reel) + "_S" + QByteArray::number(scene));
        }
    }
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The folder count passed here is 20 + 20 × 99 = 2,000, matching what generate creates.
    if (!caddora::bench::generateTree(dir, reels + reels * scenesPerReel, generate))
        return 1;
    QElapsedTimer timer;

    const QStringList from{dir.path()};
    const QSet<QString> audio = caddora::core::MediaScanner::audioExtensions();
    QStringList warm;
    bareWalk(dir.path(), warm); // fill the directory cache before anything is timed

    std::vector<double> bare;
    std::vector<double> scan;
    qsizetype bareCount = 0;
    qsizetype scanCount = 0;
    for (int round = 0; round < rounds; ++round) {
        QStringList paths;
        timer.restart();
        bareWalk(dir.path(), paths);
        // nsecsElapsed divided by 1e6 keeps fractions of a millisecond, which the one-decimal
        // output shows.
        bare.push_back(timer.nsecsElapsed() / 1e6);
        bareCount = paths.size();

        timer.restart();
        const QStringList collected = collect(from, audio, {});
        scan.push_back(timer.nsecsElapsed() / 1e6);
        scanCount = collected.size();
    }
    const Figures bareMs = figures(bare);
    const Figures scanMs = figures(scan);
    std::printf("                        best      median\n");
    std::printf("bare walk:             %6.1f ms  %6.1f ms  (%lld paths)\n", bareMs.best,
                bareMs.median, qint64(bareCount));
    std::printf("MediaScanner::collect: %6.1f ms  %6.1f ms  (%lld files kept, sorted)\n",
                scanMs.best, scanMs.median, qint64(scanCount));
    // Example: a best of 60 ms for collect against 40 ms for the bare walk gives 1.50, exactly at
    // the goal.
    std::printf("ratio:                 %6.2f     %6.2f     (goal <= 1.50)\n",
                scanMs.best / bareMs.best, scanMs.median / bareMs.median);
    return 0;
}
