/*
 * Qt Test cases that drive NuendoExportModel only through its public API and check what it stores,
 * logs and counts. The model is configured through setters (project file, media folder, markers,
 * audio events, track preference, frame settings), then its asynchronous searches for master
 * audio, local pictures and per-marker suggestions are started, and their results are checked.
 * Each search returns an object that `await` blocks on. Several tests overlap two searches, or a
 * search and `reset`, to show that only the latest one logs or stores anything. File helpers write
 * WAVs or empty files into a fresh QTemporaryDir per test, `Lines` gathers log output, and
 * `Durations` stands in for picture-length probing while recording which files it was asked about.
 */
#include "Await.h"
#include "ConvertTestSupport.h"
#include "MarkerFixtures.h"
#include "MediaDuration.h"
#include "NprParseResult.h"
#include "NprScenario.h"
#include "NuendoExportModel.h"
#include "WavBuilder.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <mutex>

using caddora::exporting::AudioSuggestion;
using caddora::exporting::NuendoExportModel;
using caddora::exporting::NuendoMarker;
using caddora::test::await;
using caddora::test::rangeMarker;
namespace WavBuilder = caddora::test::WavBuilder;
using Resolution = NuendoExportModel::VideoResolution;
using caddora::test::touch;

namespace {

// Writes a six-second, 48 kHz WAV and returns its path, or an empty string if writing failed, so
// callers wrap it in QVERIFY(!...isEmpty()). With a stamp it writes a broadcast wave whose time
// reference is the stamp in samples, rounded. For example, 3609.5 s becomes 3609.5 × 48000 = 173
// 256 000. Without a stamp it writes a plain header, format and data chunk with no time reference.
QString stampedWav(const QDir &dir, const QString &name, std::optional<double> stampSeconds)
{
    const QString path = dir.filePath(name);
    // The same sample count, 48000 × 6, goes to both branches, so stamped and unstamped files have
    // equal length.
    const bool written =
        stampSeconds
            ? WavBuilder::writeBroadcastWave(
                  path, 48000, quint64(std::llround(*stampSeconds * 48000)), 48000 * 6)
            : WavBuilder::write(
                  path, WavBuilder::head() + WavBuilder::fmt(48000) + WavBuilder::data(48000 * 6),
                  48000 * 6);
    return written ? path : QString();
}

// Collects the lines a search logs.
struct Lines
{
    // Every line the model logs is appended in arrival order, so tests can compare the whole list
    // or only its last entry.
    QStringList lines;
    NuendoExportModel::Log log()
    {
        // Captures `this`, so the Lines object must stay alive until the search it was given has
        // been awaited. Every test keeps it in scope past the await.
        return [this](const QString &line) { lines.append(line); };
    }
};

// A duration provider with a fixed answer per file name that records what it was asked.
struct Durations
{
    // Keyed by bare file name, not path: the provider strips the folder before it looks up the
    // name.
    QHash<QString, std::optional<qint64>> byName;
    // Answer for any name missing from byName. It stays empty unless a test sets it, and an empty
    // answer means "length unknown".
    std::optional<qint64> otherwise;
    // Both are shared pointers because provider() captures a copy of the struct. The copy inside
    // the model and the test's original then share one record. The mutex guards it because the
    // model may call the provider from pool threads.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();

    // The returned function holds a snapshot of byName and otherwise, taken at this call. Entries
    // added afterwards are not seen, so tests fill the map before handing the provider over.
    NuendoExportModel::DurationProvider provider() const
    {
        return [*this](const QString &file) {
            const QString name = QFileInfo(file).fileName();
            std::lock_guard lock(*mutex);
            asked->append(name);
            // QHash::value with a default returns `otherwise` for any name not in the map.
            return byName.value(name, otherwise);
        };
    }
};

} // namespace

// Each private slot is a test case, run in declaration order by QTest. A slot ending in _data
// supplies the rows for the slot of the same name without the suffix.
class TestNuendoExportModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void headPlopMs_data();
    void headPlopMs();
    void effectiveMediaDirAndFolderChanges();
    void existenceAnswersAreCachedUntilCleared();
    void attachClearAndAccept();
    void resetForgetsTheProjectButNotTheFrameSettings();
    void nameIndexFirstEntryWinsAndHiddenEntriesAreSkipped();
    void localVideoURLLooksInFolderMediaAndIndex();
    void nameIndexAnswersUntilItsRebuildIsInstalled();
    void waitForNameIndexBuildsOneForANewFolder();
    void videoResolutionPrefersManualThenParserThenLocal();
    void pictureLengthWindow_data();
    void pictureLengthWindow();
    void onlyTheFirstTwelveRankedPicturesAreTried();
    void clipSentinelIsMatchedLocally();
    void laterPictureSearchOrResetVoidsTheEarlierOne_data();
    void laterPictureSearchOrResetVoidsTheEarlierOne();
    void pictureSearchWithoutFolderOrCandidates();
    void defaultDurationReadsTheContainer();
    void masterAudioFromProjectEventsAndNames();
    void masterAudioByNameAndTimeStamp_data();
    void masterAudioByNameAndTimeStamp();
    void trackTallyFollowsTheItemText();
    void laterMasterSearchVoidsTheEarlierOne();
    void masterSearchWithoutFolderOrRangeMarkers();
    void singleMarkerSuggestionsAreGuarded();
    void suggestionsForADismissedMarkerAreNotStored();
    void findMissingAudioSkipsMarkersWithAudio();
    void singleMarkerSearchVoidsTheSearchForMissingAudio();
};

// The expected values equal frames × 1000 / fps rounded to the nearest millisecond: 48 / 23.976 ×
// 1000 = 2002.002 → 2002, 48 / 25 × 1000 = 1920, and 1 / 23.976 × 1000 = 41.7 → 42, so rounding
// rather than truncation. Non-positive frames, a zero rate and NaN all give 0.
void TestNuendoExportModel::headPlopMs_data()
{
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<double>("fps");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("no frames") << qint64(0) << 23.976 << qint64(0);
    QTest::newRow("negative frames") << qint64(-4) << 25.0 << qint64(0);
    QTest::newRow("zero rate") << qint64(48) << 0.0 << qint64(0);
    QTest::newRow("rate not a number") << qint64(48) << std::nan("") << qint64(0);
    QTest::newRow("48 at 23.976") << qint64(48) << 23.976 << qint64(2002);
    QTest::newRow("48 at 25") << qint64(48) << 25.0 << qint64(1920);
    QTest::newRow("1 at 23.976") << qint64(1) << 23.976 << qint64(42);
    // max frames at 0.001 fps would be far beyond qint64, and the expected answer is qint64's
    // maximum, so the result is clamped rather than wrapped.
    QTest::newRow("saturates") << std::numeric_limits<qint64>::max() << 0.001
                               << std::numeric_limits<qint64>::max();
}

