/*
 * Checks how NuendoSuggest picks an audio event for a marker and how it finds that event's file on
 * disk. precomputeAudioEvents turns each event into a track score and token sets taken from its
 * name and file. bestAudioEventPrecomputed then ranks those entries against a marker's tokens and
 * time range. The chosen helper chains the two calls for one fixed marker, so the data rows vary
 * only the events and the preferred track. The row titles give the order of tie-breaks: track
 * score, then overlap, then name, then the nearer start, then list order. resolveAudioEventFile is
 * run against a temporary tree of media and candidate files.
 */
#include "MarkerFixtures.h"
#include "NuendoSuggest.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace caddora::exporting;
namespace Suggest = caddora::exporting::NuendoSuggest;
using caddora::test::touch;

namespace {

// Fills in the track, event name, file, and start and end in milliseconds, and leaves the two
// trailing optional fields empty, since no test here sets them.
NprAudioEvent audioEvent(const QString &track, const QString &name, const QString &file,
                         qint64 start, qint64 end)
{
    return NprAudioEvent{track, name, file, start, end, std::nullopt, std::nullopt};
}

// Token order plays no part in these results, so expected token lists are compared as sets.
QSet<QString> setOf(const QStringList &items)
{
    return QSet<QString>(items.begin(), items.end());
}

// The event chosen for a marker "Scene 12" from 10 s to 40 s, by its event name.
QString chosen(const QList<NprAudioEvent> &events, const QString &preferredTrack = QString())
{
    // Precompute and choose run back to back, because bestAudioEventPrecomputed works only on what
    // precomputeAudioEvents produced. "(none)" marks that no event was chosen, and no event in the
    // rows carries that name.
    const std::optional<NprAudioEvent> best =
        Suggest::bestAudioEventPrecomputed(QStringLiteral("Scene 12"), 10000, 40000,
                                           Suggest::precomputeAudioEvents(events, preferredTrack));
    return best ? best->eventName : QStringLiteral("(none)");
}

} // namespace

class TestNuendoSuggestEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void precompute()
    {
        // One event has both a name and a file, one has neither, and one has a name without tokens
        // but a file that has some.
        const QList<NprAudioEvent> events{
            audioEvent("PRINT MASTER", "Scene 12", "scene_12_v2.final.wav", 0, 1000),
            audioEvent("Dialog", "", "", 0, 1000),
            audioEvent("Mix WAV", "---", "Audio/take_01.WAV", 0, 1000),
        };
        const QList<Suggest::PrecomputedAudioEvent> byScore =
            Suggest::precomputeAudioEvents(events, QString());
        // There is one entry per event, in input order, and each entry holds its event.
        QCOMPARE(byScore.size(), 3);
        QCOMPARE(byScore[0].event, events[0]);
        // With no preferred track, the score comes from the track name alone; PRINT MASTER gives
        // 250, as it does in the track-score rows of the ranking tests.
        QCOMPARE(byScore[0].trackScore, qint64(250));
        // The event name gives the first set and the file the second. The file's stem keeps its
        // inner dot, so "scene_12_v2.final.wav" yields scene, 12, v2 and final.
        QCOMPARE(
            byScore[0].nameSets,
            (QList<QSet<QString>>{setOf({"scene", "12"}), setOf({"scene", "12", "v2", "final"})}));
        QCOMPARE(byScore[1].trackScore, qint64(0));
        // An empty name and an empty file produce no sets at all, rather than empty ones.
        QCOMPARE(byScore[1].nameSets, QList<QSet<QString>>());
        QCOMPARE(byScore[2].trackScore, qint64(170));
        // The name "---" has no tokens, so only the file set remains, and the folder in the file
        // path adds the token "audio".
        QCOMPARE(byScore[2].nameSets, (QList<QSet<QString>>{setOf({"audio", "take", "01"})}));

        const QList<Suggest::PrecomputedAudioEvent> byPreference =
            Suggest::precomputeAudioEvents(events, QStringLiteral(" Dia\t"));
        // A preferred track replaces the name-based scores with 1 for a match and 0 otherwise. "
        // Dia\t" is trimmed and matches "Dialog" as a prefix, while PRINT MASTER drops from 250 to
        // 0.
        QCOMPARE(byPreference[0].trackScore, qint64(0));
        QCOMPARE(byPreference[1].trackScore, qint64(1));
        QCOMPARE(byPreference[2].trackScore, qint64(0));
    }

    void bestEvent_data()
    {
        QTest::addColumn<QList<NprAudioEvent>>("events");
        QTest::addColumn<QString>("preferredTrack");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *tag, const QList<NprAudioEvent> &events,
                            const QString &preferred, const QString &expected) {
            QTest::newRow(tag) << events << preferred << expected;
        };
        // A track scoring 0 is left out even with an exact name and full overlap; under the
        // preference "dia", Print scores 0 and is left out in the same way.
        row("track without score", {audioEvent("Dialog", "Scene 12", "", 10000, 40000)}, "",
            "(none)");
        row("track not preferred", {audioEvent("Print", "Scene 12", "", 10000, 40000)}, "dia",
            "(none)");
        // An event ending at 10000 or starting at 40000 only touches the marker's edges, so there
        // is no overlap. 0 to 10001 overlaps by 1 ms, and that is enough even with an unrelated
        // name.
        row("touching, not overlapping",
            {audioEvent("Print", "a", "", 0, 10000), audioEvent("Print", "b", "", 40000, 50000)},
            "", "(none)");
        row("one millisecond", {audioEvent("Print", "a", "", 0, 10001)}, "", "a");
        // small overlaps by 1 s (39000 to 40000) against big's 30 s, yet its MSTR track wins,
        // which shows the track score is compared before the overlap.
        row("better track first",
            {audioEvent("Mix", "big", "", 0, 60000), audioEvent("MSTR", "small", "", 39000, 41000)},
            "", "small");
        // The overlaps are 10 s against 30 s, and the larger one wins before the exactly matching
        // name is weighed.
        row("then the larger overlap",
            {audioEvent("Print", "Scene 12", "", 30000, 45000),
             audioEvent("Print", "other", "", 0, 60000)},
            "", "other");
        // Both events overlap fully. x's file gives exactly {12, scene}, while the name "scene 12
        // alt" adds an extra token, and x wins despite the reversed token order.
        row("then the name",
            {audioEvent("Print", "scene 12 alt", "", 10000, 40000),
             audioEvent("Print", "x", "12_scene.wav", 10000, 40000)},
            "", "x");
        // take shares nothing with the marker, while Scene 12 v2 holds every marker token plus one
        // more.
        row("key containment",
            {audioEvent("Print", "take", "", 10000, 40000),
             audioEvent("Print", "Scene 12 v2", "", 10000, 40000)},
            "", "Scene 12 v2");
        // Both overlap by 10 s. a starts 5 s from the marker's start at 10000 and b starts 20 s
        // from it, so a wins.
        row("then the nearer start",
            {audioEvent("Print", "b", "", 30000, 45000), audioEvent("Print", "a", "", 5000, 20000)},
            "", "a");
        row("a full tie keeps the first",
            {audioEvent("Print", "a", "", 10000, 40000),
             audioEvent("Print", "b", "", 10000, 40000)},
            "", "a");
    }

    void bestEvent()
    {
        QFETCH(QList<NprAudioEvent>, events);
        QFETCH(QString, preferredTrack);
        QFETCH(QString, expected);
        QCOMPARE(chosen(events, preferredTrack), expected);
    }

    // Unlike the one-millisecond row, the marker " - " has no tokens, so nothing is chosen, even
    // though the event covers the marker and its track scores.
    void bestEventNeedsMarkerTokens()
    {
        const QList<Suggest::PrecomputedAudioEvent> events =
            Suggest::precomputeAudioEvents({audioEvent("Print", "a", "", 0, 60000)}, QString());
        QCOMPARE(Suggest::bestAudioEventPrecomputed(" - ", 0, 60000, events),
                 std::optional<NprAudioEvent>());
    }

    // The candidate files lie in a folder beside the media folder. outside.wav sits one level
    // above the media folder, which also holds a directory named like a WAV.
    void resolveFile()
    {
        QTemporaryDir dir;
        const QString media = dir.filePath(QStringLiteral("media"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        for (const QString &path : {media + "/take_01.wav", media + "/Scene 12.aif",
                                    media + "/Scene 12.aiff", dir.filePath("outside.wav"),
                                    elsewhere + "/TAKE_02.wav", elsewhere + "/Room Tone.WAV"})
            QVERIFY(touch(path));
        QVERIFY(QDir().mkpath(media + "/folder.wav"));
        const QStringList files{elsewhere + "/Room Tone.WAV", elsewhere + "/TAKE_02.wav"};
        const auto resolve = [&](const QString &file, const QString &name,
                                 const QString &description) {
            return Suggest::resolveAudioEventFile(audioEvent("Print", name, file, 0, 1),
                                                  description, files, media)
                .value_or(QStringLiteral("(none)"));
        };
        // Surrounding blanks are trimmed, and a bare name found in the media folder is returned.
        QCOMPARE(resolve(" take_01.wav ", "", ""), media + "/take_01.wav");
        // Not in the media folder, but among the candidates under another case.
        QCOMPARE(resolve("take_02.WAV", "", ""), elsewhere + "/TAKE_02.wav");
        // Named like the marker, then like the file, then like the event; WAV before AIFF.
        QCOMPARE(resolve("", "", "Scene 12"), media + "/Scene 12.aif");
        // A missing file together with a description that has no namesake gives nothing.
        QCOMPARE(resolve("gone.wav", "", "Scene 99"), QStringLiteral("(none)"));
        // take_01.bwf does not exist, but its stem with a WAV extension does exist in the media
        // folder.
        QCOMPARE(resolve("take_01.bwf", "", "Scene 99"), media + "/take_01.wav");
        // The event name matches a candidate's base name regardless of case.
        QCOMPARE(resolve("", "room tone", ""), elsewhere + "/Room Tone.WAV");
        // Only bare names are looked up in the media folder; a folder is no file.
        QCOMPARE(resolve("../outside.wav", "", ""), QStringLiteral("(none)"));
        // An existing absolute path is refused when it is neither a bare name nor among the
        // candidates.
        QCOMPARE(resolve(dir.filePath("outside.wav"), "", ""), QStringLiteral("(none)"));
        QCOMPARE(resolve("", "", "../outside"), QStringLiteral("(none)"));
        // folder.wav is a directory, and the event name "folder" finds nothing either.
        QCOMPARE(resolve("folder.wav", "folder", ""), QStringLiteral("(none)"));
        QCOMPARE(resolve("..", "", ""), QStringLiteral("(none)"));
    }
};

CADDORA_TEST_MAIN(TestNuendoSuggestEvents)
#include "tst_nuendosuggestevents.moc"