void TestNuendoExportModel::headPlopMs()
{
    QFETCH(qint64, frames);
    QFETCH(double, fps);
    QFETCH(qint64, ms);
    NuendoExportModel model;
    // A fresh model starts at 23.976 fps before any setter runs.
    QCOMPARE(model.frameRate(), 23.976);
    model.setFrameRate(fps);
    model.setHeadPlopFrames(frames);
    QCOMPARE(model.headPlopMs(), ms);
}

// Without an explicit media folder, the project file's own folder is used. An explicit folder
// wins, and setting it back to nullopt falls back to the project folder again.
void TestNuendoExportModel::effectiveMediaDirAndFolderChanges()
{
    NuendoExportModel model;
    QCOMPARE(model.effectiveMediaDir(), std::nullopt);
    model.setProjectURL(QStringLiteral("/projects/show/reel1.npr"));
    QCOMPARE(model.effectiveMediaDir(), QStringLiteral("/projects/show"));

    // Three generation counters are read so the test can show that one folder change bumps each by
    // exactly one.
    const qint64 audio = model.audioResolveGeneration();
    const qint64 video = model.videoResolveGeneration();
    const qint64 suggestion = model.suggestionGeneration();
    model.setMediaDir(QStringLiteral("/media/a"));
    QCOMPARE(model.effectiveMediaDir(), QStringLiteral("/media/a"));
    QCOMPARE(model.audioResolveGeneration(), audio + 1);
    QCOMPARE(model.videoResolveGeneration(), video + 1);
    QCOMPARE(model.suggestionGeneration(), suggestion + 1);
    // The same folder again changes nothing.
    model.setMediaDir(QStringLiteral("/media/a"));
    QCOMPARE(model.audioResolveGeneration(), audio + 1);
    // Clearing the folder is a change from "/media/a", so the suggestion counter moves a second
    // time, to suggestion + 2.
    model.setMediaDir(std::nullopt);
    QCOMPARE(model.suggestionGeneration(), suggestion + 2);
    QCOMPARE(model.effectiveMediaDir(), QStringLiteral("/projects/show"));
}

// The existence cache keeps the first answer for each path, even after the disk changes. Only an
// event that empties the caches makes the next call look again.
void TestNuendoExportModel::existenceAnswersAreCachedUntilCleared()
{
    QTemporaryDir dir;
    NuendoExportModel model;
    model.setMediaDir(dir.path());
    const QString path = dir.filePath(QStringLiteral("late.wav"));
    QVERIFY(!model.fileExistsCached(path));
    QVERIFY(touch(path));
    // The file now exists, but the cached "no" from the line above is still returned.
    QVERIFY(!model.fileExistsCached(path)); // the earlier answer stands
    // Attaching audio empties the existence cache as a side effect, so the next query sees the new
    // file.
    model.attach(path, QStringLiteral("m"));
    QVERIFY(model.fileExistsCached(path));
    QVERIFY(QFile::remove(path));
    // The file is gone, but the cached "yes" stands until clearFileCaches.
    QVERIFY(model.fileExistsCached(path));
    model.clearFileCaches();
    QVERIFY(!model.fileExistsCached(path));
    QVERIFY(model.fileExistsCached(dir.path())); // folders count
    // Switching to another media folder also empties the cache, even though "other" does not
    // exist.
    model.setMediaDir(dir.filePath(QStringLiteral("other")));
    QVERIFY(touch(path));
    QVERIFY(model.fileExistsCached(path));
}

// The marker spans 1000–3000 ms. scene_1.wav is stamped at 48000 samples, which is 1 s at 48 kHz
// and lines up with the marker start; scene_1_alt.wav is stamped at 0. The master search is
// expected to pick scene_1.wav, and the suggestion search later returns both files.
void TestNuendoExportModel::attachClearAndAccept()
{
    QTemporaryDir dir;
    const NuendoMarker marker = rangeMarker(QStringLiteral("Scene 1"), 1000, 3000);
    const QString id = marker.id();
    QVERIFY(WavBuilder::writeBroadcastWave(dir.filePath(QStringLiteral("scene_1.wav")), 48000,
                                           48000, 48000 * 6 * 2));
    QVERIFY(WavBuilder::writeBroadcastWave(dir.filePath(QStringLiteral("scene_1_alt.wav")), 48000,
                                           0, 48000 * 6));
    NuendoExportModel model;
    model.setMediaDir(dir.path());
    model.setMarkers({marker});
    // The marker is dismissed before the master search, and it is still matched at the next check.
    model.setDismissed({id});

    Lines lines;
    await(model.resolveMasterAudioAsync(lines.log()));
    const QString found = dir.filePath(QStringLiteral("scene_1.wav"));
    QCOMPARE(model.masterMatches().value(id), found);
    QCOMPARE(model.audioSource(id), found);

    const QString picked = dir.filePath(QStringLiteral("picked.wav"));
    model.attach(picked, id);
    QCOMPARE(model.audioSource(id), picked);
    // Attaching by hand takes the marker off the dismissed list.
    QVERIFY(!model.dismissed().contains(id));
    // A later search replaces the matches but never a hand-made attachment.
    await(model.resolveMasterAudioAsync(lines.log()));
    QCOMPARE(model.audioSource(id), picked);

    // A picture attachment is added here so the test can show that clearAttachment drops it
    // together with the audio.
    model.attachVideo(dir.filePath(QStringLiteral("pic.mov")), id);
    model.clearAttachment(id);
    QCOMPARE(model.audioSource(id), std::nullopt);
    QVERIFY(!model.hasManualVideo(id));
    QVERIFY(model.matchTracks().isEmpty());
    // clearAttachment leaves the audioSources entry in place; only a later search replaces it.
    QVERIFY(model.audioSources().contains(id)); // kept until the next search

    await(model.suggestionsNow(id, lines.log()));
    QCOMPARE(lines.lines.last(), QStringLiteral("2 suggestion(s) for Scene 1."));
    const QList<AudioSuggestion> suggestions = model.suggestions().value(id);
    QCOMPARE(suggestions.size(), 2);
    model.setDismissed({id});
    // Both -1 and the list size are one step outside the valid range 0 to size − 1. Each must
    // leave the marker without a source.
    for (const qsizetype outside : {qsizetype(-1), suggestions.size()}) {
        model.acceptSuggestion(id, outside);
        QCOMPARE(model.audioSource(id), std::nullopt);
    }
    // A valid index makes that suggestion's file the source and, as with attach, clears the
    // dismissal set just before.
    model.acceptSuggestion(id, 1);
    QCOMPARE(model.audioSource(id), suggestions[1].url);
    QVERIFY(model.dismissed().isEmpty());
}

// reset clears everything tied to the open project and voids a running search. The frame rate,
// head plop and extra suggestion folders survive it.
void TestNuendoExportModel::resetForgetsTheProjectButNotTheFrameSettings()
{
    QTemporaryDir dir;
    NuendoExportModel model;
    model.setFrameRate(25);
    model.setHeadPlopFrames(48);
    model.setSuggestionExtraDirs({dir.path()});
    model.setMarkers({rangeMarker(QStringLiteral("A"), 0, 1000)});
    model.setProjectURL(dir.filePath(QStringLiteral("p.npr")));
    model.setMediaDir(dir.path());
    model.setTrackPreference(QStringLiteral("MSTR"));
    model.attach(QStringLiteral("/a.wav"), QStringLiteral("x"));
    model.attachVideo(QStringLiteral("/a.mov"), QStringLiteral("x"));
    model.setConfirmedTiming({QStringLiteral("x")});
    model.setDismissed({QStringLiteral("y")});
    // This query fills the existence cache too, so reset also has cached state to forget.
    QVERIFY(model.fileExistsCached(dir.path()));
    const qint64 audio = model.audioResolveGeneration();

    Lines lines;
    // The search is left running so the test can check that reset stops it.
    auto search = model.findMissingAudio(lines.log());
    QVERIFY(model.isScanning());
    model.reset();
    QVERIFY(!model.isScanning());
    // Awaited only after reset: the voided search must finish without logging a single line.
    await(std::move(search));
    QVERIFY(lines.lines.isEmpty());

    QVERIFY(model.attachments().isEmpty() && model.videoAttachments().isEmpty());
    QVERIFY(model.confirmedTiming().isEmpty() && model.dismissed().isEmpty());
    QVERIFY(model.suggestions().isEmpty() && model.markers().isEmpty());
    QVERIFY(model.trackPreference().isEmpty());
    QCOMPARE(model.projectURL(), std::nullopt);
    QCOMPARE(model.mediaDir(), std::nullopt);
    // reset bumps the audio generation, so any result keyed to the old value is not applied.
    QVERIFY(model.audioResolveGeneration() > audio);
    QCOMPARE(model.frameRate(), 25.0);
    // 48 frames at the kept 25 fps gives 48 × 1000 / 25 = 1920 ms, which shows the frame rate and
    // plop frames both survived.
    QCOMPARE(model.headPlopMs(), 1920);
    QCOMPARE(model.suggestionExtraDirs(), QStringList{dir.path()});
}

// The index keys are lower-cased names: full file names, file names without their extension, and
// folder names. A file or folder whose name starts with a dot is left out, together with
// everything below it.
void TestNuendoExportModel::nameIndexFirstEntryWinsAndHiddenEntriesAreSkipped()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("Take.wav"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("deep/take.mov"))));
    QVERIFY(touch(dir.filePath(QStringLiteral(".cache/secret.mov"))));
    QVERIFY(touch(dir.filePath(QStringLiteral(".hidden.mov"))));

    const NuendoExportModel::NameIndex index = NuendoExportModel::buildNameIndex(dir.path());
    QCOMPARE(index.value(QStringLiteral("take.wav")), dir.filePath(QStringLiteral("Take.wav")));
    QCOMPARE(index.value(QStringLiteral("take.mov")),
             dir.filePath(QStringLiteral("deep/take.mov")));
    // "take" is the stem of both Take.wav and deep/take.mov. The first one visited keeps the key,
    // and the walk order is not fixed, so either path is accepted.
    QVERIFY(index.value(QStringLiteral("take")) == index.value(QStringLiteral("take.wav")) ||
            index.value(QStringLiteral("take")) == index.value(QStringLiteral("take.mov")));
    QCOMPARE(index.value(QStringLiteral("deep")), dir.filePath(QStringLiteral("deep")));
    QVERIFY(!index.contains(QStringLiteral("secret.mov")));
    QVERIFY(!index.contains(QStringLiteral(".hidden.mov")));
    QVERIFY(!index.contains(QStringLiteral(".cache")));
}

// Without a project or media folder there is nowhere to look, so the first query returns nullopt.
// Once the folder is set, the lookup tries the folder itself, then its Media subfolder, and then
// the name index.
void TestNuendoExportModel::localVideoURLLooksInFolderMediaAndIndex()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("top.mov"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("Media/A001.mov"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("reels/day2/B002_V1.mxf"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("outside.mov"))));
    NuendoExportModel model;
    QCOMPARE(model.localVideoURL(QStringLiteral("top.mov")), std::nullopt);
    model.setProjectURL(dir.filePath(QStringLiteral("Show.npr")));

    QCOMPARE(model.localVideoURL(QStringLiteral("top.mov")),
             dir.filePath(QStringLiteral("top.mov")));
    QCOMPARE(model.localVideoURL(QStringLiteral("A001.mov")),
             dir.filePath(QStringLiteral("Media/A001.mov")));
    // Found through the name index once it has been built in the background, also by the
    // name without its extension.
    const QString deep = dir.filePath(QStringLiteral("reels/day2/B002_V1.mxf"));
    // QTRY_COMPARE retries until the background index build has finished. The query's mixed case
    // still matches the lower-cased key.
    QTRY_COMPARE(model.localVideoURL(QStringLiteral("b002_v1.MXF")), deep);
    // No file named B002_V1.mov exists, but its stem "b002_v1" is in the index and points at the
    // .mxf.
    QCOMPARE(model.localVideoURL(QStringLiteral("B002_V1.mov")), deep);
    QCOMPARE(model.localVideoURL(QStringLiteral("missing.mov")), std::nullopt);

    // Names from the parse answer never reach outside the folder.
    model.setMediaDir(dir.filePath(QStringLiteral("Media")));
    // Retried because changing the media folder starts a new index build.
    QTRY_COMPARE(model.localVideoURL(QStringLiteral("A001.mov")),
                 dir.filePath(QStringLiteral("Media/A001.mov")));
    // Parent references, an absolute path and a "./" prefix are each refused, even where they
    // would name a real file.
    for (const QString &name :
         {QStringLiteral("../outside.mov"), QStringLiteral(".."),
          dir.filePath(QStringLiteral("outside.mov")), QStringLiteral("./A001.mov")})
        QCOMPARE(model.localVideoURL(name), std::nullopt);
}

void TestNuendoExportModel::nameIndexAnswersUntilItsRebuildIsInstalled()
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("reels/day1/reel1.mov"));
    QVERIFY(touch(deep));
    NuendoExportModel model;
    model.setMediaDir(dir.path());
    QTRY_COMPARE(model.localVideoURL(QStringLiteral("reel1.mov")), deep);

    // Emptied caches: the previous index answers at once while the new one is built.
    const QString added = dir.filePath(QStringLiteral("reels/day2/reel2.mov"));
    QVERIFY(touch(added));
    // Each of these three calls empties the file caches: clearing them directly, attaching audio,
    // or clearing an attachment.
    for (const auto &empty : {std::function<void()>([&] { model.clearFileCaches(); }),
                              std::function<void()>([&] { model.attach("/a.wav", "m"); }),
                              std::function<void()>([&] { model.clearAttachment("m"); })}) {
        empty();
        // The old index stays in place while its replacement is being built, so lookups keep
        // answering without a gap.
        QVERIFY(model.hasNameIndex());
        QCOMPARE(model.localVideoURL(QStringLiteral("reel1.mov")), deep);
    }
    // reel2.mov appears only after the rebuilt index is installed, hence the retry.
    QTRY_COMPARE(model.localVideoURL(QStringLiteral("reel2.mov")), added);

    // Caches emptied while the index is built: the finished build is stale and starts again
    // by itself, with no further look-up asking for it.
    NuendoExportModel fresh;
    fresh.setMediaDir(dir.path());
    // A fresh model has no index yet: this first lookup returns nothing and starts the build.
    QCOMPARE(fresh.localVideoURL(QStringLiteral("reel1.mov")), std::nullopt); // starts the build
    const QString late = dir.filePath(QStringLiteral("reels/day3/reel3.mov"));
    QVERIFY(touch(late));
    // Emptying the caches while the build runs makes its result stale. The build should start
    // again without another lookup asking for it.
    fresh.clearFileCaches();
    QSignalSpy built(&fresh, &NuendoExportModel::changed);
    // Waits up to 10 s for two `changed` signals. Only then is reel3.mov, created after the first
    // build began, expected in the index.
    QTRY_COMPARE_WITH_TIMEOUT(built.size(), 2, 10000);
    QCOMPARE(fresh.localVideoURL(QStringLiteral("reel3.mov")), late);
}

void TestNuendoExportModel::waitForNameIndexBuildsOneForANewFolder()
{
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("show/reels/day1/reel1.mov"));
    QVERIFY(touch(deep));
    NuendoExportModel model;
    // With no folder set, hasNameIndex already reports true, since there is nothing to index.
    QVERIFY(model.hasNameIndex()); // no folder, nothing to look up
    model.setMediaDir(dir.filePath(QStringLiteral("other")));
    QVERIFY(!model.hasNameIndex());
    await(model.waitForNameIndex());
    QVERIFY(model.hasNameIndex());
    // The index covers only the "other" folder, which does not contain show/, so reel1.mov is not
    // found.
    QCOMPARE(model.localVideoURL(QStringLiteral("reel1.mov")), std::nullopt);

    // Another folder: the other folder's index never answers for it.
    model.setMediaDir(dir.filePath(QStringLiteral("show")));
    QVERIFY(!model.hasNameIndex());
    // Until waitForNameIndex completes for the new folder, the previous folder's index is not used
    // for it.
    QCOMPARE(model.localVideoURL(QStringLiteral("reel1.mov")), std::nullopt);
    await(model.waitForNameIndex());
    QVERIFY(model.hasNameIndex());
    QCOMPARE(model.localVideoURL(QStringLiteral("reel1.mov")), deep);
}

void TestNuendoExportModel::videoResolutionPrefersManualThenParserThenLocal()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("Media/A001.mov"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("scene_2.mov"))));
    const NuendoMarker parsed =
        rangeMarker(QStringLiteral("Scene 1"), 0, 4000, QStringLiteral("A001.mov"));
    const NuendoMarker searched = rangeMarker(QStringLiteral("Scene 2"), 5000, 9000);
    NuendoExportModel model;
    // Every length is reported unknown, and unknown lengths pass the length check, so only name
    // matching decides here.
    model.setDurationProvider([](const QString &) { return std::nullopt; });
    model.setProjectURL(dir.filePath(QStringLiteral("Show.npr")));
    model.setMarkers({parsed, searched});

    Lines lines;
    await(model.resolveLocalVideoAsync(lines.log()));
    // The marker whose parse answer names a file on disk took no part in the search.
    QCOMPARE(lines.lines, QStringList{"Local video match (VPS found none): 1 of 1 markers."});
    const QString a001 = dir.filePath(QStringLiteral("Media/A001.mov"));
    const QString scene2 = dir.filePath(QStringLiteral("scene_2.mov"));
    QCOMPARE(model.videoResolution(parsed.id()), Resolution::parserExact(a001));
    QCOMPARE(model.videoName(parsed.id()), QStringLiteral("A001.mov"));
    // Scene 2 has no parser name. Its description "Scene 2" matched scene_2.mov in the search.
    QCOMPARE(model.videoResolution(searched.id()), Resolution::localFallback(scene2));
    QCOMPARE(model.videoName(searched.id()), QStringLiteral("scene_2.mov"));

    // A found picture deleted later: the cached answer stands until the caches are cleared.
    QVERIFY(QFile::remove(scene2));
    // The picture was deleted, but the cached answer still names it.
    QCOMPARE(model.videoResolution(searched.id()), Resolution::localFallback(scene2));
    model.clearFileCaches();
    QCOMPARE(model.videoResolution(searched.id()), std::nullopt);
    QCOMPARE(model.videoName(searched.id()), std::nullopt);

    // The hand-picked file does not exist, yet a manual attachment still outranks the parser's
    // answer.
    const QString picked = dir.filePath(QStringLiteral("gone/picked.mov"));
    model.attachVideo(picked, parsed.id());
    QVERIFY(model.hasManualVideo(parsed.id()));
    QCOMPARE(model.videoResolution(parsed.id()), Resolution::manual(picked));
    QCOMPARE(model.videoName(parsed.id()), QStringLiteral("picked.mov"));
}

// A picture passes if its length is at most 2500 ms shorter or 5000 ms longer than the marker's
// length minus the head plop. A missing or zero length always passes, and so does any length when
// the marker is shorter than the plop.
void TestNuendoExportModel::pictureLengthWindow_data()
{
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<std::optional<qint64>>("durationMs");
    QTest::addColumn<bool>("accepted");
    // 10 000 ms less 2 002 ms of head plop: 7 998 ms expected.
    QTest::newRow("2.5 s shorter") << qint64(10000) << std::optional<qint64>(5498) << true;
    // 7998 − 2500 = 5498 is the shortest accepted length, so 5497 fails.
    QTest::newRow("just too short") << qint64(10000) << std::optional<qint64>(5497) << false;
    QTest::newRow("5 s longer") << qint64(10000) << std::optional<qint64>(12998) << true;
    // 7998 + 5000 = 12998 is the longest accepted length, so 12999 fails.
    QTest::newRow("just too long") << qint64(10000) << std::optional<qint64>(12999) << false;
    QTest::newRow("no length") << qint64(10000) << std::optional<qint64>() << true;
    QTest::newRow("zero length") << qint64(10000) << std::optional<qint64>(0) << true;
    QTest::newRow("marker shorter than plop")
        << qint64(2000) << std::optional<qint64>(99000) << true;
}

void TestNuendoExportModel::pictureLengthWindow()
{
    QFETCH(qint64, endMs);
    QFETCH(std::optional<qint64>, durationMs);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("spot_7.mov"))));
    const NuendoMarker marker = rangeMarker(QStringLiteral("Spot 7"), 0, endMs);
    Durations durations;
    durations.otherwise = durationMs;
    NuendoExportModel model;
    model.setDurationProvider(durations.provider());
    // 48 frames at the default 23.976 fps is the 2002 ms head plop used in the row arithmetic.
    model.setHeadPlopFrames(48);
    model.setMediaDir(dir.path());
    model.setMarkers({marker});

    Lines lines;
    await(model.resolveLocalVideoAsync(lines.log()));
    QCOMPARE(model.localVideoMatches().contains(marker.id()), accepted);
    QCOMPARE(lines.lines.size(), 1);
    // A rejected picture leaves no candidates, and the log names the folder that was searched.
    QCOMPARE(lines.lines[0],
             accepted
                 ? QStringLiteral("Local video match (VPS found none): 1 of 1 markers.")
                 : QStringLiteral("Local video match: no candidates under ") + dir.path() + u'.');
}

// take_01 to take_12 each report 60 000 ms, far outside the window of a 4000 ms marker. Only
// take_13 reports a fitting 4000 ms, but it is the thirteenth candidate and is never measured, so
// nothing matches.
void TestNuendoExportModel::onlyTheFirstTwelveRankedPicturesAreTried()
{
    QTemporaryDir dir;
    Durations durations;
    for (int i = 1; i <= 13; ++i) {
        const QString name = QStringLiteral("take_%1.mov").arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(touch(dir.filePath(name)));
        durations.byName.insert(name, i == 13 ? 4000 : 60000);
    }
    // Two markers share the files: each file is measured once per search.
    const NuendoMarker first = rangeMarker(QStringLiteral("Take"), 0, 4000);
    const NuendoMarker second = rangeMarker(QStringLiteral("Take"), 10000, 14000);
    NuendoExportModel model;
    model.setDurationProvider(durations.provider());
    model.setMediaDir(dir.path());
    model.setMarkers({first, second});

    Lines lines;
    await(model.resolveLocalVideoAsync(lines.log()));
    QVERIFY(model.localVideoMatches().isEmpty());
    // Two markers over the same twelve candidates produce twelve queries, not twenty-four, because
    // each length is measured once per search.
    QCOMPARE(durations.asked->size(), 12);
    QVERIFY(!durations.asked->contains(QStringLiteral("take_13.mov")));
}

void TestNuendoExportModel::clipSentinelIsMatchedLocally()
{
    QTemporaryDir dir;
    // A file literally named "clip" exists, and the marker's parser name is "clip". The expected
    // match is still the picture found from the description "Opening Titles", in a subfolder.
    QVERIFY(touch(dir.filePath(QStringLiteral("clip"))));
    QVERIFY(touch(dir.filePath(QStringLiteral("pictures/opening_titles.mp4"))));
    const NuendoMarker marker =
        rangeMarker(QStringLiteral("Opening Titles"), 0, 4000, QStringLiteral("clip"));
    NuendoExportModel model;
    model.setDurationProvider([](const QString &) { return std::nullopt; });
    model.setMediaDir(dir.path());
    model.setMarkers({marker});

    Lines lines;
    await(model.resolveLocalVideoAsync(lines.log()));
    QCOMPARE(
        model.videoResolution(marker.id()),
        Resolution::localFallback(dir.filePath(QStringLiteral("pictures/opening_titles.mp4"))));
    QCOMPARE(model.videoName(marker.id()), QStringLiteral("opening_titles.mp4"));
}

void TestNuendoExportModel::laterPictureSearchOrResetVoidsTheEarlierOne_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("second search") << false;
    QTest::newRow("reset") << true;
}

// The first duration query blocks on the semaphore. Then either a second search or reset runs, and
// only afterwards is the first released. The first search must log nothing. The second search's
// match stays, while reset leaves no matches at all.
void TestNuendoExportModel::laterPictureSearchOrResetVoidsTheEarlierOne()
{
    QFETCH(bool, reset);
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("reel_1.mov"))));
    const NuendoMarker marker = rangeMarker(QStringLiteral("Reel 1"), 0, 4000);
    // The first search's measurement waits until the test lets it go on. Its pool thread is
    // lent back to the pool while it waits, so the second search finds a thread even where the
    // pool has only one.
    auto gate = std::make_shared<QSemaphore>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    NuendoExportModel model;
    model.setDurationProvider([gate, calls](const QString &) -> std::optional<qint64> {
        // fetch_add returns the previous count, so only the very first query takes the gate; later
        // queries return at once.
        if (calls->fetch_add(1) == 0) {
            QThreadPool::globalInstance()->releaseThread();
            gate->acquire();
            QThreadPool::globalInstance()->reserveThread();
        }
        return std::nullopt;
    });
    model.setMediaDir(dir.path());
    model.setMarkers({marker});

    Lines first;
    auto running = model.resolveLocalVideoAsync(first.log());
    // Retried until the first search is inside its blocked query, so the second search or reset
    // really overlaps it.
    QTRY_COMPARE(calls->load(), 1);
    Lines second;
    if (reset) {
        model.reset();
    } else {
        await(model.resolveLocalVideoAsync(second.log()));
        QCOMPARE(second.lines.size(), 1);
    }
    gate->release();
    await(std::move(running));
    QVERIFY(first.lines.isEmpty());
    // After a second search its accepted match remains; after reset nothing does.
    QCOMPARE(model.localVideoMatches().isEmpty(), reset);
}

void TestNuendoExportModel::pictureSearchWithoutFolderOrCandidates()
{
    NuendoExportModel model;
    model.setMarkers({rangeMarker(QStringLiteral("A"), 0, 1000)});
    Lines lines;
    await(model.resolveLocalVideoAsync(lines.log()));
    // Without a folder the search returns early and leaves the generation at its starting value of
    // 0.
    QCOMPARE(model.videoResolveGeneration(), 0);

    // Every range marker has its parser picture: earlier matches stay, nothing is logged.
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(QStringLiteral("a.mov"))));
    model.setMediaDir(dir.path());
    // a.mov exists, so the parser answer covers the only range marker and no search is needed.
    model.setMarkers({rangeMarker(QStringLiteral("A"), 0, 1000, QStringLiteral("a.mov"))});
    await(model.resolveLocalVideoAsync(lines.log()));
    QVERIFY(lines.lines.isEmpty());
    QVERIFY(!model.isScanning());
}

void TestNuendoExportModel::defaultDurationReadsTheContainer()
{
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("two_seconds.mov"));
    // Generates a two-second, 25 fps test pattern encoded with mpeg4, using ffmpeg's lavfi test
    // source. 40 ms is one frame at 25 fps, which bounds the tolerance checks below.
    QVERIFY(caddora::test::generateMedia({"-f", "lavfi", "-i",
                                          "testsrc=size=32x18:rate=25:duration=2", "-c:v",
                                          "mpeg4", picture}));
    const QString text = dir.filePath(QStringLiteral("notes.mov"));
    // A file with a picture extension but text content must yield no length rather than a wrong
    // one.
    QVERIFY(WavBuilder::write(text, "not a picture"));
    const auto durations = NuendoExportModel::defaultDurationProvider();
    const std::optional<qint64> ms = durations(picture);
    QVERIFY(ms && qAbs(*ms - 2000) <= 40);
    QCOMPARE(durations(text), std::nullopt);
    // Read by libavformat itself, loaded on first use, not by the ffmpeg fallback.
    const std::optional<qint64> read = caddora::exporting::MediaDuration::readMs(picture);
    QVERIFY(read && qAbs(*read - 2000) <= 40);
    QCOMPARE(caddora::exporting::MediaDuration::readMs(text), std::nullopt);
}

// The project has three range markers and one point marker, plus four audio events. With MSTR
// preferred, Scene 1 and Scene 2 resolve from MSTR events. Scene 3's event file is deleted, so
// name matching finds the rendered print master instead. The Dialog event on Scene 1 is not used.
void TestNuendoExportModel::masterAudioFromProjectEventsAndNames()
{
    const QByteArray json = R"({
        "project": {"sample_rate": 48000, "frame_rate": 25},
        "markers": [{"name": "Scene 1", "start": 3600000, "end": 3602000},
                    {"name": "Scene 2", "start": 3610000, "end": 3612000},
                    {"name": "Scene 3", "start": 3620000, "end": 3622000},
                    {"name": "Note", "type": "marker", "start": 3600000}],
        "audio": [{"track": "MSTR", "file": "mstr_a.wav", "start": 3599000, "end": 3603000},
                  {"track": "Dialog", "file": "dx_scene_1.wav", "start": 3600000, "end": 3602000},
                  {"track": "MSTR", "file": "mstr_b.wav", "start": 3611000, "end": 3613000},
                  {"track": "MSTR", "file": "lost.wav", "start": 3620000, "end": 3622000}]})";
    QTemporaryDir dir;
    const QDir media(dir.filePath(QStringLiteral("media")));
    // createMedia writes a file for each event; the test checks only that something was written.
    QVERIFY(!caddora::test::NprScenario(json).createMedia(media.path()).isEmpty());
    QVERIFY(QFile::remove(media.filePath(QStringLiteral("lost.wav"))));
    // A rendered mix the name matching finds for the marker whose event file is gone.
    QVERIFY(
        !stampedWav(media, QStringLiteral("mix/scene_3_printmaster.wav"), std::nullopt).isEmpty());
    const auto answer = caddora::test::NprScenario::answer(json);

    NuendoExportModel model;
    model.setMarkers(*answer.markers);
    model.setAudioEvents(*answer.audioEvents);
    model.setTrackPreference(QStringLiteral("MSTR"));
    model.setMediaDir(media.path());
    Lines lines;
    auto search = model.resolveMasterAudioAsync(lines.log());
    QVERIFY(model.isScanning());
    await(std::move(search));
    QVERIFY(!model.isScanning());

    // "4 files" means mstr_a, dx_scene_1, mstr_b and the print master, after lost.wav was removed.
    // "3 of 3" leaves out the point marker "Note". Scene 2's event, at 3611000–3613000, covers
    // only part of the marker's 3610000–3612000.
    QCOMPARE(
        lines.lines,
        (QStringList{QStringLiteral("Master audio search: 4 files under ") + media.path() + u'.',
                     QStringLiteral("Resolved from track events: 2 (MSTR ×2)."),
                     QStringLiteral("Master audio matched for 3 of 3 range markers."),
                     QStringLiteral("Event covers part of Scene 2 (MSTR)."),
                     QStringLiteral("Event file not on disk: lost.wav (MSTR) — Scene 3")}));
    const QString scene1 = answer.markers->at(0).id();
    const QString scene3 = answer.markers->at(2).id();
    QCOMPARE(model.matchTracks().value(scene1), QStringLiteral("MSTR"));
    // The expected entry holds the file, the track MSTR, the event's 3599000–3603000 span around
    // the marker's 3600000–3602000, then 0 and 4000 and `false`. The 4000 equals the event's
    // length.
    QCOMPARE(model.audioSources().value(scene1),
             (NuendoExportModel::AudioSourceInfo{media.filePath(QStringLiteral("mstr_a.wav")),
                                                 QStringLiteral("MSTR"), 3599000, 3603000, 0, 4000,
                                                 false}));
    // A name match records no track, and its AudioSourceInfo holds only the file and `true`.
    QVERIFY(!model.matchTracks().contains(scene3));
    QCOMPARE(model.audioSources().value(scene3),
             (NuendoExportModel::AudioSourceInfo{
                 media.filePath(QStringLiteral("mix/scene_3_printmaster.wav")), std::nullopt,
                 std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}));
}

// Each row gives one marker's description and start time, and the file the name and time-stamp
// matching should choose, relative to the folder.
void TestNuendoExportModel::masterAudioByNameAndTimeStamp_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole name beats a longer one")
        << "Scene 12" << qint64(0) << "Final/scene_12.wav";
    // The marker starts at 7210000 ms, which is 2:00:10. cue_5_b is stamped 3609.5 s, half a
    // second before that time minus one hour, and it beats cue_5_a, stamped 0.5 s after the start,
    // and cue_5_c, stamped 30 s before it.
    QTest::newRow("stamp half a second before, hours apart")
        << "Cue 5" << qint64(7210000) << "cue_5_b.wav";
    // cue_6_x and cue_6_y score alike, and x comes first in path order.
    QTest::newRow("equal scores keep the path order") << "Cue 6" << qint64(0) << "cue_6_x.wav";
    QTest::newRow("no tokens, no file") << "!!!" << qint64(0) << "";
    // Candidates by stem alone: the description's tokens, joined by blanks, inside the stem.
    QTest::newRow("one token inside a stem") << "Escu" << qint64(0) << "rescue_7.wav";
    QTest::newRow("tokens with a blank inside a stem") << "My Take" << qint64(0)
                                                       << "xmy takex.wav";
}

void TestNuendoExportModel::masterAudioByNameAndTimeStamp()
{
    QFETCH(QString, description);
    QFETCH(qint64, startMs);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QDir media(dir.path());
    QVERIFY(!stampedWav(media, QStringLiteral("Final/scene_12_mix.wav"), std::nullopt).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("Final/scene_12.wav"), std::nullopt).isEmpty());
    // Marker at 2:00:10: a starts after it, b half a second before it (an hour off), c 30 s
    // before it.
    QVERIFY(!stampedWav(media, QStringLiteral("cue_5_a.wav"), 7210.5).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("cue_5_b.wav"), 3609.5).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("cue_5_c.wav"), 7180.0).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("cue_6_y.wav"), std::nullopt).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("cue_6_x.wav"), std::nullopt).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("rescue_7.wav"), std::nullopt).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("xmy takex.wav"), std::nullopt).isEmpty());

    // Calls the matching directly, with no track preference and no audio events, for a single
    // marker "m" lasting 2000 ms. All nine WAVs count as files, and no match comes from events.
    const NuendoExportModel::AudioResolution result = NuendoExportModel::computeResolution(
        media.path(), QString(), {}, {{QStringLiteral("m"), description, startMs, startMs + 2000}});
    QCOMPARE(result.files, 9);
    QCOMPARE(result.matches.value(QStringLiteral("m")),
             expected.isEmpty() ? QString() : media.filePath(expected));
    QVERIFY(result.tracks.isEmpty());
    QCOMPARE(result.eventMatched, 0);
}

// The tally is sorted by the text of each entry, so "Mix 2 ×1" comes before "Mix ×2". Sorting by
// track name alone would put "Mix" first.
void TestNuendoExportModel::trackTallyFollowsTheItemText()
{
    // "Mix 2 ×1" sorts before "Mix ×1" ("2" before "×"), although "Mix" sorts before "Mix 2".
    const QByteArray json = R"({
        "project": {"sample_rate": 48000, "frame_rate": 25},
        "markers": [{"name": "Scene 1", "start": 3600000, "end": 3602000},
                    {"name": "Scene 2", "start": 3610000, "end": 3612000},
                    {"name": "Scene 3", "start": 3620000, "end": 3622000}],
        "audio": [{"track": "Mix", "file": "scene_1.wav", "start": 3600000, "end": 3602000},
                  {"track": "Mix 2", "file": "scene_2.wav", "start": 3610000, "end": 3612000},
                  {"track": "Mix", "file": "scene_3.wav", "start": 3620000, "end": 3622000}]})";
    QTemporaryDir dir;
    QVERIFY(!caddora::test::NprScenario(json).createMedia(dir.path()).isEmpty());
    const auto answer = caddora::test::NprScenario::answer(json);
    NuendoExportModel model;
    model.setMarkers(*answer.markers);
    model.setAudioEvents(*answer.audioEvents);
    model.setMediaDir(dir.path());
    Lines lines;
    await(model.resolveMasterAudioAsync(lines.log()));
    QVERIFY2(lines.lines.contains(QStringLiteral("Resolved from track events: 3 (Mix 2 ×1, Mix ×2).")),
             qPrintable(lines.lines.join(u'\n')));
}

// Two master searches are started back to back. Only the later one may log, giving two lines, and
// store matches. The stored master match does not displace the earlier hand attachment as the
// audio source.
void TestNuendoExportModel::laterMasterSearchVoidsTheEarlierOne()
{
    QTemporaryDir dir;
    const QDir media(dir.path());
    QVERIFY(!stampedWav(media, QStringLiteral("scene_1.wav"), std::nullopt).isEmpty());
    const NuendoMarker marker = rangeMarker(QStringLiteral("Scene 1"), 0, 2000);
    NuendoExportModel model;
    model.setMediaDir(media.path());
    model.setMarkers({marker});
    model.attach(QStringLiteral("/hand/picked.wav"), marker.id());

    Lines first;
    Lines second;
    auto earlier = model.resolveMasterAudioAsync(first.log());
    auto later = model.resolveMasterAudioAsync(second.log());
    QVERIFY(model.isScanning());
    await(std::move(earlier));
    await(std::move(later));
    QVERIFY(!model.isScanning());
    QVERIFY(first.lines.isEmpty());
    QCOMPARE(second.lines.size(), 2);
    QCOMPARE(model.masterMatches().value(marker.id()),
             media.filePath(QStringLiteral("scene_1.wav")));
    QCOMPARE(model.audioSource(marker.id()), QStringLiteral("/hand/picked.wav"));

    // A search started and then reset stores nothing and logs nothing.
    auto voided = model.resolveMasterAudioAsync(first.log());
    model.reset();
    await(std::move(voided));
    QVERIFY(first.lines.isEmpty());
    QVERIFY(model.masterMatches().isEmpty());
    QVERIFY(!model.isScanning());
}

void TestNuendoExportModel::masterSearchWithoutFolderOrRangeMarkers()
{
    NuendoExportModel model;
    Lines lines;
    await(model.resolveMasterAudioAsync(lines.log()));
    // Without a folder the search logs one line and leaves the generation at 0.
    QCOMPARE(lines.lines, QStringList{"Master audio search: no media folder yet."});
    QCOMPARE(model.audioResolveGeneration(), 0);

    QTemporaryDir dir;
    NuendoMarker point = rangeMarker(QStringLiteral("Page"), 0, std::nullopt);
    point.type = QStringLiteral("marker");
    model.setMarkers({point});
    model.setMediaDir(dir.path());
    // Read after setMediaDir, so the single increment checked below comes from the search itself.
    const qint64 before = model.audioResolveGeneration();
    lines.lines.clear();
    await(model.resolveMasterAudioAsync(lines.log()));
    // A search with no range markers still moves the audio generation on by one, but it logs
    // nothing.
    QCOMPARE(model.audioResolveGeneration(), before + 1);
    QVERIFY(lines.lines.isEmpty());
    QVERIFY(!model.isScanning());
}

// suggestionsNow does nothing, and leaves the suggestion generation alone, when there is no
// folder, when the marker is a point marker, or when the id is unknown. While a search for a
// marker runs, that marker is listed as loading, and a second request for it is ignored.
void TestNuendoExportModel::singleMarkerSuggestionsAreGuarded()
{
    QTemporaryDir dir;
    const QDir media(dir.path());
    QVERIFY(!stampedWav(media, QStringLiteral("scene_1.wav"), std::nullopt).isEmpty());
    const NuendoMarker marker = rangeMarker(QStringLiteral("Scene 1"), 0, 2000);
    NuendoMarker point = rangeMarker(QStringLiteral("Scene 1"), 5000, std::nullopt);
    point.type = QStringLiteral("marker");
    NuendoExportModel model;
    model.setMarkers({marker, point});
    Lines lines;
    await(model.suggestionsNow(marker.id(), lines.log())); // no folder
    model.setMediaDir(media.path());
    const qint64 generation = model.suggestionGeneration();
    await(model.suggestionsNow(point.id(), lines.log()));
    await(model.suggestionsNow(QStringLiteral("unknown"), lines.log()));
    QCOMPARE(model.suggestionGeneration(), generation);

    auto running = model.suggestionsNow(marker.id(), lines.log());
    QVERIFY(model.suggestionLoading().contains(marker.id()));
    // This request is dropped because one for the same marker is already loading, so only one line
    // appears.
    await(model.suggestionsNow(marker.id(), lines.log())); // already under way
    await(std::move(running));
    QCOMPARE(lines.lines, QStringList{"1 suggestion(s) for Scene 1."});
    QVERIFY(model.suggestionLoading().isEmpty());
    // An entry stops later searches until it is removed.
    await(model.suggestionsNow(marker.id(), lines.log()));
    QCOMPARE(lines.lines.size(), 1);
    model.removeSuggestion(marker.id());
    // The "empty" folder was never created, so the search finds no WAVs.
    model.setMediaDir(dir.filePath(QStringLiteral("empty")));
    await(model.suggestionsNow(marker.id(), lines.log()));
    QCOMPARE(lines.lines.last(), QStringLiteral("No candidate WAVs for Scene 1."));
    QVERIFY(model.suggestions().value(marker.id()).isEmpty());
    // A search with no results still stores an empty entry, which in turn blocks further searches.
    QVERIFY(model.suggestions().contains(marker.id()));
}

void TestNuendoExportModel::suggestionsForADismissedMarkerAreNotStored()
{
    QTemporaryDir dir;
    QVERIFY(!stampedWav(QDir(dir.path()), QStringLiteral("scene_1.wav"), std::nullopt).isEmpty());
    const NuendoMarker marker = rangeMarker(QStringLiteral("Scene 1"), 0, 2000);
    NuendoExportModel model;
    model.setMediaDir(dir.path());
    model.setMarkers({marker});
    model.setDismissed({marker.id()});
    Lines lines;
    // For a dismissed marker the search runs but stores nothing, logs nothing and clears its
    // loading flag.
    await(model.suggestionsNow(marker.id(), lines.log()));
    QVERIFY(lines.lines.isEmpty());
    QVERIFY(model.suggestions().isEmpty());
    QVERIFY(model.suggestionLoading().isEmpty());
}

void TestNuendoExportModel::findMissingAudioSkipsMarkersWithAudio()
{
    QTemporaryDir dir;
    const QDir media(dir.path());
    for (const QString &name : {QStringLiteral("scene_1.wav"), QStringLiteral("scene_2.wav"),
                                QStringLiteral("scene_3.wav")})
        QVERIFY(!stampedWav(media, name, std::nullopt).isEmpty());
    const NuendoMarker one = rangeMarker(QStringLiteral("Scene 1"), 0, 2000);
    const NuendoMarker two = rangeMarker(QStringLiteral("Scene 2"), 3000, 5000);
    const NuendoMarker three = rangeMarker(QStringLiteral("Scene 3"), 6000, 8000);
    const NuendoMarker nothing = rangeMarker(QStringLiteral("Zebra"), 9000, 9500);
    NuendoExportModel model;
    Lines lines;
    // With no folder and no project, the search only logs a hint and leaves the suggestion
    // generation at 0.
    await(model.findMissingAudio(lines.log()));
    QCOMPARE(lines.lines, QStringList{"Choose a media folder first (or open a project)."});
    QCOMPARE(model.suggestionGeneration(), 0);

    model.setMediaDir(media.path());
    model.setMarkers({one, two, three, nothing});
    // Scene 1 has audio by hand and Scene 2 is dismissed; both are left out of the search. Zebra
    // has no matching file.
    model.attach(QStringLiteral("/x.wav"), one.id());
    model.setDismissed({two.id()});
    lines.lines.clear();
    await(model.findMissingAudio(lines.log()));
    // Only markers that received suggestions are counted, so Zebra is not among them.
    QCOMPARE(lines.lines, QStringList{"Found suggestions for 1 markers."});
    QCOMPARE(model.suggestions().keys(), QStringList{three.id()});
    QCOMPARE(model.suggestions().value(three.id()).first().url,
             media.filePath(QStringLiteral("scene_3.wav")));

    model.attach(QStringLiteral("/y.wav"), three.id());
    // With every remaining marker holding audio, the search replaces the stored suggestions with
    // an empty set.
    model.setMarkers({one, three});
    lines.lines.clear();
    await(model.findMissingAudio(lines.log()));
    QCOMPARE(lines.lines, QStringList{"Found suggestions for 0 markers."});
    QVERIFY(model.suggestions().isEmpty());
    QVERIFY(!model.isScanning());
}

void TestNuendoExportModel::singleMarkerSearchVoidsTheSearchForMissingAudio()
{
    QTemporaryDir dir;
    const QDir media(dir.path());
    QVERIFY(!stampedWav(media, QStringLiteral("scene_1.wav"), std::nullopt).isEmpty());
    QVERIFY(!stampedWav(media, QStringLiteral("scene_2.wav"), std::nullopt).isEmpty());
    const NuendoMarker one = rangeMarker(QStringLiteral("Scene 1"), 0, 2000);
    const NuendoMarker two = rangeMarker(QStringLiteral("Scene 2"), 3000, 5000);
    NuendoExportModel model;
    model.setMediaDir(media.path());
    model.setMarkers({one, two});
    Lines lines;
    auto missing = model.findMissingAudio(lines.log());
    QVERIFY(model.isScanning());
    // Starting a single-marker search voids the running search for missing audio, which gives up
    // the scanning flag at once.
    auto single = model.suggestionsNow(two.id(), lines.log());
    // The voided search no longer holds the flag.
    QVERIFY(!model.isScanning());
    await(std::move(missing));
    await(std::move(single));
    // Only the single-marker search stored results, and only it logged anything.
    QCOMPARE(model.suggestions().keys(), QStringList{two.id()});
    QCOMPARE(lines.lines, QStringList{QStringLiteral("%1 suggestion(s) for Scene 2.")
                                          .arg(model.suggestions().value(two.id()).size())});
    QVERIFY(!model.isScanning());
}

// Runs the suite with a QCoreApplication and no GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestNuendoExportModel)
#include "tst_nuendoexportmodel.moc"
